// Palimor::PLParsedExpression: the expression reader. It walks the tokens as
// Evaluate, EvaluateOperand and EvaluateOperators do and gives up (null) at
// every token where their reading would depend on a value, raise, or take a
// form kept to the tokens; where a short-circuit or a conditional skips a
// part, the skip must end where the reading of the part ends.
#include "common/palimor/pl_parsed_expression.h"

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

namespace {

using Eval = PLParsedExpression::Eval;
using Step = PLParsedExpression::Step;
using OperandKind = PLParsedExpression::OperandKind;
using StepKind = PLParsedExpression::StepKind;

// Tells SkipOperand whether the token behind a round group starts an operand, so that the group is
// crossed as a cast together with what it casts. Null, an operator or another group answers false,
// and the group is then the operand itself.
bool StartsSkippedOperand(const PLCode* code) {
  return code != nullptr && (code->m_nKind == PLCode::kindLiteral || code->m_nKind == PLCode::kindSymbol ||
                             code->m_nKind == PLCode::kindKeyword);
}

// A plain operation's Integer literal on the right (`n - 1`) and its
// Integer operator, read once: the run needs neither the literal's object
// nor the operators' table.
void ReadIntegerLiteral(Eval& eval) {
  // The caller sets plainSymbol, plainOp and plainRight first: plainRight may be cast to a literal
  // only when plainSymbol is false.
  const PLInteger* literal =
      eval.plainSymbol ? nullptr : PLIntegerOperation::AsInteger(static_cast<PLCodeLiteral*>(eval.plainRight)->m_pValue);
  const int binary = PLIntegerOperation::BinaryOperatorOf(eval.plainOp);
  // Both fields are set together or not at all, so plainIntegerOp staying at -1 tells a run that
  // plainRightInteger means nothing. For `n - 1` the value kept is 1.
  if (literal == nullptr || binary < 0) {
    return;
  }
  eval.plainIntegerOp = binary;
  eval.plainRightInteger = literal->GetValue();
}

// Eval's shapes of its steps.
void ReadShapes(Eval& eval) {
  const size_t steps = eval.steps.size();
  eval.plainAlone = eval.plainFirst && steps == 1;
  eval.callAlone = eval.callFirst && steps == 1;
  // In `fib(n - 1) + fib(n - 2)` the second call lies inside the right side of the binary step, so
  // there are two steps and not three. A short-circuit after the call has a kind of its own and
  // does not count.
  eval.callThenBinary = eval.callFirst && steps == 2 && eval.steps[1].kind == StepKind::binary;
  // The size test comes first because steps[0] and steps[1] are read after it. The scope operator
  // makes a member step as well, so the operator is tested besides the kind.
  eval.methodFirst = steps >= 2 && !eval.lessFollows && eval.constant == PLConstantName::none &&
                     eval.steps[0].kind == StepKind::member && eval.steps[0].op == operatorMember &&
                     eval.steps[0].symbol != nullptr && eval.steps[1].kind == StepKind::call &&
                     eval.steps[1].argumentCount <= PLParsedExpression::kFewArguments;
}

// One Reader serves one parse. m_nDepth is shared by ReadEval and Skip, so both nest under the
// same limit. A failure does not move the stream back: null or false travels up and the whole
// parse is dropped.
class Reader {
 public:
  std::unique_ptr<Eval> ReadEval(PLCodeStream& code, int precedence, bool leftmost);
  bool ReadSteps(PLCodeStream& code, Eval& eval);

 private:
  bool ReadOperand(PLCodeStream& code, PLCode* token, Eval& eval, bool leftmost);
  bool ReadOperator(PLCodeStream& code, Eval& eval, int32_t op);
  bool ReadCall(PLParenthesis* group, Step& step);
  // The right side of a short-circuit or conditional read into slot, which
  // SkipExpression must cross to the same cursor.
  bool ReadSkippable(PLCodeStream& code, int precedence, std::unique_ptr<Eval>& slot, int32_t& at);
  // SkipExpression's walk without its depth count (the run checks that).
  bool Skip(PLCodeStream& code, int precedence);
  bool SkipOperand(PLCodeStream& code);

