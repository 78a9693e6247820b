// ZorvikGL::S3DSceneComposer::SpaceSerializer: the space rows, the
// "children" element and the fan-outs through the space's children.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_real.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_xml.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// Joins a scene space with the composer's item serializer, so that one object is both a node of
// the scene and the reader, writer and parameter set of its element. Parameters of the space's own
// rows go straight to fields and flag bits of the space, and most others pass on to
// CommonSerializer. Reading creates the child items, attaches them and then lets each read its own
// element. Reference passes, controller notices and events run over all attached children, while
// seeks run over the unnamed ones, which the space itself owns.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSceneComposer::SpaceSerializer, "ZorvikGL::S3DSceneComposer::SpaceSerializer",
                               &S3DScene::Space::m_RuntimeClass, &S3DSceneComposer::SpaceSerializer::CreateObject)

namespace {

using Descriptor = S3DSceneComposer::PARAMETER_DESCRIPTOR;
constexpr int32_t kSpaceBoolean = S3DSceneComposer::typeBoolean;

// A row's position decides its parameter index, counted on from the rows of the common table. The
// first row here is 17, so "layered_refl_map", four places further, is 21. Inserting or moving a
// row shifts the indexes that the row constants and the range tests below depend on.
const Descriptor kSpaceRows[] = {
    {u"space_ignore", kSpaceBoolean, 0, u"処理無効", nullptr, 0.0, 0.0},
    {u"layered_space", kSpaceBoolean, 0x1000, u"レイヤード描画", u"空間内の子アイテムを別パスで空間レイヤーに描画します",
     0.0, 0.0},
    {u"layered_priority", S3DSceneComposer::typeInteger, 0x1001, u"描画優先度",
     u"優先度の高い順に描画されます（優先度が大きい方が奥）", 0.0, 0.0},
    {u"layered_param", S3DSceneComposer::typeScalar, 0x1000, u"描画パラメータ",
     u"レイヤー描画に使用するパラメータ（透明度 0.0～1.0）", 0.0, 0.0},
    {u"layered_refl_map", S3DSceneComposer::typeSelector, 0x100C, u"反射マップ",
     u"レイヤー描画に使用する反射用環境マップソース", 0.0, 0.0},
    {u"layered_refr_map", S3DSceneComposer::typeSelector, 0x100C, u"屈折マップ",
     u"レイヤー描画に使用する屈折用環境マップソース", 0.0, 0.0},
    {u"layered_field", kSpaceBoolean, 0x1000, u"field 描画", u"field クラス子アイテムをこの空間レイヤーに描画します", 0.0,
     0.0},
    {u"layered_static_item1", kSpaceBoolean, 0x1000, u"static_item1 描画",
     u"static_item1 クラス子アイテムをこの空間レイヤーに描画します", 0.0, 0.0},
    {u"layered_static_item2", kSpaceBoolean, 0x1000, u"static_item2 描画",
     u"static_item2 クラス子アイテムをこの空間レイヤーに描画します", 0.0, 0.0},
    {u"layered_dynamic_item1", kSpaceBoolean, 0x1000, u"dynamic_item1 描画",
     u"dynamic_item1 クラス子アイテムをこの空間レイヤーに描画します", 0.0, 0.0},
    {u"layered_dynamic_item2", kSpaceBoolean, 0x1000, u"dynamic_item2 描画",
     u"dynamic_item2 クラス子アイテムをこの空間レイヤーに描画します", 0.0, 0.0},
    {u"layered_dynamic_item3", kSpaceBoolean, 0x1000, u"dynamic_item3 描画",
     u"dynamic_item3 クラス子アイテムをこの空間レイヤーに描画します", 0.0, 0.0},
    {u"layered_effect_item", kSpaceBoolean, 0x1000, u"effect_item 描画",
     u"effect_item クラス子アイテムをこの空間レイヤーに描画します", 0.0, 0.0},
};
// Holds the table to the count of 13 that kSpaceTable repeats as a plain number; a new row needs
// both changed.
static_assert(sizeof(kSpaceRows) / sizeof(kSpaceRows[0]) == 13);

// The map sources of rows 21 and 22.
const char16_t* const kMapSourceNames[2] = {u"default", u"viewport"};

// The controller flags under which the controllers' classes reach the
// space: prepare-class and render (not draw, unlike items).
constexpr uint32_t kSpaceClassHookFlags = 0x1 | 0x4;
// The layered classes of rows 23 to 29 start at the class "field".
constexpr uint32_t kFirstLayeredClass = S3DScene::classField;

uint32_t SetBitTo(uint32_t word, uint32_t bit, bool on) { return on ? (word | bit) : (word & ~bit); }

// Every index other than the reflection row gives the refraction field, so callers check IsMapRow
// first.
int32_t* MapSource(S3DScene::Space& space, uint32_t index) {
  return index == S3DSceneComposer::SpaceSerializer::rowLayeredReflectionMap ? &space.m_nFrontEnvironment
                                                                              : &space.m_nBackEnvironment;
}

bool IsMapRow(uint32_t index) {
  return index == S3DSceneComposer::SpaceSerializer::rowLayeredReflectionMap ||
         index == S3DSceneComposer::SpaceSerializer::rowLayeredRefractionMap;
}

bool IsLayeredClassRow(uint32_t index) {
  return index >= S3DSceneComposer::SpaceSerializer::rowLayeredField &&
         index <= S3DSceneComposer::SpaceSerializer::rowLayeredEffectItem;
}

// The layered rows and the scene classes must run in the same order without gaps, because the bit
// is found by distance. Row 23 gives the bit of kFirstLayeredClass, and row 25 the bit two places
// higher. Callers check IsLayeredClassRow first; a smaller index would give the bit of an
// unrelated class or an invalid shift.
uint32_t LayeredClassBit(uint32_t index) {
  return uint32_t{1} << (kFirstLayeredClass + index - S3DSceneComposer::SpaceSerializer::rowLayeredField);
}

void Report(S3DSceneComposer* document, const char16_t* message, const SSystem::SString& id) {
  if (document != nullptr) {
    const SSystem::SString text = SSystem::SString(message) + id;
    document->ReportError(text.GetString(), nullptr, 0, nullptr);
  }
}

}  // namespace

