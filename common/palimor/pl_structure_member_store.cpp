// The statement that assigns one scalar member of a structure, written
// straight into the member's bytes (PLParsedEvaluator::RunStructureMemberStore).
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_expression.h"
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

// Whether the parse after the name is `.member = operand` and the general
// reading's count of the statement's evaluation and its operand's stays
// under the cap (one that would pass it raises there).
bool IsMemberStoreShape(int32_t evaluateDepth, const Eval& root) {
  if (root.operand != PLParsedExpression::OperandKind::none || root.steps.size() != 2) {
    return false;
  }
  const Step& member = root.steps[0];
  const Step& assign = root.steps[1];
  return member.kind == PLParsedExpression::StepKind::member && member.op == operatorMember &&
         assign.kind == PLParsedExpression::StepKind::binary && assign.op == operatorAssign &&
         evaluateDepth + 2 <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth);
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

namespace {

// RunPeekedStructureMemberStore past the shape's test, kept out of line so
// that a statement of another shape pays for the test alone.
[[gnu::noinline]] bool RunPeekedStore(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol,
                                      const PLParsedExpression& rest) {
  // A statement of this shape is no native method call and no plain
  // assignment, which RunNamedStatement tries first; what it does next is
  // done here the same way: a name of a class declares, the member
  // container is cleared, and the variable is what the look-up finds (held
  // by its frame: the store runs no script that could let go of it).
  if (rest.IsPlainAssignment() || context->FindSymbolClass(symbol) != nullptr) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  PLObject* variable = context->PeekKeptVariable(symbol);
  return variable != nullptr && StoreIntoMember(context, code, variable, rest);
}

}  // namespace

bool PLParsedEvaluator::RunPeekedStructureMemberStore(PLContext* context, PLCodeStream& code,
                                                      const PLCodeSymbol* symbol, const PLParsedExpression& rest) {
  return IsMemberStoreShape(context->m_nEvaluateDepth, rest.GetRoot()) && RunPeekedStore(context, code, symbol, rest);
}

}  // namespace Palimor
