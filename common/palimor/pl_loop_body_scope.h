// Palimor::PLLoopBodyScope: the scope a loop's body declares its variables
// in, kept from one round to the next. A body that declares `var r = i % 7;`
// would make a namespace each round, and the new frame stamp that comes
// with it would send every name the round reads to a full walk of the
// frames. Kept, the round's namespace is the last round's: its entries stay,
// holding null between rounds (an entry holding null is no name to any
// look-up), its frame takes the stamp it had while the frames below are the
// same, and each declaration that fills the entry the last round's filled,
// from the state the last round filled it in, brings the table back to the
// version that round left. The name answers made last round then hold
// again: each one names an entry of the scope, and its value is read at
// each use.
//
// A scope is kept only when its frame alone holds it (no closure captured
// it), it is a plain namespace without links and it has few entries; every
// value goes at the round's end, as the frame's pop would let it go. It
// lives on the stack of one run of the loop, on the context's thread.
#pragma once

#include <cstdint>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_member_table.h"

namespace Palimor {

class PLNamespace;

class PLLoopBodyScope {
 public:
  // The most entries a kept scope may have, and the most declarations of a
  // round followed.
  static constexpr int kMaxEntries = 8;

  explicit PLLoopBodyScope(PLContext* context) : m_pContext(context) {}
  ~PLLoopBodyScope();
  PLLoopBodyScope(const PLLoopBodyScope&) = delete;
  PLLoopBodyScope& operator=(const PLLoopBodyScope&) = delete;

  // At a round's start: the kept scope's frame pushed (the round owes no
  // frame then) and true, or false when none is kept.
  // Inline: a body that declares nothing keeps nothing, and pays a test.
  bool Enter() { return m_pScope != nullptr && EnterKept(); }
  // At the end of a round whose frame was made (entered or made on the
  // way): the frame popped, its scope kept for the next round when it may
  // be.
  void Leave() {
    const unsigned count = m_pContext->m_frames.GetLength();
    if (!m_bEntered && count != 0 && m_pContext->m_frames[count - 1].pNamespace == nullptr) {
      m_pContext->PopFrame();
      return;
    }
    LeaveKept();
  }
  // Whether the context's top frame, of that index, is this scope's.
  bool IsFrame(unsigned index) const { return m_bEntered && index == m_nFrame; }
  // The declaration of name in the entered scope (value's reference taken
  // over); a name that holds a value already is refused as a duplicate.
  void Define(const char16_t* name, PLObject* value);

 private:
  // A declaration of the round: the entry it filled, the versions before
  // and after it, and whether the entry was there before (else the
  // declaration made it).
  struct Declared {
    PLMemberTable::Entry* pEntry;
    uint64_t nBefore;
    uint64_t nAfter;
    bool bFound;
  };

  bool EnterKept();
  void LeaveKept();
  // Whether scope may be kept: see the header's comment.
  static bool MayKeep(PLObject* scope);
  // Lets go of every value of the table, which then shows its version of
  // no names held.
  void EmptyValues(PLMemberTable& members);

  PLContext* m_pContext;
  PLNamespace* m_pScope = nullptr;  // one reference while kept, between rounds
  PLLoopBodyScope* m_pOuter = nullptr;  // the context's body scope before Enter
  unsigned m_nFrame = 0;
  bool m_bEntered = false;
  uint64_t m_nBelowStamp = 0;   // the stamp of the frames below at the last round's end
  uint64_t m_nStamp = 0;        // the scope frame's stamp then
  uint64_t m_nEmptyVersion = 0; // the table's version with no value held
  int32_t m_nLast = 0;          // declarations of the last round recorded
  int32_t m_nDeclared = 0;      // declarations of this round
  Declared m_declared[kMaxEntries];
};

}  // namespace Palimor