const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DSceneComposer::SpaceSerializer::kSpaceTable = {
    &CommonSerializer::kCommonTable, 13, kSpaceRows};

S3DSceneComposer::SpaceSerializer::SpaceSerializer() : SpaceSerializer(u"space", &kSpaceTable) {}

S3DSceneComposer::SpaceSerializer::SpaceSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table)
    : CommonSerializer(tag, table) {
  m_pLinkedObject = this;
  // Being its own listener is what brings the end of S3DScene::Space::PrepareClass back to this
  // object; PrepareClass below relies on it.
  m_pListener = this;
}

S3DSceneComposer::SpaceSerializer::~SpaceSerializer() {
  // The parent's list lets go of this space first, then this space lets go of its children. The
  // unnamed children are deleted only after that, when no list of the space still refers to them.
  if (S3DScene::Space* owner = GetOwnerSpace()) {
    owner->RemoveChildSpace(this);
  }
  DetachAllItems();
  DetachAllChildSpaces();
  m_arrayUnnamedChildren.RemoveAll();
  // The base destructors that follow find no listener. By then the derived part that would answer
  // the call no longer exists.
  m_pListener = nullptr;
}

VKLObject* S3DSceneComposer::SpaceSerializer::CreateObject() {
  // The object is returned through its S3DScene::Space base, the same base that the runtime class
  // above is registered with.
  return static_cast<S3DScene::Space*>(new SpaceSerializer);
}

// ---- the space

S3DScene* S3DSceneComposer::SpaceSerializer::GetScene() {
  // GetComposition starts its walk at this very object, so a composition finds itself. Without the
  // comparison with this, it would ask itself for the scene without end.
  Composition* composition = GetComposition();
  if (composition != nullptr && composition != this) {
    return composition->GetScene();
  }
  return S3DScene::Space::GetScene();
}

void S3DSceneComposer::SpaceSerializer::Update(S3DScene* scene, uint32_t elapsedMs) {
  S3DScene::Space::Update(scene, elapsedMs);
  // The controllers run after the space's own update. The qualified name fixes the call to this
  // class's version, so an override in a derived class is not reached from here.
  SpaceSerializer::UpdateControllers(scene, elapsedMs);
}

