// Palimor::PLDynamicObject: a script object whose members are created by
// assigning to them: "HashMap" instances, object literals, instances of
// classes without an instance template, and the base of function objects.
//
// Every table operation runs under SSystem::g_csmutexGlobal; values are
// cloned, converted and released outside it. Each member's value sits in a
// Pointer cell of its own.
#pragma once

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_script_owner.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

class ZORVIK_API PLDynamicObject : public PLObject, public PLScriptOwner {
  VKL_DECLARE_RUNTIME_CLASS(PLDynamicObject, PLObject, PLScriptOwner)

 public:
  using PLObject::operator new;
  using PLObject::operator delete;

  enum Freeze : int32_t { freezeOpen = 0, freezeFrozen = 1, freezeReadOnly = 2 };

  PLDynamicObject(PLClass* owner, int32_t typeCode = typeDynamicObject) : PLObject(owner, typeCode) {}

  const char* GetClassName() const override;
  bool ToString(SSystem::SString& text) override;
  void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) override;
  void Reset(PLContext* context) override;
  // New cells sharing the values; freeze state and value class not copied.
  PLObject* CloneDeep(PLContext* context) override;
  // New cells holding clones of the values.
  PLObject* Clone(PLContext* context) override;
  PLObject* GetElement(PLContext* context, int32_t index) override;
  const char16_t* GetMemberName(int32_t index) override;
  int32_t GetElementCount() override;
  int32_t GetMemberCount() override;
  // A missing member gives a placeholder (open) or null (frozen, read-only).
  PLObject* GetMember(PLContext* context, const char16_t* name) override;
  // GetMember with the name's length and PLMemberTable::HashName known.
  PLObject* GetMemberKeyed(const char16_t* name, unsigned length, uint32_t hash);
  PLObject* SetMember(PLContext* context, const char16_t* name, PLObject* value) override;
  PLObject* CreateMember(PLContext* context, const char16_t* name, PLObject* value) override;
  PLObject* DeleteMember(PLContext* context, const char16_t* name) override;
  PLObject* Duplicate(PLContext* context) override;
  int AssignFrom(PLContext* context, PLObject* source) override;
  // Records: the member table, for dynamic objects (type code 13); -1 for
  // function objects. Reading fills a fresh object, each member in a cell.
  int WriteBinary(PLContext* context, SSystem::SFileInterface* file) override;
  int WriteXml(PLContext* context, SSystem::SXMLDocument* element) override;
  int ReadBinary(PLContext* context, SSystem::SFileInterface* file) override;
  int ReadXml(PLContext* context, SSystem::SXMLDocument* element) override;

  int32_t GetFreezeState() const { return m_nFreeze; }
  // The state only grows stricter.
  void SetFreezeState(int32_t state) {
    if (state > m_nFreeze) {
      m_nFreeze = state;
    }
  }
  PLClass* GetValueClassSetting() const { return m_pValueClass; }
  void SetValueClassSetting(PLClass* valueClass) { m_pValueClass = valueClass; }
  PLMemberTable& GetMembers() { return m_members; }
  // The entry of member's name (member a member token) in this object's
  // own table, which a member step reads when no function of the object's
  // class has the name; null when the table has none or a function has it.
  // Told by the token's kept answer while it holds (PLMemberAnswer). For
  // one thread alone: the answer is read and kept without a lock.
  [[gnu::always_inline]] PLMemberTable::Entry* FindOwnEntry(const PLCodeSymbol* member) {
    const PLMemberAnswer& answer = member->m_memberAnswer;
    if (answer.Holds(m_members, GetClass(), PLVirtualMachine::GetClassStamp())) [[likely]] {
      return answer.GetEntry();
    }
    return FindOwnEntryAnew(member);
  }

 protected:
  virtual PLDynamicObject* NewEmptyCopy(PLContext* context);
  // FindOwnEntry's look-up when the answer does not hold, kept as the new
  // answer.
  [[gnu::noinline]] PLMemberTable::Entry* FindOwnEntryAnew(const PLCodeSymbol* member);
  PLObject* CopyObject(PLContext* context, bool deep);

  PLMemberTable m_members;
  int32_t m_nFreeze = freezeOpen;
  PLClass* m_pValueClass = nullptr;  // borrowed

 private:
  // The name's copy that GetMemberName hands out (the table may change).
  SSystem::SString m_strNameAt;
};

}  // namespace Palimor
