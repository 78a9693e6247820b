// ZorvikGL::S3DVRItemSetSpace: the hands' space at the tracking origin.
#include "common/zorvikglx/render/zglx3d_vr_item_set_space.h"

#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_hmd_position.h"
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"

namespace ZorvikGL {

namespace {

// Rebuilds the view a camera had before its display pose was applied: it takes the authored pose,
// applies the floor and level modes in that order, and carries the result through the camera's
// parent transformation. Binding a camera first removes the relation controller from the previous
// one, so the space tracks at most one. The hand models are members, while their controllers are
// heap objects reached through raw pointers.
S3DVector Placed(const S3DMatrix& matrix, const S3DVector& v, const S3DVector& translation) {
  S3DVector out;
  matrix.TransformVector(out, v);
  return {out.x + translation.x, out.y + translation.y, out.z + translation.z};
}

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DVRItemSetSpace, "ZorvikGL::S3DVRItemSetSpace",
                               &S3DCameraRelativeSpace::m_RuntimeClass, &S3DVRItemSetSpace::CreateObject)

S3DVRItemSetSpace::S3DVRItemSetSpace() {
  for (unsigned i = 0; i < kHands; ++i) {
    m_pHands[i] = new S3DVRHandController;
    m_models[i].AddController(m_pHands[i]);
    AttachChild(&m_models[i]);
  }
}

S3DVRItemSetSpace::~S3DVRItemSetSpace() {
  // The models are members, so they are destroyed before the base part of this object. They leave
  // the child list here, while both sides still exist.
  for (S3DVRControllerModelSerializer& model : m_models) {
    DetachChild(&model);
  }
}

VKLObject* S3DVRItemSetSpace::CreateObject() { return static_cast<S3DScene::Space*>(new S3DVRItemSetSpace); }

void S3DVRItemSetSpace::DropRelationController() {
  S3DCameraRelationController* relation = m_refRelation.Get();
  m_refRelation.Detach();
  auto* owner = relation != nullptr ? vkl_cast<S3DSceneComposer::ItemSerializer>(relation->GetOwner()) : nullptr;
  if (owner == nullptr) {
    return;
  }
  const int32_t index = owner->GetControllerIndex(relation);
  if (index >= 0) {
    owner->RemoveController(static_cast<uint32_t>(index));
  }
}

void S3DVRItemSetSpace::SetReferenceCamera(S3DScene::Camera* camera, const char16_t* name, bool modifiedCameraSpace) {
  S3DCameraRelativeSpace::SetReferenceCamera(camera, name, modifiedCameraSpace);
  // Runs for every binding, including null and the camera already bound, so a repeated call
  // replaces the controller instead of adding a second one.
  DropRelationController();
  auto* dynamic = camera != nullptr ? vkl_cast<S3DDynamicCamera>(camera) : nullptr;
  if (dynamic == nullptr) {
    return;
  }
  auto* relation = new S3DCameraRelationController;
  relation->SetRelatedSpace(this);
  dynamic->AddController(relation);
  m_refRelation = relation;
}

void S3DVRItemSetSpace::ComputeCameraView(S3DMatrix& view, S3DVector& position, S3DScene::Camera* camera) {
  auto* dynamic = camera != nullptr ? vkl_cast<S3DDynamicCamera>(camera) : nullptr;
  const int32_t found =
      dynamic != nullptr ? dynamic->FindControllerByClass(&S3DCameraHMDPosition::m_RuntimeClass, 0) : -1;
  auto* hmd = found >= 0 ? vkl_cast<S3DCameraHMDPosition>(dynamic->GetController(static_cast<uint32_t>(found)))
                         : nullptr;
  if (hmd == nullptr) {
    S3DCameraRelativeSpace::ComputeCameraView(view, position, camera);
    return;
  }
  S3DMatrix parent;
  S3DVector shift;
  camera->S3DScene::Item::GetParentTransformation(&parent, &shift);
  S3DCameraHMDPosition::AuthoredPose pose = hmd->GetAuthoredPose();
  if (!pose.valid) {
    pose = {true, camera->m_transform.vPosition, camera->m_vTarget, camera->m_vUp};
  }
  const uint32_t mode = hmd->GetModeFlags();
  if ((mode & S3DCameraHMDPosition::modeFloor) != 0) {
    const double height =
        m_pProducer == nullptr || m_pProducer->IsStandingOrigin() ? 0.0 : hmd->GetStandingEyeHeight();
    // The target moves by the same amount as the eye, which keeps the viewing direction, so it
    // must be adjusted before position.y is overwritten. With eye 1.6, target 1.5 and height 0,
    // the target becomes -0.1 and the eye 0.
    pose.target.y += height - pose.position.y;
    pose.position.y = height;
  }
  if ((mode & S3DCameraHMDPosition::modeLevel) != 0) {
    // Uses the height left by the floor step, so both modes combine. An up vector pointing
    // downward stays downward.
    pose.target.y = pose.position.y;
    pose.up = {0.0, pose.up.y < 0.0 ? -1.0 : 1.0, 0.0};
  }
  const S3DVector eye = Placed(parent, pose.position, shift);
  const S3DVector target = Placed(parent, pose.target, shift);
  S3DVector up;
  // Up is a direction, so it takes the parent's matrix but not its shift.
  parent.TransformVector(up, pose.up);
  view.SetLookAt(position, target, eye, up);
}

}  // namespace ZorvikGL
