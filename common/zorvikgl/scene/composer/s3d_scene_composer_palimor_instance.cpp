// ZorvikGL::S3DSceneComposer::PalimorInstance: member rows of a scene-script
// class and the typed operations over its instance's variables.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_palimor_instance.h"

#include <cmath>
#include <cstring>
#include <map>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_number_class.h"
#include "common/palimor/pl_string_class.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composer_script_watch.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_track_math.h"

namespace ZorvikGL {

// Shows a script class as editable parameter rows and passes typed reads and writes through to a
// live instance of that class. The prototype row holds the class name. Setting it, or resolving
// references, binds the class, rebuilds the rows behind the prototype row and then creates the
// instance. The typed accessors fetch a member by its row's ID, check its class name and byte
// length, and convert between the script's floats or packed colours and the composer's doubles.
// Rows, selector tables, row texts and instance belong to one binding and are replaced together.
// Objects fetched from the instance are counted references that each accessor must give back.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSceneComposer::PalimorInstance, "ZorvikGL::S3DSceneComposer::PalimorInstance",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DSceneComposer::PalimorInstance::CreateObject)

// One member as the rows see it: its name, the class of its value and its
// comment.
struct S3DSceneComposer::PalimorInstance::MemberInfo {
  // The pointers are borrowed and need to last just for the AddMemberRow call, which copies the
  // name into the row's own strings.
  const char16_t* pwszName;
  Palimor::PLClass* pType;
  Palimor::PLDescription* pDescription;
};

namespace {

using Palimor::PLObject;

// Puts the row in category 1, the one category that GetCategoryName gives a name.
constexpr uint32_t kMemberAttributes = S3DSceneComposer::attrCategory1;
constexpr uint32_t kSelectorAttributes = S3DSceneComposer::attrCategory1 | S3DSceneComposer::attrStringEnumeration |
                                         S3DSceneComposer::attrUIOnlyEnumeration;
// The bit of ResolveReferences' flags that asks for the class to be bound again. Without it the
// rows and the instance stay as they are.
constexpr uint32_t kReferenceFlag = 8;

// Structure classes by name and the row type they give.
struct StructureRow {
  const char16_t* pwszName;
  int32_t nType;
};
// A structure class that is not in this table gets no row. The accessors compare these same class
// names again before touching memory, so a class added here also needs an accessor that knows its
// name and size.
constexpr StructureRow kStructureRows[] = {
    {u"Vector3D4", S3DSceneComposer::typePosition}, {u"Vector3D", S3DSceneComposer::typeDirection},
    {u"Quaternion", S3DSceneComposer::typeRotation}, {u"Matrix3D", S3DSceneComposer::typeMatrix},
    {u"RGBColor", S3DSceneComposer::typeColor},      {u"Vector2D", S3DSceneComposer::typeVector2},
    {u"Matrix4D", S3DSceneComposer::typeMatrix4},
};

// Both classes are handled through their first 12 bytes, three floats. Any bytes of a Vector3D4
// beyond those keep their value when a vector is written.
constexpr const char16_t* kVector3Names[] = {u"Vector3D", u"Vector3D4"};

// Accepts a null node, so loops over children can pass on their entries unchecked.
bool IsTag(const SSystem::SXMLDocument* node, const char16_t* tag) {
  return node != nullptr && node->m_nKind == SSystem::SXMLDocument::nodeElement && node->m_strTag == tag;
}

// The annotation's first element of tag, or null.
SSystem::SXMLDocument* FindElement(SSystem::SXMLDocument* root, const char16_t* tag) {
  // A null root gives null, so a member without annotation goes through the same lookups in
  // AddMemberRow as one with it. The search covers direct children and does not descend.
  if (root == nullptr) {
    return nullptr;
  }
  for (SSystem::SXMLDocument* child : root->m_arrayChildren) {
    if (IsTag(child, tag)) {
      return child;
    }
  }
  return nullptr;
}

// The first text or CDATA child's text, or null.
const SSystem::SString* FirstText(const SSystem::SXMLDocument* element) {
  for (const SSystem::SXMLDocument* child : element->m_arrayChildren) {
    if (child != nullptr &&
        (child->m_nKind == SSystem::SXMLDocument::nodeText || child->m_nKind == SSystem::SXMLDocument::nodeCDATA)) {
      return &child->m_strText;
    }
  }
  return nullptr;
}

// The row type of a member's class; typeInvalid for members without a row.
int32_t RowTypeOf(Palimor::PLClass* type) {
  if (type == nullptr) {
    return S3DSceneComposer::typeInvalid;
  }
  // A structure is decided here by name alone and does not fall through to the scalar tests. Those
  // run in a fixed order, which settles the row type for a class that would pass more than one
  // cast.
  if (vkl_cast<Palimor::PLStructuredPointerClass>(type) != nullptr) {
    for (const StructureRow& row : kStructureRows) {
      if (type->GetNameString() == row.pwszName) {
        return row.nType;
      }
    }
    return S3DSceneComposer::typeInvalid;
  }
  if (vkl_cast<Palimor::PLBooleanClass>(type) != nullptr) {
    return S3DSceneComposer::typeBoolean;
  }
  if (vkl_cast<Palimor::PLNumberClass>(type) != nullptr) {
    return S3DSceneComposer::typeScalar;
  }
  if (vkl_cast<Palimor::PLIntegerClass>(type) != nullptr) {
    return S3DSceneComposer::typeInteger;
  }
  if (vkl_cast<Palimor::PLStringClass>(type) != nullptr) {
    // A string shares the selector row type with annotated integers. The two are told apart later
    // by the enum table, which a string row does not have.
    return S3DSceneComposer::typeSelector;
  }
  return S3DSceneComposer::typeInvalid;
}

// The "enum" children of a selector that carry a name, at most the cap.
std::unique_ptr<S3DSceneComposer::PalimorInstance::EnumTable> ReadSelector(SSystem::SXMLDocument& selector) {
  auto table = std::make_unique<S3DSceneComposer::PalimorInstance::EnumTable>();
  for (SSystem::SXMLDocument* child : selector.m_arrayChildren) {
    if (!IsTag(child, u"enum") || child->FindAttribute(u"name") == nullptr) {
      continue;
    }
    // Tested before the insertion, so the table holds at most the cap and further entries are
    // dropped. Skipped children do not count towards it.
    if (table->size() >= SSystem::kMaxScriptInstanceEnumEntries) {
      break;
    }
    // An entry without "num" gets 0. Duplicates are kept: reading takes the first entry with the
    // value, writing the first entry with the name.
    table->push_back({child->GetAttrString(u"name"), child->GetAttrInteger(u"num", 0)});
  }
  return table;
}

float Narrow(double value) { return static_cast<float>(value); }

void ReadFloats(const uint8_t* bytes, double* out, int count) {
  for (int i = 0; i < count; ++i) {
    float value;
    // Copied bytewise because script memory comes as plain bytes, with no promise that it is
    // aligned for a float.
    std::memcpy(&value, bytes + 4 * i, 4);
    out[i] = value;
  }
}

void WriteFloats(uint8_t* bytes, const double* in, int count) {
  for (int i = 0; i < count; ++i) {
    // Precision is lost here: 0.1 written to a member reads back as about 0.1000000015. The double
    // given to a setter therefore need not equal the one a getter returns.
    const float value = Narrow(in[i]);
    std::memcpy(bytes + 4 * i, &value, 4);
  }
}

// Packed colour (blue in the lowest byte) ↔ red, green, blue from 0 to 255.
S3DVector ColorToVector(uint32_t packed) {
  // For example 0x00FF8040 gives (255, 128, 64). The top byte is not part of the vector, which is
  // why ColorFromVector takes the old packed value to keep it.
  return {static_cast<double>((packed >> 16) & 0xFF), static_cast<double>((packed >> 8) & 0xFF),
          static_cast<double>(packed & 0xFF)};
}

uint32_t ColorChannel(double value) {
  // Written as a negated comparison so that NaN also ends as 0, since it must not reach the
  // integer conversion below.
  if (!(value > 0.0)) {
    return 0;
  }
  // Large values are cut off before lround, so the result fits in eight bits and cannot spill into
  // the neighbouring channel. 127.5 rounds away from zero to 128.
  return value >= 255.0 ? 255u : static_cast<uint32_t>(std::lround(value));
}

uint32_t ColorFromVector(const S3DVector& color, uint32_t keep) {
  // With keep 0x80112233 and the colour (255, 128, 64) the result is 0x80FF8040: the top byte
  // comes from keep, the other three from the vector.
  return (keep & 0xFF000000u) | (ColorChannel(color.x) << 16) | (ColorChannel(color.y) << 8) |
         ColorChannel(color.z);
}

}  // namespace

S3DSceneComposer::PalimorInstance::PalimorInstance() : Controller(u"palimor_instance") {
  // This row outlives every rebuild: RebuildMemberParameters cuts the list back to just behind it.
  AddParameterDescriptor(u"prototype", typeSelector, attrConstant | attrStringEnumeration | attrDynamicValidation,
                         u"クラス", u"インスタンスのクラスを指定します");
}

S3DSceneComposer::PalimorInstance::~PalimorInstance() {
  ReleaseInstance();
  ReleaseClass();
}

VKLObject* S3DSceneComposer::PalimorInstance::CreateObject() { return new PalimorInstance; }

const S3DSceneComposer::PalimorInstance::EnumTable* S3DSceneComposer::PalimorInstance::GetEnumTable(
    uint32_t index) const {
  // Null has two sources: an index past the end, and a gap left by a row without a selector, since
  // the table list is indexed by row.
  return index < m_enumTables.size() ? m_enumTables[index].get() : nullptr;
}

// ---- binding

Palimor::PLContext* S3DSceneComposer::PalimorInstance::FindContext() const {
  // The context is reached through owner, manager and machine, and a gap anywhere in that chain
  // gives null. It is looked up anew for each binding rather than taken from m_pContext.
  auto* item = vkl_cast<ItemSerializer>(GetOwner());
  S3DCompositionManager* manager = item != nullptr ? item->GetCompositionManager() : nullptr;
  Palimor::PLVirtualMachine* machine = manager != nullptr ? manager->GetScriptMachine() : nullptr;
  return machine != nullptr ? machine->GetMainContext() : nullptr;
}

void S3DSceneComposer::PalimorInstance::ReleaseInstance() {
  PLObject::Release(m_pInstance);
  m_pInstance = nullptr;
}

void S3DSceneComposer::PalimorInstance::ReleaseClass() {
  PLObject::Release(m_pClass);
  m_pClass = nullptr;
}

void S3DSceneComposer::PalimorInstance::RebindClass() {
  ReleaseClass();
  Palimor::PLContext* context = FindContext();
  // With no context or an empty name the old class is already released, so the object is left
  // unbound and the next rebuild yields no member rows.
  if (context == nullptr || m_strClassName.IsEmpty()) {
    return;
  }
  Palimor::PLClass* found = context->GetMachine()->FindClass(m_strClassName.GetString());
  // Takes a reference of its own, the one that ReleaseClass gives back.
  m_pClass = static_cast<Palimor::PLClass*>(PLObject::Retain(found));
}

void S3DSceneComposer::PalimorInstance::RebuildMemberParameters() {
  // The rows go before the strings and tables that were made for them, and the old instance goes
  // before a new one can be created. The early returns below therefore leave a consistent state
  // with just the fixed rows.
  TruncateParameterDescriptors(kPrototypeIndex + 1);
  m_enumTables.clear();
  m_rowTexts.clear();
  ReleaseInstance();
  if (m_pClass == nullptr) {
    return;
  }
  auto* structure = vkl_cast<Palimor::PLStructuredPointerClass>(m_pClass);
  PLObject* prototype = m_pClass->GetTemplate();
  if (structure == nullptr && prototype == nullptr) {
    return;
  }
  m_pContext = FindContext();
  if (m_pContext == nullptr) {
    return;
  }
  if (structure != nullptr) {
    // Structure members become rows in the order of their offsets in memory, not in the order in
    // which the class lists them.
    for (int32_t at : structure->SortMembersByOffset()) {
      const Palimor::PLStructuredPointerClass::Member& member = structure->GetMemberAt(at);
      AddMemberRow({member.name.GetString(), member.type, member.description});
    }
  } else {
    const int32_t count = prototype->GetMemberCount();
    for (int32_t i = 0; i < count; ++i) {
      const char16_t* name = prototype->GetMemberName(i);
      PLObject* value = prototype->GetElement(m_pContext, i);
      PLObject* designated = value != nullptr ? value->Dereference() : nullptr;
      // A non-null designated object implies a non-null value, so value can be used inside. Its
      // own description takes precedence over that of the object it refers to.
      if (name != nullptr && designated != nullptr) {
        Palimor::PLDescription* description =
            value->GetDescription() != nullptr ? value->GetDescription() : designated->GetDescription();
        AddMemberRow({name, designated->GetClass(), description});
      }
      // Released after AddMemberRow, because the designated object and the description were
      // reached through value and no reference of their own was taken.
      m_pContext->ReleaseObject(value);
    }
  }
  // Comes last, when the rows exist. Creating the instance can run script code, and a failure
  // there leaves the rows in place.
  CreateInstance();
}

void S3DSceneComposer::PalimorInstance::AddMemberRow(const MemberInfo& member) {
  int32_t type = RowTypeOf(member.pType);
  // Members without a row type are skipped silently, as are those past the cap, so row indices do
  // not match member positions in the class. This is why members are accessed by ID.
  if (type == typeInvalid || GetParameterCount() >= kFirstMemberIndex + SSystem::kMaxScriptInstanceMembers) {
    return;
  }
  uint32_t attributes = kMemberAttributes;
  SSystem::SXMLDocument* notes = member.pDescription != nullptr ? member.pDescription->GetDocument() : nullptr;
  RowTexts& texts = m_rowTexts.emplace_back();
  texts.strID = member.pwszName;
  texts.strName = member.pwszName;
  const uint32_t index = GetParameterCount();
  SSystem::SXMLDocument* selector = FindElement(notes, u"selector");
  // A selector annotation counts for integer members alone; on other types it is ignored and the
  // row keeps its type.
  if (type == typeInteger && selector != nullptr) {
    type = typeSelector;
    attributes = kSelectorAttributes;
    // Tables stand at their row's index. If the first selector is row 4, the list grows to five
    // entries, of which 0 to 3 are null.
    if (m_enumTables.size() <= index) {
      m_enumTables.resize(index + 1);
    }
    m_enumTables[index] = ReadSelector(*selector);
  }
  double minimum = 0.0;
  double maximum = 1.0;
  bool hasDescription = false;
  if (SSystem::SXMLDocument* name = FindElement(notes, u"name")) {
    if (const SSystem::SString* text = FirstText(name)) {
      texts.strName = *text;
    }
  }
  if (SSystem::SXMLDocument* description = FindElement(notes, u"desc")) {
    if (const SSystem::SString* text = FirstText(description)) {
      texts.strDescription = *text;
      hasDescription = true;
    }
  }
  if (SSystem::SXMLDocument* range = FindElement(notes, u"range")) {
    // A range element replaces both limits: with "max" missing the maximum becomes 0, not the 1
    // that applies when there is no range element at all.
    minimum = range->GetAttrReal(u"min", 0.0);
    maximum = range->GetAttrReal(u"max", 0.0);
    attributes |= attrUIScalarSlider;
  }
  if (AddParameterDescriptor(texts.strID.GetString(), type, attributes, texts.strName.GetString(),
                             hasDescription ? texts.strDescription.GetString() : nullptr, minimum, maximum) < 0) {
    // A refused row takes its texts and table with it. Otherwise the next member, which gets the
    // same index, would inherit this table.
    m_rowTexts.pop_back();
    if (index < m_enumTables.size()) {
      m_enumTables.resize(index);
    }
  }
}

void S3DSceneComposer::PalimorInstance::CreateInstance() {
  Palimor::PLVirtualMachine* machine = m_pContext->GetMachine();
  auto* item = vkl_cast<ItemSerializer>(GetOwner());
  S3DCompositionManager* manager = item != nullptr ? item->GetCompositionManager() : nullptr;
  // Read before the class's code runs, so that ReportCompileErrors is given the count from which
  // this creation started.
  const int32_t firstError = machine->GetErrorCount();
  bool stopped = false;
  {
    S3DComposerScriptWatch watch(m_pContext, manager != nullptr ? manager->GetScriptTimeLimit() : 0);
    m_pInstance = m_pClass->NewInstance(m_pContext, nullptr);
    // The watch covers just the creation. Its verdict is taken inside the block because the watch
    // is gone after it, while the report needs the document.
    stopped = watch.Finish();
  }
  S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr;
  if (stopped && document != nullptr) {
    document->ReportError((m_strClassName + u" : スクリプトが時間内に終わらず停止しました").GetString(), nullptr, 0,
                          nullptr);
  }
  if (document != nullptr) {
    document->ReportCompileErrors(m_pContext, firstError);
    return;
  }
  // Without a document there is nobody to report to, so the exception is cleared here and does not
  // stay pending in the context.
  m_pContext->ClearException();
}

// ---- members

PLObject* S3DSceneComposer::PalimorInstance::GetMemberValue(uint32_t index) {
  const char16_t* id = GetParameterID(index);
  if (!IsMemberIndex(index) || id == nullptr) {
    return nullptr;
  }
  PLObject* member = m_pInstance->GetMember(m_pContext, id);
  if (member == nullptr) {
    // A failed lookup may leave an exception behind; it is cleared so that later calls in this
    // context do not meet it.
    m_pContext->ClearException();
    return nullptr;
  }
  // The designated object is retained before the member is released, as the member may be what
  // keeps it alive. The caller owns the returned reference and gives it back through ReleaseValue.
  PLObject* designated = PLObject::Retain(member->Dereference());
  m_pContext->ReleaseObject(member);
  return designated;
}

void S3DSceneComposer::PalimorInstance::ReleaseValue(PLObject* value) {
  if (value != nullptr) {
    m_pContext->ReleaseObject(value);
  }
}

uint8_t* S3DSceneComposer::PalimorInstance::StructureBytes(uint32_t index, const char16_t* const* names, int count,
                                                           uint32_t bytes, PLObject*& holder) {
  // The holder is set even when the result is null, so the caller must release it in either case.
  // The returned bytes belong to the holder and may be used just until that release.
  holder = GetMemberValue(index);
  auto* structure = holder != nullptr ? vkl_cast<Palimor::PLStructuredPointer>(holder) : nullptr;
  if (structure == nullptr || structure->GetClass() == nullptr) {
    return nullptr;
  }
  bool named = false;
  for (int i = 0; i < count && !named; ++i) {
    named = structure->GetClass()->GetNameString() == names[i];
  }
  const uint32_t length = structure->GetByteLength();
  // The length is a minimum: a larger structure of a fitting name passes, and the accessor touches
  // its leading bytes.
  return named && length >= bytes ? structure->AddressOf(length) : nullptr;
}

uint8_t* S3DSceneComposer::PalimorInstance::StructureBytes(uint32_t index, const char16_t* name, uint32_t bytes,
                                                           PLObject*& holder) {
  return StructureBytes(index, &name, 1, bytes, holder);
}

void S3DSceneComposer::PalimorInstance::StoreMember(uint32_t index, PLObject* value) {
  const char16_t* id = GetParameterID(index);
  if (value == nullptr || id == nullptr) {
    // StoreMember consumes value on every path, so callers can hand over a fresh object without
    // looking at it again.
    ReleaseValue(value);
    return;
  }
  // SetMember takes value over; a raised exception is released and cleared.
  PLObject::FinishNativeSet(m_pContext, m_pInstance->SetMember(m_pContext, id, value));
}

void S3DSceneComposer::PalimorInstance::StoreInteger(uint32_t index, int64_t value) {
  if (IsMemberIndex(index)) {
    StoreMember(index, m_pContext->NewInteger(value, Palimor::integerInt64));
  }
}

const char16_t* S3DSceneComposer::PalimorInstance::GetMemberText(uint32_t index) {
  PLObject* value = GetMemberValue(index);
  // The text is copied into a field before the object is released. The returned pointer is thus
  // good until the next call overwrites that field.
  const bool known = value != nullptr && value->IsString() && value->ToString(m_strMemberText);
  ReleaseValue(value);
  return known ? m_strMemberText.GetString() : nullptr;
}

// ---- getters

S3DMatrix S3DSceneComposer::PalimorInstance::GetMatrixParameter(uint32_t index) {
  if (!IsMemberIndex(index)) {
    return Controller::GetMatrixParameter(index);
  }
  PLObject* holder = nullptr;
  S3DMatrix result = Identity();
  bool found = true;
  if (const uint8_t* bytes = StructureBytes(index, u"Matrix3D", 36, holder)) {
    ReadFloats(bytes, &result.m11, 9);
  } else if (ReleaseValue(holder), (bytes = StructureBytes(index, u"Quaternion", 16, holder)) != nullptr) {
    double q[4];
    ReadFloats(bytes, q, 4);
    result = S3DComposerTrack::MatrixOf(S3DQuaternion{q[0], q[1], q[2], q[3]});
  } else {
    found = false;
  }
  ReleaseValue(holder);
  return found ? result : Controller::GetMatrixParameter(index);
}

S3DVector S3DSceneComposer::PalimorInstance::GetVectorParameter(uint32_t index) {
  if (!IsMemberIndex(index)) {
    return Controller::GetVectorParameter(index);
  }
  PLObject* holder = nullptr;
  S3DVector result{0.0, 0.0, 0.0};
  bool found = true;
  if (const uint8_t* bytes = StructureBytes(index, kVector3Names, 2, 12, holder)) {
    ReadFloats(bytes, &result.x, 3);
  } else if (ReleaseValue(holder), (bytes = StructureBytes(index, u"RGBColor", 4, holder)) != nullptr) {
    uint32_t packed;
    std::memcpy(&packed, bytes, 4);
    // Colours come out on the 0 to 255 scale, not 0 to 1; SetVectorParameter expects the same
    // scale.
    result = ColorToVector(packed);
  } else {
    found = false;
  }
  ReleaseValue(holder);
  return found ? result : Controller::GetVectorParameter(index);
}

double S3DSceneComposer::PalimorInstance::GetScalarParameter(uint32_t index) {
  if (!IsMemberIndex(index)) {
    return Controller::GetScalarParameter(index);
  }
  PLObject* value = GetMemberValue(index);
  double result = 0.0;
  // A member that is missing or does not convert reads as 0 here; the base class is not asked in
  // that case.
  if (value != nullptr && !value->GetReal(result)) {
    result = 0.0;
  }
  ReleaseValue(value);
  return result;
}

int32_t S3DSceneComposer::PalimorInstance::GetIntegerParameter(uint32_t index) {
  if (!IsMemberIndex(index)) {
    return Controller::GetIntegerParameter(index);
  }
  PLObject* value = GetMemberValue(index);
  int64_t result = 0;
  if (value != nullptr && !value->GetInteger(result)) {
    result = 0;
  }
  ReleaseValue(value);
  // Script integers have 64 bits and just the low 32 are kept: 4294967297 reads as 1.
  return static_cast<int32_t>(result);
}

bool S3DSceneComposer::PalimorInstance::GetBooleanParameter(uint32_t index) {
  if (!IsMemberIndex(index)) {
    return Controller::GetBooleanParameter(index);
  }
  PLObject* value = GetMemberValue(index);
  int64_t result = 0;
  if (value != nullptr && !value->GetInteger(result)) {
    result = 0;
  }
  ReleaseValue(value);
  return result != 0;
}

const char16_t* S3DSceneComposer::PalimorInstance::GetCommandParameter(uint32_t index) {
  if (index == kPrototypeIndex) {
    return m_strClassName.GetString();
  }
  const EnumTable* table = GetEnumTable(index);
  // A string row is read live from the instance as long as it has no sequencer; with one, the base
  // class answers.
  if (table == nullptr && IsMemberIndex(index) && SequencerAt(index) == nullptr) {
    return GetMemberText(index);
  }
  if (table == nullptr || !IsMemberIndex(index)) {
    return Controller::GetCommandParameter(index);
  }
  PLObject* value = GetMemberValue(index);
  int64_t number = 0;
  const bool known = value != nullptr && value->GetInteger(number);
  ReleaseValue(value);
  // For a selector the member's number is turned back into a name. With the entries off = 0 and on
  // = 1, the value 1 gives "on", while 5 or an unreadable member gives null.
  if (!known) {
    return nullptr;
  }
  for (const EnumEntry& entry : *table) {
    if (entry.nValue == number) {
      return entry.strName.GetString();
    }
  }
  return nullptr;
}

uint32_t S3DSceneComposer::PalimorInstance::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  if (IsMemberIndex(index) && buffer != nullptr && (bytes == 128 || bytes == 16)) {
    PLObject* holder = nullptr;
    // The caller's buffer size picks the class: 128 bytes are 16 doubles for a Matrix4D, 16 bytes
    // are 2 doubles for a Vector2D. The script side holds floats, so 64 or 8 bytes are required
    // there.
    const int count = bytes == 128 ? 16 : 2;
    const uint8_t* data = StructureBytes(index, bytes == 128 ? u"Matrix4D" : u"Vector2D", 4u * count, holder);
    if (data != nullptr) {
      ReadFloats(data, static_cast<double*>(buffer), count);
    }
    ReleaseValue(holder);
    if (data != nullptr) {
      return bytes;
    }
  }
  return Controller::GetBinaryParameter(buffer, bytes, index);
}