void S3DSceneComposer::SpaceSerializer::PrepareClass(S3DScene* scene, int renderClass) {
  S3DScene::Space::PrepareClass(scene, renderClass);
  // The space's own preparation ends with its listener, this serializer;
  // only one that it skipped leaves the controllers to be told here.
  if ((m_flags & (flagHidden | flagSuspended)) != 0) {
    OnPrepareClass(scene, renderClass);
  }
}

void S3DSceneComposer::SpaceSerializer::SetLocalMatrix(const S3DMatrix& matrix) {
  CommonSerializer::SetLocalMatrix(matrix);
}

void S3DSceneComposer::SpaceSerializer::SetLocalPosition(const S3DVector& position) {
  CommonSerializer::SetLocalPosition(position);
}

void S3DSceneComposer::SpaceSerializer::GetColorEffect(ZGLColorEffect* out) { S3DScene::Space::GetColorEffect(out); }

void S3DSceneComposer::SpaceSerializer::DeleteUnnamedChildren() {
  for (ItemSerializer* child : m_arrayUnnamedChildren) {
    DetachChild(child);
  }
  m_arrayUnnamedChildren.RemoveAll();
}

void S3DSceneComposer::SpaceSerializer::RemoveAllChildren() {
  DetachAllItems();
  DetachAllChildSpaces();
  m_arrayUnnamedChildren.RemoveAll();
}

bool S3DSceneComposer::SpaceSerializer::IsSubComposition() { return false; }

// Tells whether a seek may skip the space, and wakes the space as a side effect. Only the stream
// and refresh modes can skip; other modes update an ignored space in full. Without a
// "space_ignore" track nothing could end the ignoring during the seek, so the space stays ignored.
// If the track is false at frame 120, a stream seek to 120 clears the state here and then goes on
// to the children in the same call.
bool S3DSceneComposer::SpaceSerializer::StaysIgnored(double frame, int32_t mode) {
  if ((mode != seekStream && mode != seekRefresh) || !IsIgnored()) {
    return false;
  }
  Sequencer* ignore = GetParameterSequencer(rowSpaceIgnore);
  if (ignore == nullptr || ignore->GetBooleanAt(frame)) {
    return true;
  }
  SetIgnored(false);
  return false;
}

void S3DSceneComposer::SpaceSerializer::Seek(double frame, int32_t mode) {
  if (StaysIgnored(frame, mode)) {
    return;
  }
  // The children are updated before the space's own parameters. When this seek turns
  // "space_ignore" on, the children have therefore still been brought to this frame.
  for (ItemSerializer* child : m_arrayUnnamedChildren) {
    if (child != nullptr) {
      child->UpdateParameters(frame, mode);
    }
  }
  UpdateParameters(frame, mode);
}

bool S3DSceneComposer::SpaceSerializer::RemoveUnnamedChild(ItemSerializer* child) {
  for (unsigned i = 0; i < m_arrayUnnamedChildren.GetLength(); ++i) {
    if (m_arrayUnnamedChildren[i] == child) {
      // The array deletes the entries it drops, so the slot is emptied first. The child survives
      // and the caller becomes responsible for it.
      m_arrayUnnamedChildren[i] = nullptr;
      m_arrayUnnamedChildren.RemoveBetween(i, 1);
      return true;
    }
  }
  return false;
}

bool S3DSceneComposer::SpaceSerializer::HasUnnamedChild(ItemSerializer* child) const {
  for (const ItemSerializer* own : m_arrayUnnamedChildren) {
    if (own == child) {
      return true;
    }
  }
  return false;
}

// ---- parameters

S3DVector S3DSceneComposer::SpaceSerializer::GetVectorParameter(uint32_t index) {
  return CommonSerializer::GetVectorParameter(index);
}

double S3DSceneComposer::SpaceSerializer::GetScalarParameter(uint32_t index) {
  return index == rowLayeredParam ? static_cast<double>(m_fLayerTransparency)
                                  : CommonSerializer::GetScalarParameter(index);
}

int32_t S3DSceneComposer::SpaceSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowLayeredPriority ? GetLayerOrder() : 0;
}

bool S3DSceneComposer::SpaceSerializer::GetBooleanParameter(uint32_t index) {
  if (index == rowSpaceIgnore) {
    // The value has no field of its own: it is the flagSuspended bit of the flags word, which
    // PrepareClass tests too.
    return (GetItemFlags() & flagSuspended) != 0;
  }
  if (index == rowLayeredSpace) {
    // This is a bit of the same mask that AddControllerClasses extends, so it can read true
    // because of a controller without the parameter ever having been set.
    return (m_maskClass & zglSceneClassBit(S3DScene::classLayeredSpace)) != 0;
  }
  if (IsLayeredClassRow(index)) {
    return (m_maskLayeredClass & LayeredClassBit(index)) != 0;
  }
  return CommonSerializer::GetBooleanParameter(index);
}

