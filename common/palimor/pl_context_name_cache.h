// Palimor::PLNameAnswerCache: a context's last answers of PLContext::
// PeekVariable, one per name token, so that a statement run again and again
// in the same frames finds its variables without searching their tables.
//
// An answer keeps what its walk depended on: the context's frame stamp,
// which names the exact stack of frames that can answer a name (see
// PLContext::GetFrameStamp: a block's frame without variables is passed by
// every walk and does not count), the version of every member table the
// walk read and the class stamp before the walk. It holds while all of
// them are what they were: a frame pushed or popped (a call, a with-scope,
// recursion), a block's first variable, a name defined or removed in any of
// those tables, a new link of a namespace or a class changed each move one
// of them on. A version's high half is unique to its table, so a table
// found unchanged is the same table; the frames of the stamp hold their
// namespaces and `this` objects, so the entry an answer keeps is alive and
// still the name's. Walks that gave up (a with-scope, a name found through
// a captured scope's chain, a class-level member) are kept too and answer
// null, which only sends the caller to the full look-up. A walk that found
// the name nowhere (through the frames, a captured scope's chain of
// namespaces, classes, their bases and the globals, the frames' `this`
// objects and their classes) is kept as nothing: the full look-up would
// find nothing either while the answer holds, and is not made (a constant
// such as `false` or `null` in a method, read at every call).
//
// The tables of a chain are noted in the order the walk read them, each
// reached only through the ones before it (the frames hold their captured
// scopes, a namespace's links move its version, a class's bases the class
// stamp), so a test of the versions in order reads no freed table.
//
// A walk that reaches the globals through a frame's scope chain (a
// program's scope, a method's captured scope) and finds the name there keeps
// the global's value with a reference of its own (PLKeptGlobal), with the
// global table noted last: while the answer holds, a thread that redeclared
// or removed that global would have moved the table's version on, so the
// value is the name's and handed out with no engine-wide lock. Such an
// answer gives no borrowed value (PeekVariable's callers take the full
// look-up, which holds what it finds): KeptGlobal gives it a new reference,
// as the full look-up would. A native method statement borrows it instead,
// with the cache pinned from then to the statement's end: whatever the answers
// let go of meanwhile (a slot walked again by a look-up the statement's
// native made, at the same depth) is kept until the last pin goes. A native
// object found there is held only while the context runs scripts: once its
// last frame goes, the answers only name it (NameNatives), so that it ends
// when its global goes (a file it writes is completed then); KeptGlobal
// takes a named one under the engine-wide lock while the tables hold, and
// nothing borrows it.
//
// A cache belongs to one context and is used by its thread only: threads
// running one prepared script each keep their own answers. It holds a
// reference to each global it keeps and none else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_kept_global.h"
#include "common/palimor/pl_context_scope_cache.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_placeholder.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_array.h"

namespace Palimor {

// One kept answer (see PLNameAnswerCache).
struct PLNameAnswer {
  // The most tables one answer may depend on: room for a method's own scope
  // and `this` beside a captured scope's chain through a class two bases
  // below a library class (eight tables), so that a constant such as `true`
  // in a script sprite's hook is kept as nothing too.
  static constexpr int kMaxTables = 12;

  uint64_t nSymbol = 0;  // the symbol's serial; 0: the slot holds nothing
  uint64_t nFrameStamp = 0;
  uint64_t nClassStamp = 0;
  PLMemberTable::Entry* pEntry = nullptr;  // null: the walk gave up
  int32_t nAccess = 0;                     // the level the entry is read at
  bool bNothing = false;                   // pEntry null: the name is nowhere
  bool bChainsTried = false;               // a walk through the chains could not keep nothing
  // The symbol's class answer said, at nClassStamp, that the name is no
  // class (learnt by a store's or a step's target, NoteNoClass): while the
  // answer holds the class stamp is the same, so that answer is too.
  bool bNoClass = false;
  int32_t nTables = 0;
  // Each table beside its version: an answer of one table (a parameter
  // found in its call's own scope) is tested within its first 64 bytes.
  PLTableVersion tables[kMaxTables];
  PLKeptGlobal global;  // the global the walk found, when it found one
  // Fills the answer to 256 bytes, so that a slot's place is its index
  // shifted instead of multiplied in every kept answer's test.
  uint8_t padding[8] = {};

