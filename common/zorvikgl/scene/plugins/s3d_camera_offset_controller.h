// ZorvikGL::S3DCameraOffsetController: the camera controller of tag
// "camera_offset". It turns a dynamic camera's live pose by a fixed rotation
// in the camera's own axes and moves its eye by a fixed offset in them
// (S3DDynamicCamera::ApplyCameraOffset), optionally along the level axes.
// It has no parameters: a document's element restores nothing, and the
// fields start as the identity, no offset and no levelling, which leave the
// pose as the controllers before it left it; a host sets them.
#pragma once

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"

namespace ZorvikGL {

class ZORVIK_API S3DCameraOffsetController : public S3DDynamicCamera::CameraController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCameraOffsetController, S3DDynamicCamera::CameraController)

 public:
  S3DCameraOffsetController();
  ~S3DCameraOffsetController() override;
  // The creation function of the "camera_offset" tag.
  static VKLObject* CreateObject();

  const S3DMatrix& GetRotation() const { return m_matRotation; }
  void SetRotation(const S3DMatrix& rotation) { m_matRotation = rotation; }
  const S3DVector& GetOffset() const { return m_vOffset; }
  void SetOffset(const S3DVector& offset) { m_vOffset = offset; }
  bool IsLevelOffset() const { return m_flagLevelOffset; }
  void SetLevelOffset(bool level) { m_flagLevelOffset = level; }

  void ApplyToCamera(S3DScene* scene, S3DDynamicCamera* camera) override;

 private:
  bool m_flagLevelOffset = false;
  S3DMatrix m_matRotation;
  S3DVector m_vOffset{0.0, 0.0, 0.0};
};

}  // namespace ZorvikGL
