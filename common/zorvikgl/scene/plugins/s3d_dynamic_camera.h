// ZorvikGL::S3DDynamicCamera: the camera item of tag "dynamic_camera", whose
// pose is composed anew every frame. It keeps a base pose (eye, target
// point, up vector, in its parent's coordinates) that its parameters and
// camera operations set; when the scene prepares a frame it puts the live
// camera back to that pose and lets its enabled camera controllers change
// the live pose one after the other, in list order (a shake, an offset,
// content that follows the camera). The next frame starts again from the
// base pose, so the controllers never accumulate.
//
// S3DDynamicCamera::CameraController is the base of those controllers; the
// offset routine ApplyCameraOffset is shared by the controllers that move
// the camera in its own axes.
//
// Threads: PrepareFrame and Update run in the scene's frame update; the
// controller list is walked without the item's lock, as the other hook
// fan-outs.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_camera_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DDynamicCamera : public S3DSceneComposer::CameraSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DDynamicCamera, S3DSceneComposer::CameraSerializer)

 public:
  class CameraController;

  // Item flags 0x4 and 0x8: updated and prepared every frame.
  S3DDynamicCamera();
  ~S3DDynamicCamera() override;
  // The creation function of the "dynamic_camera" tag.
  static VKLObject* CreateObject();

  // The base pose; the setters also set the live pose.
  S3DVector* GetEyePosition() override { return &m_vBaseEye; }
  void SetEyePosition(const S3DVector& eye) override;
  S3DVector* GetTargetPoint() override { return &m_vBaseTarget; }
  void SetTargetPoint(const S3DVector& target) override;
  S3DVector* GetUpVector() override { return &m_vBaseUp; }
  void SetUpVector(const S3DVector& up) override;

  // The live pose back to the base pose, then ApplyToCamera of every
  // enabled camera controller in list order.
  void PrepareFrame(S3DScene* scene) override;

  // Turns and moves a pose in the camera's own axes: R turns the view
  // (W = V⁻¹ × R × V for the look-at rotation V), offset moves the eye
  // (along V⁻¹). With levelRotation the turn is taken about the level pose
  // (the target brought to the eye's height, up (0, −1, 0)), which the pose
  // takes; with levelOffset the offset follows the level axes, so a camera
  // looking down still moves horizontally. All vectors are in the camera's
  // local coordinates.
  static void ApplyCameraOffset(S3DVector& eye, S3DVector& target, S3DVector& up, const S3DMatrix& rotation,
                                const S3DVector& offset, bool levelRotation, bool levelOffset);

 private:
  S3DVector m_vBaseEye{0.0, 0.0, 0.0};
  S3DVector m_vBaseTarget{0.0, 0.0, 1.0};
  S3DVector m_vBaseUp{0.0, -1.0, 0.0};
};

// The base of the controllers a dynamic camera runs at each frame
// preparation, on the live pose the controllers before it left.
class ZORVIK_API S3DDynamicCamera::CameraController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(CameraController, S3DSceneComposer::Controller)

 public:
  explicit CameraController(const char16_t* tag) : Controller(tag) {}
  // Changes the live pose of camera (its local position, target point and
  // up vector fields).
  virtual void ApplyToCamera(S3DScene* scene, S3DDynamicCamera* camera) = 0;
};

}  // namespace ZorvikGL