  // Whether the answer is symbol's and holds in frames of that stamp. An
  // answer of one table (a parameter found in its call's own scope) is
  // tested without the loop over the tables.
  // Inline wherever a kept answer is read: out of line, its call and the
  // caller's saved registers cost as much as the test.
  [[gnu::always_inline]] bool Holds(const PLCodeSymbol* symbol, uint64_t frameStamp) const {
    if (nSymbol != symbol->GetSerial() || nFrameStamp != frameStamp ||
        nClassStamp != PLVirtualMachine::GetClassStamp()) {
      return false;
    }
    if (nTables == 1) {
      return tables[0].pTable->GetVersion() == tables[0].nVersion;
    }
    // A name of the frame below a loop body's scope (a program's variable
    // read in its loop) depends on two tables: both tested without the loop.
    if (nTables == 2) {
      return ((tables[0].pTable->GetVersion() ^ tables[0].nVersion) |
              (tables[1].pTable->GetVersion() ^ tables[1].nVersion)) == 0;
    }
    return TablesHold();
  }
  // Right after the symbol's class answer said the name is no class at the
  // class stamp of now: kept on the answer when it holds for symbol.
  void NoteNoClass(const PLCodeSymbol* symbol, uint64_t frameStamp) {
    if (Holds(symbol, frameStamp)) {
      bNoClass = true;
    }
  }
  // Whether every table the walk read has the version it had.
  bool TablesHold() const {
    for (const PLTableVersion *at = tables, *end = tables + nTables; at != end; ++at) {
      if (at->pTable->GetVersion() != at->nVersion) {
        return false;
      }
    }
    return true;
  }

  // The value of entry as a scope shows it at access: maps' places
  // (placeholders, which the full look-up drops) and values of a higher
  // access level take the full look-up (null). Any other value, a native
  // object a host stored in a scope included, is the look-up's answer.
  [[gnu::always_inline]] static PLObject* PlainValue(const PLMemberTable::Entry* entry, int32_t access) {
    return PlainObject(entry->m_pValue, access);
  }
  // The same for a value held elsewhere (a kept global's).
  [[gnu::always_inline]] static PLObject* PlainObject(PLObject* value, int32_t access) {
    if (value == nullptr || IsPlaceholder(value) || static_cast<uint32_t>(access) < value->GetAccess()) {
      return nullptr;
    }
    return value;
  }
  // The value a holding answer gives (null: the full look-up, or nothing).
  [[gnu::always_inline]] PLObject* Value() const { return pEntry != nullptr ? PlainValue(pEntry, nAccess) : nullptr; }
  // Whether a holding answer says the name is nowhere.
  bool IsNothing() const { return pEntry == nullptr && bNothing; }
  // Right after PeekVariable found this slot holding for symbol or made it:
  // the global it keeps for symbol, borrowed from the answer, or null (none,
  // or one of a higher access level: the full look-up raises).
  PLObject* BorrowedGlobal(const PLCodeSymbol* symbol) const {
    PLObject* value = global.Get();
    if (value == nullptr || nSymbol != symbol->GetSerial() || static_cast<uint32_t>(nAccess) < value->GetAccess()) {
      return nullptr;
    }
    return value;
  }
  // What FindVariable answers for symbol while this answer holds in
  // frames of frameStamp and gives it (an entry's value or a global the
  // answer holds), borrowed; null when it holds neither or gives no such
  // value (the full look-up decides).
  [[gnu::always_inline]] PLObject* HeldValue(const PLCodeSymbol* symbol, uint64_t frameStamp) const {
    if (!Holds(symbol, frameStamp)) {
      return nullptr;
    }
    PLObject* value = Value();
    return value != nullptr ? value : BorrowedGlobal(symbol);
  }
  // The same with a new reference, a global the answer only names (a
  // native object) included: that one is taken under the engine-wide lock,
  // while the tables still say it is the name's.
  PLObject* KeptGlobal(const PLCodeSymbol* symbol) const {
    return global.IsNamed() ? TakeNamedGlobal(symbol) : PLObject::Retain(BorrowedGlobal(symbol));
  }
  PLObject* TakeNamedGlobal(const PLCodeSymbol* symbol) const {
    PLGlobalLock lock;
    PLObject* value = global.Named();
    if (value == nullptr || nSymbol != symbol->GetSerial() || !TablesHold() ||
        static_cast<uint32_t>(nAccess) < value->GetAccess()) {
      return nullptr;
    }
    return PLObject::Retain(value);
  }
};

static_assert(sizeof(PLNameAnswer) == 256, "a name answer's size is a power of two");
static_assert(offsetof(PLNameAnswer, tables) + sizeof(PLTableVersion) <= 64,
              "an answer of one table is tested within one cache line");

// The answers start on a cache line (the cache is made aligned), so that
// each answer's first 64 bytes are one line. A cache has a power of two of
// slots, from kFewestSlots to kMostSlots: a call depth's cache starts with
// the fewest and is made again twice as large, between two calls of that
// depth, once its answers kept pushing one another out (see IsCrowded), so
// that a deep recursion of a few names holds a few answers per depth.
class alignas(64) PLNameAnswerCache {
 public:
  static constexpr int kMaxTables = PLNameAnswer::kMaxTables;
  static constexpr unsigned kFewestSlots = 4;
  static constexpr unsigned kMostSlots = 64;

