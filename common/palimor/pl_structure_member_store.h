// Palimor::PLMemberStore: the statement `name.member = operand;` whose
// operand is a literal or a name alone, read once when the statement is
// parsed, so that a run writes the member's bytes with no reading of the
// parse's shape; the structure member its last run wrote is kept with it
// (PLKeptScalarMember), so that a run again under the same structure class
// and class stamp finds the member without a search. Every thread running
// the statement shares the one store.
//
// A statement list runs the member stores that follow one another on a
// variable of one name as one run (RunList): the variable, its structure
// view, class and stamp are read at the first, since nothing a store of
// this form does (it writes a member's bytes) can change what the name
// finds or what the view is; each store still reads its operand and its
// kept member when its turn comes, and the first that cannot take its fast
// way is left, with nothing done, to the list. The stores of the run and
// the cursor after each are found by walking the list's parses once, and
// kept at the first store when the walk met the run's end (a list's tokens
// and their parses do not change once made).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_structured_pointer.h"

namespace Palimor {

class PLCode;
class PLCodeStream;
class PLCodeSymbol;
class PLContext;
class PLParsedExpression;

class PLMemberStore {
 public:
  // The store of a statement whose first token is token and whose parse
  // after it is rest, or null for a statement of another shape.
  static std::unique_ptr<PLMemberStore> Read(const PLParsedExpression& rest, PLCode* token);
  ~PLMemberStore();
  PLMemberStore(const PLMemberStore&) = delete;
  PLMemberStore& operator=(const PLMemberStore&) = delete;

  // Runs the statement at code's cursor as the general reading would and
  // leaves code after it; false with nothing done (the general reading is
  // to run) when the variable is not a structure whose view holds a public,
  // non-const scalar member of that name, the operand is not a number, the
  // name is a class's, or a name is not found at once.
  bool Run(PLContext* context, PLCodeStream& code) const;
  // Run, then, when code is a stream over its whole group (a statement
  // list's), the member stores right after it on a variable of the same
  // name, while each takes its fast way; code is left after the last that
  // ran, with the context's position and description at it.
  bool RunList(PLContext* context, PLCodeStream& code) const;

 private:
  PLMemberStore(const PLCodeSymbol* target, const PLCodeSymbol* member, PLCode* operand, bool operandSymbol,
                int32_t end)
      : m_pTarget(target), m_pMember(member), m_pOperand(operand), m_bOperandSymbol(operandSymbol), m_nEnd(end) {}

  // A store of the run after the first, with the cursor after its ';'.
  struct Follower {
    const PLMemberStore* pStore;
    int32_t nAfter;
  };
  using Followers = std::vector<Follower>;

  [[gnu::always_inline]] PLObject* Operand(PLContext* context) const;
  // Run's reading and store, the structure's view left in view.
  bool RunFirst(PLContext* context, PLCodeStream& code, PLStructureStoreView& view) const;
  // The store into view's structure with this statement's operand and
  // member; false with nothing written when it cannot take its fast way.
  // Inline into the run's loop: each store after the first is little more
  // than its kept member's test and its bytes written.
  [[gnu::always_inline]] bool StoreInto(PLContext* context, const PLStructureStoreView& view) const;
  // The stores after this one, of its run (see RunList).
  void RunFollowing(PLContext* context, PLCodeStream& code, const PLStructureStoreView& view) const;
  // The same when the run is not kept yet: the stores found by walking the
  // list's parses as they run, and kept when the walk meets the run's end.
  // The last store run, or null.
  const PLMemberStore* WalkFollowing(PLContext* context, PLCodeStream& code, const PLStructureStoreView& view) const;

  const PLCodeSymbol* m_pTarget;  // the statement's first token
  const PLCodeSymbol* m_pMember;
  PLCode* m_pOperand;  // a symbol or a literal
  bool m_bOperandSymbol;
  int32_t m_nEnd;  // the cursor after the operand
  mutable PLKeptScalarMember m_kept;
  // The run's stores after this one, once a walk met its end; published
  // once (the first wins), owned.
  mutable std::atomic<const Followers*> m_pFollowers{nullptr};
};

}  // namespace Palimor
