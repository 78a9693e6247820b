// ZorvikGL::S3DSceneComposer::ItemCommonSerializer: the item rows, the
// item's place and the controllers' masks and needs fed into the item.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_common_serializer.h"

#include <atomic>

#include "common/system/s_published_block.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// Exposes a scene item's render class, priority, flags, transform and place to the composer,
// reading and writing the linked item directly. LinkItem comes first: until then the getters give
// defaults, most setters do nothing, and transform writes go to a spare record owned by the
// serializer. Controller updates and timeline seeks run the controllers, then add their class mask
// to the item. Composition and scene are found by climbing through the item's owner space.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ItemCommonSerializer,
                            "ZorvikGL::S3DSceneComposer::ItemCommonSerializer", S3DSceneComposer::CommonSerializer)

namespace {

const S3DSceneComposer::PARAMETER_DESCRIPTOR kItemRows[] = {
    {u"item_class", S3DSceneComposer::typeSelector, 0xD, u"アイテムクラス", nullptr, 0.0, 0.0},
    {u"render_priority", S3DSceneComposer::typeInteger, 0x1, u"描画優先度",
     u"0～15の描画順優先度（数値が小さい順に描画）", 0.0, 0.0},
};

// The controller flags under which the controllers' classes reach the item:
// those of the prepare-class, render and draw hooks.
constexpr uint32_t kClassHookFlags = 0x1 | 0x4 | 0x8;

}  // namespace

// The 2 is the number of rows in kItemRows and has to change with it.
const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DSceneComposer::ItemCommonSerializer::kItemTable = {
    &CommonSerializer::kCommonTable, 2, kItemRows};

// The position of a name is its render class number: "camera" is 0, "light" 1, "end_frame" 21.
// Look-ups in both directions rely on this, so the order must follow the S3DScene class values.
const char16_t* const S3DSceneComposer::ItemCommonSerializer::kRenderClassNames[S3DScene::classCount] = {
    u"camera",        u"light",         u"prerender",     u"prerender2",    u"prerender_frame", u"begin_frame",
    u"backscape",     u"scape",         u"field",         u"static_item1",  u"static_item2",    u"dynamic_item1",
    u"dynamic_item2", u"dynamic_item3", u"effect_item",   u"layered_space", u"layered1",        u"layered2",
    u"effect1",       u"effect2",       u"effect3",       u"end_frame"};

S3DSceneComposer::ItemCommonSerializer::ItemCommonSerializer(const char16_t* tag,
                                                             const PARAMETER_DESCRIPTOR_TABLE* table)
    : CommonSerializer(tag, table) {}

S3DSceneComposer::ItemCommonSerializer::~ItemCommonSerializer() {
  // Frees the spare record that GetWritableTransformRecord made if it was called while no item was
  // linked.
  vkl_stub_free(m_pRecordSpare.load(std::memory_order_acquire));
}

// Sets the link in both directions, so that the item reports to this serializer as its listener.
// With null, the accessors go back to their defaults.
void S3DSceneComposer::ItemCommonSerializer::LinkItem(S3DScene::Item* item) {
  m_pItem = item;
  m_pLinkedObject = item;
  if (item != nullptr) {
    item->m_pListener = this;
  }
}

namespace {

// Whether name is known whole, units as they are.
bool IsRenderClassName(const char16_t* known, const char16_t* name) {
  // Stops at the first difference or at the end of known, so name is not read past its terminator.
  // The final comparison holds only if both end together: "layered" does not match "layered1".
  while (*known != 0 && *known == *name) {
    ++known;
    ++name;
  }
  return *known == *name;
}

// The class that the last look-up found: the items of a document mostly
// name the same one, so it is tried first (checked whole, as any other).
std::atomic<int32_t> g_nLastRenderClass{0};

}  // namespace

int32_t S3DSceneComposer::ItemCommonSerializer::FindRenderClass(const char16_t* name) {
  if (name == nullptr) {
    return -1;
  }
  // Relaxed order is enough: the value is a mere hint, guards no other data, and is a valid index
  // whichever thread stored it, since it starts at 0 and only found indices are stored.
  const int32_t last = g_nLastRenderClass.load(std::memory_order_relaxed);
  if (IsRenderClassName(kRenderClassNames[last], name)) {
    return last;
  }
  // The names mostly differ in their first unit; the rest is compared in
  // place.
  for (int32_t i = 0; i < S3DScene::classCount; ++i) {
    const char16_t* known = kRenderClassNames[i];
    // An empty name matches nothing, as every known name has a first unit, and so ends in -1.
    if (known[0] == name[0] && IsRenderClassName(known, name)) {
      g_nLastRenderClass.store(i, std::memory_order_relaxed);
      return i;
    }
  }
  return -1;
}

