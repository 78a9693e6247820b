// Palimor::PLContext: the expression evaluator: precedence climbing over the
// operator table straight from the tokens (the reading that parsed
// expressions repeat step for step, pl_parsed_evaluator.cpp); every operator
// is carried out by its left operand.
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_object_holder.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

// Evaluates one expression from the token stream, taking in only operators that bind tighter than
// minPrecedence. A plain variable-operator-operand start is tried first; otherwise EvaluateOperand
// reads the first term, and EvaluateOperators then applies what follows, calling back here for
// right operands. The stream is shared by these calls, so each must leave it just behind what it
// used. Values are owned references passed from step to step, and a null result with m_pException
// set means failure.
PLObject* PLContext::Evaluate(PLCodeStream& code, int minPrecedence) {
  PLParsedEvaluator::EvaluateDepth depth(m_nEvaluateDepth);
  if (depth.TooDeep()) {
    RaiseException(u"数式が複雑すぎます");
    return nullptr;
  }
  // A container set by an earlier member access must not carry over into this expression.
  SetMemberContainer(nullptr);
  PLCode* token = code.Next();
  if (token == nullptr) {
    RaiseException(u"数式の解釈中に文末に到達しました");
    return nullptr;
  }
  if (token->m_nKind == PLCode::kindSymbol) {
    bool applied = false;
    PLObject* result = EvaluatePlainOperation(code, static_cast<PLCodeSymbol*>(token), minPrecedence, applied);
    // applied tells a failed operation, which ends the expression, from one that was never tried
    // and left the stream where it was.
    if (applied) {
      return result != nullptr ? EvaluateOperators(code, minPrecedence, result) : nullptr;
    }
  }
  PLObject* value = EvaluateOperand(code, token);
  if (value == nullptr) {
    if (m_pException != nullptr) {
      return nullptr;
    }
    // Null without an exception is a script null; it gets an object so that operators have a left
    // side to work on.
    value = NewPointer(nullptr, nullptr);
  }
  return EvaluateOperators(code, minPrecedence, value);
}

bool PLContext::RunNamedStatement(PLCodeStream& code, PLClass* current, PLDescription* description) {
  return PLParsedEvaluator::RunNamedStatement(this, code, current, description, nullptr);
}

PLObject* PLContext::EvaluateOperand(PLCodeStream& code, PLCode* token) {
  switch (token->m_nKind) {
    case PLCode::kindLiteral: {
      PLObject* literal = static_cast<PLCodeLiteral*>(token)->m_pValue;
      // The expression gets its own copy, as the token's value is used again each time the code
      // runs.
      return literal != nullptr ? literal->CloneDeep(this) : nullptr;
    }
    case PLCode::kindKeyword:
      return EvaluateKeyword(code, static_cast<PLCodeControl*>(token)->m_nKeyword);
    case PLCode::kindOperator: {
      int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
      if (op == operatorNew) {
        return EvaluateNew(code);
      }
      if ((g_operatorTable[op].nFlags & operatorKindPrefix) == 0) {
        RaiseNamed(g_operatorTable[op].pszText, u" 演算子には左辺が必要です");
        return nullptr;
      }
      // Level 15 lets the operand take only operators that bind tighter than that, so the prefix
      // operator is applied before looser ones to its right.
      PLObject* operand = Evaluate(code, 15);
      return operand != nullptr ? ApplyUnaryOperator(operand, op) : nullptr;
    }
    case PLCode::kindGroup:
      return EvaluateGroupOperand(code, static_cast<PLParenthesis*>(token));
    case PLCode::kindSymbol:
      return EvaluateSymbol(code, static_cast<PLCodeSymbol*>(token));
    default:
      RaiseException(u"内部エラー：未定義コードを解釈できません");
      return nullptr;
  }
}

