// The statement that assigns one scalar member of a structure, written
// straight into the member's bytes (PLParsedEvaluator::RunStructureMemberStore
// and Palimor::PLMemberStore).
#include "common/palimor/pl_structure_member_store.h"

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

namespace {

using Eval = PLParsedExpression::Eval;
using Step = PLParsedExpression::Step;

// The operand whose number the general reading assigns, borrowed: a
// literal alone (that reading assigns a copy of it), or a name alone that
// PeekVariable answers (no walk, nothing raised); null for anything else.
PLObject* PlainOperand(PLContext* context, const Step& assign, bool literalsAsNumbers) {
  const Eval* right = assign.right.get();
  if (right == nullptr || !right->steps.empty() || right->plainFirst) {
    return nullptr;
  }
  if (right->operand == PLParsedExpression::OperandKind::literal) {
    return literalsAsNumbers ? nullptr : static_cast<PLCodeLiteral*>(right->token)->m_pValue;
  }
  if (right->operand != PLParsedExpression::OperandKind::symbol) {
    return nullptr;
  }
  return context->PeekKeptVariable(static_cast<const PLCodeSymbol*>(right->token));
}

// Whether the general reading's count of the statement's evaluation and
// its operand's stays under the cap (one that would pass it raises there).
bool FitsUnderCap(int32_t evaluateDepth) {
  return evaluateDepth + 2 <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth);
}

// Whether the parse after the name is `.member = operand`.
bool HasMemberStoreShape(const Eval& root) {
  if (root.operand != PLParsedExpression::OperandKind::none || root.steps.size() != 2) {
    return false;
  }
  const Step& member = root.steps[0];
  const Step& assign = root.steps[1];
  return member.kind == PLParsedExpression::StepKind::member && member.op == operatorMember &&
         assign.kind == PLParsedExpression::StepKind::binary && assign.op == operatorAssign;
}

bool IsMemberStoreShape(int32_t evaluateDepth, const Eval& root) {
  return HasMemberStoreShape(root) && FitsUnderCap(evaluateDepth);
}

// The member's name the member step reads, or null.
const PLCodeSymbol* MemberName(const Step& member) {
  PLCodeStream path(member.group);
  path.SetCursor(member.at);
  const PLCode* token = path.Peek();
  return token != nullptr && token->m_nKind == PLCode::kindSymbol ? static_cast<const PLCodeSymbol*>(token) : nullptr;
}

// The store of a statement of that shape into variable's member.
bool StoreIntoMember(PLContext* context, PLCodeStream& code, PLObject* variable, const PLParsedExpression& rest) {
  const Eval& root = rest.GetRoot();
  PLObject* value = PlainOperand(context, root.steps[1], (context->GetOptions() & PLContext::optionIntegerAsNumber) != 0);
  const PLCodeSymbol* name = value != nullptr ? MemberName(root.steps[0]) : nullptr;
  int32_t kind = 0;
  uint8_t* address = name != nullptr ? ScalarMemberTarget(variable, name, kind) : nullptr;
  if (address == nullptr || !StoreScalarElement(address, kind, value)) {
    return false;
  }
  code.SetCursor(rest.GetEnd());
  code.NextOperator(operatorSemicolon);
  return true;
}

}  // namespace

bool PLParsedEvaluator::RunStructureMemberStore(PLContext* context, PLCodeStream& code, PLObject* variable,
                                                const PLParsedExpression& rest) {
  return IsMemberStoreShape(context->m_nEvaluateDepth, rest.GetRoot()) && StoreIntoMember(context, code, variable, rest);
}

std::unique_ptr<PLMemberStore> PLMemberStore::Read(const PLParsedExpression& rest, PLCode* token) {
  const Eval& root = rest.GetRoot();
  if (token->m_nKind != PLCode::kindSymbol || rest.IsPlainAssignment() || !HasMemberStoreShape(root)) {
    return nullptr;
  }
  const Eval* right = root.steps[1].right.get();
  const PLCodeSymbol* member = MemberName(root.steps[0]);
  if (member == nullptr || right == nullptr || !right->steps.empty() || right->plainFirst ||
      (right->operand != PLParsedExpression::OperandKind::literal &&
       right->operand != PLParsedExpression::OperandKind::symbol)) {
    return nullptr;
  }
  const bool symbol = right->operand == PLParsedExpression::OperandKind::symbol;
  return std::unique_ptr<PLMemberStore>(
      new PLMemberStore(static_cast<const PLCodeSymbol*>(token), member, right->token, symbol, rest.GetEnd()));
}

// The operand as PlainOperand reads it.
inline PLObject* PLMemberStore::Operand(PLContext* context) const {
  if (m_bOperandSymbol) {
    return context->PeekKeptVariable(static_cast<const PLCodeSymbol*>(m_pOperand));
  }
  const bool literalsAsNumbers = (context->GetOptions() & PLContext::optionIntegerAsNumber) != 0;
  return literalsAsNumbers ? nullptr : static_cast<PLCodeLiteral*>(m_pOperand)->m_pValue;
}

