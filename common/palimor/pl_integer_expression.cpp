// Palimor::PLIntegerExpression: which parsed expressions are Integer
// arithmetic alone.
#include "common/palimor/pl_integer_expression.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

namespace {

// Groups nested deeper than this are left to the general reading.
constexpr int32_t kMaxIntegerNesting = 8;

}  // namespace

std::unique_ptr<PLIntegerExpression> PLIntegerExpression::Read(const PLParsedExpression::Eval& eval,
                                                               const PLCodeSymbol* target) {
  auto expression = std::make_unique<PLIntegerExpression>();
  expression->m_pTarget = target;
  // The value must be an operator's new Integer: a name alone (or in
  // brackets) hands on the variable's own object, which an assignment may
  // share and === tells apart from a copy.
  // Operators on literals alone leave one literal step: a new Integer too.
  if (!expression->Add(eval, 1) || !expression->m_bOperated ||
      (expression->m_steps.back().code < codeOperator && expression->m_steps.back().code != codeNegate &&
       expression->m_steps.size() != 1)) {
    return nullptr;
  }
  return expression;
}

std::unique_ptr<PLIntegerExpression> PLIntegerExpression::ReadCopied(const PLParsedExpression::Eval& eval) {
  auto expression = std::make_unique<PLIntegerExpression>();
  if (!expression->Add(eval, 1)) {
    return nullptr;
  }
  return expression;
}

std::unique_ptr<PLIntegerExpression> PLIntegerExpression::ReadBeforeLast(const PLParsedExpression::Eval& eval) {
  auto expression = std::make_unique<PLIntegerExpression>();
  if (eval.steps.empty() || !expression->Add(eval, 1, eval.steps.size() - 1)) {
    return nullptr;
  }
  return expression;
}

std::unique_ptr<PLIntegerExpression> PLIntegerExpression::ReadCompound(const PLParsedExpression::Eval& right,
                                                                       int32_t binary, const PLCodeSymbol* target) {
  auto expression = std::make_unique<PLIntegerExpression>();
  expression->m_pTarget = target;
  Step first;
  first.code = codeTarget;
  expression->m_steps.push_back(first);
  // The right side is read one level down, as its own group would be: the
  // depth only ever errs high, which sends a statement near the nesting cap
  // the general way.
  if (!expression->Add(right, 2)) {
    return nullptr;
  }
  if (expression->m_steps.back().code == codeLiteral) {
    const int64_t literal = expression->m_steps.back().value;
    expression->m_steps.pop_back();
    expression->AddLiteralOperator(binary, literal);
  } else if (expression->m_steps.size() > 2) {
    // A right side of more than one step: the operator reads the target
    // itself. `target op name` keeps its steps: a loop's fused rounds read
    // that form.
    expression->AddNameLeftOperator(binary, 0);
  } else {
    Step step;
    step.code = IntegerExpressionSteps::OnTwo(static_cast<PLBinaryOperator>(binary));
    expression->m_steps.push_back(step);
  }
  expression->m_bOperated = true;
  return expression;
}

PLInteger* PLIntegerExpression::LiteralOf(const PLParsedExpression::Eval& eval) {
  if (eval.operand != PLParsedExpression::OperandKind::literal) {
    return nullptr;
  }
  PLObject* literal = static_cast<PLCodeLiteral*>(eval.token)->m_pValue;
  return literal != nullptr ? PLIntegerOperation::AsInteger(literal) : nullptr;
}