int32_t S3DSceneComposer::ItemCommonSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowRenderPriority && m_pItem != nullptr ? m_pItem->m_nRenderPriority : 0;
}

const char16_t* S3DSceneComposer::ItemCommonSerializer::GetCommandParameter(uint32_t index) {
  if (index != rowItemClass || m_pItem == nullptr) {
    return nullptr;
  }
  const int32_t renderClass = m_pItem->m_nRenderClass;
  // The range check keeps a class number outside the table from indexing past the names; such an
  // item yields null.
  return renderClass >= 0 && renderClass < S3DScene::classCount ? kRenderClassNames[renderClass] : nullptr;
}

void S3DSceneComposer::ItemCommonSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowRenderPriority && m_pItem != nullptr) {
    m_pItem->m_nRenderPriority = value;
  }
}

void S3DSceneComposer::ItemCommonSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowItemClass || m_pItem == nullptr) {
    return;
  }
  const int32_t found = FindRenderClass(text);
  // An unknown or null name gives -1 and leaves the item's present class as it was.
  if (found >= 0) {
    m_pItem->m_nRenderClass = found;
  }
}

bool S3DSceneComposer::ItemCommonSerializer::GetParameterEnumeration(uint32_t index,
                                                                     SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowItemClass) {
    return false;
  }
  // Names are added in class order, so in an array that was empty on entry the position of a name
  // equals its class number.
  for (const char16_t* name : kRenderClassNames) {
    names.Add(new SSystem::SString(name));
  }
  return true;
}

void S3DSceneComposer::ItemCommonSerializer::SetItemIdentity(const char16_t* identity) {
  CommonSerializer::SetItemIdentity(identity);
  if (m_pItem != nullptr) {
    // The item holds the address of the identity's text, not a copy. It must be set again after
    // the base call, because changing the string may move its buffer.
    m_pItem->m_nListenerValue = reinterpret_cast<uintptr_t>(m_strIdentity.GetString());
  }
}

// False just for the rows from rowForceToon to rowFreeBorder, both ends included.
bool S3DSceneComposer::ItemCommonSerializer::IsParameterValidation(uint32_t index) {
  return index < rowForceToon || index > rowFreeBorder;
}

S3DSceneComposer::SpaceSerializer* S3DSceneComposer::ItemCommonSerializer::GetParentSpaceSerializer() {
  return m_pItem != nullptr ? vkl_cast<SpaceSerializer>(m_pItem->GetOwnerSpace()) : nullptr;
}

// GetScene climbs through here: an unlinked item or a parent that is no SpaceSerializer gives
// null, which is passed up instead of being followed.
S3DSceneComposer::Composition* S3DSceneComposer::ItemCommonSerializer::GetComposition() {
  SpaceSerializer* parent = GetParentSpaceSerializer();
  return parent != nullptr ? parent->GetComposition() : nullptr;
}

S3DScene* S3DSceneComposer::ItemCommonSerializer::GetScene() {
  Composition* composition = GetComposition();
  return composition != nullptr ? composition->GetScene() : nullptr;
}

void S3DSceneComposer::ItemCommonSerializer::GetParentTransformation(S3DMatrix& matrix, S3DVector& position) {
  if (m_pItem == nullptr) {
    // Without an item there is no place in a scene, so the outputs are still filled, with the
    // identity.
    S3DSceneTransform::Identity().Store(&matrix, &position);
    return;
  }
  m_pItem->GetParentTransformation(&matrix, &position);
}

void S3DSceneComposer::ItemCommonSerializer::GetItemTransformation(S3DMatrix& matrix, S3DVector& position) {
  if (m_pItem == nullptr) {
    S3DSceneTransform::Identity().Store(&matrix, &position);
    return;
  }
  m_pItem->GetGlobalTransformation(&matrix, &position);
}

void S3DSceneComposer::ItemCommonSerializer::GetColorEffect(ZGLColorEffect* out) {
  if (m_pItem == nullptr) {
    CommonSerializer::GetColorEffect(out);
    return;
  }
  // The qualified name bypasses virtual dispatch, so the item's own override is not entered; one
  // that asks this serializer for the effect would otherwise recurse without end.
  m_pItem->S3DScene::Item::GetColorEffect(out);
}

