// Palimor::PLArray: the Array value.
#include "common/palimor/pl_array.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_placeholder.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_value_path.h"
#include "common/palimor/pl_value_record.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/system/s_stream.h"
#include "common/system/s_string.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLArray, "Palimor::PLArray", PLObject)

void PLArray::RaiseLengthCap(PLContext* context) {
  context->RaiseExceptionByName(u"配列長を拡張できません", u"ArrayIndexOutOfBoundsException");
}

PLArray::~PLArray() {
  for (PLObject* element : m_elements) {
    if (!IsPackedSlot(element)) {
      PLObject::Release(element);
    }
  }
}

// --- packed slots

PLObject* PLArray::NewPackedInteger(int64_t value) const {
  return new PLInteger(m_pPackedClass, value, integerInt64);
}

PLObject* PLArray::HeldObjectLocked(uint32_t index) {
  PLObject*& slot = m_elements.GetData()[index];
  if (IsPackedSlot(slot)) {
    slot = NewPackedInteger(PackedValue(slot));
  }
  return slot;
}

bool PLArray::ReadSlot(uint32_t index, PLObject*& object, int64_t& packed, PLClass*& packedClass) const {
  PLTargetLock lock(this);
  return ReadHeldSlot(index, object, packed, packedClass);
}

SSystem::SArray<PLObject*>& PLArray::GetElements() {
  PLTargetLock lock(this);
  for (uint32_t i = 0; i < m_elements.GetLength(); ++i) {
    HeldObjectLocked(i);
  }
  return m_elements;
}

PLArray::Lent::Lent(const PLArray& array, PLContext* context) : m_pContext(context) {
  {
    PLTargetLock lock(&array);
    m_elements.SetLength(array.m_elements.GetLength());
    for (uint32_t i = 0; i < m_elements.GetLength(); ++i) {
      PLObject* slot = array.m_elements.GetData()[i];
      m_elements[i] = IsPackedSlot(slot) ? slot : Retain(slot);
    }
  }
  for (PLObject*& element : m_elements) {
    if (IsPackedSlot(element)) {
      element = array.NewPackedInteger(PackedValue(element));
    }
  }
}

PLArray::Lent::~Lent() {
  for (PLObject* element : m_elements) {
    ReleaseValue(m_pContext, element);
  }
}

PLObject* PLArray::StoreSlot(uint32_t index, PLObject* value) {
  PLTargetLock lock(this);
  if (index >= m_elements.GetLength()) {
    m_elements.SetLength(index + 1);
  }
  PLObject* previous = m_elements.GetData()[index];
  m_elements.GetData()[index] = value;
  return previous;
}

void PLArray::ReplaceElements(PLContext* context, SSystem::SArray<PLObject*>& elements) {
  {
    PLTargetLock lock(this);
    elements.Swap(m_elements);
  }
  for (PLObject* element : elements) {
    if (!IsPackedSlot(element)) {
      ReleaseValue(context, element);
    }
  }
  elements.RemoveAll();
}

PLObject* PLArray::PackLastLocked(PLContext* context, const PLObject* kept, const PLObject* stored) {
  const uint32_t count = m_elements.GetLength();
  if (count == 0 || m_pElementClass != nullptr) {
    return nullptr;
  }
  // Every reader takes its reference under the array's lock, so an Integer
  // that only the array holds here stays so until the slot is packed.
  PLObject*& slot = m_elements.GetData()[count - 1];
  PLObject* previous = slot;
  PLInteger* integer = IsPackedSlot(previous) || previous == kept || previous == stored
                           ? nullptr
                           : PLIntegerOperation::AsInteger(previous);
  if (integer == nullptr || !PLIntegerOperation::IsPrivateInteger(integer) ||
      integer->GetIntegerType() != integerInt64 || integer->GetClass() != context->GetBuiltins().pInteger ||
      !FitsPacked(integer->GetValue()) || (m_pPackedClass != nullptr && m_pPackedClass != integer->GetClass())) {
    return nullptr;
  }
  // Set once, before any slot is packed: readers that met a packed slot
  // under the lock read it after it without the lock.
  if (m_pPackedClass == nullptr) {
    m_pPackedClass = integer->GetClass();
  }
  slot = PackedSlot(integer->GetValue());
  return integer;
}

