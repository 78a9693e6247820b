// ZorvikGL::S3DSceneComposer::ItemSerializer: parameters over the chained
// table, the item element, the controller list and its pending changes,
// the updates and the hook fan-outs.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_xml.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "common/palimor/pl_object.h"
#include "common/system/s_xml_document.h"
#include "common/system/s_xml_records.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_palimor_instance.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// Implements the base behaviour of a composer item: parameters described by a table, sequencers
// that animate them by row index, and an ordered list of controllers that receive updates and
// render hooks. Reading fills parameters, sequencers and controllers from an element and keeps
// what it does not recognise, so that writing can put it back. At run time UpdateParameters
// applies the sequencers, and UpdateControllers or OnTimelineSeek runs the controllers and gathers
// their flags into one cached word. The render hooks test that word before they walk the list.
// Changes to the list are made at once under a lock, or queued and applied at the next point that
// takes the queue.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::ItemSerializer, "ZorvikGL::S3DSceneComposer::ItemSerializer",
                            S3DSceneComposer::ParameterProperty)

using S3DComposerXML::AppendElement;

namespace {

constexpr uint32_t kAllBits = 0xFFFFFFFF;
// The flag bit by which a controller is switched off. It is tested at each fan-out, so a
// controller can be switched without being moved in the list.
constexpr uint32_t kDisabled = 0x100;

// The list may hold null entries, since InsertController accepts null, so the null test belongs to
// the question and callers need none of their own.
bool IsEnabled(const S3DSceneComposer::Controller* controller) {
  return controller != nullptr && (controller->GetFlags() & kDisabled) == 0;
}

bool IsElement(const SSystem::SXMLDocument* node) {
  return node != nullptr && node->m_nKind == SSystem::SXMLDocument::nodeElement;
}

// The length first: every element of an item is asked.
bool IsControllerList(const SSystem::SXMLDocument* node) {
  constexpr char16_t kTag[] = u"controllers";
  // The array size counts the terminator: 12 characters less 1 gives 11, and the comparison then
  // covers 22 bytes.
  constexpr unsigned kLength = std::size(kTag) - 1;
  return IsElement(node) && node->m_strTag.GetLength() == kLength &&
         std::memcmp(node->m_strTag.GetString(), kTag, sizeof(char16_t) * kLength) == 0;
}

}  // namespace

// Tag and table are kept as pointers, not copied, so both must outlive the item.
S3DSceneComposer::ItemSerializer::ItemSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table)
    : m_pwszTag(tag), m_pTable(table) {}

// The members go in reverse order of declaration: pending removals and
// additions, the lock, the kept elements, the controllers, the sequencers
// and the texts.
S3DSceneComposer::ItemSerializer::~ItemSerializer() = default;

// Called at the start of each ReadElementContents, so the kept elements are those of the last
// element read and not a sum over several reads.
void S3DSceneComposer::ItemSerializer::DropOtherElements() { m_arrayOtherElements.RemoveAll(); }

// Blocks from here have to go back through DeleteItemMemory, since both ends use the same record
// heap.
void* S3DSceneComposer::ItemSerializer::NewItemMemory(size_t size) {
  // At the heap's own alignment: items hold vectors and matrices.
  return SSystem::SXMLRecords::Allocate(size, 16);
}

void S3DSceneComposer::ItemSerializer::DeleteItemMemory(void* block) { SSystem::SXMLRecords::Release(block); }

// ---- ParameterProperty over the chained table

const char16_t* S3DSceneComposer::ItemSerializer::GetItemIdentity() { return m_strIdentity.GetString(); }

// Goes through the same helper whatever the source of the text; FindController compares these
// identities when a controller is looked up by id.
void S3DSceneComposer::ItemSerializer::SetItemIdentity(const char16_t* identity) {
  S3DComposerXML::AssignItemText(m_strIdentity, identity);
}

// An item without a table has no parameters: the count is 0, each descriptor look-up gives null
// and each search gives −1, so the loops below need no table test.
uint32_t S3DSceneComposer::ItemSerializer::GetParameterCount() {
  return m_pTable != nullptr ? m_pTable->GetTotalCount() : 0;
}

const S3DSceneComposer::PARAMETER_DESCRIPTOR* S3DSceneComposer::ItemSerializer::GetParameterDescriptor(
    uint32_t index) {
  return m_pTable != nullptr ? m_pTable->GetDescriptor(index) : nullptr;
}

const char16_t* S3DSceneComposer::ItemSerializer::GetParameterID(uint32_t index) {
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  return row != nullptr ? row->pwszID : nullptr;
}

const char16_t* S3DSceneComposer::ItemSerializer::GetParameterFriendlyName(uint32_t index) {
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  return row != nullptr ? row->pwszFriendlyName : nullptr;
}

const char16_t* S3DSceneComposer::ItemSerializer::GetParameterDescription(uint32_t index) {
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  return row != nullptr ? row->pwszDescription : nullptr;
}

