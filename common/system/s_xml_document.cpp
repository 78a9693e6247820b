// SSystem::SXMLDocument: the node model, the attribute table and lookups.
#include "common/system/s_xml_document.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "common/system/s_string_parser.h"
#include "common/system/s_xml_records.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SXMLDocument, "SSystem::SXMLDocument", SObject)

namespace {

// Text as an unsigned hexadecimal number with the rules of SString::AsInteger
// (units <= 0x20 skipped, no sign), over the whole unsigned 64-bit range.
bool ReadHexadecimal(const SString& text, uint64_t& value) {
  uint64_t result = 0;
  bool seenDigit = false;
  for (char16_t unit : text) {
    int digit = SStringParser::HexDigitValue(unit);
    if (digit < 0) {
      if (unit > 0x20) {
        return false;
      }
      continue;
    }
    if (result >> 60 != 0) {
      return false;
    }
    result = result << 4 | static_cast<uint64_t>(digit);
    seenDigit = true;
  }
  value = result;
  return seenDigit;
}

}  // namespace

unsigned SXMLDocument::AttributeTable::Insert(const char16_t* key, AttributeValue* value) {
  SXMLRecords::MoveCarvedArray(m_arrayEntries);
  return Base::Insert(key, value);
}

unsigned SXMLDocument::AttributeTable::SetAt(const char16_t* key, AttributeValue* value) {
  SXMLRecords::MoveCarvedArray(m_arrayEntries);
  return Base::SetAt(key, value);
}

// A carved array goes with its record: nothing in it is moved first. The
// records go as delete would release them, without a call for each. A
// node's teardown takes this inline.
[[gnu::always_inline]] inline void SXMLDocument::AttributeTable::RemoveAllRecords() {
  if (!SXMLRecords::IsCarvedArray(m_arrayEntries)) {
    Base::RemoveAll();
    return;
  }
  ENTRY** entries = m_arrayEntries.GetData();
  for (unsigned i = 0, count = GetLength(); i < count; ++i) {
    ENTRY* entry = entries[i];
    // A value without readings and a name whose carved text went hold
    // nothing more: their destructors are left out.
    if (AttributeValue* value = entry->value) {
      if (value->m_pReadings != nullptr || !SXMLRecords::ReleaseCarvedText(value->m_strText)) {
        value->~AttributeValue();
      }
      SXMLRecords::Release(value);
    }
    if (!SXMLRecords::ReleaseCarvedText(entry->key)) {
      entry->~ENTRY();
    }
    SXMLRecords::Release(entry);
  }
  SXMLRecords::ReleaseCarvedArray(m_arrayEntries);
}

// A read tree's teardown calls this once from the node and again from each
// destructor: a table without a buffer is done at once.
void SXMLDocument::AttributeTable::RemoveAll() {
  if (m_arrayEntries.GetData() != nullptr) {
    RemoveAllRecords();
  }
}

void SXMLDocument::AttributeTable::Append(SString&& name, AttributeValue* value) {
  SXMLRecords::MoveCarvedArray(m_arrayEntries);
  m_arrayEntries.Add(new ENTRY{std::move(name), value});
}

void SXMLDocument::AttributeTable::AppendEntries(ENTRY* const* entries, unsigned count,
                                                void* carved) {
  if (m_arrayEntries.GetData() == nullptr) {
    SXMLRecords::CarveArray(m_arrayEntries, entries, count, carved);
    return;
  }
  SXMLRecords::Release(carved);
  SXMLRecords::MoveCarvedArray(m_arrayEntries);
  for (unsigned i = 0; i < count; ++i) {
    m_arrayEntries.Add(entries[i]);
  }
}

void SXMLDocument::ChildArray::RemoveAll() {
  if (m_pArray == nullptr) {
    return;
  }
  if (!SXMLRecords::IsCarvedArray(*this)) {
    Base::RemoveBetween(0, m_nLength);
    Base::RemoveAll();
    return;
  }
  // As for the attributes: the carved array goes without moving anything.
  for (unsigned i = 0; i < m_nLength; ++i) {
    delete m_pArray[i];
    m_pArray[i] = nullptr;
  }
  SXMLRecords::ReleaseCarvedArray(*this);
}