const char16_t* S3DSceneComposer::SpaceSerializer::GetCommandParameter(uint32_t index) {
  if (!IsMapRow(index)) {
    return nullptr;
  }
  const int32_t source = *MapSource(*this, index);
  // Only 0 and 1 have names. A field holding 2, for example, gives null instead of an access past
  // the end of the name table.
  return source == 0 || source == 1 ? kMapSourceNames[source] : nullptr;
}

void S3DSceneComposer::SpaceSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  CommonSerializer::SetVectorParameter(index, value);
}

void S3DSceneComposer::SpaceSerializer::SetScalarParameter(uint32_t index, double value) {
  if (index == rowLayeredParam) {
    m_fLayerTransparency = S3DComposerReal::ToFloat(value);
    return;
  }
  CommonSerializer::SetScalarParameter(index, value);
}

void S3DSceneComposer::SpaceSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowLayeredPriority) {
    m_nLayerOrder = value;
  }
}

void S3DSceneComposer::SpaceSerializer::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowSpaceIgnore) {
    // SetItemFlags replaces the whole word, so the new value is built from the current flags;
    // otherwise setting this row would also lose flagHidden.
    SetItemFlags(SetBitTo(GetItemFlags(), flagSuspended, value));
  } else if (index == rowLayeredSpace) {
    m_maskClass = SetBitTo(m_maskClass, zglSceneClassBit(S3DScene::classLayeredSpace), value);
  } else if (IsLayeredClassRow(index)) {
    m_maskLayeredClass = SetBitTo(m_maskLayeredClass, LayeredClassBit(index), value);
  } else {
    CommonSerializer::SetBooleanParameter(index, value);
  }
}

void S3DSceneComposer::SpaceSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (!IsMapRow(index) || text == nullptr) {
    return;
  }
  for (int32_t source = 0; source < 2; ++source) {
    // The position in the name table is the stored source, so "viewport" stores 1. A text that
    // matches neither name leaves the present source in place.
    if (SSystem::SString::Compare(kMapSourceNames[source], text) == 0) {
      *MapSource(*this, index) = source;
      return;
    }
  }
}

bool S3DSceneComposer::SpaceSerializer::GetParameterEnumeration(uint32_t index,
                                                                SSystem::SObjectArray<SSystem::SString>& names) {
  if (!IsMapRow(index)) {
    return false;
  }
  // The names are listed in table order, so a name's place among those added here equals the
  // source number it stands for. Each string is a new object handed to the array.
  for (const char16_t* name : kMapSourceNames) {
    names.Add(new SSystem::SString(name));
  }
  return true;
}

const char16_t* S3DSceneComposer::SpaceSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"レイヤード描画" : CommonSerializer::GetCategoryName(category);
}

void S3DSceneComposer::SpaceSerializer::SetItemIdentity(const char16_t* identity) {
  CommonSerializer::SetItemIdentity(identity);
  // The listener value is the address of the identity's characters, not a copy. It has to be taken
  // after the identity is stored, since the old address may no longer be valid once the string has
  // changed.
  m_nListenerValue = reinterpret_cast<uintptr_t>(m_strIdentity.GetString());
}

// ---- the element

int S3DSceneComposer::SpaceSerializer::ReadOtherElement(S3DSceneComposer* document, Composition* composition,
                                                        SpaceSerializer*, SSystem::SXMLDocument& node) {
  // Text, comments and other nodes that are not elements count as handled. An element other than
  // "children" gives 1, which tells the caller that it was not read here.
  if (node.m_nKind != SSystem::SXMLDocument::nodeElement) {
    return 0;
  }
  if (node.m_strTag != u"children") {
    return 1;
  }
  return ReadChildren(document, composition, node);
}

