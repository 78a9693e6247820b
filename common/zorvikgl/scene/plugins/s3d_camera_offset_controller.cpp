// ZorvikGL::S3DCameraOffsetController: a fixed turn and offset of the view.
#include "common/zorvikgl/scene/plugins/s3d_camera_offset_controller.h"

namespace ZorvikGL {

// Passes a stored rotation and offset to the shared camera offset routine, changing the live eye,
// target and up vector in place.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCameraOffsetController, "ZorvikGL::S3DCameraOffsetController",
                               &S3DDynamicCamera::CameraController::m_RuntimeClass,
                               &S3DCameraOffsetController::CreateObject)

S3DCameraOffsetController::S3DCameraOffsetController() : CameraController(u"camera_offset") {
  m_matRotation.SetIdentity();
}

S3DCameraOffsetController::~S3DCameraOffsetController() = default;

VKLObject* S3DCameraOffsetController::CreateObject() { return new S3DCameraOffsetController; }

void S3DCameraOffsetController::ApplyToCamera(S3DScene*, S3DDynamicCamera* camera) {
  if (camera != nullptr) {
    // Works on the pose as earlier controllers left it, so its place among them matters. The false
    // leaves the camera itself unlevelled; only the offset can follow level axes.
    S3DDynamicCamera::ApplyCameraOffset(camera->m_transform.vPosition, camera->m_vTarget, camera->m_vUp, m_matRotation,
                                        m_vOffset, false, m_flagLevelOffset);
  }
}

}  // namespace ZorvikGL