// Null is answered here because the length of a null text cannot be taken. The reader calls the
// overload with a length directly, as it already knows the length of the tag.
int32_t S3DSceneComposer::ItemSerializer::FindParameterID(const char16_t* id) {
  return id != nullptr ? FindParameterID(id, std::char_traits<char16_t>::length(id)) : -1;
}

int32_t S3DSceneComposer::ItemSerializer::FindParameterID(const char16_t* id, size_t length) {
  return m_pTable != nullptr ? m_pTable->FindParameterID(id, length) : -1;
}

// typeInvalid doubles as the answer for an index without a row. CreateParameterSequencer and
// RemoveParameterSequencer rely on it to turn away such an index.
int32_t S3DSceneComposer::ItemSerializer::GetParameterType(uint32_t index) {
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  return row != nullptr ? row->nType : typeInvalid;
}

// A missing row answers 0, which looks like a row without attributes; use the type or the
// descriptor to tell the two apart.
uint32_t S3DSceneComposer::ItemSerializer::GetParameterAttributes(uint32_t index) {
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  return row != nullptr ? row->nAttributes : 0;
}

bool S3DSceneComposer::ItemSerializer::GetParameterRange(uint32_t index, double& minimum, double& maximum) {
  return PARAMETER_DESCRIPTOR::RangeOf(GetParameterDescriptor(index), minimum, maximum);
}

// Accepts each row. A derived class refuses the rows it does not use, and a refused row is then
// neither read from nor written to the element.
bool S3DSceneComposer::ItemSerializer::IsParameterValidation(uint32_t) { return true; }

S3DSceneComposer::Sequencer* S3DSceneComposer::ItemSerializer::GetParameterSequencer(uint32_t index) {
  return m_arraySequencers.At(index);
}

// Creates on demand: a second call for the same row returns the sequencer already there, with its
// keyframes, instead of replacing it. Null comes back when the row does not exist or no sequencer
// can be made for its type.
S3DSceneComposer::Sequencer* S3DSceneComposer::ItemSerializer::CreateParameterSequencer(uint32_t index) {
  if (Sequencer* existing = GetParameterSequencer(index)) {
    return existing;
  }
  const int32_t type = GetParameterType(index);
  Sequencer* sequencer = type != typeInvalid ? NewSequencer(type) : nullptr;
  if (sequencer == nullptr) {
    return nullptr;
  }
  return m_arraySequencers.Keep(index, sequencer, this);
}

// An index outside the table has typeInvalid and leaves the sequencers alone.
void S3DSceneComposer::ItemSerializer::RemoveParameterSequencer(uint32_t index) {
  if (GetParameterType(index) != typeInvalid) {
    m_arraySequencers.Clear(index);
  }
}

void S3DSceneComposer::ItemSerializer::SetParameterSequencer(uint32_t index, Sequencer* sequencer) {
  m_arraySequencers.Offer(index, GetParameterType(index), sequencer, this);
}

// The library is reached through the composition and its composer, so an item that stands in no
// composition has none and the answer is null.
S3DModelPoseLibrary* S3DSceneComposer::ItemSerializer::GetPoseLibrary() {
  S3DSceneComposer* document = GetComposer();
  return document != nullptr ? document->GetPoseLibrary() : nullptr;
}

// Stock poses are asked first, so a stock name hides a library pose of the same name. The result
// is a handle, with 0 for a name found in neither place.
uint32_t S3DSceneComposer::ItemSerializer::FindPose(const char16_t* name) {
  if (const uint32_t pose = m_arraySequencers.FindStockPose(name)) {
    return pose;
  }
  // The qualified call takes this class's own look-up, even where a derived class answers
  // GetPoseLibrary differently. GetPoseName does the same, so both directions search one library.
  S3DModelPoseLibrary* library = ItemSerializer::GetPoseLibrary();
  S3DModelPose* pose = library != nullptr ? library->FindPose(name, false) : nullptr;
  return pose != nullptr ? POSE_PARAMETER::HandleOf(pose) : 0;
}

// The reverse of FindPose, in the same order: stock names, then the library. A handle of 0, or one
// that leads to no pose, fails before any name is searched.
bool S3DSceneComposer::ItemSerializer::GetPoseName(SSystem::SString& out, uint32_t pose) {
  const S3DModelPose* target = pose != 0 ? POSE_PARAMETER::PoseOf(pose) : nullptr;
  if (target == nullptr) {
    return false;
  }
  if (m_arraySequencers.FindStockPoseName(out, pose)) {
    return true;
  }
  S3DModelPoseLibrary* library = ItemSerializer::GetPoseLibrary();
  const char16_t* name = library != nullptr ? library->FindPoseId(target, false) : nullptr;
  if (name == nullptr) {
    return false;
  }
  out = name;
  return true;
}

// ---- the item element