inline bool PLMemberStore::StoreInto(PLContext* context, const PLStructureStoreView& view) const {
  PLObject* value = Operand(context);
  int32_t kind = 0;
  uint8_t* address = value != nullptr ? view.Target(m_pMember, kind, m_kept) : nullptr;
  if (address == nullptr) {
    return false;
  }
  // An Integer into an integer member, as StoreScalarElement writes it,
  // without asking the value for its number: the value itself, or the one
  // its cell or reference holds (both answer their target's number).
  const PLInteger* integer = IsIntegerElement(kind) ? PLIntegerOperation::IntegerBehind(value) : nullptr;
  if (integer != nullptr) {
    StoreIntegerElement(address, kind, integer->GetValue());
    return true;
  }
  return StoreScalarElement(address, kind, value);
}

// The context's name answers are pinned while the stores hold their
// variable and its view borrowed: a walk for an operand's name may let go
// of a global its slot kept, whose end could run a finalizer that lets go
// of the variable or moves its view; pinned, such values go when the
// stores are done (as an Integer store's lent globals do).
bool PLMemberStore::Run(PLContext* context, PLCodeStream& code) const {
  PLNameAnswerCache::Pinning pinned(context->m_pNameAnswers);
  PLStructureStoreView view;
  return RunFirst(context, code, view);
}

bool PLMemberStore::RunList(PLContext* context, PLCodeStream& code) const {
  PLNameAnswerCache::Pinning pinned(context->m_pNameAnswers);
  PLStructureStoreView view;
  if (!RunFirst(context, code, view)) {
    return false;
  }
  RunFollowing(context, code, view);
  return true;
}

bool PLMemberStore::RunFirst(PLContext* context, PLCodeStream& code, PLStructureStoreView& view) const {
  // A statement of this shape is no native method call and no plain
  // assignment (the named statement's other short ways); what the general
  // reading does first is done here the same way: a name of a class
  // declares, the member container is cleared, and the variable is what
  // the look-up finds (held by its frame, and the answers pinned: the
  // store runs no script that could let go of it).
  if (!FitsUnderCap(context->m_nEvaluateDepth) ||
      (!PLIntegerNames::NamesNoClass(context, m_pTarget) && context->FindSymbolClass(m_pTarget) != nullptr)) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  PLObject* variable = context->PeekKeptVariable(m_pTarget);
  if (variable == nullptr || !view.View(variable) || !StoreInto(context, view)) {
    return false;
  }
  code.SetCursor(m_nEnd);
  code.NextOperator(operatorSemicolon);
  return true;
}

// What the first store checked holds for each after it: the same name in
// the same frames at the same depth finds the same variable and the same
// class (or none), and the container is already cleared. A debugger's
// listener sees each statement on its own.
void PLMemberStore::RunFollowing(PLContext* context, PLCodeStream& code, const PLStructureStoreView& view) const {
  PLParenthesis* group = code.GetGroup();
  if (group == nullptr || code.GetStart() != 0 || code.GetEnd() != static_cast<int32_t>(group->m_tokens.GetLength()) ||
      context->GetDebugListener() != nullptr) {
    return;
  }
  const PLMemberStore* last = nullptr;
  if (const Followers* followers = m_pFollowers.load(std::memory_order_acquire)) {
    // A store that cannot take its fast way is left at its own cursor, the
    // one after the store before it.
    for (const Follower& follower : *followers) {
      if (!follower.pStore->StoreInto(context, view)) {
        break;
      }
      code.SetCursor(follower.nAfter);
      last = follower.pStore;
    }
  } else {
    last = WalkFollowing(context, code, view);
  }
  if (last != nullptr) {
    context->SetCurrentPosition(group, last->m_pTarget->m_nPosition);
    context->SetStatementDescription(last->m_pTarget->m_pDescription);
  }
}

const PLMemberStore* PLMemberStore::WalkFollowing(PLContext* context, PLCodeStream& code,
                                                  const PLStructureStoreView& view) const {
  auto followers = std::make_unique<Followers>();
  const PLMemberStore* previous = this;
  // The run's end is met at the list's end or at a statement whose parse
  // is made (or whose form was found to be left to the tokens) and is no
  // store on the same name; a statement not parsed yet (or a marker) may be
  // one later, and a store that could not run says nothing of the stores
  // after it.
  bool ended = false;
  for (PLCode* token = code.Current();; token = code.Current()) {
    if (token == nullptr) {
      ended = true;
      break;
    }
    const PLParsedStatement* parsed = PLParsedStatement::Held(token);
    const PLMemberStore* next = parsed != nullptr ? parsed->GetMemberStore() : nullptr;
    if (next == nullptr || !previous->m_pTarget->HasSameName(next->m_pTarget)) {
      ended = __atomic_load_n(&token->m_pParsed, __ATOMIC_ACQUIRE) != nullptr;
      break;
    }
    if (!next->StoreInto(context, view)) {
      break;
    }
    code.SetCursor(next->m_nEnd);
    code.NextOperator(operatorSemicolon);
    followers->push_back({next, code.GetCursor()});
    previous = next;
  }
  const PLMemberStore* last = followers->empty() ? nullptr : followers->back().pStore;
  const Followers* expected = nullptr;
  if (ended && m_pFollowers.compare_exchange_strong(expected, followers.get(), std::memory_order_acq_rel)) {
    followers.release();
  }
  return last;
}

PLMemberStore::~PLMemberStore() { delete m_pFollowers.load(std::memory_order_relaxed); }

}  // namespace Palimor
