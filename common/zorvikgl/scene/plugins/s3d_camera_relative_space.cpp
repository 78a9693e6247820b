// ZorvikGL::S3DCameraRelativeSpace: a space placed from a camera.
#include "common/zorvikgl/scene/plugins/s3d_camera_relative_space.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"

namespace ZorvikGL {

// Computes a space's transformation from a referenced camera, with an extra rotation and offset in
// that camera's coordinates. The inherited local accessors and the position parameter are
// redirected to these relative values, while m_transform receives the computed result. Update
// recomputes it before the base class runs, and other code may call UpdateTransform again after
// moving the camera. Cameras are bound by name, either when the parameter changes or when
// references are resolved, and both ways go through SetReferenceCamera.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCameraRelativeSpace, "ZorvikGL::S3DCameraRelativeSpace",
                               &S3DSceneComposer::SpaceSerializer::m_RuntimeClass,
                               &S3DCameraRelativeSpace::CreateObject)

namespace {

using C = S3DSceneComposer;

// The entries follow the base rows, so their order must match rowReferenceCamera and
// rowModifiedCameraSpace.
const C::PARAMETER_DESCRIPTOR kRelativeRows[] = {
    {u"reference_camera", C::typeSelector, C::attrStringEnumeration, u"参照カメラ", nullptr, 0.0, 1.0},
    {u"modified_camera_space", C::typeBoolean, C::attrConstant, u"補正後カメラ空間", nullptr, 0.0, 1.0},
};
// Stops the build when a row is added to the table without raising kRelativeRowCount, or the
// reverse.
static_assert(sizeof(kRelativeRows) / sizeof(kRelativeRows[0]) ==
              S3DCameraRelativeSpace::kRelativeRowCount - C::SpaceSerializer::kSpaceRowCount);

constexpr uint32_t kBindCameraFlag = 2;

}  // namespace

// Links to the base table first, so this table counts only the rows added here.
const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DCameraRelativeSpace::kRelativeTable = {
    &SpaceSerializer::kSpaceTable, kRelativeRowCount - kSpaceRowCount, kRelativeRows};

S3DCameraRelativeSpace::S3DCameraRelativeSpace() : S3DCameraRelativeSpace(u"rel_camera_space", &kRelativeTable) {}

S3DCameraRelativeSpace::S3DCameraRelativeSpace(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table)
    : SpaceSerializer(tag, table) {
  m_matRelative.SetIdentity();
  // The item is marked absolute in both its own and its combined flags, because UpdateTransform
  // writes a global placement that a parent must not transform again.
  m_flags |= S3DScene::Item::flagAbsolute;
  m_flagsCombined |= S3DScene::Item::flagAbsolute;
}

S3DCameraRelativeSpace::~S3DCameraRelativeSpace() = default;

VKLObject* S3DCameraRelativeSpace::CreateObject() {
  return static_cast<S3DScene::Space*>(new S3DCameraRelativeSpace);
}

S3DScene::Camera* S3DCameraRelativeSpace::GetReferenceCamera() const {
  SSystem::SObject* target = m_refCamera.GetTarget();
  return target != nullptr ? vkl_cast<S3DScene::Camera>(target) : nullptr;
}

// ---- the operations it adds

void S3DCameraRelativeSpace::SetReferenceCamera(S3DScene::Camera* camera, const char16_t* name,
                                                bool modifiedCameraSpace) {
  if (camera != nullptr) {
    m_refCamera.Attach(camera);
  } else {
    m_refCamera.Detach();
  }
  // The name is kept even when camera is null, so an unresolved path can still be read back and
  // tried again later.
  m_strCameraName = name;
  m_flagModifiedCameraSpace = modifiedCameraSpace;
}

void S3DCameraRelativeSpace::UpdateTransform() {
  S3DScene::Camera* camera = GetReferenceCamera();
  if (camera == nullptr) {
    return;
  }
  S3DMatrix view;
  S3DVector position;
  // A virtual call, so a derived space can supply another view and keep the placement below.
  ComputeCameraView(view, position, camera);
  S3DMatrix orientation;
  orientation.Inverse(view);
  orientation.Multiply(m_transform.matRotation, m_matRelative);
  S3DVector seen;
  // The position is already the eye in view axes, so adding the offset before turning back gives
  // the eye plus the turned offset. With an identity view, eye (1, 2, 3) and offset (0, 0, 5), the
  // space lands at (1, 2, 8).
  position.Add(seen, m_vOffset);
  orientation.TransformVector(m_transform.vPosition, seen);
}