// ---- setters

void S3DSceneComposer::PalimorInstance::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  // The base class gets the value first, then the instance. If the member is neither a Matrix3D
  // nor a Quaternion, the instance is left unchanged.
  Controller::SetMatrixParameter(index, value);
  if (!IsMemberIndex(index)) {
    return;
  }
  PLObject* holder = nullptr;
  if (uint8_t* bytes = StructureBytes(index, u"Matrix3D", 36, holder)) {
    WriteFloats(bytes, &value.m11, 9);
  } else if (ReleaseValue(holder), (bytes = StructureBytes(index, u"Quaternion", 16, holder)) != nullptr) {
    const S3DQuaternion q = S3DComposerTrack::QuaternionOf(value);
    const double parts[4] = {q.q0, q.q1, q.q2, q.q3};
    WriteFloats(bytes, parts, 4);
  }
  ReleaseValue(holder);
}

void S3DSceneComposer::PalimorInstance::SetVectorParameter(uint32_t index, const S3DVector& value) {
  Controller::SetVectorParameter(index, value);
  if (!IsMemberIndex(index)) {
    return;
  }
  PLObject* holder = nullptr;
  if (uint8_t* bytes = StructureBytes(index, kVector3Names, 2, 12, holder)) {
    WriteFloats(bytes, &value.x, 3);
  } else if (ReleaseValue(holder), (bytes = StructureBytes(index, u"RGBColor", 4, holder)) != nullptr) {
    uint32_t packed;
    // The old value is read first because its top byte has to survive the write.
    std::memcpy(&packed, bytes, 4);
    packed = ColorFromVector(value, packed);
    std::memcpy(bytes, &packed, 4);
  }
  ReleaseValue(holder);
}

