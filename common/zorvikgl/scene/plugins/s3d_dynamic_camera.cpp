// ZorvikGL::S3DDynamicCamera: the base pose and the per-frame controllers.
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DDynamicCamera, "ZorvikGL::S3DDynamicCamera",
                               &S3DSceneComposer::CameraSerializer::m_RuntimeClass, &S3DDynamicCamera::CreateObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DDynamicCamera::CameraController, "ZorvikGL::S3DDynamicCamera::CameraController",
                            S3DSceneComposer::Controller)

S3DDynamicCamera::S3DDynamicCamera() : CameraSerializer(u"dynamic_camera", &kCameraTable) {
  m_flags |= flagUpdate | flagPrepareFrame;
}

S3DDynamicCamera::~S3DDynamicCamera() = default;

VKLObject* S3DDynamicCamera::CreateObject() { return static_cast<S3DScene::Item*>(new S3DDynamicCamera); }

void S3DDynamicCamera::SetEyePosition(const S3DVector& eye) {
  m_vBaseEye = eye;
  m_transform.vPosition = eye;
}

void S3DDynamicCamera::SetTargetPoint(const S3DVector& target) {
  m_vBaseTarget = target;
  m_vTarget = target;
}

void S3DDynamicCamera::SetUpVector(const S3DVector& up) {
  m_vBaseUp = up;
  m_vUp = up;
}

void S3DDynamicCamera::PrepareFrame(S3DScene* scene) {
  m_transform.vPosition = m_vBaseEye;
  m_vTarget = m_vBaseTarget;
  m_vUp = m_vBaseUp;
  const uint32_t count = GetControllerCount();
  for (uint32_t i = 0; i < count; ++i) {
    auto* controller = vkl_cast<CameraController>(GetController(i));
    if (controller != nullptr && controller->IsEnabled()) {
      controller->ApplyToCamera(scene, this);
    }
  }
}

void S3DDynamicCamera::ApplyCameraOffset(S3DVector& eye, S3DVector& target, S3DVector& up, const S3DMatrix& rotation,
                                         const S3DVector& offset, bool levelRotation, bool levelOffset) {
  S3DMatrix view;
  S3DVector seen;
  view.SetLookAt(seen, target, eye, up);
  S3DMatrix frame;
  frame.Inverse(view);
  S3DMatrix turn;
  frame.Multiply(turn, rotation).MultiplyMatrix(view);
  if (levelRotation || levelOffset) {
    const S3DVector level{target.x, eye.y, target.z};
    const S3DVector levelUp{0.0, -1.0, 0.0};
    S3DMatrix levelView;
    levelView.SetLookAt(seen, level, eye, levelUp);
    S3DMatrix levelFrame;
    levelFrame.Inverse(levelView);
    if (levelRotation) {
      levelFrame.Multiply(turn, rotation).MultiplyMatrix(levelView);
      target = level;
      up = levelUp;
    }
    if (levelOffset) {
      frame = levelFrame;
    }
  }
  S3DVector moved;
  frame.TransformVector(moved, offset);
  S3DVector newEye;
  eye.Add(newEye, moved);
  S3DVector direction;
  target.Subtract(direction, eye);
  turn.MultiplyVector(direction);
  newEye.Add(target, direction);
  turn.MultiplyVector(up);
  eye = newEye;
}

}  // namespace ZorvikGL