  int32_t m_nDepth = 0;
};

// Reads one operand and then the steps that bind tighter than precedence, and leaves the cursor on
// the first token that does not belong to them. leftmost is true only for the root Parse starts;
// each nested read passes false.
std::unique_ptr<Eval> Reader::ReadEval(PLCodeStream& code, int precedence, bool leftmost) {
  PLParsedEvaluator::EvaluateDepth depth(m_nDepth);
  PLCode* token = code.Next();
  // No token left is a failure here, so an empty round group as an operand ends the parse. Calls
  // and indexes test for empty contents before they read, because there emptiness is allowed.
  if (depth.TooDeep() || token == nullptr) {
    return nullptr;
  }
  auto eval = std::make_unique<Eval>();
  eval->precedence = precedence;
  eval->group = code.GetGroup();
  if (!ReadOperand(code, token, *eval, leftmost) || !ReadSteps(code, *eval)) {
    return nullptr;
  }
  // Only a name with steps behind it can have one of the shapes. The root of ParseOperators has no
  // operand and does not come through here, so its flags keep their defaults.
  if (eval->operand == OperandKind::symbol && !eval->steps.empty()) {
    // The shape EvaluatePlainOperation tries first.
    const Step& first = eval->steps.front();
    const PLOperatorInfo& info = g_operatorTable[first.op];
    const Eval* right = first.right.get();
    // The right side must be a single token: in `a + b * c` it has a step of its own, so the
    // operation is not plain. For a call or index step op is 0, and the kind test keeps that table
    // entry from counting.
    eval->plainFirst = first.kind == StepKind::binary && (info.nFlags & operatorKindSpecial) == 0 &&
                       OnlyReadsOperand(first.op) && right != nullptr && right->steps.empty() &&
                       (right->operand == OperandKind::symbol ||
                        (right->operand == OperandKind::literal &&
                         static_cast<PLCodeLiteral*>(right->token)->m_pValue != nullptr));
    eval->callFirst = first.kind == StepKind::call;
    if (eval->plainFirst) {
      eval->plainSymbol = right->operand == OperandKind::symbol;
      eval->plainOp = first.op;
      eval->plainRight = right->token;
      ReadIntegerLiteral(*eval);
    }
    ReadShapes(*eval);
  }
  // ReadCall tests this flag to leave arguments such as `i` or `1` without an arithmetic reading.
  // It is set outside the block above because a literal can have it too.
  eval->operandAlone = eval->steps.empty() && (eval->operand == OperandKind::literal ||
                                               (eval->operand == OperandKind::symbol && !eval->lessFollows &&
                                                eval->constant == PLConstantName::none));
  return eval;
}

bool Reader::ReadOperand(PLCodeStream& code, PLCode* token, Eval& eval, bool leftmost) {
  eval.token = token;
  switch (token->m_nKind) {
    case PLCode::kindLiteral:
      eval.operand = OperandKind::literal;
      return true;
    case PLCode::kindSymbol:
      eval.operand = OperandKind::symbol;
      eval.lessFollows = IsOperatorCode(code.Peek(), operatorLess);
      eval.constant = PLConstantNames::Of(static_cast<PLCodeSymbol*>(token)->m_strName);
      // A '<' behind a name could open a generic type, which depends on what the name holds at run
      // time. Only the leftmost name of Parse's root may have one, marked by lessFollows; `a + b <
      // c` gives null at b.
      return leftmost || !eval.lessFollows;
    case PLCode::kindKeyword:
      eval.operand = OperandKind::thisKeyword;
      return static_cast<PLCodeControl*>(token)->m_nKeyword == keywordThis;
    case PLCode::kindOperator: {
      eval.op = static_cast<PLCodeOperator*>(token)->m_nOperator;
      if (eval.op == operatorNew || (g_operatorTable[eval.op].nFlags & operatorKindPrefix) == 0) {
        return false;
      }
      eval.operand = OperandKind::prefix;
      // At level 15 only operators whose level is above 15 join the prefix's operand; the others
      // stay for the steps of this Eval.
      eval.inner = ReadEval(code, 15, false);
      return eval.inner != nullptr;
    }
    case PLCode::kindGroup: {
      auto* group = static_cast<PLParenthesis*>(token);
      if (group->m_nBracket != PLParenthesis::bracketRound) {
        return false;
      }
      // A class in the group would be a cast of what follows: only where
      // nothing can follow as an operand (the cast then fails at once).
      PLCodeStream look = code;
      const PLCode* next = look.Peek();
      // Any next token but an operator is refused, and so is an operator with the prefix flag,
      // since it could begin the operand of a cast. The end of the range or an operator without
      // that flag lets the group stand.
      if (next != nullptr && (next->m_nKind != PLCode::kindOperator ||
                              (g_operatorTable[static_cast<const PLCodeOperator*>(next)->m_nOperator].nFlags &
                               operatorKindPrefix) != 0)) {
        return false;
      }
      eval.operand = OperandKind::group;
      // The contents are read through a stream of their own, so code stays just behind the group
      // while inner is read.
      eval.after = code.GetCursor();
      PLCodeStream inner(group);
      eval.inner = ReadEval(inner, 0, false);
      return eval.inner != nullptr;
    }
    default:
      return false;
  }
}

// The precedence climb: takes each operator whose level is above eval.precedence and returns true
// at the first that is not, leaving it unread. False means that the expression as a whole is given
// up, not that it ends here.
bool Reader::ReadSteps(PLCodeStream& code, Eval& eval) {
  for (;;) {
    PLCode* token = code.Peek();
    if (token == nullptr) {
      return true;
    }
    if (token->m_nKind == PLCode::kindGroup) {
      auto* group = static_cast<PLParenthesis*>(token);
      if (group->m_nBracket == PLParenthesis::bracketCurly) {
        return false;
      }
      code.Next();
      Step step{group->m_nBracket == PLParenthesis::bracketRound ? StepKind::call : StepKind::index};
      step.group = group;
      // The group must be taken first: Peek then sees the token behind the bracket, where an
      // assignment to the element would stand.
      step.assigned = step.kind == StepKind::index && IsAssignmentAfter(code.Peek(), eval.precedence);
      if (step.kind == StepKind::call) {
        if (!ReadCall(group, step)) {
          return false;
        }
      } else if (group->m_tokens.GetLength() != 0) {
        // An empty index does not get here and keeps right null, which is no failure.
        PLCodeStream inner(group);
        step.right = ReadEval(inner, 0, false);
        if (step.right == nullptr) {
          return false;
        }
      }
      eval.steps.push_back(std::move(step));
      continue;
    }
    if (token->m_nKind != PLCode::kindOperator) {
      return false;
    }
    int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
    const PLOperatorInfo& info = g_operatorTable[op];
    // The postfix flag is tested before the binary one, so an operator with both is read as a
    // postfix. Skip tests them in the same order.
    if ((info.nFlags & operatorKindPostfix) != 0) {
      if (eval.precedence >= info.nPostfix) {
        return true;
      }
      code.Next();
      eval.steps.push_back(Step{StepKind::postfix, op});
      continue;
    }
    if ((info.nFlags & operatorKindBinary) == 0) {
      return false;
    }
    // An equal level stops the climb too. In `a - b - c` the right side of the first `-` ends
    // after b, and the second `-` becomes the next step of the outer Eval, which groups from the
    // left.
    if (eval.precedence >= info.nBinary) {
      return true;
    }
    code.Next();
    if (!ReadOperator(code, eval, op)) {
      return false;
    }
  }
}

// Entered with the operator already taken, so the cursor is at the start of its right side. The
// step joins eval.steps only once its parts are all read.
bool Reader::ReadOperator(PLCodeStream& code, Eval& eval, int32_t op) {
  const PLOperatorInfo& info = g_operatorTable[op];
  Step step{StepKind::binary, op};
  step.group = code.GetGroup();
  if (op == operatorAnd || op == operatorOr) {
    step.kind = StepKind::shortCircuit;
    if (!ReadSkippable(code, info.nBinary, step.right, step.at)) {
      return false;
    }
  } else if (op == operatorQuestion) {
    step.kind = StepKind::conditional;
    // In `c ? x : y` x is read at level 2 and y at level 4. Skip uses the same two numbers, and
    // they must change together, or ReadSkippable would find the cursors apart.
    if (!ReadSkippable(code, 2, step.right, step.at) || code.NextOperator(operatorColon) == nullptr ||
        !ReadSkippable(code, 4, step.other, step.otherAt)) {
      return false;
    }
  } else if (op == operatorMember || op == operatorScope) {
    step.kind = StepKind::member;
    step.at = code.GetCursor();
    step.symbol = code.NextSymbol(nullptr);
    if (step.symbol == nullptr) {
      return false;
    }
  } else if ((info.nFlags & operatorKindSpecial) != 0) {
    // Special operators without a branch above are left to the token reading.
    return false;
  } else {
    // An assignment reads its right side one level lower, so `a = b = c` takes `b = c` as the
    // right side of the first `=`.
    int right = info.nBinary - ((info.nFlags & operatorKindAssignment) != 0 ? 1 : 0);
    PLCodeStream look = code;
    PLCode* next = look.Next();
    // The copy looks ahead without moving code. The literal's object is lent to the step only when
    // the literal is the whole right side; right is still read below, so both describe the same
    // tokens.
    if (OnlyReadsOperand(op) && next != nullptr && next->m_nKind == PLCode::kindLiteral && EndsOperand(look.Peek(), right)) {
      step.literal = static_cast<PLCodeLiteral*>(next)->m_pValue;
    }
    step.right = ReadEval(code, right, false);
    if (step.right == nullptr) {
      return false;
    }
  }
  eval.steps.push_back(std::move(step));
  return true;
}

// Each argument must be followed by a comma or the end of the group, so one unreadable argument
// refuses the call. `f()` skips the loop and has a count of 0.
bool Reader::ReadCall(PLParenthesis* group, Step& step) {
  PLCodeStream code(group);
  while (code.Peek() != nullptr) {
    std::unique_ptr<Eval> argument = ReadEval(code, 1, false);
    if (argument == nullptr || (code.NextOperator(operatorComma) == nullptr && code.Peek() != nullptr)) {
      return false;
    }
    // A lone operand or a lone plain operation has a shorter way already: `n - 1` gets no
    // arithmetic, while `n * 2 - 1` is offered to PLIntegerExpression.
    if (!argument->operandAlone && !argument->plainAlone) {
      argument->arithmetic = PLIntegerExpression::Read(*argument);
    }
    step.arguments.push_back(std::move(argument));
  }
  step.argumentCount = step.arguments.size();
  return true;
}

bool Reader::ReadSkippable(PLCodeStream& code, int precedence, std::unique_ptr<Eval>& slot, int32_t& at) {
  at = code.GetCursor();
  PLCodeStream skipped = code;
  slot = ReadEval(code, precedence, false);
  // The two walks can end apart: SkipOperand crosses a prefix's operand at the table's nPrefix
  // where ReadOperand uses 15, and Skip does not look inside groups. A part where they differ is
  // refused, so a run may either read it or jump over it.
  return slot != nullptr && Skip(skipped, precedence) && skipped.GetCursor() == code.GetCursor();
}

// Crosses one operand without judging it: no token left, or an operator that is no prefix, counts
// as crossed.
bool Reader::SkipOperand(PLCodeStream& code) {
  PLCode* token = code.Next();
  if (token == nullptr) {
    return true;
  }
  if (token->m_nKind == PLCode::kindOperator) {
    int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
    return (g_operatorTable[op].nFlags & operatorKindPrefix) == 0 || Skip(code, g_operatorTable[op].nPrefix);
  }
  if (token->m_nKind == PLCode::kindKeyword && static_cast<PLCodeControl*>(token)->m_nKeyword == keywordFunction) {
    return false;
  }
  if (token->m_nKind == PLCode::kindGroup &&
      static_cast<PLParenthesis*>(token)->m_nBracket == PLParenthesis::bracketRound &&
      StartsSkippedOperand(code.Peek())) {
    return Skip(code, 15);
  }
  return true;
}

// Follows ReadSteps branch by branch but builds nothing. Where ReadSteps gives up, at a curly
// group or a token that is no usable operator, this walk just stops with true. A level changed in
// one must be changed in the other.
bool Reader::Skip(PLCodeStream& code, int precedence) {
  PLParsedEvaluator::EvaluateDepth depth(m_nDepth);
  if (depth.TooDeep() || !SkipOperand(code)) {
    return false;
  }
  while (PLCode* token = code.Peek()) {
    if (token->m_nKind == PLCode::kindGroup) {
      if (static_cast<PLParenthesis*>(token)->m_nBracket == PLParenthesis::bracketCurly) {
        return true;
      }
      code.Next();
      continue;
    }
    if (token->m_nKind != PLCode::kindOperator) {
      return true;
    }
    int32_t op = static_cast<PLCodeOperator*>(token)->m_nOperator;
    const PLOperatorInfo& info = g_operatorTable[op];
    if ((info.nFlags & operatorKindPostfix) != 0) {
      if (precedence >= info.nPostfix) {
        return true;
      }
      code.Next();
      continue;
    }
    if ((info.nFlags & operatorKindBinary) == 0 || precedence >= info.nBinary) {
      return true;
    }
    code.Next();
    bool crossed = true;
    if (op == operatorMember || op == operatorScope) {
      // The result can be dropped here, as can that of the colon below: Skip runs only after
      // ReadEval has read the same part, and that reading fails without the name or the colon.
      code.NextSymbol(nullptr);
    } else if (op == operatorQuestion) {
      crossed = Skip(code, 2);
      code.NextOperator(operatorColon);
      crossed = crossed && Skip(code, 4);
    } else {
      crossed = Skip(code, info.nBinary - ((info.nFlags & operatorKindAssignment) != 0 ? 1 : 0));
    }
    if (!crossed) {
      return false;
    }
  }
  return true;
}

}  // namespace