void SXMLDocument::ChildArray::AppendChildren(SXMLDocument* const* children, unsigned count) {
  if (m_pArray == nullptr) {
    SXMLRecords::CarveArray<SXMLDocument*>(*this, children, count);
    return;
  }
  KeepOwnBuffer();
  for (unsigned i = 0; i < count; ++i) {
    Base::Add(children[i]);
  }
}

void SXMLDocument::ChildArray::MoveToOwnBuffer() { SXMLRecords::MoveCarvedArray<SXMLDocument*>(*this); }

unsigned SXMLDocument::AttributeTable::SortAppended(unsigned first, SString* duplicate) {
  unsigned length = GetLength();
  if (first >= length) {
    return 0;
  }
  ENTRY** entries = m_arrayEntries.GetData();
  // Names mostly differ in their first unit, which orders them then.
  auto less = [](const ENTRY* a, const ENTRY* b) {
    const SString& left = a->key;
    const SString& right = b->key;
    if (left.GetLength() != 0 && right.GetLength() != 0 &&
        left.GetString()[0] != right.GetString()[0]) {
      return left.GetString()[0] < right.GetString()[0];
    }
    return left.Compare(right) < 0;
  };
  // Documents mostly list attributes in order already (the writer does).
  bool ordered = true;
  for (unsigned i = first == 0 ? 1 : first; i < length && ordered; ++i) {
    ordered = less(entries[i - 1], entries[i]);
  }
  if (ordered) {
    return 0;
  }
  std::stable_sort(entries, entries + length, less);
  // Equal names now stand together in the order they were added: keep the first.
  unsigned kept = 0;
  for (unsigned i = 0; i < length; ++i) {
    if (kept != 0 && entries[kept - 1]->key.Compare(entries[i]->key) == 0) {
      if (duplicate != nullptr && i == kept) {
        *duplicate = entries[i]->key;  // the first name met twice
      }
      delete entries[i]->value;
      delete entries[i];
      continue;
    }
    entries[kept++] = entries[i];
  }
  m_arrayEntries.SetLength(kept);
  return length - kept;
}

SXMLDocument::SXMLDocument() = default;

SXMLDocument::SXMLDocument(const SXMLDocument& source) : SObject(), SParserErrorTracer() {
  CopyFrom(source);
}

namespace {

// The farthest a sibling's records are fetched ahead.
constexpr size_t kFetchAheadBytes = 4096;

// Asks for the memory from one sibling to the next: a read tree's records
// are carved one after another, so a child's subtree mostly lies between it
// and its next sibling.
void FetchSubtree(const SXMLDocument* child, const SXMLDocument* next) {
  const auto* from = reinterpret_cast<const char*>(child);
  const auto* to = reinterpret_cast<const char*>(next);
  if (child == nullptr) {
    return;
  }
  if (to <= from || static_cast<size_t>(to - from) > kFetchAheadBytes) {
    to = from + sizeof(SXMLDocument);
  }
  for (const char* at = from; at < to; at += 64) {
    __builtin_prefetch(at);
  }
}

}  // namespace

// A node of this class itself, as a read tree's are, goes without the
// virtual destructor's call and the release's: its destructor is known and
// its record is released as any other.
inline void SXMLDocument::DeleteNode(SXMLDocument* node) {
  if (node == nullptr || typeid(*node) != typeid(SXMLDocument)) {
    delete node;
    return;
  }
  node->SXMLDocument::~SXMLDocument();
  SXMLRecords::Release(node);
}

// A tree's walk is bound by the memory's latency: each child's subtree is
// asked for while its elder sibling goes. Taken inline, as DeleteNode is, by
// the destructor: a level of the tree costs one call.
inline void SXMLDocument::DeleteChildren() {
  SXMLDocument** children = m_arrayChildren.GetData();
  const unsigned count = m_arrayChildren.GetLength();
  for (unsigned i = 0; i < count; ++i) {
    if (i + 1 < count) {
      FetchSubtree(children[i + 1], i + 2 < count ? children[i + 2] : nullptr);
    }
    DeleteNode(children[i]);
    children[i] = nullptr;
  }
  // The carved array goes at once, without a look at the emptied entries.
  if (SXMLRecords::IsCarvedArray(m_arrayChildren)) {
    SXMLRecords::ReleaseCarvedArray(m_arrayChildren);
  } else {
    m_arrayChildren.RemoveAll();
  }
}

