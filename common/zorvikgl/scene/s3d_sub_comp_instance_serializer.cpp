// ZorvikGL::S3DSubCompInstanceSerializer: keeping one dynamic instance of a
// sub-composition item alive over the intervals where "create" is on.
#include "common/zorvikgl/scene/s3d_sub_comp_instance_serializer.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/scene/s3d_sub_composition_serializer.h"

namespace ZorvikGL {

// Keeps a pointer to one dynamic instance made by another item and decides, seek by seek, when to
// make, move and remove it. SetCommandParameter and ResolveReferences bind the target through
// BindSubComposition. OnTimelineSeek then creates the instance while m_bCreate is on, and Update
// drops it once the target reports that it stopped playing, which lets a later seek create the
// next one. The target owns the instance, so m_pInstance is checked against the target's list
// before it is used, and m_nCreations counts attempts against m_nRecreateLimit.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSubCompInstanceSerializer, "ZorvikGL::S3DSubCompInstanceSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DSubCompInstanceSerializer::CreateObject)

namespace {

using C = S3DSceneComposer;

// The order is fixed by the row constants: the first entry is row 19 (rowSubComp) and the last is
// row 23 (rowRecreateLimit). The getters and setters switch on those constants, so a row moved
// here alone would show one name and change another value.
const C::PARAMETER_DESCRIPTOR kSubCompInstanceRows[] = {
    {u"sub_comp", C::typeSelector, 0x1005, u"サブコンポジション", nullptr, 0.0, 0.0},
    {u"create", C::typeBoolean, 0x1000, u"生成", nullptr, 0.0, 0.0},
    {u"force_release", C::typeBoolean, 0x1001, u"強制解放", nullptr, 0.0, 0.0},
    {u"track_pos", C::typeBoolean, 0x1000, u"位置を追従", nullptr, 0.0, 0.0},
    {u"recreate_limit", C::typeInteger, 0x1001, u"再生成回数", nullptr, 0.0, 0.0},
};

}  // namespace

// The own row count is a difference of constants, not the array's length. With 24 rows in all and
// five entries above, the base table has to end at row 18.
const C::PARAMETER_DESCRIPTOR_TABLE S3DSubCompInstanceSerializer::kSubCompInstanceTable = {
    &ItemCommonSerializer::kItemTable, kSubCompInstanceRowCount - kItemRowCount, kSubCompInstanceRows};

S3DSubCompInstanceSerializer::S3DSubCompInstanceSerializer()
    : ItemBasicSerializer(u"subcomp_instance", &kSubCompInstanceTable) {
  m_nRenderClass = S3DScene::classDynamicItem1;
  m_flags = 0x05;
}

S3DSubCompInstanceSerializer::~S3DSubCompInstanceSerializer() = default;

VKLObject* S3DSubCompInstanceSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DSubCompInstanceSerializer);
}

// The cast gives null both for an unbound reference and for an item of another class, so callers
// need only one test.
S3DSubCompositionSerializer* S3DSubCompInstanceSerializer::GetTarget() const {
  return vkl_cast<S3DSubCompositionSerializer>(m_refTarget.Get());
}

// The target can retire the instance by itself, for example through its auto_release, and this
// item is not told. The pointer is therefore only compared with the target's list until it is
// found there.
S3DSceneComposer::Composition* S3DSubCompInstanceSerializer::GetLiveInstance() const {
  S3DSubCompositionSerializer* target = GetTarget();
  return target != nullptr && m_pInstance != nullptr && target->IsDynamicInstance(m_pInstance) ? m_pInstance
                                                                                                 : nullptr;
}

void S3DSubCompInstanceSerializer::DropInstance() {
  if (m_pInstance == nullptr) {
    return;
  }
  if (S3DSubCompositionSerializer* target = GetTarget()) {
    target->RemoveInstance(m_pInstance);
  }
  m_pInstance = nullptr;
}

// The drop has to come before Detach, because DropInstance reaches the old target through
// m_refTarget. In the other order the old instance would stay in its target with nobody left to
// remove it.
void S3DSubCompInstanceSerializer::BindSubComposition() {
  DropInstance();
  m_refTarget.Detach();
  if (m_strPath.GetLength() > 0 && GetComposition() != nullptr) {
    zglResolveItemPath(GetComposition(), m_strPath, m_refTarget);
  }
}

void S3DSubCompInstanceSerializer::TrackInstance(Composition* instance) {
  S3DSceneTransform relative = S3DSceneTransform::Identity();
  if (S3DSubCompositionSerializer* target = GetTarget()) {
    target->GetRelativeTransformation(relative.matrix, relative.position, this);
  }
  ZGLColorEffect effect;
  GetColorEffect(&effect);
  instance->SetLocalPosition(relative.position);
  instance->SetLocalMatrix(relative.matrix);
  S3DScene::TransformRecord& record = instance->GetWritableTransformRecord();
  record.rgbColorMul = effect.rgbMul & 0xFFFFFFu;
  record.rgbColorAdd = effect.rgbAdd & 0xFFFFFFu;
  // The top byte of rgbMul is an opacity, while the record holds transparency, hence the
  // inversion: 0xFF gives 0, 0x80 gives 127 and 0x00 gives 255.
  record.nTransparency = 255 - static_cast<int32_t>(effect.rgbMul >> 24);
}

