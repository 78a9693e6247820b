// Palimor::PLNamespace: scopes and scope links.
#include "common/palimor/pl_namespace.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_placeholder.h"
#include "common/palimor/pl_value_path.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_stream.h"

namespace Palimor {

// Answers member look-ups for a scope by walking outwards: its own table first, then a linked
// object filtered by access level, then the parent, which repeats the walk when it is a namespace
// too. The walk can go by name alone or with the name's length and hash, which are handed on while
// the next object has a keyed search. A found member comes back as a new reference, so one
// rejected on the way has to be released. Parent and linked object are owned references, replaced
// or cleared together, and each such change is noted on the member table.
VKL_IMPLEMENT_RUNTIME_CLASS(PLNamespace, "Palimor::PLNamespace", PLGenericObject)

PLNamespace::~PLNamespace() { ReleaseLinks(nullptr); }

void PLNamespace::ReleaseLinks(PLContext* context) {
  PLObject* parent = m_pParent;
  PLObject* linked = m_pLinked;
  // Both links are cleared before anything is released, so code run by a release finds a namespace
  // without links, not one that still points at an object going away.
  m_pParent = nullptr;
  m_pLinked = nullptr;
  m_members.NoteChange();
  ReleaseValue(context, parent);
  ReleaseValue(context, linked);
}

void PLNamespace::SetLink(PLContext* context, PLObject* object, int32_t access, PLObject* parent) {
  PLObject* oldParent = m_pParent;
  PLObject* oldLinked = m_pLinked;
  // Retaining the new object before the old one is released keeps it alive when the same object is
  // linked again. The parent is not retained: the caller's reference moves in, so even passing the
  // current parent needs a reference of its own.
  m_pLinked = Retain(object);
  m_pParent = parent;
  m_nAccess = access;
  m_nModifiers = static_cast<uint32_t>(access);
  m_members.NoteChange();
  ReleaseValue(context, oldParent);
  ReleaseValue(context, oldLinked);
}

void PLNamespace::Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) {
  PLValuePath path(PLValuePath::kindDump, this);
  if (!EnteredOrCut(path, out)) {
    return;
  }
  SSystem::SString inner = indent;
  inner += u'\t';
  SSystem::SString with(u"\r\n");
  with += indent;
  with += u"with";
  // Written parent first, the reverse of the look-up order.
  for (PLObject* link : {m_pParent, m_pLinked}) {
    if (link != nullptr) {
      out.WriteText(with.GetString(), static_cast<int>(with.GetLength()), SSystem::SString::CHARSET_UTF8);
      link->Dump(out, depth, inner);
    }
  }
  m_members.Dump(out, depth, indent);
}

void PLNamespace::Reset(PLContext* context) {
  PLGenericObject::Reset(context);
  ReleaseLinks(context);
  m_nAccess = 0;
}

PLObject* PLNamespace::GetMember(PLContext* context, const char16_t* name) {
  if (PLObject* own = m_members.FindValue(name)) {
    return Retain(own);
  }
  if (m_pLinked != nullptr) {
    if (PLObject* member = FindScopeMember(context, m_pLinked, name)) {
      // The comparison is unsigned. Level 1 hides a member of access 2, which is released before
      // the parent is asked, while level -1 becomes 4294967295 and hides nothing.
      if (static_cast<uint32_t>(m_nAccess) >= member->GetAccess()) {
        return member;
      }
      ReleaseValue(context, member);
    }
  }
  return m_pParent != nullptr ? m_pParent->GetMember(context, name) : nullptr;
}

PLObject* PLNamespace::GetMemberKeyed(PLContext* context, const char16_t* name, unsigned length, uint32_t hash) {
  PLMemberTable::Entry* own = m_members.FindEntry(name, length, hash);
  // An entry whose value is null counts as missing, and look-up goes on outwards.
  if (own != nullptr && own->m_pValue != nullptr) {
    return Retain(own->m_pValue);
  }
  if (m_pLinked != nullptr) {
    if (PLObject* member = FindScopeMember(context, m_pLinked, name, length, hash)) {
      if (static_cast<uint32_t>(m_nAccess) >= member->GetAccess()) {
        return member;
      }
      ReleaseValue(context, member);
    }
  }
  if (m_pParent == nullptr) {
    return nullptr;
  }
  switch (m_pParent->GetTypeCode()) {
    case typeNamespace:
      return static_cast<PLNamespace*>(m_pParent)->GetMemberKeyed(context, name, length, hash);
    case typeClass:
      return static_cast<PLClass*>(m_pParent)->GetMemberKeyed(context, name, length, hash);
    default:
      break;
  }
  // The global namespace: the outermost parent of every scope.
  if (context != nullptr && m_pParent == context->GetMachine()) {
    return context->GetMachine()->GetMemberKeyed(context, name, length, hash);
  }
  // Other kinds get the name alone, so it must be null-terminated even though its length is known.
  return m_pParent->GetMember(context, name);
}

namespace {

// A map's place for a missing name is no member of a scope.
PLObject* DropPlaceholder(PLContext* context, PLObject* member) {
  // Places are of type code "other": variables never need the class walk.
  if (member != nullptr && member->GetTypeCode() == typeOther &&
      member->IsKindOf(&PLReferenceMember::m_RuntimeClass)) {
    // The caller gets null and has nothing left to release, so the reference ends here.
    ReleaseValue(context, member);
    return nullptr;
  }
  return member;
}

}  // namespace

PLObject* PLNamespace::FindScopeMember(PLContext* context, PLObject* object, const char16_t* name) {
  return DropPlaceholder(context, object->GetMember(context, name));
}

PLObject* PLNamespace::FindScopeMember(PLContext* context, PLObject* object, const char16_t* name, unsigned length,
                                       uint32_t hash) {
  switch (object->GetTypeCode()) {
    case typeNamespace:
      return DropPlaceholder(context, static_cast<PLNamespace*>(object)->GetMemberKeyed(context, name, length, hash));
    case typeClass:
      return DropPlaceholder(context, static_cast<PLClass*>(object)->GetMemberKeyed(context, name, length, hash));
    default:
      break;
  }
  if (context != nullptr && object == context->GetMachine()) {
    return DropPlaceholder(context, context->GetMachine()->GetMemberKeyed(context, name, length, hash));
  }
  // Not wrapped in DropPlaceholder, because the overload by name applies it already.
  return FindScopeMember(context, object, name);
}

}  // namespace Palimor
