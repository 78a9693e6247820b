// Palimor::PLArray: the Array value.
#include "common/palimor/pl_array.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_placeholder.h"
#include "common/palimor/pl_reference.h"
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

PLObject* PLArray::HeldObject(uint32_t index) {
  PLObject** slot = &m_elements.GetData()[index];
  PLObject* held = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (!IsPackedSlot(held)) {
    return held;
  }
  PLObject* made = NewPackedInteger(PackedValue(held));
  if (__atomic_compare_exchange_n(slot, &held, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    return made;
  }
  // Another reader made the slot's Integer first: held is now that one.
  PLObject::Release(made);
  return held;
}

PLObject* PLArray::LentObject(uint32_t index) const {
  const PLObject* held = PeekSlot(index);
  return IsPackedSlot(held) ? NewPackedInteger(PackedValue(held)) : Retain(const_cast<PLObject*>(held));
}

SSystem::SArray<PLObject*>& PLArray::GetElements() {
  for (uint32_t i = 0; i < m_elements.GetLength(); ++i) {
    HeldObject(i);
  }
  return m_elements;
}

void PLArray::PackBefore(PLContext* context, uint32_t index, const PLObject* kept) {
  if (index == 0 || m_pElementClass != nullptr) {
    return;
  }
  // Looked at and packed under the slot's lock: a reader on another thread
  // takes its reference under that lock, and a store there replaces the
  // element under it, so the Integer never ends under either.
  PLObject** slot = &m_elements.GetData()[index - 1];
  PLInteger* integer = nullptr;
  {
    PLTargetLock lock(slot);
    PLObject* previous = *slot;
    integer = IsPackedSlot(previous) || previous == kept ? nullptr : PLIntegerOperation::AsInteger(previous);
    if (integer == nullptr || !PLIntegerOperation::IsPrivateInteger(integer) ||
        integer->GetIntegerType() != integerInt64 || integer->GetClass() != context->GetBuiltins().pInteger ||
        !FitsPacked(integer->GetValue()) || (m_pPackedClass != nullptr && m_pPackedClass != integer->GetClass())) {
      return;
    }
    m_pPackedClass = integer->GetClass();
    __atomic_store_n(slot, reinterpret_cast<PLObject*>((static_cast<uint64_t>(integer->GetValue()) << 1) | 1),
                     __ATOMIC_RELAXED);
  }
  context->ReleaseObject(integer);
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
  for (unsigned i = 0; i < m_elements.GetLength(); ++i) {
    if (i != 0) {
      result += u',';
    }
    // A null element, or one that stands for nothing, adds nothing.
    PLObject* element = LentObject(i);
    if (element != nullptr && element->Dereference() != nullptr) {
      AppendValueText(result, element);
    }
    PLObject::Release(element);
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
  for (unsigned i = 0; i < m_elements.GetLength(); ++i) {
    PLObject* element = LentObject(i);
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
    PLObject::Release(element);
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
        for (unsigned i = 0; i < m_elements.GetLength(); ++i) {
          PLObject* element = LentObject(i);
          PLObject* elementCopy = nullptr;
          if (element != nullptr) {
            elementCopy = deep ? element->CloneDeep(context) : element->Clone(context);
          }
          ReleaseValue(context, element);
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

int32_t PLArray::GetElementCount() { return static_cast<int32_t>(m_elements.GetLength()); }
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

void PLArray::InsertElement(PLContext* context, uint32_t index, PLObject* value, bool held) {
  // An append is where the element before it is most often left to the
  // array alone (the variable it came from given a new value).
  if (index == m_elements.GetLength()) {
    PackBefore(context, index, value);
  }
  m_elements.InsertAt(index, ConvertForStorage(context, value, held));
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

PLObject* PLArray::TakeElement(uint32_t index) {
  PLObject* element = HeldObject(index);
  m_elements.RemoveBetween(index, 1);
  return element;
}

void PLArray::ClearElements(PLContext* context) {
  SSystem::SArray<PLObject*> elements;
  elements.Swap(m_elements);
  for (PLObject* element : elements) {
    if (!IsPackedSlot(element)) {
      ReleaseValue(context, element);
    }
  }
}

PLObject* PLArray::GetElement(PLContext* context, int32_t index) {
  uint32_t at = static_cast<uint32_t>(index);
  if (index >= 0 && at < m_elements.GetLength() && PeekSlot(at) != nullptr) {
    // Read and referenced in one step: a store on another thread may
    // replace and release the element.
    PLTargetLock lock(&m_elements.GetData()[at]);
    return Retain(HeldObject(at));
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
  if (at >= m_elements.GetLength()) {
    m_elements.SetLength(at + 1);
  }
  if (!IsPackedSlot(m_elements[at])) {
    ReleaseValue(context, m_elements[at]);
  }
  m_elements[at] = Retain(created);
  return created;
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
  if (at >= m_elements.GetLength()) {
    m_elements.SetLength(at + 1);
  }
  PLObject* previous = ExchangeSlot(&m_elements.GetData()[at], stored);
  if (!IsPackedSlot(previous)) {
    ReleaseValue(context, previous);
  }
  return missing ? context->NewReference(nullptr) : Retain(stored);
}

// --- value records

namespace {

// Each element record is at least its length field and its kind byte.
constexpr uint64_t kSmallestRecordBytes = 5;

}  // namespace

int PLArray::WriteBinary(PLContext* context, SSystem::SFileInterface* file) {
  SSystem::SString name = m_pElementClass != nullptr ? m_pElementClass->GetQualifiedName() : SSystem::SString();
  if (!WriteRecordText(file, name.GetString(), name.GetLength()) || !WriteRecordU32(file, m_nLimit) ||
      !WriteRecordU32(file, m_elements.GetLength())) {
    return 1;
  }
  int result = 0;
  for (uint32_t i = 0; i < m_elements.GetLength(); ++i) {
    PLObject* element = LentObject(i);
    if (WriteValueRecord(element, context, file) != 0) {
      result = 1;
    }
    ReleaseValue(context, element);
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
  m_elements.SetLength(count);
  for (uint32_t i = 0; i < count; ++i) {
    m_elements[i] = ReadValueRecord(context, file);
  }
  return 0;
}

int PLArray::WriteXml(PLContext* context, SSystem::SXMLDocument* element) {
  element->SetAttrInteger(u"limit", m_nLimit);
  if (m_pElementClass != nullptr) {
    AppendChildElement(element, u"prototype")
        ->SetAttrString(u"class", m_pElementClass->GetQualifiedName().GetString());
  }
  SSystem::SXMLDocument* elements = AppendChildElement(element, u"elements");
  elements->SetAttrInteger(u"length", m_elements.GetLength());
  int result = 0;
  for (uint32_t i = 0; i < m_elements.GetLength(); ++i) {
    PLObject* value = LentObject(i);
    if (WriteValueElement(value, context, elements) != 0) {
      result = 1;
    }
    ReleaseValue(context, value);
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
  for (SSystem::SXMLDocument* child : elements->m_arrayChildren) {
    int64_t index = m_elements.GetLength();
    if (index >= length || index >= SSystem::kMaxScriptArrayLength) {
      break;
    }
    if (child != nullptr && child->m_nKind == SSystem::SXMLDocument::nodeElement) {
      m_elements.Add(ReadValueElement(context, child));
    }
  }
  return 0;
}

int PLArray::AssignFrom(PLContext* context, PLObject* source) {
  PLObject* target = source != nullptr ? source->Dereference() : nullptr;
  if (target == nullptr || target->GetTypeCode() != typeArray) {
    return 1;
  }
  auto* other = static_cast<PLArray*>(target);
  SSystem::SArray<PLObject*> copies;
  for (uint32_t i = 0; i < other->m_elements.GetLength(); ++i) {
    // A packed slot is a value: the copy holds it as well.
    PLObject* element = const_cast<PLObject*>(other->PeekSlot(i));
    copies.Add(element != nullptr && !IsPackedSlot(element) ? element->Clone(context) : element);
  }
  ClearElements(context);
  // Every packed slot now held came from other.
  m_pPackedClass = other->m_pPackedClass;
  m_pElementClass = other->m_pElementClass;
  m_elements.Swap(copies);
  return 0;
}

}  // namespace Palimor
