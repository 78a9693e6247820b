// Palimor::PLNamespace: a generic object whose member look-up goes on through
// a linked object (a `this` or `with` object, shown up to the namespace's
// access level) and then a parent namespace. Scopes and captured scopes are
// built of them; they are pooled as type code 10.
#pragma once

#include "common/palimor/pl_generic_object.h"

namespace Palimor {

class ZORVIK_API PLNamespace : public PLGenericObject {
  VKL_DECLARE_RUNTIME_CLASS(PLNamespace, PLGenericObject)

 public:
  explicit PLNamespace(PLClass* owner, uint32_t access = 0) : PLGenericObject(owner, typeNamespace, access) {}
  ~PLNamespace() override;

  // Links object (one reference taken) and parent (its reference taken
  // over) with an access level; what was linked before is released.
  void SetLink(PLContext* context, PLObject* object, int32_t access, PLObject* parent);
  PLObject* GetParent() const { return m_pParent; }
  PLObject* GetLinkedObject() const { return m_pLinked; }
  int32_t GetAccessLevel() const { return m_nAccess; }

  void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) override;
  void Reset(PLContext* context) override;
  // Own members, then the linked object's (when the level shows them), then
  // the parent's.
  PLObject* GetMember(PLContext* context, const char16_t* name) override;
  PLObject* GetMemberKeyed(PLContext* context, const char16_t* name, unsigned length, uint32_t hash);
  // A member that object has, new reference, or null. A map answers a
  // missing name with a place that assigning would create: for scopes that
  // name is not the map's, and look-up goes on past it.
  static PLObject* FindScopeMember(PLContext* context, PLObject* object, const char16_t* name);
  // FindScopeMember with the name's length and PLMemberTable::HashName
  // known: plain namespaces search their own tables with them.
  static PLObject* FindScopeMember(PLContext* context, PLObject* object, const char16_t* name, unsigned length,
                                   uint32_t hash);

 protected:
  // Releases parent and linked object through context (directly without one).
  void ReleaseLinks(PLContext* context);

  PLObject* m_pParent = nullptr;  // one reference
  PLObject* m_pLinked = nullptr;  // one reference
  int32_t m_nAccess = 0;
};

}  // namespace Palimor
