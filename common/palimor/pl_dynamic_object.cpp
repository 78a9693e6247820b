// Palimor::PLDynamicObject: script objects whose members are made by
// assignment, every table access under the engine-wide lock.
#include "common/palimor/pl_dynamic_object.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_placeholder.h"
#include "common/palimor/pl_value_path.h"
#include "common/system/s_stream.h"

namespace Palimor {

// Maps the generic PLObject calls onto one PLMemberTable per object. GetMember looks names up
// through GetMemberKeyed, which answers a missing name by the freeze state, while SetMember first
// converts to the value class and then checks that state. Clone and CloneDeep share CopyObject and
// differ only in how the table is copied. FindOwnEntryAnew refills the answer kept in a member
// token, which is tied to the table, the class and the class stamp.
VKL_IMPLEMENT_RUNTIME_CLASS(PLDynamicObject, "Palimor::PLDynamicObject", PLObject)

const char* PLDynamicObject::GetClassName() const { return GetRuntimeClass()->m_pszClassName; }

bool PLDynamicObject::ToString(SSystem::SString& text) {
  FormatMembers(text, m_members, true, this);
  return true;
}

void PLDynamicObject::Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) {
  // The path notes that this object is being dumped, so members are written only when EnteredOrCut
  // lets it in.
  PLValuePath path(PLValuePath::kindDump, this);
  if (EnteredOrCut(path, out)) {
    m_members.Dump(out, depth, indent);
  }
}

void PLDynamicObject::Reset(PLContext* context) {
  m_members.ResetValuesLocked(context);
  PLObject::Reset(context);
}

PLDynamicObject* PLDynamicObject::NewEmptyCopy(PLContext*) { return new PLDynamicObject(m_pClass, typeDynamicObject); }

PLObject* PLDynamicObject::CopyObject(PLContext* context, bool deep) {
  // Making the empty copy and filling it are separate steps, so the copy already exists while the
  // members, which may lead back to this object, are being copied.
  return CopyOnce(
      this, [&] { return NewEmptyCopy(context); },
      [&](PLDynamicObject* copy) {
        if (deep) {
          copy->m_members.CopyDeepLocked(context, m_members);
        } else {
          copy->m_members.CopyLocked(context, m_members);
        }
      });
}

PLObject* PLDynamicObject::CloneDeep(PLContext* context) { return CopyObject(context, true); }
PLObject* PLDynamicObject::Clone(PLContext* context) { return CopyObject(context, false); }

PLObject* PLDynamicObject::GetElement(PLContext*, int32_t index) { return m_members.GetAtLocked(index); }

const char16_t* PLDynamicObject::GetMemberName(int32_t index) {
  // The name is copied into m_strNameAt, so the pointer returned stays good only until the next
  // call on this object overwrites it.
  if (!m_members.GetNameLocked(index, m_strNameAt)) {
    return nullptr;
  }
  return m_strNameAt.GetString();
}

int32_t PLDynamicObject::GetElementCount() {
  PLMemberLock lock;
  return m_members.GetCount();
}

int32_t PLDynamicObject::GetMemberCount() { return GetElementCount(); }

PLObject* PLDynamicObject::GetMember(PLContext*, const char16_t* name) {
  const unsigned length = name != nullptr ? SSystem::StringLength(name) : 0;
  return GetMemberKeyed(name, length, PLMemberTable::HashName(name, length));
}

PLMemberTable::Entry* PLDynamicObject::FindOwnEntryAnew(const PLCodeSymbol* member) {
  // Read before the look-up: a change made meanwhile moves it on, so the
  // answer can only be too old to be used.
  const uint64_t classStamp = PLVirtualMachine::GetClassStamp();
  const SSystem::SString& text = member->m_strName;
  PLClass* type = GetClass();
  PLMemberTable::Entry* entry = nullptr;
  // A function of the class hides a member of the same name, so the table is searched only when
  // the class has none.
  if (type == nullptr || type->FindFunctionKeyed(text.GetString(), text.GetLength(), member->m_nHash) == nullptr) {
    entry = m_members.FindEntry(text.GetString(), text.GetLength(), member->m_nHash);
  }
  // A null entry is kept too, so repeated misses are also answered without a look-up.
  member->m_memberAnswer.Keep(m_members, type, classStamp, entry);
  return entry;
}

PLObject* PLDynamicObject::GetMemberKeyed(const char16_t* name, unsigned length, uint32_t hash) {
  if (PLObject* value = m_members.FindLocked(name, length, hash)) {
    return value;
  }
  if (m_nFreeze != freezeOpen) {
    return nullptr;
  }
  // This reference is taken for the placeholder, which points back to this object.
  AddRef();
  return new PLReferenceMember(this, name, nullptr);
}

// Takes over value: it is stored or released on each way out. The result of SetCellLocked goes to
// the caller, who has to release it, as AssignFrom does.
PLObject* PLDynamicObject::SetMember(PLContext* context, const char16_t* name, PLObject* value) {
  if (m_pValueClass != nullptr) {
    PLObject* converted = m_pValueClass->CastObject(context, value, 0);
    // A null result is an error only when value really held something; a null, or a reference to
    // null, goes on and is stored as null.
    if (converted == nullptr && value != nullptr && value->Dereference() != nullptr) {
      SSystem::SString message(m_pValueClass->GetName());
      message += u" へ型変換できません";
      Raise(context, message);
      ReleaseValue(context, value);
      return nullptr;
    }
    ReleaseValue(context, value);
    value = converted;
  }
  if (m_nFreeze == freezeOpen) {
    return m_members.SetCellLocked(context, name, value);
  }
  if (m_nFreeze == freezeFrozen) {
    if (PLObject* existing = m_members.FindLocked(name)) {
      // FindLocked hands out a reference of its own, needed here only to learn that the member
      // exists.
      ReleaseValue(context, existing);
      return m_members.SetCellLocked(context, name, value);
    }
    Raise(context, u"メンバの追加は禁止されています");
  } else {
    Raise(context, u"メンバの変更は禁止されています");
  }
  ReleaseValue(context, value);
  return nullptr;
}

PLObject* PLDynamicObject::CreateMember(PLContext* context, const char16_t* name, PLObject* value) {
  return SetMember(context, name, value);
}

PLObject* PLDynamicObject::DeleteMember(PLContext*, const char16_t* name) { return m_members.RemoveLocked(name); }

PLObject* PLDynamicObject::Duplicate(PLContext* context) { return Clone(context); }

// Returns 1 for a null source, with the members untouched, and 0 once they have been replaced.
int PLDynamicObject::AssignFrom(PLContext* context, PLObject* source) {
  if (source == nullptr) {
    return 1;
  }
  m_members.ClearLocked();
  int32_t count = source->GetElementCount();
  for (int32_t i = 0; i < count; ++i) {
    // The name is copied because the source may reuse its buffer, as GetMemberName does here.
    SSystem::SString name(source->GetMemberName(i));
    PLObject* element = source->GetElement(context, i);
    PLObject* copy = element != nullptr ? element->Clone(context) : nullptr;
    ReleaseValue(context, m_members.SetCellLocked(context, name.GetString(), copy));
    ReleaseValue(context, element);
  }
  return 0;
}

}  // namespace Palimor