void S3DSubCompInstanceSerializer::OnTimelineSeek(double frame, int32_t mode) {
  UpdateControllersMasked(mode, ~0u, ~0u, frame);
  const uint32_t flags = GetControllerFlags();
  if ((flags & 0xD) != 0) {
    m_maskExtraClass |= GetControllerClassMask();
  }
  if ((flags & 0x20) != 0) {
    m_flags |= flagUpdate;
  }
  // A resetting jump gives the whole creation allowance back, even while "create" stays on.
  if (mode == C::seekJumpReset) {
    m_nCreations = 0;
  }
  S3DSubCompositionSerializer* target = GetTarget();
  Composition* live = GetLiveInstance();
  // The limit counts repeats, not creations: 0 allows one instance, and 2 allows three, made while
  // m_nCreations is 0, 1 and 2.
  if (m_bCreate) {
    // In 64 bits: the largest limit plus one does not wrap; a negative limit
    // allows no creation.
    if (live == nullptr && target != nullptr &&
        static_cast<int64_t>(m_nCreations) < static_cast<int64_t>(m_nRecreateLimit) + 1) {
      // There is no live instance here, but m_pInstance may still hold one that the target has
      // dropped from its list; this clears it before the new pointer is stored.
      DropInstance();
      m_pInstance = target->CreateDynamicInstance();
      if (m_pInstance != nullptr) {
        TrackInstance(m_pInstance);
      }
      live = m_pInstance;
      // An attempt that returned null counts too, so a target that cannot create is asked only as
      // often as the limit allows.
      ++m_nCreations;
    }
  } else {
    // Without force_release the instance plays on after "create" turns off. It stays stored, so it
    // is still tracked, and turning "create" on again keeps it instead of making a second one.
    if (m_bForceRelease && live != nullptr) {
      DropInstance();
      live = nullptr;
    }
    m_nCreations = 0;
  }
  if (m_bTrackPos && live != nullptr) {
    TrackInstance(live);
  }
}

void S3DSubCompInstanceSerializer::Update(S3DScene* scene, uint32_t elapsedMs) {
  UpdateControllers(scene, elapsedMs);
  if ((GetControllerFlags() & 0xD) != 0) {
    m_maskExtraClass |= GetControllerClassMask();
  }
  S3DSubCompositionSerializer* target = GetTarget();
  // This is the step that makes repeats possible: when the target's auto_stop clears the playing
  // state at the end, the instance is dropped here, and the next OnTimelineSeek finds none alive
  // and may create another.
  if (m_pInstance != nullptr && target != nullptr && target->IsDynamicInstance(m_pInstance) &&
      !target->IsInstancePlaying(m_pInstance)) {
    DropInstance();
  }
}

uint32_t S3DSubCompInstanceSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  const uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  // Binding again drops the current instance, so it is done only when the caller asks for it with
  // this bit.
  if ((flags & 0x2) != 0) {
    BindSubComposition();
  }
  return result;
}

void S3DSubCompInstanceSerializer::BroadcastItemEvent(const char16_t* name, int a, int b, int c) {
  ItemBasicSerializer::BroadcastItemEvent(name, a, b, c);
  // The instance lives in the target and does not get this item's events, so it is removed when
  // this item stops or finishes.
  if (SSystem::SString::Compare(name, u"StopItem") == 0 || SSystem::SString::Compare(name, u"FinishItem") == 0) {
    DropInstance();
  }
}

// ---- parameters

int32_t S3DSubCompInstanceSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowRecreateLimit ? m_nRecreateLimit : ItemBasicSerializer::GetIntegerParameter(index);
}

bool S3DSubCompInstanceSerializer::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowCreate: return m_bCreate;
    case rowForceRelease: return m_bForceRelease;
    case rowTrackPos: return m_bTrackPos;
    default: return ItemBasicSerializer::GetBooleanParameter(index);
  }
}

const char16_t* S3DSubCompInstanceSerializer::GetCommandParameter(uint32_t index) {
  return index == rowSubComp ? m_strPath.GetString() : ItemBasicSerializer::GetCommandParameter(index);
}

void S3DSubCompInstanceSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowRecreateLimit) {
    m_nRecreateLimit = value;
    return;
  }
  ItemBasicSerializer::SetIntegerParameter(index, value);
}

void S3DSubCompInstanceSerializer::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowCreate: m_bCreate = value; break;
    case rowForceRelease: m_bForceRelease = value; break;
    case rowTrackPos: m_bTrackPos = value; break;
    default: ItemBasicSerializer::SetBooleanParameter(index, value); break;
  }
}

void S3DSubCompInstanceSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowSubComp) {
    ItemBasicSerializer::SetCommandParameter(index, text);
    return;
  }
  // Setting the same path again must not rebind, since BindSubComposition would remove an instance
  // that is still playing.
  if (SSystem::SString::Compare(text, m_strPath.GetString()) == 0) {
    return;
  }
  m_strPath = SSystem::SString(text != nullptr ? text : u"");
  BindSubComposition();
}

bool S3DSubCompInstanceSerializer::GetParameterEnumeration(uint32_t index,
                                                           SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowSubComp) {
    return ItemBasicSerializer::GetParameterEnumeration(index, names);
  }
  if (Composition* composition = GetComposition()) {
    // The class filter limits the offered paths to items that GetTarget can cast; without a
    // composition the list is left as it came.
    composition->ListItemPaths(names, &S3DSubCompositionSerializer::m_RuntimeClass, nullptr);
  }
  return true;
}

bool S3DSubCompInstanceSerializer::IsParameterValidation(uint32_t index) {
  if (index >= rowForceToon && index <= rowRenderPriority) {
    return false;
  }
  return ItemBasicSerializer::IsParameterValidation(index);
}

}  // namespace ZorvikGL