// Flattened: the members' destructors, which find their strings and arrays
// emptied, are taken inline too rather than called for each node.
[[gnu::flatten]] SXMLDocument::~SXMLDocument() {
  // The subtree goes here, inside the scope, rather than with the members.
  const SXMLRecords::ReleasingScope releasing;
  if (m_pRarelyUsed != nullptr) {
    delete m_pRarelyUsed->pAttachedObject;
    delete m_pRarelyUsed;
  }
  // Most nodes of a read tree are leaves, a text's without attributes too.
  if (m_arrayChildren.GetData() != nullptr) {
    DeleteChildren();
  }
  if (m_arrayAttributes.GetLength() != 0) {
    m_arrayAttributes.RemoveAllRecords();
  }
  SXMLRecords::ReleaseCarvedText(m_strTag);
  SXMLRecords::ReleaseCarvedText(m_strText);
}

SXMLDocument::RarelyUsed& SXMLDocument::ProvideRarelyUsed() {
  if (m_pRarelyUsed == nullptr) {
    m_pRarelyUsed = new RarelyUsed;
  }
  return *m_pRarelyUsed;
}

VKLObject* SXMLDocument::SetAttachedObject(VKLObject* object) {
  if (object == nullptr && m_pRarelyUsed == nullptr) {
    return nullptr;
  }
  VKLObject* before = ProvideRarelyUsed().pAttachedObject;
  m_pRarelyUsed->pAttachedObject = object;
  return before;
}

void SXMLDocument::SetNodeClass(const VKLRuntimeClass* nodeClass) {
  if (nodeClass == &m_RuntimeClass && m_pRarelyUsed == nullptr) {
    return;
  }
  ProvideRarelyUsed().pNodeClass = nodeClass;
}

SXMLDocument::AttributeValue::AttributeValue(const AttributeValue& other)
    : m_strText(other.m_strText) {
  if (other.m_pReadings != nullptr) {
    m_pReadings = new Readings(*other.m_pReadings);
  }
}

SXMLDocument::AttributeValue& SXMLDocument::AttributeValue::operator=(
    const AttributeValue& other) {
  if (this != &other) {
    m_strText = other.m_strText;
    if (other.m_pReadings != nullptr) {
      ProvideReadings() = *other.m_pReadings;
    } else {
      ForgetReadings();
    }
  }
  return *this;
}

SXMLDocument::AttributeValue::Readings& SXMLDocument::AttributeValue::ProvideReadings() {
  if (m_pReadings == nullptr) {
    m_pReadings = new Readings;
  }
  return *m_pReadings;
}

// An object's alignment divides its size: one whose size is no multiple of
// 16 needs no more than 8.
namespace {

[[gnu::always_inline]] inline void* AllocateRecord(size_t size) {
  return SXMLRecords::Allocate(size, size % 16 == 0 ? 16 : 8);
}

}  // namespace

void* SXMLDocument::RecordMemory::Allocate(size_t size) { return AllocateRecord(size); }
void SXMLDocument::RecordMemory::Release(void* block) { SXMLRecords::Release(block); }

const char* SXMLDocument::GetClassName() const { return GetRuntimeClass()->m_pszClassName; }

const char* SXMLDocument::GetParserName() const { return "xml parser"; }

// A reader makes every node here: the record is carved without a call.
SXMLDocument* SXMLDocument::NewDocument() {
  return ::new (AllocateRecord(sizeof(SXMLDocument))) SXMLDocument;
}

namespace {

// out := text, carved (an empty text takes no record).
void CarveCopy(SString& out, const SString& text) {
  if (text.IsEmpty()) {
    out.Empty();
  } else {
    out.AssignCarved(text.GetString(), text.GetLength());
  }
}

}  // namespace