// One of the three hook bits is enough: flags 0x6 add the mask through 0x4, flags 0x2 add nothing.
// Bits are only added here, so classes from earlier updates stay on the item.
void S3DSceneComposer::ItemCommonSerializer::AddControllerClasses(uint32_t flags) {
  if (m_pItem != nullptr && (flags & kClassHookFlags) != 0) {
    m_pItem->m_maskExtraClass |= m_nControllerClassMask;
  }
}

int S3DSceneComposer::ItemCommonSerializer::UpdateControllers(S3DScene* scene, uint32_t elapsedMs) {
  const int result = CommonSerializer::UpdateControllers(scene, elapsedMs);
  // Runs after the base update so that it uses the controller flags and class mask as that update
  // leaves them.
  AddControllerClasses(m_nControllerFlags);
  return result;
}

void S3DSceneComposer::ItemCommonSerializer::OnTimelineSeek(double frame, int32_t mode) {
  // The controllers are run even when no item is linked; only the steps that feed the item are
  // skipped then.
  UpdateControllersMasked(mode, 0xFFFFFFFF, 0xFFFFFFFF, frame);
  if (m_pItem == nullptr) {
    return;
  }
  AddControllerClasses(m_nControllerFlags);
  if ((m_nControllerFlags & Controller::flagFrameUpdate) != 0) {
    // Turns the item's update flag on when a controller wants frame updates; it is not turned off
    // here when none does.
    m_pItem->m_flags |= S3DScene::Item::flagUpdate;
  }
}

// ---- the record and the flags of the item

namespace {

const S3DScene::TransformRecord& ResetRecord() {
  // Built once on first use and shared by all serializers, hence const; writers get a block of
  // their own.
  static const S3DScene::TransformRecord reset = S3DScene::TransformRecord().Reset();
  return reset;
}

}  // namespace

// Reading never allocates. A reference taken before the spare exists stays on the shared reset
// record and does not show later writes, so fetch it again after writing.
const S3DScene::TransformRecord& S3DSceneComposer::ItemCommonSerializer::GetTransformRecord() {
  if (m_pItem != nullptr) {
    return m_pItem->m_transform;
  }
  const S3DScene::TransformRecord* spare = m_pRecordSpare.load(std::memory_order_acquire);
  return spare != nullptr ? *spare : ResetRecord();
}

S3DScene::TransformRecord& S3DSceneComposer::ItemCommonSerializer::GetWritableTransformRecord() {
  if (m_pItem != nullptr) {
    return m_pItem->m_transform;
  }
  // Makes the spare on first need, with the reset record as its source, and publishes it through
  // the atomic pointer that the getter loads with acquire order. The destructor frees it.
  return *SSystem::ProvidePublishedBlock(m_pRecordSpare, &ResetRecord(), 1);
}

bool S3DSceneComposer::ItemCommonSerializer::IsVisible() {
  return m_pItem != nullptr && (m_pItem->m_flags & S3DScene::Item::flagDraw) != 0;
}

void S3DSceneComposer::ItemCommonSerializer::SetVisible(bool visible) {
  if (m_pItem != nullptr) {
    // Only the draw bit changes; the other flags keep their state.
    m_pItem->m_flags = visible ? (m_pItem->m_flags | S3DScene::Item::flagDraw)
                               : (m_pItem->m_flags & ~S3DScene::Item::flagDraw);
  }
}

uint32_t S3DSceneComposer::ItemCommonSerializer::GetItemFlags() { return m_pItem != nullptr ? m_pItem->m_flags : 0; }

void S3DSceneComposer::ItemCommonSerializer::SetItemFlags(uint32_t flags) {
  if (m_pItem != nullptr) {
    // Replaces the whole word, including the draw and update bits that SetVisible and
    // OnTimelineSeek set, so callers changing one flag should start from GetItemFlags.
    m_pItem->m_flags = flags;
  }
}

void S3DSceneComposer::ItemCommonSerializer::ApplyRotationZoom() {
  S3DScene::TransformRecord& record = GetWritableTransformRecord();
  record.matRotation = RotationZoomMatrix();
  // Marks the matrix as changed along with writing it, and by OR, so that change marks already in
  // the record survive. Without an item both go to the spare record.
  record.flagsChanged |= S3DScene::Item::setMatrix;
}

}  // namespace ZorvikGL
