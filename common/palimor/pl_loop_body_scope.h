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
// value goes at the round's end, as the frame's pop would let it go. A
// variable's cell that nothing else holds is kept then too, empty, for the
// next round's declarations of untyped variables (each takes one as it
// would take a new one), with the Integer, Number or String it held when
// nothing else holds that: a declaration of that kind writes its value
// there. It lives on the stack of one run of the loop, on the context's
// thread.
#pragma once

#include <cstdint>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_member_table.h"
#include "common/palimor/pl_namespace.h"
#include "common/palimor/pl_reference.h"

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
  // For a declaration of an untyped variable name made in the context's
  // top frame: when that frame is an entered kept scope's, the round's
  // declaration made here last round, from this very table state, found
  // its entry under the same name and a spare cell is there (TakeSpareCell),
  // that cell placed in that entry as Define places a variable (its
  // modifiers and description set as on a new cell), with one reference for
  // the caller, and spare as TakeSpareCell gives it. Null, with nothing
  // done, for anything else: the caller takes the general way.
  static PLPointer* DeclareAgain(PLContext* context, const char16_t* name, uint32_t modifiers,
                                 PLDescription* description, PLObject*& spare) {
    bool own = false;
    return static_cast<PLPointer*>(
        PLObject::Retain(DeclareAgainBorrowed(context, name, modifiers, description, spare, own)));
  }
  // DeclareAgain's cell without the caller's reference: the entry holds the
  // one the spare had. own is set when nothing but the scope's frame holds
  // the scope (no closure captured it), so that nothing but this thread's
  // run of the round can reach the entry: the cell stays there while the
  // caller reads its value without script code. Else (own cleared) the
  // caller takes a reference of its own before it reads anything.
  static PLPointer* DeclareAgainBorrowed(PLContext* context, const char16_t* name, uint32_t modifiers,
                                         PLDescription* description, PLObject*& spare, bool& own) {
    PLLoopBodyScope* scope = context->m_pBodyScope;
    if (scope == nullptr || scope->m_nTaken == scope->m_nSpares || scope->m_nDeclared >= scope->m_nLast ||
        !scope->IsFrame(context->m_frames.GetLength() - 1)) {
      return nullptr;
    }
    return scope->FillAgain(name, modifiers, description, spare, own);
  }
  // For a declaration of an untyped variable made in the context's top
  // frame: when that frame is an entered kept scope's and a past round's
  // end let go of a cell that nothing else held, that cell (one reference,
  // emptied: no target, no class) and true; spare is then the Integer,
  // Number or String it held when nothing else held that either (one
  // reference; the caller writes it or lets it go), else null. False when
  // there is none: the caller makes a new cell. Inline: every declaration
  // asks.
  static bool TakeSpareCell(PLContext* context, PLPointer*& cell, PLObject*& spare) {
    PLLoopBodyScope* scope = context->m_pBodyScope;
    if (scope == nullptr || scope->m_nTaken == scope->m_nSpares ||
        !scope->IsFrame(context->m_frames.GetLength() - 1)) {
      return false;
    }
    // In the order the round's end let go of them (its table's order), so
    // that each declaration mostly takes its own cell and value kind back.
    const Spare& taken = scope->m_spares[scope->m_nTaken++];
    cell = taken.pCell;
    spare = taken.pValue;
    return true;
  }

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

  // A cell let go of at a round's end, kept for a declaration of a later
  // round, with the value it held when that can be written again (else
  // null).
  struct Spare {
    PLPointer* pCell;
    PLObject* pValue;
  };

  // DeclareAgain's fill, inline with it: Define's way for the same
  // declaration (see there), without the name's search, the entry still
  // free (else Define refuses a duplicate).
  PLPointer* FillAgain(const char16_t* name, uint32_t modifiers, PLDescription* description, PLObject*& spare,
                       bool& own) {
    Declared& last = m_declared[m_nDeclared];
    auto* scope = static_cast<PLNamespace*>(m_pContext->m_frames[m_nFrame].pNamespace);
    PLMemberTable& members = scope->GetMembers();
    PLMemberTable::Entry* entry = last.pEntry;
    if (!last.bFound || last.nBefore != members.GetVersion() || entry->m_pValue != nullptr ||
        !HoldsName(entry->m_strName, name)) {
      return nullptr;
    }
    const Spare& taken = m_spares[m_nTaken++];
    PLPointer* cell = taken.pCell;
    spare = taken.pValue;
    cell->SetModifiers(modifiers);
    cell->SetDescription(description);
    entry->m_pValue = cell;
    own = scope->IsSoleReference();
    if (!members.ReturnToVersion(last.nAfter)) {
      members.NoteChange();
      last.nAfter = members.GetVersion();
    }
    ++m_nDeclared;
    return cell;
  }
  // Whether held is name (terminated), without the general comparison's
  // call: a declaration of a round asks it of the entry it filled the round
  // before. name is read no further than its terminator; a held name with a
  // terminator inside counts as another name (its entry is then searched).
  static bool HoldsName(const SSystem::SString& held, const char16_t* name) {
    const char16_t* mine = held.GetString();
    const unsigned length = held.GetLength();
    for (unsigned i = 0; i < length; ++i) {
      if (name[i] == u'\0' || mine[i] != name[i]) {
        return false;
      }
    }
    return name[length] == u'\0';
  }
  bool EnterKept();
  void LeaveKept();
  // Whether value, an entry's at the round's end, was kept as a spare
  // (else the caller lets go of it).
  bool KeepSpare(PLObject* value);
  // The spares not taken moved to the front, before a round's end keeps
  // more.
  void CompactSpares();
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
  int32_t m_nSpares = 0;  // spares kept
  int32_t m_nTaken = 0;   // of them, taken since the last round's end
  Spare m_spares[kMaxEntries];
};

}  // namespace Palimor