  using Answer = PLNameAnswer;

  // A cache of slots answers (a power of two within the bounds above).
  static PLNameAnswerCache* Make(unsigned slots = kMostSlots) {
    void* block = Allocate(sizeof(PLNameAnswerCache) + slots * sizeof(Answer));
    return new (block) PLNameAnswerCache(slots);
  }
  static void Delete(PLNameAnswerCache* cache) {
    if (cache != nullptr) {
      cache->~PLNameAnswerCache();
      Free(cache);
    }
  }
  PLNameAnswerCache(const PLNameAnswerCache&) = delete;
  PLNameAnswerCache& operator=(const PLNameAnswerCache&) = delete;

  unsigned GetSlotCount() const { return m_nMask + 1; }
  // Whether more answers were pushed out by others than the cache has
  // slots, and a larger cache could hold them.
  bool IsCrowded() const { return m_nPushedOut > m_nMask && m_nMask + 1 < kMostSlots; }
  bool IsPinned() const { return m_nPins != 0; }

  // While the cache is pinned (each Pin undone by an Unpin), the globals
  // its answers let go of stay alive: a statement may borrow them.
  void Pin() { ++m_nPins; }
  void Unpin() {
    if (--m_nPins == 0 && m_retired.GetLength() != 0) {
      ReleaseRetired();
    }
  }
  // One Pin held for the guard's life, taken at its start or at its first
  // Pin with a cache (null: none to pin).
  class Pinning {
   public:
    Pinning() = default;
    explicit Pinning(PLNameAnswerCache* cache) { Pin(cache); }
    ~Pinning() {
      if (m_pCache != nullptr) {
        m_pCache->Unpin();
      }
    }
    Pinning(const Pinning&) = delete;
    Pinning& operator=(const Pinning&) = delete;

    void Pin(PLNameAnswerCache* cache) {
      if (m_pCache == nullptr && cache != nullptr) {
        m_pCache = cache;
        cache->Pin();
      }
    }

   private:
    PLNameAnswerCache* m_pCache = nullptr;
  };

  // Once the context's last frame went: every native object an answer
  // holds is only named from then on (see PLKeptGlobal::Unhold).
  void NameNatives() {
    if (!m_bHoldsNatives || m_nPins != 0) {
      return;
    }
    m_bHoldsNatives = false;
    for (unsigned i = 0; i <= m_nMask; ++i) {
      PLKeptGlobal& global = Answers()[i].global;
      if (PLObject* value = global.Get(); value != nullptr && value->GetTypeCode() == typeOther) {
        global.Unhold();
      }
    }
  }

  // The slot of symbol's answer (neighbouring tokens get neighbouring slots).
  Answer& SlotOf(const PLCodeSymbol* symbol) { return Answers()[symbol->GetSerial() & m_nMask]; }