void S3DSceneComposer::PalimorInstance::SetScalarParameter(uint32_t index, double value) {
  Controller::SetScalarParameter(index, value);
  const char16_t* id = GetParameterID(index);
  if (IsMemberIndex(index) && id != nullptr) {
    m_pInstance->SetRealMember(m_pContext, id, value);
  }
}

void S3DSceneComposer::PalimorInstance::SetIntegerParameter(uint32_t index, int32_t value) {
  Controller::SetIntegerParameter(index, value);
  StoreInteger(index, value);
}

void S3DSceneComposer::PalimorInstance::SetBooleanParameter(uint32_t index, bool value) {
  Controller::SetBooleanParameter(index, value);
  // Booleans are stored as the integer 1 or 0, while GetBooleanParameter takes any non-zero
  // integer as true.
  StoreInteger(index, value ? 1 : 0);
}

uint32_t S3DSceneComposer::PalimorInstance::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  const uint32_t kept = Controller::SetBinaryParameter(index, data, bytes);
  // Just these two sizes may go on: the larger one exactly fills the 16 doubles of the local array
  // below.
  if (!IsMemberIndex(index) || data == nullptr || (bytes != 128 && bytes != 16)) {
    return kept;
  }
  PLObject* holder = nullptr;
  const int count = bytes == 128 ? 16 : 2;
  uint8_t* target = StructureBytes(index, bytes == 128 ? u"Matrix4D" : u"Vector2D", 4u * count, holder);
  if (target != nullptr) {
    double values[16];
    std::memcpy(values, data, bytes);
    WriteFloats(target, values, count);
  }
  ReleaseValue(holder);
  return target != nullptr ? bytes : kept;
}