bool PLIntegerExpression::AddOperand(const PLParsedExpression::Eval& eval, int32_t depth, size_t& first) {
  using OperandKind = PLParsedExpression::OperandKind;
  first = 0;
  switch (eval.operand) {
    case OperandKind::literal: {
      PLInteger* integer = LiteralOf(eval);
      if (integer == nullptr) {
        return false;
      }
      Step step;
      step.value = integer->GetValue();
      m_steps.push_back(step);
      return true;
    }
    case OperandKind::symbol: {
      // A name with '<' after it may be a generic type.
      if (eval.lessFollows) {
        return false;
      }
      Step step;
      step.code = codeName;
      step.symbol = static_cast<const PLCodeSymbol*>(eval.token);
      if (!eval.steps.empty() && eval.steps[0].kind == PLParsedExpression::StepKind::member) {
        // name.member: read from the object the name holds.
        if (eval.steps[0].op != operatorMember || eval.steps[0].symbol == nullptr) {
          return false;
        }
        step.code = codeMember;
        step.member = eval.steps[0].symbol;
        first = 1;
      } else if (!eval.steps.empty() && eval.steps[0].kind == PLParsedExpression::StepKind::index) {
        // name[index]: the index is read one level down, as the evaluator
        // reads the group's contents.
        const PLParsedExpression::Step& index = eval.steps[0];
        if (index.right == nullptr || !Add(*index.right, depth + 1)) {
          return false;
        }
        step.code = codeElement;
        first = 1;
      } else if (m_pTarget != nullptr && step.symbol->HasSameName(m_pTarget)) {
        step.code = codeTarget;
      }
      m_steps.push_back(step);
      return true;
    }
    case OperandKind::group:
      return eval.inner != nullptr && Add(*eval.inner, depth + 1);
    case OperandKind::prefix: {
      // `-operand`: its operand is evaluated one level down.
      const size_t at = m_steps.size();
      if (eval.op != operatorMinus || eval.inner == nullptr || !Add(*eval.inner, depth + 1)) {
        return false;
      }
      m_bOperated = true;
      // An operand that came to one literal (`-3`, `- -3`) is that
      // literal's Integer negation, wrapping as the step's would: a
      // negative bound or step is read as a literal by every form that
      // reads one.
      if (m_steps.size() == at + 1 && m_steps.back().code == codeLiteral) {
        m_steps.back().value = static_cast<int64_t>(0 - static_cast<uint64_t>(m_steps.back().value));
        return true;
      }
      Step step;
      step.code = codeNegate;
      m_steps.push_back(step);
      return true;
    }
    default:
      return false;
  }
}

bool PLIntegerExpression::IsCommuting(PLBinaryOperator op) {
  return op == binaryMultiply || op == binaryAdd || op == binaryBitAnd || op == binaryBitOr || op == binaryBitXor;
}

void PLIntegerExpression::AddNameLeftOperator(int32_t binary, size_t left) {
  const auto op = static_cast<PLBinaryOperator>(binary);
  Step step = m_steps[left];
  step.code =
      step.code == codeTarget ? IntegerExpressionSteps::OnTargetLeft(op) : IntegerExpressionSteps::OnNameLeft(op);
  m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(left));
  m_steps.push_back(step);
}

void PLIntegerExpression::AddLiteralOperator(int32_t binary, int64_t literal) {
  const auto op = static_cast<PLBinaryOperator>(binary);
  const bool divides = op == binaryDivide || op == binaryModulo;
  if (!m_steps.empty() && m_steps.back().code == codeLiteral && !(divides && literal == 0)) {
    m_steps.back().value = ApplyIntegerOperator(op, m_steps.back().value, literal);
    return;
  }
  Step step;
  step.code = IntegerExpressionSteps::OnLiteral(op);
  step.value = literal;
  m_steps.push_back(step);
}