// On null *end is left as it was. On success it is the cursor of the first token the expression
// did not take.
std::unique_ptr<PLParsedExpression> PLParsedExpression::Parse(PLParenthesis* group, int32_t start, int precedence,
                                                              int32_t* end) {
  PLCodeStream code(group);
  code.SetCursor(start);
  Reader reader;
  std::unique_ptr<Eval> root = reader.ReadEval(code, precedence, true);
  if (root == nullptr) {
    return nullptr;
  }
  auto parsed = std::make_unique<PLParsedExpression>();
  parsed->m_pRoot = std::move(root);
  parsed->m_nStart = start;
  parsed->m_nEnd = code.GetCursor();
  *end = parsed->m_nEnd;
  return parsed;
}

// ReadSteps may succeed without taking a step, when no token is left or the first operator binds
// too loosely; *end then equals start.
std::unique_ptr<PLParsedExpression> PLParsedExpression::ParseOperators(PLParenthesis* group, int32_t start,
                                                                       int precedence, int32_t* end) {
  PLCodeStream code(group);
  code.SetCursor(start);
  Reader reader;
  auto root = std::make_unique<Eval>();
  root->precedence = precedence;
  root->group = group;
  if (!reader.ReadSteps(code, *root)) {
    return nullptr;
  }
  const std::vector<Step>& steps = root->steps;
  // right points into the tree that root owns. Moving root into parsed does not move that Eval, so
  // the pointers kept below hold as long as parsed does.
  const Eval* right = steps.size() == 1 && steps[0].op == operatorAssign ? steps[0].right.get() : nullptr;
  auto parsed = std::make_unique<PLParsedExpression>();
  const bool statement = right != nullptr && IsOperatorCode(code.Peek(), operatorSemicolon);
  // A plain value must be the whole right side, as in `s = n - 1;`. A called value may go on after
  // its call, as in `s = next() & 255;`, so its steps are not counted.
  if (statement && right->plainFirst && right->steps.size() == 1) {
    parsed->m_pPlainValue = right;
  }
  if (statement && (right->callFirst || right->methodFirst) && !right->plainFirst) {
    parsed->m_pCalledValue = right;
  }
  parsed->m_pRoot = std::move(root);
  parsed->m_nStart = start;
  parsed->m_nEnd = code.GetCursor();
  *end = parsed->m_nEnd;
  return parsed;
}

}  // namespace Palimor
