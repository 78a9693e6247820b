// The statement that assigns one scalar member of a structure, written
// straight into the member's bytes (PLParsedEvaluator::RunStructureMemberStore).
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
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
  return context->PeekVariable(static_cast<const PLCodeSymbol*>(right->token));
}

}  // namespace

bool PLParsedEvaluator::RunStructureMemberStore(PLContext* context, PLCodeStream& code, PLObject* variable,
                                                const PLParsedExpression& rest) {
  const Eval& root = rest.GetRoot();
  if (root.operand != PLParsedExpression::OperandKind::none || root.steps.size() != 2) {
    return false;
  }
  const Step& member = root.steps[0];
  const Step& assign = root.steps[1];
  // The general reading counts the statement's evaluation and its operand's:
  // one that would pass the cap raises there.
  if (member.kind != PLParsedExpression::StepKind::member || member.op != operatorMember ||
      assign.kind != PLParsedExpression::StepKind::binary || assign.op != operatorAssign ||
      context->m_nEvaluateDepth + 2 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    return false;
  }
  PLObject* value = PlainOperand(context, assign, (context->m_nOptions & PLContext::optionIntegerAsNumber) != 0);
  PLCodeStream path(member.group);
  path.SetCursor(member.at);
  const PLCodeSymbol* name = value != nullptr ? path.NextSymbol(nullptr) : nullptr;
  int32_t kind = 0;
  uint8_t* address = name != nullptr ? ScalarMemberTarget(variable, name, kind) : nullptr;
  if (address == nullptr || !StoreScalarElement(address, kind, value)) {
    return false;
  }
  code.SetCursor(rest.GetEnd());
  code.NextOperator(operatorSemicolon);
  return true;
}

}  // namespace Palimor