const char16_t* PLArray::GetTypeName() { return u"Array"; }

PLObject* PLArray::IsInstanceOfName(const char16_t* name) {
  return name != nullptr && SSystem::SString::Compare(name, u"Array") == 0 ? this : nullptr;
}

bool PLArray::ToString(SSystem::SString& text) {
  PLValuePath path(PLValuePath::kindText, this);
  if (!path.IsEntered()) {
    text = u"...";
    return true;
  }
  SSystem::SString result(u"[");
  const Lent elements(*this, nullptr);
  for (uint32_t i = 0; i < elements.GetLength(); ++i) {
    if (i != 0) {
      result += u',';
    }
    // A null element, or one that stands for nothing, adds nothing.
    PLObject* element = elements[i];
    if (element != nullptr && element->Dereference() != nullptr) {
      AppendValueText(result, element);
    }
  }
  result += u']';
  text = static_cast<SSystem::SString&&>(result);
  return true;
}

void PLArray::Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) {
  PLValuePath path(PLValuePath::kindDump, this);
  if (!EnteredOrCut(path, out)) {
    return;
  }
  SSystem::SString inner = indent;
  inner += u'\t';
  const Lent elements(*this, nullptr);
  for (uint32_t i = 0; i < elements.GetLength(); ++i) {
    PLObject* element = elements[i];
    if (element == nullptr) {
      continue;
    }
    SSystem::SString line(u"\r\n");
    SSystem::SString number;
    number.FromInteger(i);
    line += indent;
    line += u'[';
    line += number;
    line += u"] ";
    if (const char16_t* type = element->GetTypeName()) {
      line += type;
    }
    line += u" : ";
    out.WriteText(line.GetString(), static_cast<int>(line.GetLength()), SSystem::SString::CHARSET_UTF8);
    element->Dump(out, depth, inner);
  }
}

void PLArray::Reset(PLContext* context) {
  ClearElements(context);
  PLObject::Reset(context);
}

PLObject* PLArray::CopyArray(PLContext* context, bool deep) {
  return CopyOnce(
      this, [&] { return static_cast<PLArray*>(context->NewArray(m_nLimit, m_pElementClass)); },
      [&](PLArray* copy) {
        copy->m_pClass = m_pClass;
        const Lent elements(*this, context);
        for (uint32_t i = 0; i < elements.GetLength(); ++i) {
          PLObject* element = elements[i];
          PLObject* elementCopy = nullptr;
          if (element != nullptr) {
            elementCopy = deep ? element->CloneDeep(context) : element->Clone(context);
          }
          if (elementCopy == nullptr) {
            copy->m_elements.Add(nullptr);
            continue;
          }
          ReleaseValue(context, copy->SetElement(context, static_cast<int32_t>(i), elementCopy));
        }
      });
}

PLObject* PLArray::CloneDeep(PLContext* context) { return CopyArray(context, true); }
PLObject* PLArray::Clone(PLContext* context) { return CopyArray(context, false); }
PLObject* PLArray::Duplicate(PLContext* context) { return Clone(context); }

int32_t PLArray::GetElementCount() { return static_cast<int32_t>(GetHeldCount()); }
int32_t PLArray::GetMemberCount() { return static_cast<int32_t>(m_nLimit); }

PLObject* PLArray::ConvertForStorage(PLContext* context, PLObject* value, bool held) {
  if (m_pElementClass == nullptr) {
    // A placeholder stored would hold its container and take the element's
    // later assignments there: the element is left missing instead, which
    // reads as the placeholder did.
    if (IsPlaceholder(value)) {
      return nullptr;
    }
    return held ? context->KeptValue(value) : context->KeptValueOfBorrowed(value);
  }
  PLObject* converted = m_pElementClass->CastObject(context, value, 0);
  if (converted == nullptr) {
    SSystem::SString message(m_pElementClass->GetName());
    message += u" へ型変換できません";
    Raise(context, message);
  }
  // A cast may answer the value itself (a String for String[]).
  return context->TakeKeptValue(converted);
}