PLObject* PLContext::EvaluateKeyword(PLCodeStream& code, int32_t keyword) {
  switch (keyword) {
    case keywordFunction:
      return EvaluateFunctionLiteral(code);
    case keywordThis:
      if (m_pThis == nullptr) {
        RaiseException(u"this は存在しません");
        return nullptr;
      }
      return PLObject::Retain(m_pThis);
    case keywordSuper:
      return EvaluateSuper(code);
    default:
      break;
  }
  if (keyword >= keywordBoolean && keyword <= keywordDouble) {
    // The keywords from boolean to double must be contiguous and in the order of the primitives
    // array: boolean itself takes index 0.
    PLClass* primitive = m_builtins.primitives[keyword - keywordBoolean];
    if (primitive == nullptr) {
      RaiseNamed(g_keywordTexts[keyword], u" は定義されていない基本型です");
    }
    return PLObject::Retain(primitive);
  }
  RaiseException(u"数式中に不正な予約語が含まれています");
  return nullptr;
}

// A name is tried as a variable, then as a class, then as a named constant, so a variable hides a
// class of the same name.
PLObject* PLContext::EvaluateSymbol(PLCodeStream& code, PLCodeSymbol* symbol) {
  if (PLObject* variable = FindVariable(symbol)) {
    return variable;
  }
  // The search itself may have raised an exception, and then the name must not be tried as
  // something else.
  if (m_pException != nullptr) {
    return nullptr;
  }
  if (PLClass* type = m_pMachine != nullptr ? m_pMachine->FindSymbolClass(symbol) : nullptr) {
    // After a class name, < opens type arguments and is not a comparison.
    if (IsOperatorCode(code.Peek(), operatorLess)) {
      type = ParseGenericType(code, type);
    }
    return PLObject::Retain(type);
  }
  return PLParsedEvaluator::NameConstant(this, symbol);
}

PLObject* PLContext::EvaluateGroupOperand(PLCodeStream& code, PLParenthesis* group) {
  if (group->m_nBracket == PLParenthesis::bracketSquare) {
    return EvaluateArrayLiteral(group);
  }
  if (group->m_nBracket == PLParenthesis::bracketCurly) {
    return EvaluateObjectLiteral(group);
  }
  // The group has its own stream, so the outer one already stands behind the closing bracket when
  // a cast reads its operand.
  PLCodeStream inner(group);
  PLObject* value = Evaluate(inner, 0);
  if (value == nullptr || value->GetTypeCode() != typeClass) {
    return value;
  }
  // A parenthesised class before an operand is a cast.
  auto* type = static_cast<PLClass*>(value);
  PLObject* operand = Evaluate(code, 15);
  PLObject* result = nullptr;
  if (operand != nullptr) {
    result = type->CastObject(this, operand, 1);
    // The general message is raised only if the cast has not raised one of its own.
    if (result == nullptr && m_pException == nullptr) {
      PLClass* from = operand->GetValueClass();
      SSystem::SString message(from != nullptr ? from->GetName() : u"");
      message += u" から ";
      message += type->GetName();
      message += u" へキャストできません";
      RaiseException(message.GetString());
    }
  }
  ReleaseObject(operand);
  ReleaseObject(type);
  return result;
}