int S3DSceneComposer::ItemSerializer::ReadXML(S3DSceneComposer* document, Composition* composition,
                                              SpaceSerializer* parent, SSystem::SXMLDocument& element) {
  m_strStyle = element.GetAttrString(u"ref_style");
  // The style is read first and the element second through the same reader, so the element's
  // values win: a style value of 1 followed by an own value of 2 leaves 2. Controllers do not
  // replace each other this way; those of the style stay and those of the element are added after
  // them.
  if (!m_strStyle.IsEmpty()) {
    SSystem::SXMLDocument* style = document != nullptr ? document->FindStyle(m_strStyle.GetString()) : nullptr;
    if (style == nullptr) {
      if (document != nullptr) {
        const SSystem::SString message = SSystem::SString(u"定義されないスタイル参照：") + m_strStyle;
        document->ReportError(message.GetString(), nullptr, 0, nullptr);
      }
      // An unknown style fails the item before its own element is read. The error is reported only
      // when there is a document to report to, but the result is 1 either way.
      return 1;
    }
    // A style that reads with an error also ends the read here, and its result is passed on
    // unchanged.
    const int result = ReadElementContents(document, composition, parent, *style);
    if (result != 0) {
      return result;
    }
  }
  return ReadElementContents(document, composition, parent, element);
}

int S3DSceneComposer::ItemSerializer::ReadElementContents(S3DSceneComposer* document, Composition* composition,
                                                          SpaceSerializer* parent, SSystem::SXMLDocument& element) {
  // The style pass and the element pass both come through here, so the unrecognised elements of a
  // style are dropped again when the item's own element is read, and are not written out as the
  // item's.
  DropOtherElements();
  int result = 0;
  for (unsigned i = 0; i < element.m_arrayChildren.GetLength(); ++i) {
    // The child is taken from the array only after this call, and the array length is read anew on
    // each pass, so children that arrive during the loop are visited too.
    S3DComposerXML::FetchNextChild(element, i);
    SSystem::SXMLDocument* child = element.m_arrayChildren[i];
    if (child == nullptr) {
      continue;
    }
    int read = 0;
    // Nodes that are not elements get −1 and so end up in ReadOtherElement, which keeps them with
    // the unrecognised elements.
    const int32_t index =
        IsElement(child) ? FindParameterID(child->m_strTag.GetString(), child->m_strTag.GetLength()) : -1;
    // The controller list is tested before the parameter index, so a row named "controllers" could
    // never be read from an element.
    if (IsControllerList(child)) {
      read = ReadControllers(document, composition, parent, *child);
    } else if (index >= 0) {
      ReadParameterElement(*child, static_cast<uint32_t>(index));
    } else {
      read = ReadOtherElement(document, composition, parent, *child);
    }
    // The first failure is the one reported, but reading goes on, so one bad child does not cost
    // the item its remaining children.
    if (result == 0) {
      result = read;
    }
  }
  return result;
}

void S3DSceneComposer::ItemSerializer::ReadParameterElement(SSystem::SXMLDocument& child, uint32_t index) {
  // The row's attributes and type, as GetParameterAttributes and
  // GetParameterType give them, from one look-up of the row.
  const PARAMETER_DESCRIPTOR* row = GetParameterDescriptor(index);
  // The same two conditions decide in WriteParameterElements, which keeps the rows that are read
  // and the rows that are written alike. Change them together.
  if (row == nullptr || (row->nAttributes & attrNoSerializeFlags) != 0 || !IsParameterValidation(index)) {
    return;
  }
  const int32_t type = row->nType;
  // The value is optional: without the attribute the parameter keeps what it had, for instance the
  // value a style gave it, and the keyframes are still read.
  if (const SSystem::SXMLDocument::AttributeValue* value = S3DComposerXML::FindNamedAttribute(child, u"value")) {
    SetParameterText(type, index, value->m_strText.GetString());
  }
  // Most parameter elements hold no keyframes.
  if (child.m_arrayChildren.GetLength() == 0) {
    return;
  }
  const int found = child.FindChild(SSystem::SXMLDocument::nodeElement, u"sequencer");
  if (found < 0) {
    return;
  }
  // The sequencer is made only once a sequencer element is found, so parameters without keyframes
  // carry none. If the style has already made one, the same object reads again.
  if (Sequencer* sequencer = CreateParameterSequencer(index)) {
    sequencer->ReadXML(*child.m_arrayChildren[static_cast<unsigned>(found)], type);
  }
}

int S3DSceneComposer::ItemSerializer::ReadOtherElement(S3DSceneComposer*, Composition*, SpaceSerializer*,
                                                       SSystem::SXMLDocument& node) {
  // A copy is stored because the node still belongs to the tree being read. WriteXML puts it back.
  m_arrayOtherElements.Add(new SSystem::SXMLDocument(node));
  return 0;
}

int S3DSceneComposer::ItemSerializer::ReadControllers(S3DSceneComposer* document, Composition* composition,
                                                      SpaceSerializer*, SSystem::SXMLDocument& element) {
  // Controllers are made by the document, so without one the list is skipped, and that counts as
  // success.
  if (document == nullptr) {
    return 0;
  }
  for (SSystem::SXMLDocument* child : element.m_arrayChildren) {
    if (!IsElement(child)) {
      continue;
    }
    Controller* controller = document->CreateController(child->m_strTag.GetString());
    // A tag for which the document makes no controller is passed over, and the rest of the list is
    // still read.
    if (controller == nullptr) {
      continue;
    }
    // The controller joins the item before it reads its element, so its owner is set and
    // OnAttachItem has run by the time ReadXML is called. If the read fails it is taken out again
    // by the index it was given; the item itself still succeeds.
    const uint32_t index = AddController(controller);
    if (controller->ReadXML(document, composition, *child) != 0) {
      RemoveController(index);
    }
  }
  return 0;
}