int S3DSceneComposer::SpaceSerializer::ReadChildren(S3DSceneComposer* document, Composition* composition,
                                                    SSystem::SXMLDocument& children) {
  // Unnamed children leave the space's lists before they go, so that the
  // lists hold no deleted item when a space is read again.
  DeleteUnnamedChildren();
  DetachAllChildSpaces();
  const bool skipMarked = IsSubComposition();
  int result = 0;
  uint32_t created = 0;
  for (unsigned i = 0; i < children.m_arrayChildren.GetLength(); ++i) {
    S3DComposerXML::FetchNextChild(children, i);
    SSystem::SXMLDocument* node = children.m_arrayChildren[i];
    const SSystem::SXMLDocument::AttributeValue* id =
        node != nullptr && node->m_nKind == SSystem::SXMLDocument::nodeElement
            ? S3DComposerXML::FindNamedAttribute(*node, u"id")
            : nullptr;
    // An element without an id attribute is skipped, but one with an empty id is read. In a
    // sub-composition an id such as "@cam" is skipped as well, while "cam" is read.
    if (id == nullptr || (skipMarked && id->m_strText.GetLength() != 0 && id->m_strText.GetString()[0] == u'@')) {
      continue;
    }
    // The test comes before the next item is created, so the limit is never exceeded. Children
    // read so far stay attached, and the rest of the list is left unread.
    if (created == SSystem::kMaxComposerChildElements) {
      Report(document, u"子アイテムが多すぎます：", m_strIdentity);
      return 1;
    }
    const int read = ReadChild(document, composition, *node, id->m_strText);
    // Unknown tags return −1, so they neither use up the limit nor count as an error. The first
    // positive result is kept while later siblings are still read: results of 0, −1, 2 and 1 give
    // 2.
    created += read >= 0 ? 1 : 0;
    if (result == 0 && read > 0) {
      result = read;
    }
  }
  return result;
}

// −1 when no item was created (an unknown tag), else the child's result.
int S3DSceneComposer::SpaceSerializer::ReadChild(S3DSceneComposer* document, Composition* composition,
                                                 SSystem::SXMLDocument& node, const SSystem::SString& id) {
  if (composition != nullptr) {
    composition->FetchNameSlot(id);
  }
  ItemSerializer* item = document != nullptr ? document->CreateItem(node.m_strTag.GetString()) : nullptr;
  if (item == nullptr) {
    return -1;
  }
  // Noted now because the item is already deleted when the message is chosen.
  const bool space = vkl_cast<S3DScene::Space>(item) != nullptr;
  int added = 1;
  if (composition != nullptr) {
    // Zero means the item was accepted. A composition decides itself how to register the child;
    // without one, the space attaches the item and keeps it as an unnamed child, which it then
    // owns.
    added = composition->AddItem(this, item, id.GetString());
  } else if ((added = AttachChild(item)) == 0) {
    AddUnnamedChild(item);
  }
  if (added != 0) {
    // Nobody has taken the refused item over, so it is deleted here. Its element is not read,
    // which drops everything nested in it as well.
    delete item;
    Report(document, space ? u"空間の入れ子が深すぎるか子アイテムが多すぎます：" : u"子アイテムが多すぎます：", id);
    return 1;
  }
  return item->ReadXML(document, composition, this, node);
}

// Gives 0 when the child was taken, like AddChildSpace and AddItem, and 1 for an object that is
// neither a space nor an item. Spaces are tested first, and DetachChild keeps the same order so
// that a child leaves the list it entered.
int S3DSceneComposer::SpaceSerializer::AttachChild(ItemSerializer* child) {
  if (auto* space = vkl_cast<S3DScene::Space>(child)) {
    return AddChildSpace(space);
  }
  auto* item = vkl_cast<S3DScene::Item>(child);
  return item != nullptr ? AddItem(item) : 1;
}

void S3DSceneComposer::SpaceSerializer::DetachChild(ItemSerializer* child) {
  if (auto* space = vkl_cast<S3DScene::Space>(child)) {
    RemoveChildSpace(space);
  } else if (auto* item = vkl_cast<S3DScene::Item>(child)) {
    RemoveItem(item);
  }
}