// Owns value throughout: each turn hands it to an operator, which gives back the next one, or
// releases it on an error. The loop ends at the end of the code or at an operator that does not
// bind tighter than minPrecedence, which is left unread for the caller.
PLObject* PLContext::EvaluateOperators(PLCodeStream& code, int minPrecedence, PLObject* value) {
  for (;;) {
    if (m_pException != nullptr) {
      ReleaseObject(value);
      return nullptr;
    }
    PLCode* token = code.Peek();
    if (token == nullptr) {
      return value;
    }
    if (token->m_nKind == PLCode::kindOperator) {
      int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
      const PLOperatorInfo& info = g_operatorTable[op];
      if ((info.nFlags & operatorKindPostfix) != 0) {
        if (minPrecedence >= info.nPostfix) {
          return value;
        }
        code.Next();
        // The old value is cloned before the operator changes the variable: with i at 5, i++
        // leaves 6 in i and 5 as the value here.
        PLObject* before = value->Clone(this);
        ReleaseObject(ApplyUnaryOperator(value, op));
        value = before;
      } else if ((info.nFlags & operatorKindBinary) == 0) {
        RaiseException(u"数式の書式エラー：二項演算子の用法が不正です");
        ReleaseObject(value);
        return nullptr;
      } else if (minPrecedence >= info.nBinary) {
        return value;
      } else {
        code.Next();
        // These operators are handled apart because they may skip their right side or read it as a
        // name, not as a value.
        if (op == operatorAnd || op == operatorOr) {
          value = EvaluateShortCircuit(code, value, op);
        } else if (op == operatorQuestion) {
          value = EvaluateConditional(code, value);
        } else if (op == operatorMember || op == operatorScope) {
          value = EvaluateMember(code, value, op);
        } else if ((info.nFlags & operatorKindSpecial) != 0) {
          SSystem::SString message(u"内部エラー：");
          message += info.pszText;
          message += u" は未定義の特殊演算子です";
          RaiseException(message.GetString());
          ReleaseObject(value);
          return nullptr;
        } else {
          SetMemberContainer(nullptr);
          // A right operand stops at operators of its own level, so a - b - c is (a - b) - c. For
          // assignments the limit is one lower, so the operand takes in the next assignment and a
          // = b = c is a = (b = c).
          int right = info.nBinary - ((info.nFlags & operatorKindAssignment) != 0 ? 1 : 0);
          if (PLObject* literal = TakeLiteralOperand(code, right, op)) {
            // The literal still belongs to its token, so this call only borrows it, unlike
            // ApplyBinaryOperator below, which is given the operand.
            value = ApplyOperatorToBorrowed(value, literal, op);
          } else {
            PLObject* operand = Evaluate(code, right);
            if (operand == nullptr) {
              ReleaseObject(value);
              return nullptr;
            }
            value = ApplyBinaryOperator(value, operand, op);
          }
        }
      }
    } else if (token->m_nKind == PLCode::kindGroup) {
      auto* group = static_cast<PLParenthesis*>(token);
      if (group->m_nBracket == PLParenthesis::bracketCurly) {
        RaiseException(u"数式の書式エラー：{} 括弧が不正です");
        ReleaseObject(value);
        return nullptr;
      }
      // The bracket is passed before the next token is peeked at, so IsAssignmentAfter sees what
      // follows the closing bracket, as in a[i] = x.
      code.Next();
      value = group->m_nBracket == PLParenthesis::bracketRound
                  ? EvaluateCall(value, group)
                  : EvaluateIndex(value, group, IsAssignmentAfter(code.Peek(), minPrecedence));
    } else {
      RaiseException(u"数式の書式エラー：項間に演算子がありません");
      ReleaseObject(value);
      return nullptr;
    }
    // A call without a result becomes a script null. A null left by an exception stays and ends
    // the loop at its next turn.
    if (value == nullptr && m_pException == nullptr) {
      value = NewPointer(nullptr, nullptr);
    }
  }
}

// Returns the literal borrowed from its token, or null with the stream unmoved. This saves a copy,
// and is allowed only for operators that merely read their operand, since a change would alter the
// code's own literal.
PLObject* PLContext::TakeLiteralOperand(PLCodeStream& code, int right, int32_t op) {
  // A literal's copy is what makes integers Numbers in such contexts.
  if ((m_nOptions & optionIntegerAsNumber) != 0 || !OnlyReadsOperand(op)) {
    return nullptr;
  }
  PLCodeStream after = code;
  PLCode* token = after.Next();
  if (token == nullptr || token->m_nKind != PLCode::kindLiteral) {
    return nullptr;
  }
  PLObject* literal = static_cast<PLCodeLiteral*>(token)->m_pValue;
  // The literal must be the whole operand; if the next token still belongs to it, the full
  // evaluation is needed.
  if (literal == nullptr || !EndsOperand(after.Peek(), right)) {
    return nullptr;
  }
  code = after;
  return literal;
}