int S3DSceneComposer::ItemSerializer::WriteXML(void* context, SSystem::SXMLDocument& element, uint32_t options) {
  WriteParameterElements(element, options);
  WriteControllers(context, element, options);
  for (const SSystem::SXMLDocument* kept : m_arrayOtherElements) {
    if (kept != nullptr) {
      // Each write adds fresh copies, so the item keeps its own and can be written again.
      element.m_arrayChildren.Add(new SSystem::SXMLDocument(*kept));
    }
  }
  element.SetAttrString(u"id", m_strIdentity.GetString());
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.m_strTag = GetTag();
  return 0;
}

void S3DSceneComposer::ItemSerializer::WriteParameterElements(SSystem::SXMLDocument& element, uint32_t options) {
  // One text object serves all rows, filled anew by GetParameterText on each pass.
  SSystem::SString text;
  const uint32_t count = GetParameterCount();
  for (uint32_t i = 0; i < count; ++i) {
    if ((GetParameterAttributes(i) & attrNoSerializeFlags) != 0 || !IsParameterValidation(i)) {
      continue;
    }
    const int32_t type = GetParameterType(i);
    SSystem::SXMLDocument* child = AppendElement(element, GetParameterID(i));
    GetParameterText(text, type, i);
    child->SetAttrString(u"value", text.GetString());
    // A sequencer element is written only where a sequencer exists, which matches the reader,
    // where its presence creates one.
    if (Sequencer* sequencer = GetParameterSequencer(i)) {
      sequencer->WriteXML(*AppendElement(*child, u"sequencer"), type, options);
    }
  }
}

void S3DSceneComposer::ItemSerializer::WriteControllers(void* context, SSystem::SXMLDocument& element,
                                                        uint32_t options) {
  // A list element that is already there is extended, not doubled. Without one a new element is
  // added even when the item has no controllers.
  const int found = element.FindChild(SSystem::SXMLDocument::nodeElement, u"controllers");
  SSystem::SXMLDocument* list = found >= 0 ? element.m_arrayChildren[static_cast<unsigned>(found)]
                                           : AppendElement(element, u"controllers");
  for (Controller* controller : m_arrayControllers) {
    if (controller != nullptr) {
      controller->WriteXML(context, *AppendElement(*list, controller->GetTag()), options);
    }
  }
}

// ---- the timeline

void S3DSceneComposer::ItemSerializer::ResetTimeline() { UpdateParameters(0.0, seekJumpReset); }

void S3DSceneComposer::ItemSerializer::UpdateParameters(double frame, int32_t mode) {
  // Either side may be the shorter one: with 19 rows and 8 sequencer slots, only indices 0 to 7
  // are visited.
  const uint32_t count = std::min(GetParameterCount(), m_arraySequencers.GetLength());
  for (uint32_t i = 0; i < count; ++i) {
    if (Sequencer* sequencer = m_arraySequencers[i]) {
      ApplySequencerValue(GetParameterType(i), i, sequencer, mode, frame);
    }
  }
  // Queued changes are taken before the walk, so a controller queued earlier already gets its
  // values for this frame and a queued removal gets none. The item's own parameters are set by
  // then, and controllers can read them.
  ApplyPendingControllers();
  for (Controller* controller : m_arrayControllers) {
    if (IsEnabled(controller)) {
      controller->ApplySequencers(frame, mode);
    }
  }
}

const char16_t* S3DSceneComposer::ItemSerializer::GetStyleID() {
  // Null, not an empty text, tells the caller that the item refers to no style.
  return m_strStyle.IsEmpty() ? nullptr : m_strStyle.GetString();
}

const char16_t* S3DSceneComposer::ItemSerializer::GetTag() { return m_pwszTag; }

S3DSceneComposer::Sequencer* S3DSceneComposer::ItemSerializer::NewSequencer(int32_t type) {
  return Sequencer::CreateSequencer(type);
}

// ---- controllers

uint32_t S3DSceneComposer::ItemSerializer::GetControllerCount() { return m_arrayControllers.GetLength(); }

