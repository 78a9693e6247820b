// Palimor::PLScopeAnswerCache: a context's last answers of name look-ups
// through scope chains (captured scopes, a program's scope on the globals),
// so that a function called again and again does not walk the same links,
// classes, bases and the global namespace for the same names each time.
//
// An answer records every member table its walk read, with the table's
// version, and the class stamp before the walk. It is used while the stamp
// and every version are what they were: the first table is the root's own,
// and each later one is reachable only through tables already found
// unchanged (a namespace's links move its table's version on, a class's
// bases move the stamp), so nothing freed is ever read. A value found in the
// global namespace is held by the answer (PLKeptGlobal), so it is handed out
// without the engine-wide lock while the versions hold; a native object is
// held so only while the context runs scripts (NameNatives), so that it
// ends when its global goes, and is taken under the lock while only named.
// Walks through anything else (a map, a placeholder, a member hidden by its
// access level) are not kept.
//
// A cache belongs to one context and is used by its thread only; it holds
// a reference to each global it keeps and none else.
#pragma once

#include <cstdint>

#include "common/palimor/pl_kept_global.h"
#include "common/palimor/pl_types.h"
#include "common/system/s_string.h"

namespace Palimor {

class PLMemberTable;

// A member table a kept answer depends on, with the version it had when the
// answer was made; the two are read together, so they lie together.
struct PLTableVersion {
  const PLMemberTable* pTable;
  uint64_t nVersion;
};

class PLScopeAnswerCache {
 public:
  static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  // The most tables one kept answer may depend on.
  static constexpr int kMaxTables = 10;

  // Whether root is a scope whose look-ups are worth keeping: a namespace
  // with a link or parent, a class or the global namespace.
  static bool IsCachedRoot(PLContext* context, PLObject* root);

  // What PLNamespace::FindScopeMember(context, root, ...) answers: a new
  // reference, or null.
  PLObject* Find(PLContext* context, PLObject* root, const char16_t* name, unsigned length, uint32_t hash);
  // Once the context's last frame went: the native objects the answers hold
  // are only named from then on (see PLKeptGlobal::Unhold).
  void NameNatives();

  // Whether PLNamespace::FindScopeMember(context, root, ...) surely finds
  // nothing by a walk the cache follows: then each table it read is added
  // to tables with its version (count moved on, at most max in all), in
  // walk order. False for a name found or a walk through anything else.
  static bool FindsNothing(PLContext* context, PLObject* root, const char16_t* name, unsigned length, uint32_t hash,
                           PLTableVersion* tables, int32_t& count, int32_t max);
  // The global value (a new reference, taken under the engine-wide lock)
  // PLNamespace::FindScopeMember(context, root, ...) finds by a walk the
  // cache follows, with each table the walk read added as FindsNothing adds
  // them and access the lowest level of the links it went through; null
  // with nothing added for anything else.
  static PLObject* FindsGlobal(PLContext* context, PLObject* root, const char16_t* name, unsigned length,
                               uint32_t hash, PLTableVersion* tables, int32_t& count, int32_t max,
                               uint32_t& access);

 private:
  static constexpr int kSlots = 16;

  struct Answer {
    PLObject* pRoot = nullptr;  // null: the slot holds nothing
    SSystem::SString strName;
    uint32_t nHash = 0;
    uint64_t nStamp = 0;
    int32_t nTables = 0;
    const PLMemberTable* tables[kMaxTables];
    uint64_t versions[kMaxTables];
    PLObject* pValue = nullptr;  // borrowed (a global: held by global); null: the name is not there
    bool bGlobal = false;        // pValue is a value of the global namespace
    PLKeptGlobal global;
    uint32_t nAccess = ~0u;      // the lowest level of the links it was found through
  };

  // The cached answer (new reference or null) in found; false when the slot
  // does not answer for it now.
  bool Answers(Answer& answer, PLObject*& found);
  // Answers for a global the answer names without holding it, which it
  // holds again from then on.
  bool AnswersNamed(Answer& answer, PLObject*& found);
  void Record(PLContext* context, Answer& answer, PLObject* root, const char16_t* name, unsigned length,
              uint32_t hash, uint64_t stamp, PLObject* result);

  Answer m_answers[kSlots];
  bool m_bHoldsNatives = false;  // an answer may hold a native object
};

}  // namespace Palimor
