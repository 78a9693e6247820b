// ZorvikGL::S3DCameraRelationController: a camera-relative space placed
// after the camera controllers before it.
#include "common/zorvikgl/scene/plugins/s3d_camera_relation_controller.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/plugins/s3d_camera_relative_space.h"

namespace ZorvikGL {

// Re-places one camera-relative space whenever the camera runs its controllers. Setting the path
// parameter looks the item up in the owner's composition and stores both a reference and the text;
// ApplyToCamera later uses only the reference. The two can differ, because SetRelatedSpace changes
// the reference alone.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCameraRelationController, "ZorvikGL::S3DCameraRelationController",
                               &S3DDynamicCamera::CameraController::m_RuntimeClass,
                               &S3DCameraRelationController::CreateObject)

S3DCameraRelationController::S3DCameraRelationController() : CameraController(u"camera_passive_relation") {
  AddParameterDescriptor(u"rel_camera_space", S3DSceneComposer::typeSelector, S3DSceneComposer::attrStringEnumeration,
                         u"連動空間");
}

S3DCameraRelationController::~S3DCameraRelationController() = default;

VKLObject* S3DCameraRelationController::CreateObject() { return new S3DCameraRelationController; }

S3DCameraRelativeSpace* S3DCameraRelationController::GetRelatedSpace() const {
  SSystem::SObject* target = m_refSpace.GetTarget();
  // The reference yields a general object, so its type is checked again here; a vanished target
  // gives null.
  return target != nullptr ? vkl_cast<S3DCameraRelativeSpace>(target) : nullptr;
}

void S3DCameraRelationController::SetRelatedSpace(S3DCameraRelativeSpace* space) {
  if (space != nullptr) {
    m_refSpace.Attach(static_cast<S3DScene::Space*>(space));
  } else {
    m_refSpace.Detach();
  }
}

S3DSceneComposer::Composition* S3DCameraRelationController::GetOwnerComposition() const {
  auto* owner = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  // An owner that is not an item serializer gives null, which callers treat as having no items to
  // search.
  return owner != nullptr ? owner->GetComposition() : nullptr;
}

const char16_t* S3DCameraRelationController::GetCommandParameter(uint32_t index) {
  return index == rowRelatedSpace ? m_strSpacePath.GetString() : CameraController::GetCommandParameter(index);
}

void S3DCameraRelationController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowRelatedSpace) {
    CameraController::SetCommandParameter(index, text);
    return;
  }
  S3DSceneComposer::Composition* composition = GetOwnerComposition();
  S3DSceneComposer::ItemSerializer* item = composition != nullptr ? composition->FindItem(text) : nullptr;
  // A missing composition, an unknown path and an item of another type all end as null, which
  // detaches any space held before.
  SetRelatedSpace(item != nullptr ? vkl_cast<S3DCameraRelativeSpace>(item) : nullptr);
  m_strSpacePath = text;
}

bool S3DCameraRelationController::GetParameterEnumeration(uint32_t index,
                                                          SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowRelatedSpace) {
    return false;
  }
  if (S3DSceneComposer::Composition* composition = GetOwnerComposition()) {
    composition->ListItemPaths(names, &S3DCameraRelativeSpace::m_RuntimeClass, nullptr);
  }
  // True means the row is an enumeration, even if no composition was there to add names.
  return true;
}

void S3DCameraRelationController::ApplyToCamera(S3DScene*, S3DDynamicCamera*) {
  if (S3DCameraRelativeSpace* space = GetRelatedSpace()) {
    // The camera passed in is not used: the space reads its own reference camera. It sees the
    // moves of earlier controllers only if that is the camera they moved and its
    // modified_camera_space is on.
    space->UpdateTransform();
  }
}

}  // namespace ZorvikGL
