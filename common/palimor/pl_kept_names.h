// Palimor::PLKeptNames: the answers a loop's stores and condition read
// their names from, kept for the loop's run. A loop whose body is a block
// of Integer stores and appends reads the same few names every round; each
// read would test its own kept answer (PLNameAnswerCache) against the frame
// stamp, the class stamp and the versions of the tables its walk read.
// Kept here, the answers are tested once a round instead: the frame stamp
// and the class stamp once, and each table any of them depends on once.
// A round whose test fails finds every name again (from the context's
// answers, as each read would), and a name whose answer gives no entry (a
// walk that gave up, a name found nowhere) or a stored name or receiver
// that may be a class leaves the run to the reads' own answers. A global
// the loop reads or stores (a top-level script's variables, a function's
// counter kept at the top level) is kept with a reference of the run's own:
// while the global table's version (noted last in its answer) holds, the
// value is still the name's, and the run's reference keeps it alive
// whatever the context's answers let go of. A store writes into the cell
// that value is, as a statement's own store writes into the global its
// kept answer lends; a round that stored into a cell another thread has
// just replaced is one that ran before the replacement.
//
// While the test holds, an entry kept is alive and still the name's (the
// name answers' own argument: the frames of the stamp hold their tables, a
// table found unchanged is the same table and still holds the entry), and
// its value is read from it at each use, as the answer's would be. A thread
// that redeclares a name the loop reads moves that table's version on, so
// the next round finds the name again. A statement that may run script
// code (a call that is not a structure kernel) is followed by the test
// again, before the next statement reads a name.
//
// PLNameSlots, kept on the loop's store block and shared by the threads
// that run it, tells which slot each name token reads; a PLKeptNames lives
// on the stack of one run of the loop.
#pragma once

#include <cstdint>
#include <vector>

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_native_call_sites_step.h"
#include "common/palimor/pl_types.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

class PLNameSlots {
 public:
  static constexpr int kMaxNames = 16;

  // Notes symbol's token as one the loop reads (stored: the loop's stores
  // assign it); false when it cannot be kept (a path, too many names, or
  // tokens too far apart), which leaves the loop unkept.
  bool Add(const PLCodeSymbol* symbol, bool stored);
  // Notes symbol's token as a call's receiver: read, and no class by its
  // class answer (a class starts a declaration instead).
  bool AddReceiver(const PLCodeSymbol* symbol);
  // Notes symbol's token as the name a declaration in the loop's body
  // makes: its slot is never looked up (the rounds hold its value
  // themselves, and only their own reads after the declaration read it).
  // False when the name already has a slot (read before it, or declared
  // twice), which the body cannot keep so.
  bool AddDeclared(const PLCodeSymbol* symbol);
  // Ends the noting: the slot table is made.
  void Finish();
  // Whether the names can be kept at all.
  bool IsUsable() const { return m_bUsable && !m_names.empty(); }

  // The slot of symbol's token, or -1 when it is none of them.
  int Slot(const PLCodeSymbol* symbol) const {
    const uint64_t at = symbol->GetSerial() - m_nFirstSerial;
    return at < m_slotOf.size() ? m_slotOf[at] : -1;
  }
  // The slot table Slot reads: slots by serial from GetFirstSerial, for
  // GetSpan serials.
  const int8_t* GetSlotTable() const { return m_slotOf.data(); }
  uint64_t GetFirstSerial() const { return m_nFirstSerial; }
  uint64_t GetSpan() const { return m_slotOf.size(); }
  int GetCount() const { return static_cast<int>(m_names.size()); }
  const PLCodeSymbol* GetName(int slot) const { return m_names[static_cast<size_t>(slot)].pSymbol; }
  bool IsDeclared(int slot) const { return m_names[static_cast<size_t>(slot)].bDeclared; }
  // The first token that stores the name (its class answer is the one a
  // store reads), or null when none does.
  const PLCodeSymbol* GetStored(int slot) const { return m_names[static_cast<size_t>(slot)].pStored; }
  // The first token whose class answer must say that the name is no class
  // (a stored one, else a receiver's), or null.
  const PLCodeSymbol* GetClassTested(int slot) const {
    const Name& name = m_names[static_cast<size_t>(slot)];
    return name.pStored != nullptr ? name.pStored : name.pReceiver;
  }

 private:
  // Tokens of one loop lie close together; a wider spread is not kept.
  static constexpr uint64_t kMaxSpread = 512;

  struct Name {
    const PLCodeSymbol* pSymbol;
    const PLCodeSymbol* pStored;
    const PLCodeSymbol* pReceiver;
    bool bDeclared;
  };
  // The slot of symbol's name, made when it is new; -1 past kMaxNames.
  int NoteToken(const PLCodeSymbol* symbol);
  struct Token {
    uint64_t nSerial;
    int nSlot;
  };

  std::vector<Name> m_names;
  std::vector<Token> m_tokens;
  std::vector<int8_t> m_slotOf;  // by serial from m_nFirstSerial; -1 none
  uint64_t m_nFirstSerial = 0;
  bool m_bUsable = true;
};

class PLKeptNames {
 public:
  static constexpr int kMaxCalls = 4;

  PLKeptNames() = default;
  ~PLKeptNames() { DropGlobals(); }
  PLKeptNames(const PLKeptNames&) = delete;
  PLKeptNames& operator=(const PLKeptNames&) = delete;

