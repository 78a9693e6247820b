// Palimor::PLScopeAnswerCache: cached scope-chain look-ups.
#include "common/palimor/pl_context_scope_cache.h"

#include <cstring>
#include <iterator>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_placeholder.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

namespace {

// A walk that follows PLNamespace::FindScopeMember step by step, reading
// the same tables in the same order and noting each; ok turns false at
// anything the cache does not follow.
struct ScopeWalk {
  PLContext* context;
  const char16_t* name;
  unsigned length;
  uint32_t hash;
  bool ok = true;
  bool global = false;
  bool retainGlobal = false;
  PLObject* taken = nullptr;  // with retainGlobal: the found global, one reference taken under the lock
  // The found global's access level, read under the lock: another thread
  // may replace and free the value as soon as the lock is let go, so the
  // walk never reads it again (it only compares its address).
  uint32_t globalAccess = 0;
  uint32_t access = ~0u;
  int32_t tables = 0;
  const PLMemberTable* table[PLScopeAnswerCache::kMaxTables] = {};
  uint64_t version[PLScopeAnswerCache::kMaxTables] = {};

  void Note(const PLMemberTable& members) {
    if (tables == static_cast<int32_t>(std::size(table))) {
      ok = false;
      return;
    }
    table[tables] = &members;
    version[tables] = members.GetVersion();
    ++tables;
  }
  // A found value the walk may keep: placeholders of maps take the full
  // look-up (which drops them); native objects and every other value are
  // kept. A global was checked under the lock and is not read again.
  PLObject* Found(PLObject* value) {
    if (!global && IsPlaceholder(value)) {
      ok = false;
      return nullptr;
    }
    return value;
  }
};

PLObject* WalkMember(ScopeWalk& walk, PLObject* object);
PLObject* WalkClass(ScopeWalk& walk, PLClass* type);

PLObject* WalkGlobals(ScopeWalk& walk, PLVirtualMachine* machine) {
  PLGlobalLock lock;
  PLMemberTable& members = machine->GetMembers();
  walk.Note(members);
  PLMemberTable::Entry* entry = members.FindEntry(walk.name, walk.length, walk.hash);
  PLObject* value = walk.Found(entry != nullptr ? entry->m_pValue : nullptr);
  walk.global = value != nullptr;
  walk.globalAccess = value != nullptr ? value->GetAccess() : 0;
  if (walk.retainGlobal) {
    walk.taken = PLObject::Retain(value);
  }
  return value;
}

// PLNamespace::GetMemberKeyed.
PLObject* WalkNamespace(ScopeWalk& walk, PLNamespace* scope) {
  PLMemberTable& members = scope->GetMembers();
  walk.Note(members);
  PLMemberTable::Entry* own = members.FindEntry(walk.name, walk.length, walk.hash);
  if (own != nullptr && own->m_pValue != nullptr) {
    return walk.Found(own->m_pValue);
  }
  if (PLObject* linked = scope->GetLinkedObject()) {
    PLObject* member = WalkMember(walk, linked);
    if (!walk.ok) {
      return nullptr;
    }
    if (member != nullptr) {
      const auto level = static_cast<uint32_t>(scope->GetAccessLevel());
      if (level < (walk.global ? walk.globalAccess : member->GetAccess())) {
        // Hidden here, found further on: not kept.
        walk.ok = false;
        return nullptr;
      }
      walk.access = level < walk.access ? level : walk.access;
      return member;
    }
  }
  // The parent is searched as a linked object is: what differs, a
  // placeholder dropped or not, the walk does not keep either way.
  PLObject* parent = scope->GetParent();
  return parent != nullptr ? WalkMember(walk, parent) : nullptr;
}

// PLClass::GetMemberKeyed.
PLObject* WalkClass(ScopeWalk& walk, PLClass* type) {
  PLObject* member = WalkNamespace(walk, type);
  if (member != nullptr || !walk.ok) {
    return member;
  }
  if (PLClass* base = type->GetBaseClass()) {
    member = WalkClass(walk, base);
    if (member != nullptr || !walk.ok) {
      return member;
    }
  }
  for (int32_t i = 0; i < type->GetInterfaceCount(); ++i) {
    member = WalkClass(walk, type->GetInterface(i));
    if (member != nullptr || !walk.ok) {
      return member;
    }
  }
  return nullptr;
}

// PLNamespace::FindScopeMember with the name's key.
PLObject* WalkMember(ScopeWalk& walk, PLObject* object) {
  switch (object->GetTypeCode()) {
    case typeNamespace:
      return walk.Found(WalkNamespace(walk, static_cast<PLNamespace*>(object)));
    case typeClass:
      return walk.Found(WalkClass(walk, static_cast<PLClass*>(object)));
    default:
      break;
  }
  if (object == walk.context->GetMachine()) {
    return WalkGlobals(walk, walk.context->GetMachine());
  }
  walk.ok = false;
  return nullptr;
}

// Adds the tables walk read, in its order, to tables.
void AppendTables(const ScopeWalk& walk, PLTableVersion* tables, int32_t& count) {
  for (int32_t i = 0; i < walk.tables; ++i) {
    tables[count++] = {walk.table[i], walk.version[i]};
  }
}

}  // namespace

bool PLScopeAnswerCache::IsCachedRoot(PLContext* context, PLObject* root) {
  switch (root->GetTypeCode()) {
    case typeNamespace: {
      auto* scope = static_cast<PLNamespace*>(root);
      return scope->GetLinkedObject() != nullptr || scope->GetParent() != nullptr;
    }
    case typeClass:
      return true;
    default:
      return root == context->GetMachine();
  }
}