void S3DSceneComposer::PalimorInstance::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == kPrototypeIndex) {
    const char16_t* name = text != nullptr ? text : u"";
    // Setting the same name again would throw away the instance and its member values, so it is
    // skipped while a class is bound. If none is bound, the same name tries the binding once more.
    if (m_pClass != nullptr && m_strClassName == name) {
      return;
    }
    m_strClassName = name;
    // Without a context the name is still stored and the member rows are dropped;
    // ResolveReferences can bind the name once a context exists.
    if (FindContext() != nullptr) {
      RebindClass();
    }
    RebuildMemberParameters();
    return;
  }
  if (IsMemberIndex(index)) {
    if (const EnumTable* table = GetEnumTable(index)) {
      for (const EnumEntry& entry : *table) {
        if (text != nullptr && entry.strName == text) {
          StoreInteger(index, entry.nValue);
          return;
        }
      }
      // A name that is not in the table, or null, is ignored: the member keeps its number and the
      // base class is not told.
      return;
    }
    StoreMember(index, m_pContext->NewString(text != nullptr ? text : u""));
    // String rows go on to the base class after this, unlike selectors, which return above.
    CreateParameterSequencer(index);
  }
  Controller::SetCommandParameter(index, text);
}

bool S3DSceneComposer::PalimorInstance::GetParameterEnumeration(uint32_t index,
                                                                SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == kPrototypeIndex) {
    Palimor::PLContext* context = FindContext();
    if (context == nullptr) {
      return false;
    }
    Palimor::PLVirtualMachine* machine = context->GetMachine();
    const int32_t count = machine->GetMemberCount();
    for (int32_t i = 0; i < count; ++i) {
      PLObject* value = machine->GetElement(context, i);
      // Of all the machine's members just the structure classes are offered, yet every fetched
      // value is released, listed or not.
      if (value != nullptr && vkl_cast<Palimor::PLStructuredPointerClass>(value) != nullptr) {
        names.Add(new SSystem::SString(machine->GetMemberName(i)));
      }
      context->ReleaseObject(value);
    }
    return true;
  }
  const EnumTable* table = GetEnumTable(index);
  if (table == nullptr) {
    return false;
  }
  for (const EnumEntry& entry : *table) {
    names.Add(new SSystem::SString(entry.strName));
  }
  return true;
}