int S3DSceneComposer::SpaceSerializer::WriteXML(void* context, SSystem::SXMLDocument& element, uint32_t options) {
  int result = CommonSerializer::WriteXML(context, element, options);
  // An existing "children" element is extended, not replaced. A second one is therefore not
  // created when the element already carries a list.
  const int found = element.FindChild(SSystem::SXMLDocument::nodeElement, u"children");
  SSystem::SXMLDocument* list = nullptr;
  if (found >= 0) {
    list = element.m_arrayChildren[static_cast<unsigned>(found)];
  } else {
    list = element.NewDocument();
    list->m_nKind = SSystem::SXMLDocument::nodeElement;
    list->m_strTag = u"children";
    element.m_arrayChildren.Add(list);
  }
  const uint32_t count = GetChildCount();
  for (uint32_t i = 0; i < count; ++i) {
    ItemSerializer* child = GetChild(i);
    if (child == nullptr) {
      continue;
    }
    SSystem::SXMLDocument* node = element.NewDocument();
    const int written = child->WriteXML(context, *node, options);
    // A child that fails is left out and its node freed, since no list owns it yet. The remaining
    // children are still written, and the code returned is that of the last failure, whereas
    // ReadChildren keeps the first.
    if (written != 0) {
      delete node;
      result = written;
      continue;
    }
    list->m_arrayChildren.Add(node);
  }
  return result;
}

// ---- where the space stands

S3DSceneComposer::SpaceSerializer* S3DSceneComposer::SpaceSerializer::GetParentSpaceSerializer() {
  return vkl_cast<SpaceSerializer>(GetOwnerSpace());
}

S3DSceneComposer::Composition* S3DSceneComposer::SpaceSerializer::GetComposition() {
  S3DScene::Space* space = this;
  // The walk begins with the space itself and follows the owners. The level limit ends it even if
  // the owner links should form a ring.
  for (unsigned level = 0; space != nullptr && level <= SSystem::kMaxSceneSpaceDepth; ++level) {
    if (auto* composition = vkl_cast<Composition>(space)) {
      return composition;
    }
    space = space->GetOwnerSpace();
  }
  return nullptr;
}

void S3DSceneComposer::SpaceSerializer::GetParentTransformation(S3DMatrix& matrix, S3DVector& position) {
  S3DScene::Space* owner = GetOwnerSpace();
  if (owner == nullptr) {
    S3DSceneTransform::Identity().Store(&matrix, &position);
    return;
  }
  owner->GetGlobalTransformation(&matrix, &position);
}

void S3DSceneComposer::SpaceSerializer::GetItemTransformation(S3DMatrix& matrix, S3DVector& position) {
  GetGlobalTransformation(&matrix, &position);
}

uint32_t S3DSceneComposer::SpaceSerializer::GetChildCount() { return GetChildSpaceCount() + GetItemCount(); }

// The items of a large space lie apart in memory, and a walk over them
// would wait for each: the one a few places ahead is asked for first.
void S3DSceneComposer::SpaceSerializer::FetchChildAhead(uint32_t index) {
  constexpr uint32_t kAhead = 4;
  const unsigned spaces = GetChildSpaceCount();
  const uint32_t ahead = index + kAhead;
  const void* child = nullptr;
  // Follows the numbering of GetChild, with spaces first and items after them. With 6 spaces,
  // index 3 looks ahead to 7 and so asks for item 1. The subtraction in the second branch cannot
  // wrap, because smaller values were taken by the first.
  if (ahead < spaces) {
    child = GetChildSpace(ahead);
  } else if (ahead - spaces < GetItemCount()) {
    child = GetItem(ahead - spaces);
  }
  if (child != nullptr) {
    // A prefetch is only a hint and does not fault, so the second address may lie beyond the end
    // of a small object.
    __builtin_prefetch(child);
    __builtin_prefetch(static_cast<const char*>(child) + 64);
  }
}

// Numbers the child spaces before the items. With 2 spaces and 3 items, 0 and 1 are the spaces, 2
// to 4 the items, and 5 gives null. A child that is not an ItemSerializer also gives null, so
// callers test each result. WriteXML uses this numbering, so spaces are written ahead of items
// whatever order they were read in.
S3DSceneComposer::ItemSerializer* S3DSceneComposer::SpaceSerializer::GetChild(uint32_t index) {
  const unsigned spaces = GetChildSpaceCount();
  if (index < spaces) {
    return vkl_cast<ItemSerializer>(GetChildSpace(index));
  }
  return index - spaces < GetItemCount() ? vkl_cast<ItemSerializer>(GetItem(index - spaces)) : nullptr;
}