bool PLScopeAnswerCache::Answers(Answer& answer, PLObject*& found) {
  if (answer.nStamp != PLVirtualMachine::GetClassStamp()) {
    return false;
  }
  // In walk order: each table is read only after the ones that lead to it.
  for (int32_t i = 0; i < answer.nTables; ++i) {
    if (answer.tables[i]->GetVersion() != answer.versions[i]) {
      return false;
    }
  }
  PLObject* value = answer.pValue;
  if (value == nullptr) {
    found = nullptr;
    return true;
  }
  if (!answer.bGlobal) {
    if (answer.nAccess < value->GetAccess()) {
      return false;
    }
    found = PLObject::Retain(value);
    return true;
  }
  // The answer holds the global: a thread that replaced it since moved the
  // table's version on (found unchanged above), and cannot free it.
  if (answer.global.IsNamed()) {
    return AnswersNamed(answer, found);
  }
  if (answer.nAccess < value->GetAccess()) {
    return false;
  }
  found = PLObject::Retain(value);
  return true;
}

bool PLScopeAnswerCache::AnswersNamed(Answer& answer, PLObject*& found) {
  // A global only named (a native object): alive while the tables, tested
  // again under the lock every change of the global table takes, hold.
  PLGlobalLock lock;
  for (int32_t i = 0; i < answer.nTables; ++i) {
    if (answer.tables[i]->GetVersion() != answer.versions[i]) {
      return false;
    }
  }
  PLObject* value = answer.global.Named();
  if (answer.nAccess < value->GetAccess()) {
    return false;
  }
  // Held again while the context runs.
  answer.global.Hold(value);
  m_bHoldsNatives = true;
  found = PLObject::Retain(value);
  return true;
}

void PLScopeAnswerCache::NameNatives() {
  if (!m_bHoldsNatives) {
    return;
  }
  m_bHoldsNatives = false;
  for (Answer& answer : m_answers) {
    if (PLObject* value = answer.global.Get(); value != nullptr && value->GetTypeCode() == typeOther) {
      answer.global.Unhold();
    }
  }
}

void PLScopeAnswerCache::Record(PLContext* context, Answer& answer, PLObject* root, const char16_t* name,
                                unsigned length, uint32_t hash, uint64_t stamp, PLObject* result) {
  answer.pRoot = nullptr;
  answer.global.Drop();
  ScopeWalk walk{context, name, length, hash};
  PLObject* value = WalkMember(walk, root);
  // The walk must find what the look-up itself found, or it is not kept.
  if (!walk.ok || value != result) {
    return;
  }
  answer.pRoot = root;
  answer.strName.Assign(name, static_cast<int>(length));
  answer.nHash = hash;
  answer.nStamp = stamp;
  answer.nTables = walk.tables;
  for (int32_t i = 0; i < walk.tables; ++i) {
    answer.tables[i] = walk.table[i];
    answer.versions[i] = walk.version[i];
  }
  answer.pValue = value;
  answer.bGlobal = walk.global;
  // result is the caller's reference: the global is alive to be held.
  answer.global.Hold(walk.global ? value : nullptr);
  if (walk.global && value->GetTypeCode() == typeOther) {
    m_bHoldsNatives = true;
  }
  answer.nAccess = walk.access;
}

bool PLScopeAnswerCache::FindsNothing(PLContext* context, PLObject* root, const char16_t* name, unsigned length,
                                      uint32_t hash, PLTableVersion* tables, int32_t& count, int32_t max) {
  ScopeWalk walk{context, name, length, hash};
  if (WalkMember(walk, root) != nullptr || !walk.ok || count + walk.tables > max) {
    return false;
  }
  AppendTables(walk, tables, count);
  return true;
}

PLObject* PLScopeAnswerCache::FindsGlobal(PLContext* context, PLObject* root, const char16_t* name, unsigned length,
                                          uint32_t hash, PLTableVersion* tables, int32_t& count, int32_t max,
                                          uint32_t& access) {
  ScopeWalk walk{context, name, length, hash};
  walk.retainGlobal = true;
  PLObject* value = WalkMember(walk, root);
  if (walk.taken == nullptr) {
    return nullptr;
  }
  if (!walk.ok || value != walk.taken || count + walk.tables > max) {
    PLObject::Release(walk.taken);
    return nullptr;
  }
  AppendTables(walk, tables, count);
  access = walk.access;
  return value;
}

PLObject* PLScopeAnswerCache::Find(PLContext* context, PLObject* root, const char16_t* name, unsigned length,
                                   uint32_t hash) {
  const auto key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root) >> 4) ^ hash;
  Answer& answer = m_answers[key % kSlots];
  if (answer.pRoot == root && answer.nHash == hash && answer.strName.GetLength() == length &&
      std::memcmp(answer.strName.GetString(), name, length * sizeof(char16_t)) == 0) {
    PLObject* found = nullptr;
    if (Answers(answer, found)) {
      return found;
    }
  }
  // Read before the look-up: a change made meanwhile moves it on, so an
  // answer stored under it can only be too old to be used.
  const uint64_t stamp = PLVirtualMachine::GetClassStamp();
  PLObject* result = PLNamespace::FindScopeMember(context, root, name, length, hash);
  Record(context, answer, root, name, length, hash, stamp, result);
  return result;
}

}  // namespace Palimor
