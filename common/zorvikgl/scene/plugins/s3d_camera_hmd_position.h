// ZorvikGL::S3DCameraHMDPosition: the camera controller of tag
// "camera_hmd_position". It makes a dynamic camera follow a head-mounted
// display: every frame it takes the head pose of its VR view producer,
// optionally lowers the camera to a standing eye height (floor mode) and
// levels it, composes the head's turn and offset into the camera's own
// axes, and leaves both eyes' view records for that producer in the
// camera's per-producer eye table, from which the scene renders each eye.
//
// Mode flags: 0x1 level the camera (keep only its heading); 0x2 floor mode
// (only while 0x4 is clear); 0x4 recentre the position; 0x8 recentre the
// orientation. What recentring takes out of the head pose is handed to the
// producer every frame (ZGLVRViewProducer::SetOffsetPose; the reset pose
// when neither flag is set), with the status bits of the parts it holds.
//
// It keeps the camera pose as it stood before the head was applied (the
// authored pose): the VR item-set space places the hands from it. The pose
// is written and read under the engine-wide lock, since the space may run
// on another thread. It has no parameters: the host that owns the producer
// binds it and sets the mode.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_records.h"

namespace ZorvikGL {

class ZGLVRViewProducer;

class ZORVIK_API S3DCameraHMDPosition : public S3DDynamicCamera::CameraController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCameraHMDPosition, S3DDynamicCamera::CameraController)

 public:
  static constexpr uint32_t modeLevel = 0x1;
  static constexpr uint32_t modeFloor = 0x2;
  static constexpr uint32_t modeRecentrePosition = 0x4;
  static constexpr uint32_t modeRecentreOrientation = 0x8;

  // One eye's record in a camera's eye table: the eye's turn and offset
  // against the head, and its screen against the scene's (centre x, centre
  // y, screen z, zoom).
  using EYE_VIEW = S3DSceneViewRecord;

  // The camera pose before the head was applied.
  struct AuthoredPose {
    bool valid;
    S3DVector position;
    S3DVector target;
    S3DVector up;
  };

  S3DCameraHMDPosition();
  ~S3DCameraHMDPosition() override;
  // The creation function of the "camera_hmd_position" tag.
  static VKLObject* CreateObject();

  ZGLVRViewProducer* GetProducer() const { return m_pProducer; }
  void SetProducer(ZGLVRViewProducer* producer) { m_pProducer = producer; }
  uint32_t GetModeFlags() const { return m_flagsMode; }
  void SetModeFlags(uint32_t flags) { m_flagsMode = flags; }
  double GetStandingEyeHeight() const { return m_dStandingEyeHeight; }
  void SetStandingEyeHeight(double height) { m_dStandingEyeHeight = height; }
  // Multiplied onto the head's rotation, and subtracted from its position,
  // before they are used.
  void SetReference(const S3DFloatMatrix& rotation, const float position[3]);
  const S3DVRPose& GetHeadPose() const { return m_headPose; }

  // A copy taken under the engine-wide lock.
  AuthoredPose GetAuthoredPose() const;

  // Without a producer the camera is left as it is.
  void ApplyToCamera(S3DScene* scene, S3DDynamicCamera* camera) override;

 private:
  void StoreAuthoredPose(const S3DDynamicCamera& camera);
  void HandOffsetPose(float cameraHeight);
  void StoreEyeViews(S3DScene* scene, S3DDynamicCamera& camera);

  ZGLVRViewProducer* m_pProducer = nullptr;
  uint32_t m_flagsMode = modeLevel;
  S3DVRPose m_headPose;
  S3DFloatMatrix m_matReferenceRotation;
  float m_referencePosition[3] = {0.0f, 0.0f, 0.0f};
  double m_dStandingEyeHeight = -1.1;
  AuthoredPose m_authored{false, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, -1.0, 0.0}};
};

}  // namespace ZorvikGL