// A copy's records and texts are carved side by side as a read's are: a
// copied tree costs no heap block for each node, name and value, and goes
// back block by block.
void SXMLDocument::CopyFrom(const SXMLDocument& source) {
  if (&source == this) {
    return;
  }
  const SXMLRecords::ReadingScope carving;
  m_nKind = source.m_nKind;
  CarveCopy(m_strTag, source.m_strTag);
  CarveCopy(m_strText, source.m_strText);
  SetNodeClass(source.GetNodeClass());

  m_arrayAttributes.RemoveAll();
  for (unsigned i = 0; i < source.m_arrayAttributes.GetLength(); ++i) {
    const AttributeValue* from = source.m_arrayAttributes.GetValueAt(i);
    auto* value = new AttributeValue;
    CarveCopy(value->m_strText, from->m_strText);
    if (from->m_pReadings != nullptr) {
      value->m_pReadings = new AttributeValue::Readings(*from->m_pReadings);
    }
    SString name;
    CarveCopy(name, source.m_arrayAttributes.GetKeyAt(i));
    m_arrayAttributes.Append(std::move(name), value);
  }

  unsigned count = source.m_arrayChildren.GetLength();
  m_arrayChildren.SetLength(count);
  for (unsigned i = 0; i < count; ++i) {
    const SXMLDocument* from = source.m_arrayChildren[i];
    SXMLDocument* copy = nullptr;
    if (from != nullptr) {
      copy = NewDocument();
      copy->CopyFrom(*from);
    }
    delete m_arrayChildren[i];
    m_arrayChildren[i] = copy;
  }
}

void SXMLDocument::RemoveContents() {
  const SXMLRecords::ReleasingScope releasing;
  m_nKind = nodeRoot;
  m_strTag.Empty();
  m_strText.Empty();
  m_arrayAttributes.RemoveAll();
  m_arrayChildren.RemoveAll();
  delete SetAttachedObject(nullptr);
}

SXMLDocument::AttributeValue* SXMLDocument::FindValue(const char16_t* name) const {
  int index = m_arrayAttributes.Find(name);
  return index < 0 ? nullptr
                   : const_cast<AttributeValue*>(m_arrayAttributes.GetValueAt(
                         static_cast<unsigned>(index)));
}

SXMLDocument::AttributeValue* SXMLDocument::ProvideValue(const char16_t* name) {
  unsigned position;
  int index = m_arrayAttributes.Search(name, position);
  if (index >= 0) {
    return m_arrayAttributes.GetValueAt(static_cast<unsigned>(index));
  }
  auto* value = new AttributeValue;
  m_arrayAttributes.Insert(name, value);
  return value;
}

const SXMLDocument::AttributeValue* SXMLDocument::FindAttribute(const char16_t* name) const {
  return FindValue(name);
}

SString SXMLDocument::GetAttrString(const char16_t* name, const char16_t* defaultText) const {
  const AttributeValue* value = FindValue(name);
  return value != nullptr ? value->m_strText : SString(defaultText);
}

int64_t SXMLDocument::GetAttrInteger(const char16_t* name, int64_t defaultValue) {
  AttributeValue* value = FindValue(name);
  if (value == nullptr) {
    return defaultValue;
  }
  if ((value->GetFlags() & AttributeValue::flagInteger) == 0) {
    bool error = false;
    int64_t number = value->m_strText.AsInteger(10, true, &error);
    if (error) {
      return defaultValue;
    }
    AttributeValue::Readings& readings = value->ProvideReadings();
    readings.nInteger = number;
    readings.nFlags |= AttributeValue::flagInteger;
  }
  return value->m_pReadings->nInteger;
}

uint64_t SXMLDocument::GetAttrHexInteger(const char16_t* name, uint64_t defaultValue) {
  AttributeValue* value = FindValue(name);
  if (value == nullptr) {
    return defaultValue;
  }
  if ((value->GetFlags() & AttributeValue::flagHexInteger) == 0) {
    uint64_t number;
    if (!ReadHexadecimal(value->m_strText, number)) {
      return defaultValue;
    }
    AttributeValue::Readings& readings = value->ProvideReadings();
    readings.nHexInteger = number;
    readings.nFlags |= AttributeValue::flagHexInteger;
  }
  return value->m_pReadings->nHexInteger;
}