bool PLArray::CheckGrowth(PLContext* context) {
  if (m_elements.GetLength() < SSystem::kMaxScriptArrayLength) {
    return true;
  }
  RaiseLengthCap(context);
  return false;
}

PLArray::Insertion PLArray::RoomLocked() const {
  if (m_elements.GetLength() >= m_nLimit) {
    return Insertion::atLimit;
  }
  return m_elements.GetLength() < SSystem::kMaxScriptArrayLength ? Insertion::inserted : Insertion::atCap;
}

PLArray::Insertion PLArray::InsertElement(PLContext* context, uint32_t index, PLObject* value, bool held) {
  Insertion room;
  {
    PLTargetLock lock(this);
    room = RoomLocked();
  }
  if (room != Insertion::inserted) {
    return room;
  }
  // Converted outside the lock: a cast may run script code.
  PLObject* stored = ConvertForStorage(context, value, held);
  PLObject* packed = nullptr;
  {
    PLTargetLock lock(this);
    room = RoomLocked();
    if (room == Insertion::inserted) {
      // An append is where the element before it is most often left to the
      // array alone (the variable it came from given a new value).
      if (index >= m_elements.GetLength()) {
        packed = PackLastLocked(context, value, stored);
      }
      m_elements.InsertAt(index, stored);
    }
  }
  if (room != Insertion::inserted) {
    ReleaseValue(context, stored);
  }
  ReleaseValue(context, packed);
  return room;
}

bool PLArray::AppendPacked(PLContext* context, int64_t value) {
  PLClass* integerClass = context->GetBuiltins().pInteger;
  if (!FitsPacked(value) || integerClass == nullptr) {
    return false;
  }
  PLObject* packed = nullptr;
  {
    PLTargetLock lock(this);
    if (m_pElementClass != nullptr || RoomLocked() != Insertion::inserted ||
        (m_pPackedClass != nullptr && m_pPackedClass != integerClass)) {
      return false;
    }
    // Appends in a row find the last slot packed by the append before.
    const uint32_t count = m_elements.GetLength();
    if (count != 0 && !IsPackedSlot(m_elements.GetData()[count - 1])) {
      packed = PackLastLocked(context, nullptr, nullptr);
    }
    // Set before the slot is packed, as PackLastLocked sets it.
    if (m_pPackedClass == nullptr) {
      m_pPackedClass = integerClass;
    }
    m_elements.Add(PackedSlot(value));
  }
  ReleaseValue(context, packed);
  return true;
}

void PLArray::AppendArgument(PLContext* context, PLObject* arguments, PLObject* value) {
  if (arguments->GetTypeCode() != typeArray) {
    ReleaseValue(context, arguments->SetElement(context, arguments->GetElementCount(), value));
    return;
  }
  auto* array = static_cast<PLArray*>(arguments);
  if (IsPlaceholder(value)) {
    ReleaseValue(context, value);
    value = nullptr;
  }
  if (!array->CheckGrowth(context)) {
    ReleaseValue(context, value);
    return;
  }
  array->m_elements.Add(value);
}

bool PLArray::AssignIntegerElement(uint32_t index, int64_t value) {
  PLTargetLock lock(this);
  if (index >= m_elements.GetLength()) {
    return false;
  }
  PLObject*& slot = m_elements.GetData()[index];
  if (IsPackedSlot(slot)) {
    if (!FitsPacked(value)) {
      return false;
    }
    slot = PackedSlot(value);
    return true;
  }
  PLInteger* integer = PLIntegerOperation::AsInteger(slot);
  if (integer == nullptr || integer->GetModifiers() != 0 || integer->GetDescription() != nullptr ||
      integer->HasMonitorState()) {
    return false;
  }
  integer->SetValue(value, integer->GetIntegerType());
  return true;
}