  // At a round's start: whether the kept answers of the names of slots
  // hold, found again when they do not. False when the names cannot be
  // kept for this run (Find then reads each name's own answer). One run
  // keeps the names of one set of slots.
  // Inline: a round whose answers still hold tests its stamps and tables
  // without a call.
  [[gnu::always_inline]] bool Hold(PLContext* context, const PLNameSlots& slots) {
    if (m_bKept && m_pSlots == &slots && Holds(context)) [[likely]] {
      return true;
    }
    return HoldAnew(context, slots);
  }

  // The object symbol names this round, as PLContext::PeekKeptVariable
  // would answer it (null: the general way), after Hold answered true.
  // The slot table is read from the run's own copy of where it lies: one
  // load fewer for each name a round reads.
  [[gnu::always_inline]] PLObject* Find(PLContext* context, const PLCodeSymbol* symbol) const {
    const uint64_t at = symbol->GetSerial() - m_nFirstSerial;
    const int slot = at < m_nSpan ? m_pSlotOf[at] : -1;
    if (slot < 0) [[unlikely]] {
      return FindUnkept(context, symbol);
    }
    return FindAt(slot);
  }
  // The slot of symbol's token in the slots Hold was given, or -1.
  int SlotOf(const PLCodeSymbol* symbol) const { return m_pSlots->Slot(symbol); }
  // What Find answers for a symbol of slot (not -1).
  [[gnu::always_inline]] PLObject* FindAt(int slot) const {
    return PLNameAnswer::PlainObject(*m_values[slot], m_access[slot]);
  }

  // What the run keeps of the call statement numbered index (below
  // kMaxCalls) of its block.
  PLKeptCall& GetCall(int index) { return m_calls[index]; }
  const PLKeptCall& GetCall(int index) const { return m_calls[index]; }
  // Whether the answers Hold last kept still hold, without finding them
  // again.
  [[gnu::always_inline]] bool Held(const PLContext* context) const { return m_bKept && Holds(context); }
  // The class stamp the held answers were found under.
  uint64_t GetClassStamp() const { return m_nClassStamp; }

 private:
  static constexpr int kMaxTables = 16;
  // What a declared name's slot finds: nothing (the general way).
  static PLObject* const s_pUndeclared;

  [[gnu::always_inline]] bool Holds(const PLContext* context) const {
    if (context->GetFrameStamp() != m_nFrameStamp || PLVirtualMachine::GetClassStamp() != m_nClassStamp) {
      return false;
    }
    for (int32_t i = 0; i < m_nTables; ++i) {
      if (m_tables[i]->GetVersion() != m_versions[i]) {
        return false;
      }
    }
    return true;
  }
  // Find's way for a name of no slot: its own kept answer, out of line so
  // that every read of the loop's stores and tests stays short.
  [[gnu::noinline]] static PLObject* FindUnkept(PLContext* context, const PLCodeSymbol* symbol);
  // Hold's way when the answers were not kept, or no longer hold.
  bool HoldAnew(PLContext* context, const PLNameSlots& slots);
  bool FindAll(PLContext* context);
  // Whether symbol's class answer at stamp says that it names no class,
  // asking the machine when the symbol keeps no answer yet. Inline: a loop
  // started again and again (an inner loop) tests its kept answers alone.
  [[gnu::always_inline]] static bool NamesNoClass(PLVirtualMachine* machine, const PLCodeSymbol* symbol,
                                                  uint64_t stamp) {
    PLClass* type = nullptr;
    if (symbol->GetCachedClass(machine, stamp, &type)) [[likely]] {
      return type == nullptr;
    }
    return AskNamesNoClass(machine, symbol, stamp);
  }
  [[gnu::noinline]] static bool AskNamesNoClass(PLVirtualMachine* machine, const PLCodeSymbol* symbol,
                                                uint64_t stamp);
  // Notes the tables answer depends on; false past kMaxTables.
  bool NoteTables(const PLNameAnswer& answer);
  // Keeps slot's name from answer, which holds and gives value (null: its
  // global); false when the name cannot be kept.
  bool KeepSlot(int slot, const PLNameAnswer& answer, PLObject* value);
  void DropGlobals();

  // Written by FindAll before they are read.
  const PLNameSlots* m_pSlots = nullptr;
  const int8_t* m_pSlotOf = nullptr;  // m_pSlots' slot table
  uint64_t m_nFirstSerial = 0;
  uint64_t m_nSpan = 0;
  bool m_bKept = false;
  bool m_bGivenUp = false;  // the names cannot be kept for this run
  uint64_t m_nFrameStamp = 0;
  uint64_t m_nClassStamp = 0;
  int32_t m_nTables = 0;
  const PLMemberTable* m_tables[kMaxTables];
  uint64_t m_versions[kMaxTables];
  PLObject* const* m_values[PLNameSlots::kMaxNames];  // an entry's value, or m_globals'
  int32_t m_access[PLNameSlots::kMaxNames];
  PLObject* m_globals[PLNameSlots::kMaxNames] = {};  // one reference each, or null
  bool m_bGlobals = false;  // one of m_globals may hold a reference
  PLKeptCall m_calls[kMaxCalls];
};

}  // namespace Palimor