int64_t SXMLDocument::GetAttrNumber(const char16_t* name, int64_t defaultValue) const {
  const AttributeValue* value = FindValue(name);
  if (value == nullptr) {
    return defaultValue;
  }
  SStringParser parser;
  parser.AttachString(value->m_strText.GetString(), static_cast<int>(value->m_strText.GetLength()));
  int type = parser.IsNextNumber(SStringParser::ctrlCStyleNumber);
  if (type == SStringParser::numberInvalid) {
    return defaultValue;
  }
  return parser.NextInteger(type);
}

double SXMLDocument::GetAttrReal(const char16_t* name, double defaultValue) {
  AttributeValue* value = FindValue(name);
  if (value == nullptr) {
    return defaultValue;
  }
  if ((value->GetFlags() & AttributeValue::flagReal) == 0) {
    bool error = false;
    double number = value->m_strText.AsReal(&error);
    if (error) {
      return defaultValue;
    }
    AttributeValue::Readings& readings = value->ProvideReadings();
    readings.rReal = number;
    readings.nFlags |= AttributeValue::flagReal;
  }
  return value->m_pReadings->rReal;
}

uint64_t SXMLDocument::GetAttrEnum(const char16_t* name, const NAMED_VALUE* table,
                                   uint64_t defaultValue) const {
  const AttributeValue* value = FindValue(name);
  if (value == nullptr || table == nullptr) {
    return defaultValue;
  }
  for (; table->pwszText != nullptr; ++table) {
    if (value->m_strText == table->pwszText) {
      return table->nValue;
    }
  }
  return defaultValue;
}

uint64_t SXMLDocument::GetAttrFlags(const char16_t* name, const NAMED_VALUE* table,
                                    uint64_t defaultValue) const {
  const AttributeValue* value = FindValue(name);
  if (value == nullptr) {
    return defaultValue;
  }
  SStringParser parser;
  parser.AttachString(value->m_strText.GetString(), static_cast<int>(value->m_strText.GetLength()));
  uint64_t result = 0;
  SString token;
  while (parser.PassSpace()) {
    parser.GetToken(token);
    for (const NAMED_VALUE* row = table; row != nullptr && row->pwszText != nullptr; ++row) {
      if (token == row->pwszText) {
        result |= row->nValue;
        break;
      }
    }
    parser.HasToComeChar(u",|");
  }
  return result;
}

void SXMLDocument::SetAttrString(const char16_t* name, const char16_t* text) {
  AttributeValue* value = ProvideValue(name);
  value->m_strText = text;
  value->ForgetReadings();
}

void SXMLDocument::SetAttrInteger(const char16_t* name, int64_t number) {
  AttributeValue* value = ProvideValue(name);
  value->m_strText.FromInteger(number, 0, 10);
  AttributeValue::Readings& readings = value->ProvideReadings();
  readings.nInteger = number;
  readings.nFlags = AttributeValue::flagText | AttributeValue::flagInteger;
}

void SXMLDocument::SetAttrHexInteger(const char16_t* name, uint64_t number) {
  AttributeValue* value = ProvideValue(name);
  value->m_strText.FromHexadecimal(number, 0);
  AttributeValue::Readings& readings = value->ProvideReadings();
  readings.nHexInteger = number;
  readings.nFlags = AttributeValue::flagText | AttributeValue::flagHexInteger;
}

void SXMLDocument::SetAttrReal(const char16_t* name, double number) {
  AttributeValue* value = ProvideValue(name);
  value->m_strText.FromReal(number, 0);
  AttributeValue::Readings& readings = value->ProvideReadings();
  readings.rReal = number;
  readings.nFlags = AttributeValue::flagText | AttributeValue::flagReal;
}

int SXMLDocument::SetAttrEnum(const char16_t* name, const NAMED_VALUE* table, uint64_t value) {
  for (const NAMED_VALUE* row = table; row != nullptr && row->pwszText != nullptr; ++row) {
    if (row->nValue == value) {
      SetAttrString(name, row->pwszText);
      return 0;
    }
  }
  RemoveAttribute(name);
  return 1;
}