bool PLIntegerExpression::Add(const PLParsedExpression::Eval& eval, int32_t depth, size_t end) {
  if (depth > kMaxIntegerNesting) {
    return false;
  }
  m_nDepth = depth > m_nDepth ? depth : m_nDepth;
  size_t first = 0;
  const size_t before = m_steps.size();
  if (!AddOperand(eval, depth, first) || first > end) {
    return false;
  }
  for (size_t at = first; at < end; ++at) {
    // The operand alone so far is a name or the target (`sign / (2 * k +
    // 1)`, `h + (x >> 7)`): the operator's step may read it itself.
    const bool nameLeft = at == first && m_steps.size() == before + 1 &&
                          (m_steps.back().code == codeName || m_steps.back().code == codeTarget);
    const PLParsedExpression::Step& part = eval.steps[at];
    const int binary = PLIntegerOperation::BinaryOperatorOf(part.op);
    if (part.kind != PLParsedExpression::StepKind::binary || binary < 0 ||
        IsComparison(static_cast<PLBinaryOperator>(binary)) || part.right == nullptr) {
      return false;
    }
    m_bOperated = true;
    PLInteger* literal = part.right->steps.empty() ? LiteralOf(*part.right) : nullptr;
    if (literal != nullptr && depth + 1 <= kMaxIntegerNesting) {
      // The literal is read with its operator, one level down as Add
      // would count it.
      m_nDepth = depth + 1 > m_nDepth ? depth + 1 : m_nDepth;
      AddLiteralOperator(binary, literal->GetValue());
      continue;
    }
    // A literal on the left of an operator whose operands may change
    // places (`2 * k`) is read as the literal operand of the right side:
    // each kind of value gives the same for either order, and the steps
    // push and take back one value fewer.
    const bool literalLeft = m_steps.back().code == codeLiteral && IsCommuting(static_cast<PLBinaryOperator>(binary));
    const int64_t left = m_steps.back().value;
    if (literalLeft) {
      m_steps.pop_back();
    }
    const size_t rightAt = m_steps.size();
    if (!Add(*part.right, depth + 1)) {
      return false;
    }
    if (nameLeft && m_steps.size() - rightAt > 1) {
      AddNameLeftOperator(binary, rightAt - 1);
      continue;
    }
    if (literalLeft && m_steps.back().code != codeLiteral) {
      AddLiteralOperator(binary, left);
      continue;
    }
    if (literalLeft) {
      // Both sides came to literals: applied once, in their own order.
      const int64_t right = m_steps.back().value;
      m_steps.back().value = left;
      AddLiteralOperator(binary, right);
      continue;
    }
    // A right side that came to one literal (operators on literals) is read
    // with the operator as well.
    if (m_steps.back().code == codeLiteral) {
      const int64_t right = m_steps.back().value;
      m_steps.pop_back();
      AddLiteralOperator(binary, right);
      continue;
    }
    // A name alone on the right (`a * 31 + b`) is read by the operator's
    // own step: one value pushed and one dispatch fewer. `target op name`
    // keeps its two steps: a loop's fused rounds read that form.
    const bool afterTarget = m_steps.size() == 2 && m_steps[0].code == codeTarget;
    if (m_steps.back().code == codeName && !afterTarget) {
      m_steps.back().code = IntegerExpressionSteps::OnName(static_cast<PLBinaryOperator>(binary));
      continue;
    }
    Step step;
    step.code = IntegerExpressionSteps::OnTwo(static_cast<PLBinaryOperator>(binary));
    m_steps.push_back(step);
  }
  return true;
}

namespace {

// Whether the member step of name.member on held, an object literal or map,
// reads its table: a function of the object's class is what it would find.
bool ReadsMemberTable(PLObject* held, const PLCodeSymbol* member) {
  if (held == nullptr || held->GetRuntimeClass() != &PLDynamicObject::m_RuntimeClass) {
    return false;
  }
  const SSystem::SString& text = member->m_strName;
  PLClass* type = held->GetClass();
  return type == nullptr || type->FindFunctionKeyed(text.GetString(), text.GetLength(), member->m_nHash) == nullptr;
}

}  // namespace

PLObject* PLIntegerExpression::AcquireMember(PLObject* found, const PLCodeSymbol* member) {
  if (found == nullptr) {
    return nullptr;
  }
  PLObject* held = found->GetRuntimeClass() == &PLPointer::m_RuntimeClass
                       ? static_cast<PLPointer*>(found)->AcquireTarget()
                       : PLObject::Retain(found);
  PLObject* value = nullptr;
  if (ReadsMemberTable(held, member)) {
    const SSystem::SString& text = member->m_strName;
    value = static_cast<PLDynamicObject*>(held)->GetMembers().FindLocked(text.GetString(), text.GetLength(),
                                                                         member->m_nHash);
  }
  PLObject::Release(held);
  if (value != nullptr && value->GetAccess() != accessPublic) {
    PLObject::Release(value);
    return nullptr;
  }
  return value;
}

PLObject* PLIntegerExpression::BorrowMember(PLObject* found, const PLCodeSymbol* member) {
  if (found == nullptr) {
    return nullptr;
  }
  PLObject* held =
      found->GetRuntimeClass() == &PLPointer::m_RuntimeClass ? static_cast<PLPointer*>(found)->GetTarget() : found;
  if (held == nullptr || held->GetRuntimeClass() != &PLDynamicObject::m_RuntimeClass) {
    return nullptr;
  }
  const PLMemberTable::Entry* entry = static_cast<PLDynamicObject*>(held)->FindOwnEntry(member);
  PLObject* value = entry != nullptr ? entry->m_pValue : nullptr;
  return value != nullptr && value->GetAccess() == accessPublic ? value : nullptr;
}

bool PLIntegerExpression::MemberValue(PLObject* found, const PLCodeSymbol* member, int64_t& value) {
  return WithMember(found, member,
                    [&value](PLObject* held) { return PLIntegerOperation::CurrentValueBehind(held, value); });
}

}  // namespace Palimor