// Returns the first match in list order, so with a repeated id the later controllers are not
// reachable by it. Null entries are passed over.
int32_t S3DSceneComposer::ItemSerializer::FindController(const char16_t* id) {
  if (id == nullptr) {
    return -1;
  }
  for (uint32_t i = 0; i < m_arrayControllers.GetLength(); ++i) {
    Controller* controller = m_arrayControllers[i];
    if (controller != nullptr && SSystem::SString::Compare(controller->GetItemIdentity(), id) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Compares pointers only and never looks into the controller, so a null argument finds the first
// empty entry.
int32_t S3DSceneComposer::ItemSerializer::GetControllerIndex(Controller* controller) {
  for (uint32_t i = 0; i < m_arrayControllers.GetLength(); ++i) {
    if (m_arrayControllers[i] == controller) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// The start index allows a walk over several matches: after a result of 2, ask again from 3 until
// −1 comes back.
int32_t S3DSceneComposer::ItemSerializer::FindControllerByClass(const VKLRuntimeClass* runtimeClass,
                                                                uint32_t start) {
  for (uint32_t i = start; i < m_arrayControllers.GetLength(); ++i) {
    Controller* controller = m_arrayControllers[i];
    if (controller != nullptr && controller->IsKindOf(runtimeClass)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

S3DSceneComposer::Controller* S3DSceneComposer::ItemSerializer::GetController(uint32_t index) {
  return index < m_arrayControllers.GetLength() ? m_arrayControllers[index] : nullptr;
}

S3DSceneComposer::Controller* S3DSceneComposer::ItemSerializer::GetControllerByID(const char16_t* id) {
  const int32_t index = FindController(id);
  return index >= 0 ? m_arrayControllers[static_cast<uint32_t>(index)] : nullptr;
}

uint32_t S3DSceneComposer::ItemSerializer::AddController(Controller* controller) {
  // The largest index stands for the end of the list; the return value of InsertController tells
  // which position the controller received.
  return InsertController(0xFFFFFFFF, controller);
}

uint32_t S3DSceneComposer::ItemSerializer::InsertController(uint32_t index, Controller* controller) {
  // The lock must be re-entrant: the ById forms and the pending passes hold it while they call
  // methods that take it again.
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  if (controller != nullptr) {
    controller->SetOwner(this);
  }
  // The owner is set before this, so OnAttachItem below finds the controller both owned and in the
  // list.
  const uint32_t position = m_arrayControllers.InsertAt(index, controller);
  if (controller != nullptr) {
    OnControllerAdded(controller);
    // Merged after OnAttachItem, so flags set while attaching count. Without this the hooks would
    // stay shut for the new controller until the next update recomputed the word.
    m_nControllerFlags |= controller->GetFlags();
    m_nControllerClassMask |= controller->GetExtraFlags();
  }
  return position;
}

int S3DSceneComposer::ItemSerializer::RemoveController(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  if (index >= m_arrayControllers.GetLength()) {
    return 1;
  }
  if (Controller* controller = m_arrayControllers[index]) {
    // The controller is told while it is still in the list. The cached flags keep its bits until
    // the next update or seek; until then a hook may walk the list for nothing, as each
    // controller's own flags are tested again.
    OnControllerRemoved(controller);
  }
  m_arrayControllers.RemoveBetween(index, 1);
  return 0;
}

int S3DSceneComposer::ItemSerializer::RemoveControllerByID(const char16_t* id) {
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  // The search runs under the same lock as the removal, so the index cannot go stale between the
  // two.
  const int32_t index = FindController(id);
  return index >= 0 ? RemoveController(static_cast<uint32_t>(index)) : 1;
}

S3DSceneComposer::Controller* S3DSceneComposer::ItemSerializer::DetachController(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  if (index >= m_arrayControllers.GetLength()) {
    return nullptr;
  }
  Controller* controller = m_arrayControllers[index];
  // Emptying the slot first means RemoveBetween takes out a null entry and the controller passes
  // intact to the caller, who is responsible for it from here on.
  m_arrayControllers[index] = nullptr;
  m_arrayControllers.RemoveBetween(index, 1);
  if (controller != nullptr) {
    // Here the controller has already left the list, unlike in RemoveController, but its owner is
    // still set during OnDetachItem and cleared only afterwards.
    OnControllerRemoved(controller);
    controller->SetOwner(nullptr);
  }
  return controller;
}

S3DSceneComposer::Controller* S3DSceneComposer::ItemSerializer::DetachControllerByID(const char16_t* id) {
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  const int32_t index = FindController(id);
  return index >= 0 ? DetachController(static_cast<uint32_t>(index)) : nullptr;
}

void S3DSceneComposer::ItemSerializer::OnControllerAdded(Controller* controller) { controller->OnAttachItem(this); }

void S3DSceneComposer::ItemSerializer::OnControllerRemoved(Controller* controller) {
  controller->OnDetachItem(this);
}

// Answers the first script controller whose class name matches, and null for a null name. The
// instance is retained under the lock, so the caller holds a reference of its own and has to
// release it.
Palimor::PLObject* S3DSceneComposer::ItemSerializer::GetScriptInstance(const char16_t* className) {
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  for (Controller* controller : m_arrayControllers) {
    auto* script = controller != nullptr ? vkl_cast<PalimorInstance>(controller) : nullptr;
    if (script != nullptr && className != nullptr && script->GetScriptClassName() == className) {
      return Palimor::PLObject::Retain(script->GetInstance());
    }
  }
  return nullptr;
}

void S3DSceneComposer::ItemSerializer::QueueAddController(Controller* controller) {
  if (controller == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  m_arrayPendingAdditions.Add(controller);
  // The counter goes up after the entry is stored, still under the lock. ApplyPendingControllers
  // reads it without the lock, which makes the usual case of an empty queue cheap.
  m_nPendingChanges.fetch_add(1, std::memory_order_release);
}

void S3DSceneComposer::ItemSerializer::QueueRemoveController(uint32_t index) {
  // Indices are stored signed, so the upper half of the range is refused. That includes a −1 from
  // FindController cast to unsigned, which becomes 0xFFFFFFFF.
  if (index > 0x7FFFFFFF) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  m_arrayPendingRemovals.Add(static_cast<int32_t>(index));
  m_nPendingChanges.fetch_add(1, std::memory_order_release);
}

void S3DSceneComposer::ItemSerializer::ApplyPendingControllers() {
  if (m_nPendingChanges.load(std::memory_order_acquire) == 0) {
    return;
  }
  // Removals come first because their indices were meant for the list before the additions. With
  // three controllers, a queued index 3 names nothing; after an addition it would hit the new one.
  ApplyPendingRemovals();
  ApplyPendingAdditions();
}

// Each removal shifts the entries after it down by one, so the k-th of the
// ascending indices is found at index − k. Sorting and dropping repeats
// first makes the controllers named at queuing time the ones that go,
// whatever order the indices came in.
void S3DSceneComposer::ItemSerializer::ApplyPendingRemovals() {
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  const uint32_t count = m_arrayPendingRemovals.GetLength();
  if (count == 0) {
    return;
  }
  int32_t* first = m_arrayPendingRemovals.GetData();
  std::sort(first, first + count);
  // Queued 5, 2, 2 sorts to 2, 2, 5 and leaves 2 and 5. The calls below then remove index 2 and
  // index 5 − 1 = 4, which is where the old entry 5 has moved.
  const auto distinct = static_cast<uint32_t>(std::unique(first, first + count) - first);
  for (uint32_t k = 0; k < distinct; ++k) {
    RemoveController(static_cast<uint32_t>(first[k]) - k);
  }
  m_arrayPendingRemovals.RemoveAll();
  // The full count is taken off, repeats included, because each queue call raised the counter by
  // one: three in the example above, though only two controllers went.
  m_nPendingChanges.fetch_sub(count, std::memory_order_relaxed);
}

void S3DSceneComposer::ItemSerializer::ApplyPendingAdditions() {
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  uint32_t taken = 0;
  // The length is tested anew each time, so a controller queued by the same thread from within
  // OnAttachItem is added in this pass as well, and counted in taken.
  while (m_arrayPendingAdditions.GetLength() != 0) {
    Controller* controller = m_arrayPendingAdditions[0];
    // The pending list gives the controller up before AddController takes it, so it is never held
    // by both lists.
    m_arrayPendingAdditions[0] = nullptr;
    m_arrayPendingAdditions.RemoveBetween(0, 1);
    AddController(controller);
    ++taken;
  }
  m_nPendingChanges.fetch_sub(taken, std::memory_order_relaxed);
}

// ---- where the item stands

S3DSceneComposer::SpaceSerializer* S3DSceneComposer::ItemSerializer::GetParentSpaceSerializer() { return nullptr; }

S3DSceneComposer::Composition* S3DSceneComposer::ItemSerializer::GetComposition() { return nullptr; }

S3DSceneComposer::EditRecorder* S3DSceneComposer::ItemSerializer::GetEditRecorder() {
  Composition* composition = GetComposition();
  return composition != nullptr ? composition->GetEditRecorder() : nullptr;
}

S3DSceneComposer* S3DSceneComposer::ItemSerializer::GetComposer() {
  Composition* composition = GetComposition();
  return composition != nullptr ? composition->GetComposer() : nullptr;
}

S3DCompositionManager* S3DSceneComposer::ItemSerializer::GetCompositionManager() {
  S3DSceneComposer* document = GetComposer();
  return document != nullptr ? document->GetCompositionManager() : nullptr;
}

S3DScene* S3DSceneComposer::ItemSerializer::GetScene() {
  Composition* composition = GetComposition();
  // A composition can be an item itself and name itself as its composition; without the second
  // test this call would then go back to the same object without end. GetHostValue guards itself
  // the same way.
  return composition != nullptr && composition != this ? composition->GetScene() : nullptr;
}

void* S3DSceneComposer::ItemSerializer::GetHostValue() {
  Composition* composition = GetComposition();
  return composition != nullptr && composition != this ? composition->GetHostValue() : nullptr;
}

void S3DSceneComposer::ItemSerializer::GetParentTransformation(S3DMatrix& matrix, S3DVector& position) {
  S3DSceneTransform::Identity().Store(&matrix, &position);
}

// The identity places the item at the origin of the world. ToItemSpace and
// GetRelativeTransformation build on this answer, so a class with a position has to override it.
void S3DSceneComposer::ItemSerializer::GetItemTransformation(S3DMatrix& matrix, S3DVector& position) {
  S3DSceneTransform::Identity().Store(&matrix, &position);
}

void S3DSceneComposer::ItemSerializer::ToItemSpace(S3DMatrix& outMatrix, S3DVector& outPosition,
                                                   const S3DMatrix& matrix, const S3DVector& position) {
  S3DSceneTransform frame;
  GetItemTransformation(frame.matrix, frame.position);
  // The input is copied and the result is stored last, so the output may be the same objects as
  // the input.
  const S3DSceneTransform given{matrix, position};
  given.RelativeTo(frame.matrix, frame.position).Store(&outMatrix, &outPosition);
}

// Gives the other item's place as seen from this one, not the reverse. With a null item the
// identity is used, and the result is the world origin seen from this item.
void S3DSceneComposer::ItemSerializer::GetRelativeTransformation(S3DMatrix& matrix, S3DVector& position,
                                                                 ItemSerializer* other) {
  S3DSceneTransform global = S3DSceneTransform::Identity();
  if (other != nullptr) {
    other->GetItemTransformation(global.matrix, global.position);
  }
  ToItemSpace(matrix, position, global.matrix, global.position);
}

void S3DSceneComposer::ItemSerializer::GetColorEffect(ZGLColorEffect* out) {
  if (out != nullptr) {
    // The neutral effect: a full multiplier and nothing added.
    out->rgbMul = 0xFFFFFFFF;
    out->rgbAdd = 0;
  }
}

uint32_t S3DSceneComposer::ItemSerializer::GetChildCount() { return 0; }

S3DSceneComposer::ItemSerializer* S3DSceneComposer::ItemSerializer::GetChild(uint32_t) { return nullptr; }

// Works through GetChildCount and GetChild, so a class with children gets it by overriding those
// two. In the base, with no children, it is −1.
int32_t S3DSceneComposer::ItemSerializer::GetChildIndex(ItemSerializer* child) {
  const uint32_t count = GetChildCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (GetChild(i) == child) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

S3DVertexBufferInterface* S3DSceneComposer::ItemSerializer::GetModel() { return nullptr; }

S3DCollider* S3DSceneComposer::ItemSerializer::GetCollider() { return nullptr; }

uint32_t S3DSceneComposer::ItemSerializer::ResolveAllReferences(Composition* composition) {
  // 15 sets the four lowest flag bits (1, 2, 4 and 8).
  return ResolveReferences(composition, 15);
}

// The results are joined bit by bit and nothing stops at the first one, so each controller and
// sequencer gets its turn. Disabled controllers are asked as well, so their references are in
// place when they are enabled later.
uint32_t S3DSceneComposer::ItemSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  uint32_t result = 0;
  for (Controller* controller : m_arrayControllers) {
    if (controller != nullptr) {
      result |= controller->ResolveReferences(composition, this, flags);
    }
  }
  for (Sequencer* sequencer : m_arraySequencers) {
    if (sequencer != nullptr) {
      result |= sequencer->ResolveReferences(composition, this, flags);
    }
  }
  return result;
}

void S3DSceneComposer::ItemSerializer::NotifyControllers(S3DScene* scene, uint64_t view,
                                                         ZGLSecondaryViewProducer* producer) {
  for (Controller* controller : m_arrayControllers) {
    // Only null is tested here: disabled controllers receive this notice too, as they do the
    // detach notice and the item events below.
    if (controller != nullptr) {
      controller->OnItemNotify(scene, this, view, producer);
    }
  }
}

void S3DSceneComposer::ItemSerializer::NotifyControllersDetached(S3DScene* scene, int value) {
  for (Controller* controller : m_arrayControllers) {
    if (controller != nullptr) {
      controller->OnItemDetach(scene, this, value);
    }
  }
}

void S3DSceneComposer::ItemSerializer::BroadcastItemEvent(const char16_t* name, int a, int b, int c) {
  for (Controller* controller : m_arrayControllers) {
    if (controller != nullptr) {
      controller->OnItemEvent(name, a, b, c);
    }
  }
}

int S3DSceneComposer::ItemSerializer::UpdateControllers(S3DScene* scene, uint32_t elapsedMs) {
  ApplyPendingControllers();
  // Held during the callbacks, so other threads wait before they change the list. It does not stop
  // the calling thread, so a controller that wants to change the list from OnUpdate has to queue
  // the change, or the loop would run over a moving array.
  SSystem::SCriticalSection::Scope lock(m_csControllers);
  uint32_t flags = 0;
  uint32_t mask = 0;
  for (Controller* controller : m_arrayControllers) {
    if (!IsEnabled(controller)) {
      continue;
    }
    controller->OnUpdate(scene, this, elapsedMs);
    // Read after OnUpdate, so flags the controller has just changed count at once.
    flags |= controller->GetFlags();
    mask |= controller->GetExtraFlags();
  }
  // The words are replaced, not merged, which clears the bits of removed and disabled controllers.
  // An enabled controller with 0x4 and a disabled one with 0x102 give 0x4.
  m_nControllerFlags = flags;
  m_nControllerClassMask = mask;
  return 0;
}

void S3DSceneComposer::ItemSerializer::OnTimelineSeek(double frame, int32_t mode) {
  // With all bits in both masks the condition holds for whatever flags a controller has, since
  // each bit is either set or clear. Only the disabled bit then keeps a controller out.
  UpdateControllersMasked(mode, kAllBits, kAllBits, frame);
}

void S3DSceneComposer::ItemSerializer::UpdateControllersMasked(int32_t mode, uint32_t allMask, uint32_t anyMask,
                                                               double frame) {
  uint32_t flags = 0;
  uint32_t mask = 0;
  for (Controller* controller : m_arrayControllers) {
    if (controller == nullptr) {
      continue;
    }
    const uint32_t own = controller->GetFlags();
    // A controller is told when it has at least one bit of allMask or lacks at least one bit of
    // anyMask. With allMask 0 and anyMask 0x4, for example, only enabled controllers without 0x4
    // are told; with both 0, none.
    if (((own & allMask) != 0 || (~own & anyMask) != 0) && (own & kDisabled) == 0) {
      controller->OnUpdateFrame(this, frame, mode);
    }
    // Disabled controllers add their bits here, unlike in UpdateControllers. The hooks test each
    // controller again, so an extra bit costs a walk but calls nobody who is disabled.
    flags |= controller->GetFlags();
    mask |= controller->GetExtraFlags();
  }
  m_nControllerFlags = flags;
  m_nControllerClassMask = mask;
}

// ---- the hooks

bool S3DSceneComposer::ItemSerializer::BeginConditionedHook(uint32_t bit) {
  if ((m_nControllerFlags & bit) == 0) {
    return false;
  }
  ApplyPendingControllers();
  return true;
}

// Not tied to a flag bit, so each enabled controller is called. The result is that of the last one
// called, or 0 when there was none.
int S3DSceneComposer::ItemSerializer::OnSetRenderMode(int mode) {
  ApplyPendingControllers();
  int result = 0;
  for (Controller* controller : m_arrayControllers) {
    if (IsEnabled(controller)) {
      result = controller->OnSetRenderMode(mode);
    }
  }
  return result;
}

int S3DSceneComposer::ItemSerializer::OnPrepareResources(S3DScene::ResourceTarget* target, int param) {
  ApplyPendingControllers();
  for (Controller* controller : m_arrayControllers) {
    if (IsEnabled(controller)) {
      // The controllers' results are not used; the item answers 0.
      controller->OnPrepareResources(target, param);
    }
  }
  return 0;
}

void S3DSceneComposer::ItemSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  if (!BeginConditionedHook(Controller::flagPrepareClass)) {
    return;
  }
  for (Controller* controller : m_arrayControllers) {
    // The cached word says only that some controller wants the hook, so each one is asked for its
    // own bit again.
    if (IsEnabled(controller) && (controller->GetFlags() & Controller::flagPrepareClass) != 0) {
      controller->OnPrepareClass(scene, renderClass, this);
    }
  }
}

void S3DSceneComposer::ItemSerializer::OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) {
  if (!BeginConditionedHook(Controller::flagBuildCollision)) {
    return;
  }
  for (Controller* controller : m_arrayControllers) {
    if (IsEnabled(controller) && (controller->GetFlags() & Controller::flagBuildCollision) != 0) {
      controller->OnBuildCollision(scene, this, collision);
    }
  }
}

int S3DSceneComposer::ItemSerializer::OnRender(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  if (!BeginConditionedHook(Controller::flagRender)) {
    return 0;
  }
  // Without a scene there is no current class to ask for, and classEndFrame is passed instead. The
  // draw hooks do the same.
  const int renderClass = scene != nullptr ? scene->GetCurrentRenderClass() : S3DScene::classEndFrame;
  for (Controller* controller : m_arrayControllers) {
    if (IsEnabled(controller) && (controller->GetFlags() & Controller::flagRender) != 0) {
      controller->OnRender(scene, renderClass, this, context, a, b);
    }
  }
  return 0;
}

void S3DSceneComposer::ItemSerializer::OnBeforeDraw(S3DScene* scene, S3DRenderContextInterface* context, int a,
                                                    int b) {
  if (!BeginConditionedHook(Controller::flagDraw)) {
    return;
  }
  const int renderClass = scene != nullptr ? scene->GetCurrentRenderClass() : S3DScene::classEndFrame;
  for (Controller* controller : m_arrayControllers) {
    if (IsEnabled(controller) && (controller->GetFlags() & Controller::flagDraw) != 0) {
      controller->OnBeforeDraw(scene, renderClass, this, context, a, b);
    }
  }
}

void S3DSceneComposer::ItemSerializer::OnAfterDraw(S3DScene* scene, S3DRenderContextInterface* context, int a,
                                                   int b) {
  // Does not take queued changes, unlike OnBeforeDraw, so this call does not itself bring in a
  // controller that was never told of the start of the draw, nor remove one that was.
  if ((m_nControllerFlags & Controller::flagDraw) == 0) {
    return;
  }
  const int renderClass = scene != nullptr ? scene->GetCurrentRenderClass() : S3DScene::classEndFrame;
  for (Controller* controller : m_arrayControllers) {
    if (IsEnabled(controller) && (controller->GetFlags() & Controller::flagDraw) != 0) {
      controller->OnAfterDraw(scene, renderClass, this, context, a, b);
    }
  }
}

}  // namespace ZorvikGL