void S3DCameraRelativeSpace::ComputeCameraView(S3DMatrix& view, S3DVector& position, S3DScene::Camera* camera) {
  if (m_flagModifiedCameraSpace) {
    S3DScene::Camera::GetGlobalViewMatrix(&view, &position, camera);
  } else {
    S3DScene::Camera::GetGlobalViewMatrixByAccessors(&view, &position, camera);
  }
}

// ---- the space

void S3DCameraRelativeSpace::Update(S3DScene* scene, uint32_t elapsedMs) {
  // Placing the space first lets the base update work with this frame's transformation instead of
  // the previous one.
  UpdateTransform();
  SpaceSerializer::Update(scene, elapsedMs);
}

S3DMatrix& S3DCameraRelativeSpace::GetLocalMatrix(S3DMatrix& out) {
  // Gives the relative rotation, not the computed one in m_transform, which the next
  // UpdateTransform overwrites while a camera is bound.
  out = m_matRelative;
  return out;
}

S3DVector& S3DCameraRelativeSpace::GetLocalPosition(S3DVector& out) {
  out = m_vOffset;
  return out;
}

void S3DCameraRelativeSpace::SetLocalMatrix(const S3DMatrix& matrix) {
  TakeApart(matrix);
  m_matRelative = matrix;
}

void S3DCameraRelativeSpace::SetLocalPosition(const S3DVector& position) { m_vOffset = position; }

// Rotation and zoom settings go into the relative matrix and show in the placement at the next
// UpdateTransform.
void S3DCameraRelativeSpace::ApplyRotationZoom() { m_matRelative = RotationZoomMatrix(); }

// ---- parameters

S3DVector S3DCameraRelativeSpace::GetVectorParameter(uint32_t index) {
  return index == rowPosition ? m_vOffset : SpaceSerializer::GetVectorParameter(index);
}

bool S3DCameraRelativeSpace::GetBooleanParameter(uint32_t index) {
  return index == rowModifiedCameraSpace ? m_flagModifiedCameraSpace : SpaceSerializer::GetBooleanParameter(index);
}

void S3DCameraRelativeSpace::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowModifiedCameraSpace) {
    m_flagModifiedCameraSpace = value;
    return;
  }
  SpaceSerializer::SetBooleanParameter(index, value);
}

const char16_t* S3DCameraRelativeSpace::GetCommandParameter(uint32_t index) {
  return index == rowReferenceCamera ? m_strCameraName.GetString() : SpaceSerializer::GetCommandParameter(index);
}

void S3DCameraRelativeSpace::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowReferenceCamera) {
    SpaceSerializer::SetCommandParameter(index, text);
    return;
  }
  // A null text compares as an empty name. Leaving early for an equal name also keeps the current
  // modified_camera_space setting.
  if (m_strCameraName == (text != nullptr ? text : u"")) {
    return;
  }
  // Passing false resets modified_camera_space, so a caller that sets both parameters must set the
  // camera name first.
  SetReferenceCamera(FindCamera(text), text, false);
}

bool S3DCameraRelativeSpace::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowReferenceCamera) {
    return SpaceSerializer::GetParameterEnumeration(index, names);
  }
  if (Composition* composition = GetComposition()) {
    composition->ListItemPaths(names, &S3DScene::Camera::m_RuntimeClass, nullptr);
  }
  // The row counts as an enumeration even without a composition; the list is then left as it came.
  return true;
}

bool S3DCameraRelativeSpace::IsParameterValidation(uint32_t index) {
  return index != rowGlobalSpace && index != rowCameraShift;
}

uint32_t S3DCameraRelativeSpace::ResolveReferences(Composition* composition, uint32_t flags) {
  const uint32_t result = SpaceSerializer::ResolveReferences(composition, flags);
  if ((flags & kBindCameraFlag) == 0 || m_strCameraName.IsEmpty()) {
    return result;
  }
  // A copy is needed because SetReferenceCamera assigns to m_strCameraName, and passing that
  // string's own buffer would make it the source and the target at once.
  const SSystem::SString name(m_strCameraName);
  SetReferenceCamera(FindCamera(name.GetString()), name.GetString(), false);
  // A non-zero base result is passed on; otherwise 2 reports the binding attempt, whether or not a
  // camera was found.
  return result != 0 ? result : 2;
}

S3DScene::Camera* S3DCameraRelativeSpace::FindCamera(const char16_t* name) {
  Composition* composition = GetComposition();
  ItemSerializer* item = composition != nullptr ? composition->FindItem(name) : nullptr;
  // An item at the path that is not a camera counts as not found, so the caller detaches the old
  // camera.
  return item != nullptr ? vkl_cast<S3DScene::Camera>(item) : nullptr;
}

}  // namespace ZorvikGL
