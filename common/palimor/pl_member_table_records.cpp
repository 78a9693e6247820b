// Palimor::PLMemberTable: the binary and XML forms of a member table, the
// contents of generic and dynamic objects in value records.
#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_value_record.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"

namespace Palimor {

namespace {

// The smallest member: its name count and a null value record.
constexpr uint64_t kSmallestMemberBytes = 4 + 5;

struct Member {
  SSystem::SString name;
  PLObject* value;
};

// The members with one reference each, taken under the engine-wide lock so
// that no other thread changes the table while it is read; the writes run
// outside it.
class Snapshot {
 public:
  Snapshot(PLContext* context, PLMemberTable& table) : m_pContext(context) {
    PLGlobalLock lock;
    int32_t count = table.GetCount();
    m_members.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      PLMemberTable::Entry* entry = table.GetAt(i);
      m_members.push_back({entry->m_strName, PLObject::Retain(entry->m_pValue)});
    }
  }
  ~Snapshot() {
    for (Member& member : m_members) {
      ReleaseValue(m_pContext, member.value);
    }
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  const std::vector<Member>& Members() const { return m_members; }

 private:
  PLContext* m_pContext;
  std::vector<Member> m_members;
};

}  // namespace

void PLMemberTable::StoreRead(PLContext* context, const SSystem::SString& name, PLObject* value, bool cells) {
  if (cells && value != nullptr && value->GetTypeCode() != typePointer) {
    value = context->NewPointer(value, nullptr);
  }
  int length = static_cast<int>(name.GetLength());
  if (Entry* entry = FindEntry(name.GetString(), length)) {
    PLObject* old = entry->m_pValue;
    entry->m_pValue = value;
    NoteChange();
    ReleaseValue(context, old);
    return;
  }
  Insert(name.GetString(), value, length);
}

int PLMemberTable::WriteBinary(PLContext* context, SSystem::SFileInterface* file) {
  Snapshot snapshot(context, *this);
  if (!WriteRecordU32(file, static_cast<uint32_t>(snapshot.Members().size()))) {
    return 1;
  }
  for (const Member& member : snapshot.Members()) {
    if (!WriteRecordText(file, member.name.GetString(), member.name.GetLength()) ||
        PLObject::WriteValueRecord(member.value, context, file) != 0) {
      return 1;
    }
  }
  return 0;
}

int PLMemberTable::ReadBinary(PLContext* context, SSystem::SFileInterface* file, bool cells) {
  uint32_t count;
  if (!ReadRecordU32(file, count) || count > RecordBytesLeft(file) / kSmallestMemberBytes) {
    return 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SSystem::SString name;
    if (!ReadRecordText(file, name, SSystem::kMaxScriptStringUnits)) {
      return 1;
    }
    StoreRead(context, name, PLObject::ReadValueRecord(context, file), cells);
  }
  return 0;
}

int PLMemberTable::WriteXml(PLContext* context, SSystem::SXMLDocument* element) {
  Snapshot snapshot(context, *this);
  element->SetAttrInteger(u"count", static_cast<int64_t>(snapshot.Members().size()));
  for (const Member& member : snapshot.Members()) {
    SSystem::SXMLDocument* child = AppendChildElement(element, u"member");
    child->SetAttrString(u"id", member.name.GetString());
    if (PLObject::WriteValueElement(member.value, context, child) != 0) {
      return 1;
    }
  }
  return 0;
}

int PLMemberTable::ReadXml(PLContext* context, SSystem::SXMLDocument* element, bool cells) {
  for (SSystem::SXMLDocument* child : element->m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement ||
        child->m_strTag.Compare(u"member") != 0) {
      continue;
    }
    SSystem::SXMLDocument* value = FirstChildElement(child);
    StoreRead(context, child->GetAttrString(u"id"), value != nullptr ? PLObject::ReadValueElement(context, value) : nullptr,
              cells);
  }
  return 0;
}

// --- the objects whose contents are their member tables

bool PLGenericObject::HasRecordForm(PLContext* context) {
  return m_nTypeCode == typeGenericObject && m_pClass != nullptr && HasValueForm(context, m_pClass);
}

int PLGenericObject::WriteBinary(PLContext* context, SSystem::SFileInterface* file) {
  return HasRecordForm(context) ? m_members.WriteBinary(context, file) : -1;
}

int PLGenericObject::WriteXml(PLContext* context, SSystem::SXMLDocument* element) {
  return HasRecordForm(context) ? m_members.WriteXml(context, element) : -1;
}

int PLGenericObject::ReadBinary(PLContext* context, SSystem::SFileInterface* file) {
  return HasRecordForm(context) ? m_members.ReadBinary(context, file) : -1;
}

int PLGenericObject::ReadXml(PLContext* context, SSystem::SXMLDocument* element) {
  return HasRecordForm(context) ? m_members.ReadXml(context, element) : -1;
}

int PLDynamicObject::WriteBinary(PLContext* context, SSystem::SFileInterface* file) {
  return m_nTypeCode == typeDynamicObject ? m_members.WriteBinary(context, file) : -1;
}

int PLDynamicObject::WriteXml(PLContext* context, SSystem::SXMLDocument* element) {
  return m_nTypeCode == typeDynamicObject ? m_members.WriteXml(context, element) : -1;
}

int PLDynamicObject::ReadBinary(PLContext* context, SSystem::SFileInterface* file) {
  return m_nTypeCode == typeDynamicObject ? m_members.ReadBinary(context, file, true) : -1;
}

int PLDynamicObject::ReadXml(PLContext* context, SSystem::SXMLDocument* element) {
  return m_nTypeCode == typeDynamicObject ? m_members.ReadXml(context, element, true) : -1;
}

}  // namespace Palimor