// Handles statements such as a = b + 1; in one step. False means that nothing was consumed and the
// statement must be run the general way; true means that it is done, even if it failed.
bool PLContext::RunPlainAssignment(PLCodeStream& code, PLCodeSymbol* symbol) {
  // name = operand op operand ;
  PLCodeStream look = code;
  look.Next();
  // A second copy reads ahead over the five tokens while look stays at the assignment sign.
  PLCodeStream tokens = look;
  PLCode* shape[5];
  for (PLCode*& token : shape) {
    token = tokens.Next();
    if (token == nullptr) {
      return false;
    }
  }
  if (!IsOperatorCode(shape[0], operatorAssign) || shape[1]->m_nKind != PLCode::kindSymbol ||
      !IsOperatorCode(shape[4], operatorSemicolon)) {
    return false;
  }
  // A variable that holds a class starts a declaration.
  PLObject* target = PeekVariable(symbol);
  PLObject* held = target != nullptr ? target->Dereference() : nullptr;
  if (target == nullptr || (held != nullptr && held->GetTypeCode() == typeClass)) {
    return false;
  }
  // Steps over the assignment sign and the first operand, since EvaluatePlainOperation expects the
  // stream at the operator.
  look.Next();
  look.Next();
  bool applied = false;
  const int right = g_operatorTable[operatorAssign].nBinary - 1;
  PLObject* value = EvaluatePlainOperation(look, static_cast<PLCodeSymbol*>(shape[1]), right, applied);
  if (!applied) {
    return false;
  }
  code = look;
  // Consumes the semicolon checked above.
  code.Next();
  // On failure the target keeps its old value.
  if (value != nullptr) {
    AssignToVariable(target, value);
  }
  return true;
}

// Applies one reading operator to a variable and a variable or literal, without taking references
// to either. The stream moves and applied is set only once both operands are found; before that
// the caller can still start afresh.
PLObject* PLContext::EvaluatePlainOperation(PLCodeStream& code, PLCodeSymbol* symbol, int minPrecedence,
                                            bool& applied) {
  PLCodeStream look = code;
  PLCode* next = look.Next();
  if (next == nullptr || next->m_nKind != PLCode::kindOperator) {
    return nullptr;
  }
  const int32_t op = static_cast<PLCodeOperator*>(next)->m_nOperator;
  const PLOperatorInfo& info = g_operatorTable[op];
  if ((info.nFlags & (operatorKindPostfix | operatorKindSpecial)) != 0 || (info.nFlags & operatorKindBinary) == 0 ||
      minPrecedence >= info.nBinary || !OnlyReadsOperand(op) || op == operatorAnd || op == operatorOr ||
      op == operatorQuestion || op == operatorMember || op == operatorScope) {
    return nullptr;
  }
  PLCode* operand = look.Next();
  // In a + b * c the token after b still belongs to the right operand, so the short way is
  // refused.
  if (operand == nullptr || !EndsOperand(look.Peek(), info.nBinary)) {
    return nullptr;
  }
  PLObject* right = nullptr;
  if (operand->m_nKind == PLCode::kindSymbol) {
    right = PeekVariable(static_cast<PLCodeSymbol*>(operand));
  } else if (operand->m_nKind == PLCode::kindLiteral && (m_nOptions & optionIntegerAsNumber) == 0) {
    right = static_cast<PLCodeLiteral*>(operand)->m_pValue;
  }
  PLObject* left = right != nullptr ? PeekVariable(symbol) : nullptr;
  if (left == nullptr) {
    return nullptr;
  }
  code = look;
  applied = true;
  return ApplyOperatorToValues(left, right, op, false);
}

PLObject* PLContext::EvaluateShortCircuit(PLCodeStream& code, PLObject* left, int32_t op) {
  bool truth = left->IsTrue();
  ReleaseObject(left);
  int precedence = g_operatorTable[op].nBinary;
  // The left side decides when it is false for && or true for ||; the right side is then skipped
  // without being run, so it has no effects.
  bool decided = op == operatorAnd ? !truth : truth;
  if (decided) {
    SkipExpression(code, precedence);
    return NewBoolean(truth);
  }
  // The limit matches the one used for skipping, so both ways leave the stream at the same token.
  PLObject* right = Evaluate(code, precedence);
  if (right == nullptr) {
    return nullptr;
  }
  bool result = right->IsTrue();
  ReleaseObject(right);
  return NewBoolean(result);
}

