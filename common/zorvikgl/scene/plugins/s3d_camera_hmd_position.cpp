// ZorvikGL::S3DCameraHMDPosition: the camera following a head-mounted
// display.
#include "common/zorvikgl/scene/plugins/s3d_camera_hmd_position.h"

#include "common/system/s_system_lock_scope.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"
#include "common/zorvikgl/scene/s3d_scene.h"

namespace ZorvikGL {

namespace {

// Applies a tracked head pose to a dynamic camera once per call of ApplyToCamera. That method
// saves the untouched pose, may set the floor height, fetches the head pose, and lets
// HandOffsetPose move the recentred parts of it to the producer. What remains is turned by the
// reference and composed into the camera, and StoreEyeViews then records both eyes. The order
// matters, because HandOffsetPose rewrites m_headPose, which the later steps read. Only the saved
// pose is guarded by the engine-wide lock.
S3DMatrix DoubleRotation(const S3DFloatMatrix& f) {
  S3DMatrix m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.At(r, c) = f.At(r, c);
  return m;
}

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCameraHMDPosition, "ZorvikGL::S3DCameraHMDPosition",
                               &S3DDynamicCamera::CameraController::m_RuntimeClass, &S3DCameraHMDPosition::CreateObject)

S3DCameraHMDPosition::S3DCameraHMDPosition() : CameraController(u"camera_hmd_position") {
  m_headPose.Reset();
  m_matReferenceRotation.SetIdentity();
}

S3DCameraHMDPosition::~S3DCameraHMDPosition() = default;

VKLObject* S3DCameraHMDPosition::CreateObject() { return new S3DCameraHMDPosition; }

void S3DCameraHMDPosition::SetReference(const S3DFloatMatrix& rotation, const float position[3]) {
  m_matReferenceRotation = rotation;
  for (int i = 0; i < 3; ++i) m_referencePosition[i] = position[i];
}

S3DCameraHMDPosition::AuthoredPose S3DCameraHMDPosition::GetAuthoredPose() const {
  SSystem::SystemLockScope hold;
  // The returned copy is built before hold is destroyed, so a reader cannot get a half-written
  // pose.
  return m_authored;
}

void S3DCameraHMDPosition::StoreAuthoredPose(const S3DDynamicCamera& camera) {
  SSystem::SystemLockScope hold;
  m_authored = AuthoredPose{true, camera.m_transform.vPosition, camera.m_vTarget, camera.m_vUp};
}

void S3DCameraHMDPosition::ApplyToCamera(S3DScene* scene, S3DDynamicCamera* camera) {
  if (m_pProducer == nullptr || camera == nullptr) {
    return;
  }
  // This must come before the floor step, which already changes the eye and the target.
  StoreAuthoredPose(*camera);
  S3DVector& eye = camera->m_transform.vPosition;
  if ((m_flagsMode & (modeFloor | modeRecentrePosition)) == modeFloor) {
    const double height = m_pProducer->IsStandingOrigin() ? 0.0 : m_dStandingEyeHeight;
    // The target moves by the same amount as the eye, so the viewing direction is kept; this needs
    // the old eye.y and so precedes its assignment. With eye.y 0.5, target y 0.7 and height -1.1,
    // the target goes to -0.9 and the eye to -1.1, still 0.2 apart.
    camera->m_vTarget.y += height - eye.y;
    eye.y = height;
  }
  m_headPose = m_pProducer->GetHeadPose();
  HandOffsetPose(static_cast<float>(eye.y));

  S3DMatrix head, turn;
  m_headPose.GetRotation(head);
  head.Multiply(turn, DoubleRotation(m_matReferenceRotation));
  const S3DVector offset{double{m_headPose.position[0]} - m_referencePosition[0],
                         double{m_headPose.position[1]} - m_referencePosition[1],
                         double{m_headPose.position[2]} - m_referencePosition[2]};
  const bool level = (m_flagsMode & modeLevel) != 0;
  S3DDynamicCamera::ApplyCameraOffset(eye, camera->m_vTarget, camera->m_vUp, turn, offset, level, level);
  StoreEyeViews(scene, *camera);
}

// What recentring takes out of the head pose goes to the producer, and the
// head keeps the rest.
void S3DCameraHMDPosition::HandOffsetPose(float cameraHeight) {
  S3DVRPose offset;
  offset.Reset();
  if ((m_flagsMode & modeRecentreOrientation) != 0) {
    S3DFloatMatrix rotation = m_headPose.GetRotation();
    rotation.MultiplyMatrix(m_matReferenceRotation);
    rotation.w1 = rotation.w2 = rotation.w3 = 0.0f;
    offset.SetRotation(rotation);
    m_headPose.SetRotation(S3DFloatMatrix{}.SetIdentity());
    offset.flagsStatus |= S3DVRPose::rotationValid;
  }
  if ((m_flagsMode & modeRecentrePosition) != 0) {
    for (int row = 0; row < 3; ++row) {
      // Uses the rotation set above, so orientation has to be handled first. With an identity
      // rotation, a head y of -1.6 and a camera height of -1.1, the offset gets -0.5.
      offset.position[row] = m_headPose.position[row] - offset.rotation[row][1] * cameraHeight;
      m_headPose.position[row] = 0.0f;
    }
    offset.flagsStatus |= S3DVRPose::positionValid;
  }
  m_pProducer->SetOffsetPose(offset);
}

void S3DCameraHMDPosition::StoreEyeViews(S3DScene* scene, S3DDynamicCamera& camera) {
  S3DScene::ScreenParameter screen;
  // The cast to the base comes before the conversion to void*, since a base pointer may hold
  // another address; code looking up this entry needs the same base pointer.
  const void* key = static_cast<ZGLSecondaryViewProducer*>(m_pProducer);
  if (scene != nullptr) {
    scene->GetViewScreenParameter(&screen, key);
  }
  std::array<EYE_VIEW, 2>& eyes = camera.m_views[key];
  for (int i = 0; i < 2; ++i) {
    const ZGLVRViewProducer::EyeView view = m_pProducer->GetEyeView(i);
    EYE_VIEW& record = eyes[i];
    view.ToHead(record.matEye, record.vEyeOffset);
    // The record holds differences from the scene's screen: an eye centre of 0.10 against 0.02 is
    // stored as 0.08.
    record.fpCenterX = view.view[0] - screen.fpCenterX;
    record.fpCenterY = view.view[1] - screen.fpCenterY;
    record.fpScreenZ = view.view[2] - screen.fpScreenZ;
    record.fpZoom = view.view[3] - screen.fpZoom;
  }
}

}  // namespace ZorvikGL