const char16_t* S3DSceneComposer::PalimorInstance::GetCategoryName(uint32_t category) {
  return category == 1 ? u"メンバ変数" : nullptr;
}

uint32_t S3DSceneComposer::PalimorInstance::ResolveReferences(Composition* composition, ItemSerializer* item,
                                                               uint32_t flags) {
  const uint32_t result = Controller::ResolveReferences(composition, item, flags);
  if ((flags & kReferenceFlag) == 0) {
    return result;
  }
  // Refreshed before the rows are read, since the typed getters go through m_pContext.
  m_pContext = FindContext();
  struct Saved {
    SSystem::SString strText;
    std::unique_ptr<Sequencer> pSequencer;
  };
  std::map<std::u16string, Saved> saved;
  for (uint32_t i = kFirstMemberIndex; i < GetParameterCount(); ++i) {
    // Saved under the ID rather than the index, because the class may come back with other members
    // or another order.
    Saved& entry = saved[std::u16string(GetParameterID(i))];
    GetParameterText(entry.strText, GetParameterType(i), i);
    if (Sequencer* sequencer = GetParameterSequencer(i)) {
      // The rebuild below removes the rows, so a copy of the sequencer is kept instead of a
      // pointer to the original.
      entry.pSequencer.reset(sequencer->Duplicate());
    }
  }
  RebindClass();
  RebuildMemberParameters();
  for (auto& [id, entry] : saved) {
    const int32_t index = FindParameterID(id.c_str());
    // Compared as signed numbers so that a negative result for a vanished member is skipped too;
    // as an unsigned number, -1 would be 4294967295 and pass for a member row.
    if (index <= static_cast<int32_t>(kPrototypeIndex)) {
      continue;
    }
    // The text is read with the type of the new row, which may differ from the one it was saved
    // under.
    SetParameterText(GetParameterType(static_cast<uint32_t>(index)), static_cast<uint32_t>(index),
                     entry.strText.GetString());
    if (entry.pSequencer != nullptr) {
      // Set after the text, since setting a string row creates a sequencer of its own that would
      // otherwise come later than the saved one. Ownership passes on with release.
      SetParameterSequencer(static_cast<uint32_t>(index), entry.pSequencer.release());
    }
  }
  return result;
}

}  // namespace ZorvikGL
