// Palimor::PLContext::SkipExpression: the evaluator's grammar walked without
// evaluating anything (the branches that short-circuits and conditionals do
// not take).
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_syntax.h"
#include "common/system/s_limits.h"

namespace Palimor {

namespace {

// Moves a code stream past one expression without running it. SkipExpression takes an operand
// through SkipOperand and then the operators that bind tighter than its minimum precedence, and
// the two call each other for nested parts. The stream must end up where an evaluation would have
// left it, so a change to the evaluator's grammar needs the same change here.
bool StartsOperand(const PLCode* code) {
  return code != nullptr && (code->m_nKind == PLCode::kindLiteral || code->m_nKind == PLCode::kindSymbol ||
                             code->m_nKind == PLCode::kindKeyword);
}

}  // namespace

void PLContext::SkipOperand(PLCodeStream& code) {
  PLCode* token = code.Next();
  if (token == nullptr) {
    return;
  }
  if (token->m_nKind == PLCode::kindOperator) {
    int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
    // A prefix operator's operand extends as far as its own prefix precedence allows.
    if ((g_operatorTable[op].nFlags & operatorKindPrefix) != 0) {
      SkipExpression(code, g_operatorTable[op].nPrefix);
    }
    return;
  }
  if (token->m_nKind == PLCode::kindKeyword &&
      static_cast<PLCodeControl*>(token)->m_nKeyword == keywordFunction) {
    // A function literal: its groups up to the body, stopping at ';'.
    while (PLCode* next = code.Peek()) {
      if (next->m_nKind == PLCode::kindOperator &&
          static_cast<PLCodeOperator*>(next)->m_nOperator == operatorSemicolon) {
        return;
      }
      code.Next();
      if (next->m_nKind == PLCode::kindGroup &&
          static_cast<PLParenthesis*>(next)->m_nBracket == PLParenthesis::bracketCurly) {
        return;
      }
    }
    return;
  }
  // A parenthesised type followed directly by an operand is a cast.
  if (token->m_nKind == PLCode::kindGroup && static_cast<PLParenthesis*>(token)->m_nBracket == PLParenthesis::bracketRound &&
      StartsOperand(code.Peek())) {
    // In (T) x the x belongs to the cast, while in (a) + b an operator follows and the group
    // stands alone. Binary operators of precedence 15 or lower are left to the caller.
    SkipExpression(code, 15);
  }
}

void PLContext::SkipExpression(PLCodeStream& code, int minPrecedence) {
  // The depth counter is a member, so nested calls add up. It is decremented on both exits; a
  // missed one would lower the limit for later expressions.
  if (++m_nEvaluateDepth > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    --m_nEvaluateDepth;
    RaiseException(u"数式が複雑すぎます");
    return;
  }
  SkipOperand(code);
  while (PLCode* token = code.Peek()) {
    if (token->m_nKind == PLCode::kindGroup) {
      // Round and square groups are calls and indexes of the operand before them, but a brace
      // starts a block and ends the expression.
      if (static_cast<PLParenthesis*>(token)->m_nBracket == PLParenthesis::bracketCurly) {
        break;
      }
      code.Next();
      continue;
    }
    if (token->m_nKind != PLCode::kindOperator) {
      break;
    }
    int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
    const PLOperatorInfo& info = g_operatorTable[op];
    if ((info.nFlags & operatorKindPostfix) != 0) {
      if (minPrecedence >= info.nPostfix) {
        break;
      }
      code.Next();
      continue;
    }
    if ((info.nFlags & operatorKindBinary) == 0 || minPrecedence >= info.nBinary) {
      break;
    }
    code.Next();
    if (op == operatorMember || op == operatorScope) {
      code.NextSymbol(nullptr);
    } else if (op == operatorQuestion) {
      // Minimum 2 keeps the middle part from taking the ':' that separates it from the last part.
      SkipExpression(code, 2);
      code.NextOperator(operatorColon);
      SkipExpression(code, 4);
    } else {
      // Assignments pass one less than their precedence, so in a = b = c the inner call takes the
      // second '='. For a - b - c the inner call stops at the second '-' and this loop takes it,
      // grouping to the left.
      SkipExpression(code, info.nBinary - ((info.nFlags & operatorKindAssignment) != 0 ? 1 : 0));
    }
  }
  --m_nEvaluateDepth;
}

}  // namespace Palimor