  // Fills one slot along a walk: a Note of each table before it is read,
  // then Found or GaveUp; a slot whose walk ends otherwise (or reads more
  // than kMaxTables tables) stays empty.
  class Recorder {
   public:
    Recorder(PLNameAnswerCache& cache, Answer& answer, const PLCodeSymbol* symbol, uint64_t frameStamp)
        : m_cache(cache), m_answer(answer), m_nSymbol(symbol->GetSerial()) {
      if (m_answer.nSymbol != 0 && m_answer.nSymbol != m_nSymbol) {
        ++cache.m_nPushedOut;
      }
      m_answer.nSymbol = 0;
      cache.Retire(m_answer.global);
      m_answer.nTables = 0;
      m_answer.bChainsTried = false;
      m_answer.bNoClass = false;
      m_answer.nFrameStamp = frameStamp;
      // Read before the walk: a change made meanwhile moves it on, so the
      // answer can only be too old to be used.
      m_answer.nClassStamp = PLVirtualMachine::GetClassStamp();
    }
    void Note(const PLMemberTable& table) {
      if (m_answer.nTables == kMaxTables) {
        m_bFits = false;
        return;
      }
      m_answer.tables[m_answer.nTables++] = {&table, table.GetVersion()};
    }
    // Notes the tables of root's scope chain when the name is surely not
    // in it (PLScopeAnswerCache::FindsNothing); false otherwise, with
    // nothing noted.
    bool NoteChainWithout(PLContext* context, PLObject* root, const char16_t* name, unsigned length, uint32_t hash) {
      return PLScopeAnswerCache::FindsNothing(context, root, name, length, hash, m_answer.tables, m_answer.nTables,
                                              kMaxTables);
    }
    void Found(PLMemberTable::Entry* entry, int32_t access) {
      m_answer.pEntry = entry;
      m_answer.nAccess = access;
      m_answer.bNothing = false;
      Keep();
    }
    // Keeps the global root's chain leads to, when a walk the scope cache
    // follows finds name there; false with nothing kept otherwise (the
    // caller gives up).
    bool FoundGlobalIn(PLContext* context, PLObject* root, const char16_t* name, unsigned length, uint32_t hash,
                       int32_t frameAccess) {
      uint32_t linkAccess = ~0u;
      PLObject* value = PLScopeAnswerCache::FindsGlobal(context, root, name, length, hash, m_answer.tables,
                                                        m_answer.nTables, kMaxTables, linkAccess);
      if (value == nullptr) {
        return false;
      }
      m_answer.global.Hold(value);
      if (value->GetTypeCode() == typeOther) {
        m_cache.m_bHoldsNatives = true;
      }
      PLObject::Release(value);
      m_answer.pEntry = nullptr;
      const bool frameLower = static_cast<uint32_t>(frameAccess) < linkAccess;
      m_answer.nAccess = frameLower ? frameAccess : static_cast<int32_t>(linkAccess);
      m_answer.bNothing = false;
      Keep();
      return true;
    }
    void GaveUp() {
      m_answer.pEntry = nullptr;
      m_answer.bNothing = false;
      Keep();
    }
    void FoundNothing() {
      m_answer.pEntry = nullptr;
      m_answer.bNothing = true;
      Keep();
    }

   private:
    void Keep() {
      if (m_bFits) {
        m_answer.nSymbol = m_nSymbol;
      }
    }

    PLNameAnswerCache& m_cache;
    Answer& m_answer;
    uint64_t m_nSymbol;
    bool m_bFits = true;
  };

 private:
  explicit PLNameAnswerCache(unsigned slots) : m_nMask(slots - 1) {
    for (unsigned i = 0; i < slots; ++i) {
      new (&Answers()[i]) Answer;
    }
  }
  ~PLNameAnswerCache() {
    ReleaseRetired();
    for (unsigned i = 0; i <= m_nMask; ++i) {
      Answers()[i].~Answer();
    }
  }
  // The answers follow the cache's own line.
  Answer* Answers() { return reinterpret_cast<Answer*>(this + 1); }

  // The block is taken a line larger and the cache placed at its first
  // line boundary past one word, which holds the block's own address.
  static void* Allocate(size_t size) {
    constexpr uintptr_t kLine = alignof(PLNameAnswerCache);
    void* block = SSystem::AllocateMemory(size + kLine);
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + sizeof(void*) + kLine - 1) & ~(kLine - 1);
    reinterpret_cast<void**>(at)[-1] = block;
    return reinterpret_cast<void*>(at);
  }
  static void Free(void* cache) { vkl_stub_free(static_cast<void**>(cache)[-1]); }

  // Lets go of global's value now, or when the last pin goes.
  void Retire(PLKeptGlobal& global) {
    if (m_nPins == 0) {
      global.Drop();
    } else if (PLObject* value = global.Take()) {
      m_retired.Add(value);
    }
  }
  void ReleaseRetired() {
    // Taken out first: an end a release runs may walk this cache again.
    SSystem::SArray<PLObject*> retired;
    retired.Swap(m_retired);
    for (PLObject* value : retired) {
      PLObject::Release(value);
    }
  }

  uint32_t m_nMask;            // the slot count less one
  uint32_t m_nPushedOut = 0;   // answers a walk replaced by another symbol's
  int32_t m_nPins = 0;
  bool m_bHoldsNatives = false;          // an answer may hold a native object
  SSystem::SArray<PLObject*> m_retired;  // one reference each, while pinned
};

static_assert(sizeof(PLNameAnswerCache) == 64, "a cache's answers start on the line after its own");

[[gnu::always_inline]] inline PLObject* PLContext::PeekKeptVariable(const PLCodeSymbol* symbol) {
  if (m_pNameAnswers != nullptr) {
    PLNameAnswerCache::Answer& answer = m_pNameAnswers->SlotOf(symbol);
    return answer.Holds(symbol, m_nFrameStamp) ? answer.Value() : WalkPlainFrames(symbol, answer);
  }
  return PeekVariable(symbol);
}

}  // namespace Palimor
