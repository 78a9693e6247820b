// Palimor::PLGenericObject: script objects with a sorted member table.
#include "common/palimor/pl_generic_object.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_value_path.h"
#include "common/system/s_stream.h"

namespace Palimor {

// Implements script objects whose members live in one PLMemberTable, from lookup and assignment to
// copying and printing. SetMember changes only members that exist and CreateMember adds only new
// ones; both use up the reference to value they are given, on failure too. Text and dumps enter a
// PLValuePath first and are cut short when it refuses, while copies go through CopyOnce, so that
// members leading back to their object can be handled.
VKL_IMPLEMENT_RUNTIME_CLASS(PLGenericObject, "Palimor::PLGenericObject", PLObject)

void AppendValueText(SSystem::SString& text, PLObject* value) {
  SSystem::SString valueText;
  // A value without text adds nothing, so its member shows as a name and colon only.
  if (value == nullptr || !value->ToString(valueText)) {
    return;
  }
  // The type is asked of what value refers to, so a reference to a string is quoted like the
  // string itself.
  PLObject* target = value->Dereference();
  if (target != nullptr && target->GetTypeCode() == typeString) {
    SSystem::SString escaped;
    escaped.EncodeCLangString(valueText.GetString(), static_cast<int>(valueText.GetLength()));
    text += u'"';
    text += escaped;
    text += u'"';
  } else {
    text += valueText;
  }
}

void FormatMembers(SSystem::SString& text, PLMemberTable& members, bool locked, const void* object) {
  PLValuePath path(PLValuePath::kindText, object);
  if (!path.IsEntered()) {
    // The caller's text is replaced, not appended to, here as at the end.
    text = u"...";
    return;
  }
  SSystem::SString result(u"{");
  SSystem::SString name;
  for (int32_t i = 0;; ++i) {
    PLObject* value;
    if (locked) {
      if (!members.GetNameLocked(i, name)) {
        break;
      }
      value = members.GetAtLocked(i);
    } else {
      PLMemberTable::Entry* entry = members.GetAt(i);
      if (entry == nullptr) {
        break;
      }
      name = entry->m_strName;
      // Takes a reference to match the one released at the end of each round; it also keeps the
      // value alive while its text is made, whatever happens to the entry.
      value = PLObject::Retain(entry->m_pValue);
    }
    // A member that holds nothing is left out, name included.
    if (value == nullptr) {
      continue;
    }
    result += name;
    result += u':';
    AppendValueText(result, value);
    // Follows the last member too: a with text 1 and b with the string x give {a:1,b:"x",}.
    result += u',';
    PLObject::Release(value);
  }
  result += u'}';
  text = static_cast<SSystem::SString&&>(result);
}

const char* PLGenericObject::GetClassName() const { return GetRuntimeClass()->m_pszClassName; }

bool PLGenericObject::ToString(SSystem::SString& text) {
  FormatMembers(text, m_members, false, this);
  return true;
}

void PLGenericObject::Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) {
  PLValuePath path(PLValuePath::kindDump, this);
  if (EnteredOrCut(path, out)) {
    m_members.Dump(out, depth, indent);
  }
}

void PLGenericObject::Reset(PLContext* context) {
  m_members.ResetValues(context);
  // An emptied small table keeps its array for a pooled object's next
  // members; only what the released values' ends put back is cleared.
  if (m_members.GetCount() != 0) {
    m_members.Clear();
  }
  PLObject::Reset(context);
}

PLGenericObject* PLGenericObject::NewEmptyCopy(PLContext*) {
  return new PLGenericObject(m_pClass, typeGenericObject, 0);
}

// Deep and plain copies both walk into member objects: a member met again on
// the copy path gives the copy already made, so a graph keeps its shape; a
// path too deep shares the object instead of copying it.
PLObject* PLGenericObject::CopyObject(PLContext* context, bool deep) {
  // The empty copy is made first and filled in a second step, so it already exists when a member
  // leads back here. For an object whose member self is the object, the copy's self is the copy,
  // not the original.
  return CopyOnce(
      this, [&] { return NewEmptyCopy(context); },
      [&](PLGenericObject* copy) {
        if (deep) {
          copy->m_members.CopyDeep(context, m_members);
        } else {
          copy->m_members.Copy(context, m_members);
        }
      });
}