bool SXMLDocument::SetAttrFlags(const char16_t* name, const NAMED_VALUE* table, uint64_t flags) {
  SString text;
  uint64_t remaining = flags;
  for (const NAMED_VALUE* row = table; row != nullptr && row->pwszText != nullptr; ++row) {
    if (row->nValue == 0) {
      if (remaining == 0) {
        SetAttrString(name, row->pwszText);
        return false;
      }
      continue;
    }
    if ((remaining & row->nValue) == row->nValue) {
      if (!text.IsEmpty()) {
        text += u' ';
      }
      text += row->pwszText;
      remaining &= ~row->nValue;
      if (remaining == 0) {
        break;
      }
    }
  }
  SetAttrString(name, text);
  return remaining != 0;
}

void SXMLDocument::RemoveAttribute(const char16_t* name) {
  int index = m_arrayAttributes.Find(name);
  if (index >= 0) {
    m_arrayAttributes.RemoveAt(static_cast<unsigned>(index));
  }
}

int SXMLDocument::FindChild(int kind, const char16_t* tag, unsigned start) const {
  for (unsigned i = start; i < m_arrayChildren.GetLength(); ++i) {
    const SXMLDocument* child = m_arrayChildren[i];
    if (child != nullptr && child->m_nKind == kind && child->m_strTag.Compare(tag) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

SXMLDocument* SXMLDocument::SetContentText(const char16_t* text) {
  int index = FindChild(nodeText, nullptr, 0);
  SXMLDocument* child;
  if (index >= 0) {
    child = m_arrayChildren[static_cast<unsigned>(index)];
  } else {
    child = NewDocument();
    child->m_nKind = nodeText;
    m_arrayChildren.Add(child);
  }
  child->m_strText = text;
  return child;
}

SString& SXMLDocument::GetValueByPath(SString& out, const char16_t* path,
                                      const char16_t* defaultText) const {
  const SXMLDocument* node = this;
  const char16_t* component = path != nullptr ? path : u"";
  for (;;) {
    const char16_t* separator = component;
    while (*separator != 0 && *separator != u'\\') {
      ++separator;
    }
    SString name(component, static_cast<int>(separator - component));
    if (*separator == 0) {
      if (const AttributeValue* value = node->FindValue(name)) {
        out = value->m_strText;
        return out;
      }
      int index = node->FindChild(nodeElement, name, 0);
      if (index >= 0) {
        const SXMLDocument* element = node->m_arrayChildren[static_cast<unsigned>(index)];
        const SXMLDocument* only =
            element->m_arrayChildren.GetLength() == 1 ? element->m_arrayChildren[0] : nullptr;
        if (only != nullptr && (only->m_nKind == nodeText || only->m_nKind == nodeCDATA)) {
          out = only->m_strText;
          return out;
        }
      }
      break;
    }
    int index = node->FindChild(nodeElement, name, 0);
    if (index < 0) {
      break;
    }
    node = node->m_arrayChildren[static_cast<unsigned>(index)];
    component = separator + 1;
  }
  out = defaultText;
  return out;
}

SString SXMLDocument::GetInnerText() const {
  SString result;
  // Children are walked with an explicit stack so that a deep tree built by
  // code cannot exhaust the thread's stack here.
  SPointerArray<const SXMLDocument> pending;
  pending.Add(this);
  while (pending.GetLength() != 0) {
    const SXMLDocument* node = pending[pending.GetLength() - 1];
    pending.SetLength(pending.GetLength() - 1);
    if (node->m_nKind == nodeText || node->m_nKind == nodeCDATA) {
      result += node->m_strText;
    } else if (node->m_nKind == nodeRoot || node->m_nKind == nodeElement) {
      for (unsigned i = node->m_arrayChildren.GetLength(); i-- > 0;) {
        if (node->m_arrayChildren[i] != nullptr) {
          pending.Add(node->m_arrayChildren[i]);
        }
      }
    }
  }
  return result;
}

}  // namespace SSystem