PLObject* PLArray::TakeElement(uint32_t index) {
  PLObject* slot = nullptr;
  {
    PLTargetLock lock(this);
    const uint32_t count = m_elements.GetLength();
    if (index == kAtEnd && count != 0) {
      index = count - 1;
    }
    if (index >= count) {
      return nullptr;
    }
    slot = m_elements.GetData()[index];
    m_elements.RemoveBetween(index, 1);
  }
  return IsPackedSlot(slot) ? NewPackedInteger(PackedValue(slot)) : slot;
}

void PLArray::ClearElements(PLContext* context) {
  SSystem::SArray<PLObject*> none;
  ReplaceElements(context, none);
}

PLObject* PLArray::GetElement(PLContext* context, int32_t index) {
  uint32_t at = static_cast<uint32_t>(index);
  if (index >= 0) {
    // Read and referenced in one step: a store on another thread may
    // replace and release the element, or grow the array and move it.
    PLTargetLock lock(this);
    if (at < m_elements.GetLength() && m_elements.GetData()[at] != nullptr) {
      return Retain(HeldObjectLocked(at));
    }
  }
  if (index < 0 || at >= m_nLimit) {
    Raise(context, u"配列の指標が範囲を超えています");
    return context->NewReference(nullptr);
  }
  if (m_pElementClass == nullptr) {
    AddRef();
    return new PLReferenceElement(this, index, nullptr);
  }
  if (at >= SSystem::kMaxScriptArrayLength) {
    RaiseLengthCap(context);
    return nullptr;
  }
  PLObject* created = m_pElementClass->NewDefaultInstance(context);
  PLObject* previous = StoreSlot(at, Retain(created));
  if (!IsPackedSlot(previous)) {
    ReleaseValue(context, previous);
  }
  return created;
}

PLObject* PLArray::GetElementToAssign(PLContext* context, int32_t index) {
  PLObject* element = GetElement(context, index);
  if (element == nullptr || element->GetRuntimeClass() != &PLString::m_RuntimeClass || element->IsConst()) {
    return element;
  }
  AddRef();
  return new PLReferenceElement(this, index, nullptr, element);
}

PLObject* PLArray::SetElement(PLContext* context, int32_t index, PLObject* value) {
  uint32_t at = static_cast<uint32_t>(index);
  if (index < 0 || at >= m_nLimit) {
    return value;
  }
  if (at >= SSystem::kMaxScriptArrayLength) {
    RaiseLengthCap(context);
    ReleaseValue(context, value);
    return nullptr;
  }
  const bool missing = m_pElementClass == nullptr && IsPlaceholder(value);
  PLObject* stored = nullptr;
  if (m_pElementClass != nullptr || missing) {
    stored = ConvertForStorage(context, value);
    ReleaseValue(context, value);
  } else {
    stored = context->TakeKeptValue(value);
  }
  // The answer's reference is taken before the store: once stored, another
  // thread may replace and release the value.
  PLObject* answer = missing ? context->NewReference(nullptr) : Retain(stored);
  PLObject* previous = StoreSlot(at, stored);
  if (!IsPackedSlot(previous)) {
    ReleaseValue(context, previous);
  }
  return answer;
}

// --- value records

namespace {

// Each element record is at least its length field and its kind byte.
constexpr uint64_t kSmallestRecordBytes = 5;

}  // namespace

int PLArray::WriteBinary(PLContext* context, SSystem::SFileInterface* file) {
  SSystem::SString name = m_pElementClass != nullptr ? m_pElementClass->GetQualifiedName() : SSystem::SString();
  const Lent elements(*this, context);
  if (!WriteRecordText(file, name.GetString(), name.GetLength()) || !WriteRecordU32(file, m_nLimit) ||
      !WriteRecordU32(file, elements.GetLength())) {
    return 1;
  }
  int result = 0;
  for (uint32_t i = 0; i < elements.GetLength(); ++i) {
    if (WriteValueRecord(elements[i], context, file) != 0) {
      result = 1;
    }
  }
  return result;
}