PLObject* PLGenericObject::CloneDeep(PLContext* context) { return CopyObject(context, true); }
PLObject* PLGenericObject::Clone(PLContext* context) { return CopyObject(context, false); }

PLObject* PLGenericObject::GetElement(PLContext*, int32_t index) {
  // Null means either an index without an entry or a member that holds nothing; GetMemberName
  // tells the two apart.
  PLMemberTable::Entry* entry = m_members.GetAt(index);
  return entry != nullptr ? Retain(entry->m_pValue) : nullptr;
}

// The name is borrowed from the entry: it must not be used once that member is removed or the
// table cleared.
const char16_t* PLGenericObject::GetMemberName(int32_t index) {
  PLMemberTable::Entry* entry = m_members.GetAt(index);
  return entry != nullptr ? entry->m_strName.GetString() : nullptr;
}

int32_t PLGenericObject::GetElementCount() { return m_members.GetCount(); }
int32_t PLGenericObject::GetMemberCount() { return m_members.GetCount(); }

PLObject* PLGenericObject::GetMember(PLContext*, const char16_t* name) { return Retain(m_members.FindValue(name)); }

PLObject* PLGenericObject::SetMember(PLContext* context, const char16_t* name, PLObject* value) {
  PLMemberTable::Entry* entry = m_members.FindEntry(name);
  if (entry == nullptr) {
    SSystem::SString message(name);
    message += u" は未定義のメンバです";
    Raise(context, message);
    ReleaseValue(context, value);
    return nullptr;
  }
  if (entry->m_pValue == nullptr) {
    // A member that holds nothing has no Assign of its own: it takes the value.
    entry->m_pValue = value;
    // The entry was written directly, past the table's own methods, so the table has to be told.
    m_members.NoteChange();
    // The reference passed in now belongs to the entry; the caller gets another.
    return Retain(value);
  }
  // Held across Assign, so the answer stays valid even if the entry lets go of the member
  // meanwhile.
  PLObject* member = Retain(entry->m_pValue);
  // The member is left as it was and still answered, with the exception raised; an unknown name
  // answers null instead.
  if (value == nullptr) {
    Raise(context, u"null を代入しようとしています");
    return member;
  }
  // Assign works on the member object itself and the entry keeps pointing to it, so other holders
  // of that object are affected too. Its result is not needed, and value is still ours to release.
  ReleaseValue(context, member->Assign(context, value));
  ReleaseValue(context, value);
  return member;
}

PLObject* PLGenericObject::CreateMember(PLContext* context, const char16_t* name, PLObject* value) {
  // RefuseDuplicate raises the exception and releases value, so the caller must not release it
  // after a refusal.
  return m_members.InsertNew(context, name, value) ? Retain(value) : RefuseDuplicate(context, name, value);
}

PLObject* PLGenericObject::RefuseDuplicate(PLContext* context, const char16_t* name, PLObject* value) {
  SSystem::SString message(name);
  message += u" は二重定義です";
  Raise(context, message);
  ReleaseValue(context, value);
  return nullptr;
}

PLObject* PLGenericObject::DeleteMember(PLContext*, const char16_t* name) {
  return m_members.RemoveAt(m_members.Find(name));
}

PLObject* PLGenericObject::Duplicate(PLContext* context) { return Clone(context); }

// Merges instead of replacing the whole: {a:1,b:2} assigned from {b:3,c:4} becomes {a:1,b:3,c:4}.
// A null source answers 1 and raises nothing.
int PLGenericObject::AssignFrom(PLContext* context, PLObject* source) {
  if (source == nullptr) {
    return 1;
  }
  int32_t count = source->GetElementCount();
  for (int32_t i = 0; i < count; ++i) {
    const char16_t* name = source->GetMemberName(i);
    PLObject* element = source->GetElement(context, i);
    // Elements without a name have no place in the table and are passed over, but their reference
    // is still released below.
    if (name != nullptr) {
      // A null element is stored as a null member.
      PLObject* copy = element != nullptr ? element->Clone(context) : nullptr;
      // Set puts the clone in place of the old value without calling the member's Assign, unlike
      // SetMember.
      ReleaseValue(context, m_members.Set(context, name, copy));
    }
    ReleaseValue(context, element);
  }
  return 0;
}

}  // namespace Palimor