// Only the chosen branch is evaluated, but the other is still skipped with the same limit, so the
// stream ends at the same place whichever way the condition goes.
PLObject* PLContext::EvaluateConditional(PLCodeStream& code, PLObject* condition) {
  bool truth = condition->IsTrue();
  ReleaseObject(condition);
  PLObject* result = nullptr;
  if (truth) {
    result = Evaluate(code, 2);
    if (result == nullptr) {
      return nullptr;
    }
  } else {
    SkipExpression(code, 2);
  }
  if (code.NextOperator(operatorColon) == nullptr) {
    RaiseException(u"数式の書式エラー：? に対応する : が見つかりません");
    ReleaseObject(result);
    return nullptr;
  }
  if (truth) {
    SkipExpression(code, 4);
    return result;
  }
  return Evaluate(code, 4);
}

PLObject* PLContext::EvaluateMember(PLCodeStream& code, PLObject* left, int32_t op) {
  PLCodeSymbol* symbol = code.NextSymbol(nullptr);
  if (symbol == nullptr) {
    RaiseException(u"数式の書式エラー：メンバが指定されていません");
    ReleaseObject(left);
    return nullptr;
  }
  return EvaluateMemberOf(symbol, left, op);
}

// Takes over left and returns the member as a new reference. A function of the class comes before
// the object's own member; for the scope operator a class is searched only if left is itself a
// class.
PLObject* PLContext::EvaluateMemberOf(const PLCodeSymbol* symbol, PLObject* left, int32_t op) {
  const char16_t* name = symbol->m_strName.GetString();
  // Held while its class is asked: a store into left's variable on another
  // thread may release it meanwhile.
  const PLObjectHolder held(AcquireDereferenced(this, left), this);
  PLObject* target = held.Get();
  PLClass* type = nullptr;
  if (op == operatorScope) {
    type = target != nullptr && target->GetTypeCode() == typeClass ? static_cast<PLClass*>(target) : nullptr;
  } else if (target != nullptr) {
    type = target->GetClass();
  }
  // The class's function, kept for the member's token while the classes
  // stay as they are.
  PLObject* member =
      type != nullptr ? PLObject::Retain(GetNativeCallSites().FindClassFunction(type, symbol)) : nullptr;
  if (member == nullptr) {
    member = GetMemberOfToken(this, left, symbol);
  }
  if (member == nullptr) {
    if (m_pException == nullptr) {
      // Without a target, left was null, which raises NullPointerException by name instead of the
      // plain missing-member error.
      if (target != nullptr) {
        RaiseNamed(name, u" メンバが見つかりません");
      } else {
        SSystem::SString message(u"null ポインタに対して ");
        message += name;
        message += u" メンバを参照しています";
        RaiseExceptionByName(message.GetString(), u"NullPointerException");
      }
    }
    ReleaseObject(left);
    return nullptr;
  }
  // For a scope access the container is the class itself, not the value that led to it; the class
  // is retained before left is released.
  PLObject* container = op == operatorScope && type != nullptr ? PLObject::Retain(type) : left;
  if (op == operatorScope && type != nullptr) {
    ReleaseObject(left);
  }
  if (!CheckMemberAccess(container, member, name)) {
    ReleaseObject(member);
    ReleaseObject(container);
    return nullptr;
  }
  // The container's reference is passed on here, so unlike on the failure paths it is not
  // released.
  SetMemberContainer(container);
  return member;
}

PLObject* PLContext::EvaluateCall(PLObject* value, PLParenthesis* group) {
  PLCodeStream code(group);
  // Arguments are read one by one as Call asks for them, all from the same stream, which therefore
  // lives outside the lambda.
  return PLParsedEvaluator::Call(this, value, [&]() { return EvaluateNextArgument(code, group); });
}

PLObject* PLContext::EvaluateIndex(PLObject* value, PLParenthesis* group, bool assigned) {
  return PLParsedEvaluator::Index(this, value, group, assigned, [&]() {
    // Each call of the lambda starts a new stream, so the index is read from the group's
    // beginning.
    PLCodeStream inner(group);
    return Evaluate(inner, 0);
  });
}

}  // namespace Palimor