bool PLArray::SetElementClassByName(PLContext* context, const SSystem::SString& name) {
  PLClass* element = name.GetLength() != 0 ? context->FindClass(name.GetString()) : nullptr;
  PLVirtualMachine* machine = context->GetMachine();
  PLClass* arrayClass = context->GetBuiltins().pArray;
  if (element != nullptr && machine != nullptr) {
    // Saved arrays may not make array classes without end.
    arrayClass = machine->GetRecordArrayClass(element);
    if (arrayClass == nullptr) {
      return false;
    }
  }
  Configure(arrayClass != nullptr ? arrayClass : m_pClass, m_nLimit, element);
  return true;
}

int PLArray::ReadBinary(PLContext* context, SSystem::SFileInterface* file) {
  SSystem::SString name;
  if (!ReadRecordText(file, name, SSystem::kMaxObjectClassNameUnits)) {
    return 1;
  }
  uint32_t limit;
  uint32_t count;
  if (!ReadRecordU32(file, limit) || !ReadRecordU32(file, count)) {
    return 1;
  }
  if (count > SSystem::kMaxScriptArrayLength || count > RecordBytesLeft(file) / kSmallestRecordBytes) {
    return 1;
  }
  ClearElements(context);
  if (!SetElementClassByName(context, name)) {
    return 1;
  }
  m_nLimit = limit;
  SSystem::SArray<PLObject*> elements;
  elements.SetLength(count);
  for (uint32_t i = 0; i < count; ++i) {
    elements[i] = ReadValueRecord(context, file);
  }
  ReplaceElements(context, elements);
  return 0;
}

int PLArray::WriteXml(PLContext* context, SSystem::SXMLDocument* element) {
  element->SetAttrInteger(u"limit", m_nLimit);
  if (m_pElementClass != nullptr) {
    AppendChildElement(element, u"prototype")
        ->SetAttrString(u"class", m_pElementClass->GetQualifiedName().GetString());
  }
  const Lent values(*this, context);
  SSystem::SXMLDocument* elements = AppendChildElement(element, u"elements");
  elements->SetAttrInteger(u"length", values.GetLength());
  int result = 0;
  for (uint32_t i = 0; i < values.GetLength(); ++i) {
    if (WriteValueElement(values[i], context, elements) != 0) {
      result = 1;
    }
  }
  return result;
}

int PLArray::ReadXml(PLContext* context, SSystem::SXMLDocument* element) {
  ClearElements(context);
  int64_t limit = element->GetAttrInteger(u"limit", 0);
  SSystem::SString name;
  int prototype = element->FindChild(SSystem::SXMLDocument::nodeElement, u"prototype");
  if (prototype >= 0) {
    name = element->m_arrayChildren[prototype]->GetAttrString(u"class");
  }
  if (!SetElementClassByName(context, name)) {
    return 1;
  }
  m_nLimit = static_cast<uint32_t>(limit);
  int found = element->FindChild(SSystem::SXMLDocument::nodeElement, u"elements");
  if (found < 0) {
    return 0;
  }
  SSystem::SXMLDocument* elements = element->m_arrayChildren[found];
  int64_t length = elements->GetAttrInteger(u"length", 0);
  SSystem::SArray<PLObject*> values;
  for (SSystem::SXMLDocument* child : elements->m_arrayChildren) {
    int64_t index = values.GetLength();
    if (index >= length || index >= SSystem::kMaxScriptArrayLength) {
      break;
    }
    if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
      values.Add(ReadValueElement(context, child));
    }
  }
  ReplaceElements(context, values);
  return 0;
}

int PLArray::AssignFrom(PLContext* context, PLObject* source) {
  PLObject* target = source != nullptr ? source->Dereference() : nullptr;
  if (target == nullptr || target->GetTypeCode() != typeArray) {
    return 1;
  }
  auto* other = static_cast<PLArray*>(target);
  SSystem::SArray<PLObject*> copies;
  {
    const Lent elements(*other, context);
    for (uint32_t i = 0; i < elements.GetLength(); ++i) {
      copies.Add(elements[i] != nullptr ? elements[i]->Clone(context) : nullptr);
    }
  }
  m_pElementClass = other->m_pElementClass;
  ReplaceElements(context, copies);
  return 0;
}

}  // namespace Palimor