uint32_t S3DSceneComposer::SpaceSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  uint32_t result = CommonSerializer::ResolveReferences(composition, flags);
  const uint32_t count = GetChildCount();
  for (uint32_t i = 0; i < count; ++i) {
    FetchChildAhead(i);
    if (ItemSerializer* child = GetChild(i)) {
      // The result bits of all children are merged with the space's own, so a bit set anywhere in
      // the subtree reaches the caller.
      result |= child->ResolveReferences(composition, flags);
    }
  }
  return result;
}

void S3DSceneComposer::SpaceSerializer::NotifyControllers(S3DScene* scene, uint64_t view,
                                                          ZGLSecondaryViewProducer* producer) {
  CommonSerializer::NotifyControllers(scene, view, producer);
  // The count is taken once before the loop. Should a child's reaction shorten the lists, the
  // indexes past the new end give null and are passed over.
  const uint32_t count = GetChildCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (ItemSerializer* child = GetChild(i)) {
      child->NotifyControllers(scene, view, producer);
    }
  }
}

// Runs in the reverse order of NotifyControllers: the controllers of the children are told before
// the space's own.
void S3DSceneComposer::SpaceSerializer::NotifyControllersDetached(S3DScene* scene, int value) {
  const uint32_t count = GetChildCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (ItemSerializer* child = GetChild(i)) {
      child->NotifyControllersDetached(scene, value);
    }
  }
  CommonSerializer::NotifyControllersDetached(scene, value);
}

void S3DSceneComposer::SpaceSerializer::BroadcastItemEvent(const char16_t* name, int a, int b, int c) {
  CommonSerializer::BroadcastItemEvent(name, a, b, c);
  const uint32_t count = GetChildCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (ItemSerializer* child = GetChild(i)) {
      child->BroadcastItemEvent(name, a, b, c);
    }
  }
}

void S3DSceneComposer::SpaceSerializer::AddControllerClasses() {
  if ((m_nControllerFlags & kSpaceClassHookFlags) != 0) {
    // Bits are only added here. A class that a controller no longer asks for stays in the mask
    // until other code clears it.
    m_maskClass |= m_nControllerClassMask;
  }
}

int S3DSceneComposer::SpaceSerializer::UpdateControllers(S3DScene* scene, uint32_t elapsedMs) {
  const int result = CommonSerializer::UpdateControllers(scene, elapsedMs);
  // Runs after the controllers' update, so it reads the flags and the class mask as that update
  // left them.
  AddControllerClasses();
  return result;
}

void S3DSceneComposer::SpaceSerializer::OnTimelineSeek(double frame, int32_t mode) {
  // An ignored space passes the seek on only with the mask Controller::flagSeekIgnored, and its
  // children hear nothing. Unlike Seek, this method does not consult the "space_ignore" track and
  // takes the current state as it is.
  if (IsIgnored()) {
    UpdateControllersMasked(mode, Controller::flagSeekIgnored, 0, frame);
    return;
  }
  for (ItemSerializer* child : m_arrayUnnamedChildren) {
    if (child != nullptr) {
      child->OnTimelineSeek(frame, mode);
    }
  }
  UpdateControllersMasked(mode, 0xFF, 0xFFFFFFFF, frame);
}

// ---- the record and the flags of the space

const S3DScene::TransformRecord& S3DSceneComposer::SpaceSerializer::GetTransformRecord() { return m_transform; }

S3DScene::TransformRecord& S3DSceneComposer::SpaceSerializer::GetWritableTransformRecord() { return m_transform; }

bool S3DSceneComposer::SpaceSerializer::IsVisible() { return (m_flags & flagHidden) == 0; }

// The stored flag has the opposite sense, so showing the space clears the bit.
void S3DSceneComposer::SpaceSerializer::SetVisible(bool visible) { m_flags = SetBitTo(m_flags, flagHidden, !visible); }

uint32_t S3DSceneComposer::SpaceSerializer::GetItemFlags() { return m_flags; }

void S3DSceneComposer::SpaceSerializer::SetItemFlags(uint32_t flags) { m_flags = flags; }

// The qualified call stores the composed matrix in the space directly. An unqualified one would go
// through the override above into CommonSerializer::SetLocalMatrix.
void S3DSceneComposer::SpaceSerializer::ApplyRotationZoom() { S3DScene::Space::SetLocalMatrix(RotationZoomMatrix()); }

}  // namespace ZorvikGL
