// Palimor::PLParsedEvaluator: the run of parsed expressions, each part as
// PLContext::Evaluate, EvaluateOperand and EvaluateOperators run it.
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"

#include <cstring>

#include "common/palimor/pl_callee_hold.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_native_call_sites_step.h"
#include "common/palimor/pl_object_holder.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_statements.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

namespace {

using Eval = PLParsedExpression::Eval;
using Step = PLParsedExpression::Step;
using OperandKind = PLParsedExpression::OperandKind;
using StepKind = PLParsedExpression::StepKind;

const PLCodeSymbol* SymbolOf(const Eval& eval) { return static_cast<const PLCodeSymbol*>(eval.token); }

// The new value of constant kind (not none).
PLObject* NewConstant(PLContext* context, PLConstantName kind) {
  switch (kind) {
    case PLConstantName::null:
      return context->NewPointer(nullptr, nullptr);
    case PLConstantName::truth:
      return context->NewBoolean(true);
    case PLConstantName::falsehood:
      return context->NewBoolean(false);
    case PLConstantName::undefined:
    case PLConstantName::none:
      break;
  }
  return context->NewReference(nullptr);
}

}  // namespace

// One run of a parsed expression on a context.
class PLParsedEvaluator::Run {
 public:
  explicit Run(PLContext* context) : m_pContext(context) {}

  // receiver, when given, is the variable of eval.methodFirst's name (what
  // FindVariable answers for it, borrowed; eval.constant none), taken for
  // the operand's look-up.
  PLObject* RunEval(const Eval& eval, PLObject* receiver = nullptr);
  // RunEval of an expression that may start with a call of a name (a
  // binary step's right side, `fib(n - 2)`; a statement's whole
  // expression): the call made without RunEval's own call.
  [[gnu::always_inline]] PLObject* RunRight(const Eval& eval);
  PLObject* RunSteps(const Eval& eval, size_t first, PLObject* value);
  // RunEval's way on from its operand's value (its reference taken).
  [[gnu::always_inline]] PLObject* RunAfterOperand(const Eval& eval, PLObject* value);
  // EvaluatePlainOperation: applied set when both operands were found.
  PLObject* RunPlain(const Eval& eval, bool& applied);
  // The two operands of a plain operation, borrowed, right first as
  // RunPlain finds them; false when either is not found that way.
  // Inline: a call's argument `n - 1` reads its two operands here.
  [[gnu::always_inline]] bool PeekPlainOperands(const Eval& eval, PLObject*& left, PLObject*& right);
  // A variable already found for symbol (a plain assignment's own): peeks
  // of the same name answer it, as a look-up again would, without the walk.
  void KnowVariable(const PLCodeSymbol* symbol, PLObject* variable) {
    m_pKnownSymbol = symbol;
    m_pKnownVariable = variable;
  }
  // A first name that is a class with '<' after it: the tokens take over.
  bool Diverged() const { return m_bDiverged; }
  // RunArgument for a caller outside the run of the call's expression.
  PLObject* RunCallArgument(const Step& step, const Eval& argument) { return RunArgument(step, argument); }
  // RunSteps for a caller outside the run of the expression.
  PLObject* RunStepsOf(const Eval& eval, size_t first, PLObject* value) { return RunSteps(eval, first, value); }

 private:
  static constexpr size_t kFewArguments = PLParsedExpression::kFewArguments;
  static constexpr size_t kManyArguments = 16;

  PLObject* RunOperand(const Eval& eval);
  PLObject* RunSymbol(const Eval& eval);
  PLObject* RunGroup(const Eval& eval);
  // Inline into the loop of steps, its one caller.
  [[gnu::always_inline]] PLObject* RunStep(const Step& step, PLObject* value);
  // Inline into the step's run: the sum of two calls' results makes no
  // call of its own for its operator.
  [[gnu::always_inline]] PLObject* RunBinary(const Step& step, PLObject* value);
  PLObject* RunShortCircuit(const Step& step, PLObject* value);
  PLObject* RunConditional(const Step& step, PLObject* value);
  PLObject* RunCall(const Step& step, PLObject* value);
  // RunCall of a function with at most kFewArguments arguments, as Call
  // runs it, the arguments held in an array of its own; the caller holds
  // the function until the call is done (PLCalleeHold).
  // Inline into its two callers: a named call (`fib(n - 1)`) makes one call
  // fewer on its way to the prototype.
  // Receiver: PLCallReceiver, or NoReceiver where no container is left to
  // be the call's `this`.
  template <class Receiver, size_t kRoom = kFewArguments>
  [[gnu::always_inline]] PLObject* RunFunctionCall(const Step& step, PLFunctionObject* function);
  // RunCall of a function with more than kFewArguments arguments and at
  // most kManyArguments (a drawing call's ten): their array on the stack as
  // well, out of line so that calls of few keep their small frame.
  [[gnu::noinline]] PLObject* RunManyArgumentCall(const Step& step, PLObject* value, PLFunctionObject* function);
  // The call of function (value's target) with the callee held while the
  // arguments run, as RunCall makes it.
  template <size_t kRoom>
  [[gnu::always_inline]] PLObject* RunHeldFunctionCall(const Step& step, PLObject* value, PLFunctionObject* function);
  // The same for a call of one argument (`fib(n - 1)`, `c.add(1)`): no
  // loop over the arguments and their releases.
  template <class Receiver>
  [[gnu::always_inline]] PLObject* RunOneArgumentCall(const Step& step, PLFunctionObject* function);
  // An argument's value as the call's loop evaluates it, with the
  // position of the list it is in.
  [[gnu::always_inline]] PLObject* RunArgument(const Step& step, const Eval& argument);
  // A call's receiver when no member container is left when the call
  // starts: the one PLCallReceiver would take is null, and so is its `this`
  // whatever the arguments leave.
  struct NoReceiver {
    explicit NoReceiver(PLContext*) {}
    PLObject* Get() const { return nullptr; }
  };
  // An expression that starts with a call of a name (callFirst) whose
  // variable PeekVariable finds holding a function (`fib(n - 1)`): the call made
  // with the function held (PLCalleeHold), not its variable, then the steps
  // after it; called is false with nothing done otherwise. Both come back
  // in registers: a call's expression writes no flag for them.
  struct NamedCall {
    PLObject* result;
    bool called;
  };
  // It starts a cache line: where its branches fall then no longer moves
  // with the code before it.
  [[gnu::aligned(64)]] NamedCall RunNamedFunctionCall(const Eval& eval);
  // An argument that is a plain operation alone on two Integers (`n - 1`):
  // the new value RunEval would give, without its level of evaluation
  // (checked against the cap it would count) or an operator's call; null
  // with nothing done otherwise.
  // Inline into the call's loop of arguments: `fib(n - 1)` pays no call
  // for its argument.
  [[gnu::always_inline]] PLObject* RunIntegerArgument(const Eval& eval);
  // An argument that is a literal or a name alone (operandAlone): the
  // literal's copy or the variable with a reference of its own, as RunEval
  // gives them, without its levels; null with nothing done when the short
  // look-up does not answer the name or the general reading must run.
  [[gnu::always_inline]] PLObject* RunOperandArgument(const Eval& eval);
  // An argument of Integer and Number arithmetic (Eval::arithmetic): the
  // new value RunEval would give, as a store of it makes it; null with
  // nothing done where that reading refuses.
  [[gnu::always_inline]] PLObject* RunArithmeticArgument(const PLIntegerExpression& arithmetic);
  // The plain operation's two Integers read into operation, as
  // PeekPlainOperands and PLIntegerOperation::Read find them; false when
  // either is none.
  [[gnu::always_inline]] bool ReadPlainIntegers(const Eval& eval, PLIntegerOperation& operation);
  // What two Integers' operator gives (operation read): a new Integer, or a
  // Boolean of a comparison.
  [[gnu::always_inline]] PLObject* NewValueOf(const PLIntegerOperation& operation) {
    return operation.IsComparison() ? m_pContext->NewBoolean(operation.Truth())
                                    : m_pContext->NewInteger64(operation.Result());
  }
  // A binary step whose right side is a literal (step.literal) on value,
  // a call's result (its reference), when both are Integers: the new value
  // RunBinary would give, as an argument's `n - 1` makes it (value written
  // in place when it is a temporary only this run holds, as RunBinary
  // writes a right side it computed), value's reference let go of; null
  // with nothing done otherwise. Out of line: the named call it is asked
  // from keeps the rest of its code inline.
  [[gnu::noinline]] PLObject* ApplyToLiteral(const Step& step, PLObject* value) {
    PLIntegerOperation operation;
    if (LiteralsAsNumbers() || !operation.Read(step.op, value, step.literal)) {
      return nullptr;
    }
    m_pContext->SetMemberContainer(nullptr);
    PLInteger* temporary = PLIntegerOperation::AsInteger(value);
    if (!operation.IsComparison() && temporary != nullptr && PLIntegerOperation::IsPrivateInteger(temporary)) {
      operation.StoreResult(temporary, m_pContext->m_builtins.pInteger);
      return value;
    }
    PLObject* result = NewValueOf(operation);
    ReleaseOperand(value);
    return result;
  }
  // An operand's reference let go of: a call's Integer result that only
  // the expression held (the right side of `fib(n - 1) + fib(n - 2)`) goes
  // straight back to its pool, as its end through ReleaseObject would take
  // it there.
  [[gnu::always_inline]] void ReleaseOperand(PLObject* operand) {
    if (operand->GetTypeCode() == typeInteger && operand->IsSoleReference()) {
      m_pContext->EndLeafValue(operand);
      return;
    }
    m_pContext->ReleaseObject(operand);
  }
  // A step's value as the loop of steps keeps it: a step that gave nothing
  // without raising gives a null pointer.
  [[gnu::always_inline]] PLObject* KeptStepValue(PLObject* value) {
    if (value == nullptr && m_pContext->m_pException == nullptr) {
      return m_pContext->NewPointer(nullptr, nullptr);
    }
    return value;
  }
  // The steps' answer: null, the value let go of, once an exception is
  // pending.
  [[gnu::always_inline]] PLObject* StepsAnswer(PLObject* value) {
    if (m_pContext->m_pException != nullptr) {
      m_pContext->ReleaseObject(value);
      return nullptr;
    }
    return value;
  }
  void SkipPart(PLParenthesis* group, int32_t at, int precedence);
  bool LiteralsAsNumbers() const { return (m_pContext->m_nOptions & PLContext::optionIntegerAsNumber) != 0; }

  // Inline: an argument's and a plain operation's operands read here.
  [[gnu::always_inline]] PLObject* PeekName(const PLCodeSymbol* symbol) {
    const PLCodeSymbol* known = m_pKnownSymbol;
    if (known != nullptr && known->HasSameName(symbol)) {
      return m_pKnownVariable;
    }
    return m_pContext->PeekKeptVariable(symbol);
  }

  PLContext* m_pContext;
  const PLCodeSymbol* m_pKnownSymbol = nullptr;
  PLObject* m_pKnownVariable = nullptr;
  bool m_bDiverged = false;
};

PLObject* PLParsedEvaluator::Run::RunEval(const Eval& eval, PLObject* receiver) {
  PLContext* context = m_pContext;
  PLParsedEvaluator::EvaluateDepth depth(context->m_nEvaluateDepth);
  if (depth.TooDeep()) {
    context->RaiseException(u"数式が複雑すぎます");
    return nullptr;
  }
  context->SetMemberContainer(nullptr);
  if (receiver != nullptr) {
    return RunAfterOperand(eval, PLObject::Retain(receiver));
  }
  if (eval.plainFirst) {
    bool applied = false;
    PLObject* result = RunPlain(eval, applied);
    if (applied) {
      // An argument such as `n - 1` is the plain operation alone.
      if (result != nullptr && eval.plainAlone && context->m_pException == nullptr) {
        return result;
      }
      return result != nullptr ? RunSteps(eval, 1, result) : nullptr;
    }
  }
  if (eval.callFirst) {
    const NamedCall call = RunNamedFunctionCall(eval);
    if (call.called) {
      return call.result;
    }
  }
  PLObject* value = RunOperand(eval);
  if (m_bDiverged) {
    return nullptr;
  }
  if (value == nullptr) {
    if (context->m_pException != nullptr) {
      return nullptr;
    }
    value = context->NewPointer(nullptr, nullptr);
  }
  return RunAfterOperand(eval, value);
}

inline PLObject* PLParsedEvaluator::Run::RunAfterOperand(const Eval& eval, PLObject* value) {
  PLObject* called = nullptr;
  if (eval.methodFirst && PLNativeMethodStep::Evaluate(m_pContext, eval, value, called)) {
    return RunSteps(eval, 2, KeptStepValue(called));
  }
  return RunSteps(eval, 0, value);
}


inline bool PLParsedEvaluator::Run::PeekPlainOperands(const Eval& eval, PLObject*& left, PLObject*& right) {
  right = nullptr;
  if (eval.plainSymbol) {
    right = PeekName(static_cast<const PLCodeSymbol*>(eval.plainRight));
  } else if (!LiteralsAsNumbers()) {
    right = static_cast<PLCodeLiteral*>(eval.plainRight)->m_pValue;
  }
  left = right != nullptr ? PeekName(SymbolOf(eval)) : nullptr;
  return left != nullptr;
}

PLObject* PLParsedEvaluator::Run::RunPlain(const Eval& eval, bool& applied) {
  PLObject* left = nullptr;
  PLObject* right = nullptr;
  if (!PeekPlainOperands(eval, left, right)) {
    return nullptr;
  }
  applied = true;
  // Two Integers (or their cells) give what their operator would, without
  // its virtual calls.
  PLIntegerOperation operation;
  if (operation.Read(eval.plainOp, left, right)) {
    return NewValueOf(operation);
  }
  return m_pContext->ApplyOperatorToValues(left, right, eval.plainOp, false);
}

PLObject* PLParsedEvaluator::Run::RunOperand(const Eval& eval) {
  PLContext* context = m_pContext;
  switch (eval.operand) {
    case OperandKind::literal: {
      PLObject* literal = static_cast<PLCodeLiteral*>(eval.token)->m_pValue;
      return literal != nullptr ? literal->CloneDeep(context) : nullptr;
    }
    case OperandKind::thisKeyword:
      if (context->m_pThis == nullptr) {
        context->RaiseException(u"this は存在しません");
        return nullptr;
      }
      return PLObject::Retain(context->m_pThis);
    case OperandKind::prefix: {
      PLObject* operand = RunEval(*eval.inner);
      return operand != nullptr ? context->ApplyUnaryOperator(operand, eval.op) : nullptr;
    }
    case OperandKind::group:
      return RunGroup(eval);
    case OperandKind::symbol:
      return RunSymbol(eval);
    default:
      return nullptr;
  }
}

PLObject* PLParsedEvaluator::Run::RunSymbol(const Eval& eval) {
  PLContext* context = m_pContext;
  if (eval.constant != PLConstantName::none && context->ReadsConstantsPlainly()) {
    return NewConstant(context, eval.constant);
  }
  const PLCodeSymbol* symbol = SymbolOf(eval);
  if (PLObject* variable = context->FindVariable(symbol)) {
    return variable;
  }
  if (context->m_pException != nullptr) {
    return nullptr;
  }
  PLVirtualMachine* machine = context->m_pMachine;
  if (PLClass* type = machine != nullptr ? machine->FindSymbolClass(symbol) : nullptr) {
    if (eval.lessFollows) {
      m_bDiverged = true;
      return nullptr;
    }
    return PLObject::Retain(type);
  }
  return PLParsedEvaluator::NameConstant(context, symbol);
}

PLObject* PLParsedEvaluator::Run::RunGroup(const Eval& eval) {
  PLObject* value = RunEval(*eval.inner);
  if (value == nullptr || value->GetTypeCode() != typeClass) {
    return value;
  }
  // A class before what cannot be an operand: the cast reads nothing and
  // fails with the evaluator's error.
  PLCodeStream code(eval.group);
  code.SetCursor(eval.after);
  m_pContext->ReleaseObject(m_pContext->Evaluate(code, 15));
  m_pContext->ReleaseObject(value);
  return nullptr;
}

PLObject* PLParsedEvaluator::Run::RunSteps(const Eval& eval, size_t first, PLObject* value) {
  PLContext* context = m_pContext;
  for (size_t i = first; i < eval.steps.size(); ++i) {
    if (context->m_pException != nullptr) {
      context->ReleaseObject(value);
      return nullptr;
    }
    value = KeptStepValue(RunStep(eval.steps[i], value));
  }
  return StepsAnswer(value);
}

inline PLObject* PLParsedEvaluator::Run::RunStep(const Step& step, PLObject* value) {
  PLContext* context = m_pContext;
  switch (step.kind) {
    case StepKind::postfix: {
      PLObject* before = value->Clone(context);
      context->ReleaseObject(context->ApplyUnaryOperator(value, step.op));
      return before;
    }
    case StepKind::binary:
      return RunBinary(step, value);
    case StepKind::shortCircuit:
      return RunShortCircuit(step, value);
    case StepKind::conditional:
      return RunConditional(step, value);
    case StepKind::member:
      return context->EvaluateMemberOf(step.symbol, value, step.op);
    case StepKind::call:
      return RunCall(step, value);
    case StepKind::index:
      return PLParsedEvaluator::Index(context, value, step.group, step.assigned, [&]() -> PLObject* {
        if (step.right == nullptr) {
          PLCodeStream empty(step.group);
          return context->Evaluate(empty, 0);
        }
        return RunEval(*step.right);
      });
  }
  return value;
}

inline PLObject* PLParsedEvaluator::Run::RunRight(const Eval& eval) {
  if (eval.callFirst && !eval.plainFirst) {
    PLParsedEvaluator::EvaluateDepth depth(m_pContext->m_nEvaluateDepth);
    if (!depth.TooDeep()) {
      m_pContext->SetMemberContainer(nullptr);
      const NamedCall call = RunNamedFunctionCall(eval);
      if (call.called) {
        return call.result;
      }
    }
  }
  return RunEval(eval);
}

inline PLObject* PLParsedEvaluator::Run::RunBinary(const Step& step, PLObject* value) {
  PLContext* context = m_pContext;
  context->SetMemberContainer(nullptr);
  if (step.literal != nullptr && !LiteralsAsNumbers()) {
    // An Integer (a computed one, an element's, a member's) with an Integer
    // literal: the new value from the two values, without the operator's
    // general call.
    if (PLObject* applied = ApplyToLiteral(step, value)) {
      return applied;
    }
    return context->ApplyOperatorToBorrowed(value, step.literal, step.op);
  }
  PLObject* operand = RunRight(*step.right);
  if (operand == nullptr) {
    context->ReleaseObject(value);
    return nullptr;
  }
  // ApplyBinaryOperator's first way for two Integers (`fib(n - 1) + fib(n -
  // 2)`), without its two calls.
  if (!LiteralsAsNumbers() &&
      PLIntegerOperation::StoreIntoTemporary(step.op, value, operand, context->m_builtins.pInteger)) {
    ReleaseOperand(operand);
    return value;
  }
  return context->ApplyBinaryOperator(value, operand, step.op);
}

void PLParsedEvaluator::Run::SkipPart(PLParenthesis* group, int32_t at, int precedence) {
  PLCodeStream code(group);
  code.SetCursor(at);
  m_pContext->SkipExpression(code, precedence);
}

PLObject* PLParsedEvaluator::Run::RunShortCircuit(const Step& step, PLObject* value) {
  PLContext* context = m_pContext;
  bool truth = value->IsTrue();
  context->ReleaseObject(value);
  int precedence = g_operatorTable[step.op].nBinary;
  bool decided = step.op == operatorAnd ? !truth : truth;
  if (decided) {
    SkipPart(step.group, step.at, precedence);
    return context->m_pException != nullptr ? nullptr : context->NewBoolean(truth);
  }
  PLObject* right = RunEval(*step.right);
  if (right == nullptr) {
    return nullptr;
  }
  bool result = right->IsTrue();
  context->ReleaseObject(right);
  return context->NewBoolean(result);
}

PLObject* PLParsedEvaluator::Run::RunConditional(const Step& step, PLObject* value) {
  PLContext* context = m_pContext;
  bool truth = value->IsTrue();
  context->ReleaseObject(value);
  if (!truth) {
    SkipPart(step.group, step.at, 2);
    return context->m_pException != nullptr ? nullptr : RunEval(*step.other);
  }
  PLObject* result = RunEval(*step.right);
  if (result == nullptr) {
    return nullptr;
  }
  SkipPart(step.group, step.otherAt, 4);
  return result;
}

PLObject* PLParsedEvaluator::Run::RunCall(const Step& step, PLObject* value) {
  PLContext* context = m_pContext;
  PLObject* target = value->Dereference();
  if (target != nullptr && target->GetTypeCode() == typeFunction && step.arguments.size() <= kFewArguments) {
    return RunHeldFunctionCall<kFewArguments>(step, value, static_cast<PLFunctionObject*>(target));
  }
  if (target != nullptr && target->GetTypeCode() == typeFunction && step.arguments.size() <= kManyArguments) {
    return RunManyArgumentCall(step, value, static_cast<PLFunctionObject*>(target));
  }
  size_t next = 0;
  return PLParsedEvaluator::Call(context, value, [&]() -> PLObject* {
    if (next == step.arguments.size()) {
      return nullptr;
    }
    context->SetCurrentPosition(step.group, context->m_currentPosition.nOffset);
    return RunEval(*step.arguments[next++]);
  }, &step);
}

template <size_t kRoom>
inline PLObject* PLParsedEvaluator::Run::RunHeldFunctionCall(const Step& step, PLObject* value,
                                                             PLFunctionObject* function) {
  PLObject* result = nullptr;
  if (function == value) {
    // value's reference, let go of below, outlasts the call.
    PLCalleeHold hold(m_pContext, function, PLCalleeHold::Lent{});
    result = RunFunctionCall<PLCallReceiver, kRoom>(step, function);
  } else {
    // An argument may replace the variable value is (`f(f = 5)`).
    PLCalleeHold hold(m_pContext, function);
    result = RunFunctionCall<PLCallReceiver, kRoom>(step, function);
  }
  m_pContext->ReleaseObject(value);
  return result;
}

PLObject* PLParsedEvaluator::Run::RunManyArgumentCall(const Step& step, PLObject* value, PLFunctionObject* function) {
  return RunHeldFunctionCall<kManyArguments>(step, value, function);
}

inline PLObject* PLParsedEvaluator::Run::RunArgument(const Step& step, const Eval& argument) {
  m_pContext->SetCurrentPosition(step.group, m_pContext->m_currentPosition.nOffset);
  PLObject* evaluated = argument.operandAlone          ? RunOperandArgument(argument)
                        : argument.arithmetic != nullptr ? RunArithmeticArgument(*argument.arithmetic)
                                                         : RunIntegerArgument(argument);
  return evaluated != nullptr ? evaluated : RunEval(argument);
}

template <class Receiver>
inline PLObject* PLParsedEvaluator::Run::RunOneArgumentCall(const Step& step, PLFunctionObject* function) {
  PLContext* context = m_pContext;
  Receiver receiver(context);
  PLObject* argument = RunArgument(step, *step.arguments[0]);
  // The call may take the argument's reference: it is null then.
  PLObject* result = context->HasException() ? nullptr
                                             : CallFunctionAtSite(context, &step, function, receiver.Get(), &argument,
                                                                  argument != nullptr ? 1 : 0, &argument);
  context->ReleaseObject(argument);
  return result;
}

template <class Receiver, size_t kRoom>
inline PLObject* PLParsedEvaluator::Run::RunFunctionCall(const Step& step, PLFunctionObject* function) {
  if (step.argumentCount == 1) {
    return RunOneArgumentCall<Receiver>(step, function);
  }
  PLContext* context = m_pContext;
  Receiver receiver(context);
  PLObject* args[kRoom];
  int count = 0;
  for (const std::unique_ptr<Eval>& argument : step.arguments) {
    PLObject* evaluated = RunArgument(step, *argument);
    if (evaluated == nullptr) {
      break;
    }
    args[count++] = evaluated;
  }
  // The call may take the arguments' references: those it took are null.
  PLObject* result = context->HasException()
                         ? nullptr
                         : CallFunctionAtSite(context, &step, function, receiver.Get(), args, count, args);
  for (int i = 0; i < count; ++i) {
    context->ReleaseObject(args[i]);
  }
  return result;
}

inline PLObject* PLParsedEvaluator::Run::RunIntegerArgument(const Eval& eval) {
  PLContext* context = m_pContext;
  // RunEval lets go of the member container at its level: with one left
  // (an argument before this one was a member) it runs as usual.
  if (!eval.plainAlone || context->m_pMemberContainer != nullptr ||
      context->m_nEvaluateDepth + 1 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    return nullptr;
  }
  PLIntegerOperation operation;
  if (!ReadPlainIntegers(eval, operation) || context->m_pException != nullptr) {
    return nullptr;
  }
  // RunEval hands on the value only while nothing is pending.
  return NewValueOf(operation);
}

inline PLObject* PLParsedEvaluator::Run::RunArithmeticArgument(const PLIntegerExpression& arithmetic) {
  // As RunIntegerArgument: a member container left over takes the general
  // reading; the arithmetic tests the levels RunEval would count.
  if (m_pContext->m_pMemberContainer != nullptr) {
    return nullptr;
  }
  return PLParsedEvaluator::EvaluateArithmetic(m_pContext, arithmetic);
}

inline PLObject* PLParsedEvaluator::Run::RunOperandArgument(const Eval& eval) {
  PLContext* context = m_pContext;
  // As RunIntegerArgument: a member container left over, or the level
  // RunEval would count past the cap, takes the general reading.
  if (context->m_pMemberContainer != nullptr ||
      context->m_nEvaluateDepth + 1 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    return nullptr;
  }
  if (eval.operand == OperandKind::literal) {
    PLObject* literal = static_cast<PLCodeLiteral*>(eval.token)->m_pValue;
    return literal != nullptr ? literal->CloneDeep(context) : nullptr;
  }
  // FindVariable's answer where the short look-up has one: the variable
  // itself, which the binding reads when the call starts (a later argument
  // that changes it, `f(i, i++)`, is seen there as on the general reading).
  const PLCodeSymbol* symbol = SymbolOf(eval);
  if (PLObject* variable = PeekName(symbol)) {
    return PLObject::Retain(variable);
  }
  // A global its kept answer holds is what the general reading's look-up
  // answers too, unless the name reads as a constant there or an exception
  // pending makes that reading answer nothing.
  if (eval.constant != PLConstantName::none || context->m_pException != nullptr ||
      context->m_pNameAnswers == nullptr) {
    return nullptr;
  }
  return PLObject::Retain(context->m_pNameAnswers->SlotOf(symbol).HeldValue(symbol, context->GetFrameStamp()));
}

inline bool PLParsedEvaluator::Run::ReadPlainIntegers(const Eval& eval, PLIntegerOperation& operation) {
  // An Integer literal on the right (`n - 1`) was read at the parse; while
  // Integers are made as Numbers the literal is none.
  if (eval.plainIntegerOp >= 0) {
    return !LiteralsAsNumbers() && operation.ReadWithValue(eval.plainIntegerOp, PeekName(SymbolOf(eval)),
                                                           eval.plainRightInteger);
  }
  PLObject* left = nullptr;
  PLObject* right = nullptr;
  return PeekPlainOperands(eval, left, right) && operation.Read(eval.plainOp, left, right);
}

PLParsedEvaluator::Run::NamedCall PLParsedEvaluator::Run::RunNamedFunctionCall(const Eval& eval) {
  if (eval.steps[0].argumentCount > kFewArguments) {
    return {nullptr, false};
  }
  PLContext* context = m_pContext;
  PLObject* variable = context->PeekKeptVariable(SymbolOf(eval));
  if (variable == nullptr) {
    return {nullptr, false};
  }
  // A function is no reference: it is its own target (a global's usual
  // value), without the virtual call.
  PLObject* target = variable->GetTypeCode() == typeFunction ? variable : variable->Dereference();
  // RunEval has just let go of the member container: none is left but
  // where the look-up handed one on, which the general reading takes.
  if (target == nullptr || target->GetTypeCode() != typeFunction || context->m_pMemberContainer != nullptr) {
    return {nullptr, false};
  }
  PLObject* result = nullptr;
  {
    // A script replacing the variable while the call runs (`fib = null`
    // in its body, another thread, a redefinition) leaves the function
    // running held.
    PLCalleeHold hold(context, static_cast<PLFunctionObject*>(target));
    result = RunFunctionCall<NoReceiver>(eval.steps[0], static_cast<PLFunctionObject*>(target));
  }
  result = KeptStepValue(result);
  if (context->m_pException == nullptr) {
    // RunSteps with no step left to run (the second call of `fib(n - 1) +
    // fib(n - 2)`), without its call.
    if (eval.callAlone) {
      return {result, true};
    }
    // Its one round for a binary step alone after the call (the first call
    // of that sum), inline; with an Integer literal on its right and an
    // Integer called (`next() & 1048575`), without the operator's general
    // call.
    if (eval.callThenBinary) {
      const Step& binary = eval.steps[1];
      if (PLObject* value = binary.literal != nullptr ? ApplyToLiteral(binary, result) : nullptr) {
        return {value, true};
      }
      return {StepsAnswer(KeptStepValue(RunBinary(binary, result))), true};
    }
  }
  return {RunSteps(eval, 1, result), true};
}

PLObject* PLParsedEvaluator::Evaluate(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code) {
  Run run(context);
  PLObject* value = run.RunRight(parsed.GetRoot());
  if (run.Diverged()) {
    return context->Evaluate(code, parsed.GetRoot().precedence);
  }
  code.SetCursor(parsed.GetEnd());
  return value;
}

PLObject* PLParsedEvaluator::PeekNamedValue(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code,
                                           bool& found) {
  found = false;
  if (!parsed.IsName() || context->m_nEvaluateDepth >= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    return nullptr;
  }
  PLObject* variable = context->PeekKeptVariable(SymbolOf(parsed.GetRoot()));
  if (variable == nullptr) {
    return nullptr;
  }
  // As RunEval leaves it: no container for a call that does not follow.
  context->SetMemberContainer(nullptr);
  found = true;
  code.SetCursor(parsed.GetEnd());
  return AcquireDereferenced(context, variable);
}

PLObject* PLParsedEvaluator::EvaluateOperators(PLContext* context, const PLParsedExpression& parsed,
                                               PLCodeStream& code, PLObject* value, const PLCodeSymbol* name) {
  Run run(context);
  if (name != nullptr) {
    run.KnowVariable(name, value);
  }
  PLObject* result = run.RunSteps(parsed.GetRoot(), 0, value);
  code.SetCursor(parsed.GetEnd());
  return result;
}

namespace {

// The constant of kind that parsed, one name alone, reads as, code moved past it.
PLObject* ReadConstant(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code,
                       PLConstantName kind) {
  context->SetMemberContainer(nullptr);
  code.SetCursor(parsed.GetEnd());
  return NewConstant(context, kind);
}

}  // namespace

PLObject* PLParsedEvaluator::EvaluateArgument(PLContext* context, const Step& call, const Eval& argument) {
  Run run(context);
  return run.RunCallArgument(call, argument);
}

PLObject* PLParsedEvaluator::RunStepsFrom(PLContext* context, const Eval& eval, size_t first, PLObject* value) {
  Run run(context);
  return run.RunStepsOf(eval, first, value);
}

PLObject* PLParsedEvaluator::NameConstant(PLContext* context, const PLCodeSymbol* symbol) {
  const SSystem::SString& text = symbol->m_strName;
  const PLConstantName kind = PLConstantNames::Of(text);
  if (kind != PLConstantName::none) {
    return NewConstant(context, kind);
  }
  SSystem::SString message(u"未定義シンボル '");
  message += text;
  message += u"'";
  context->RaiseException(message.GetString());
  return nullptr;
}

PLObject* PLParsedEvaluator::NamedConstant(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code) {
  // As PeekNamedValue: the one evaluation level must not be past the cap.
  if (!parsed.IsName() || context->m_nEvaluateDepth >= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth) ||
      context->m_pNameAnswers == nullptr) {
    return nullptr;
  }
  const PLCodeSymbol* symbol = SymbolOf(parsed.GetRoot());
  const PLConstantName kind = PLConstantNames::Of(symbol->m_strName);
  if (kind == PLConstantName::none) {
    return nullptr;
  }
  // RunSymbol's order: a variable of that name (FindVariable's answer after
  // the peek found none), then a class, then the constant.
  if (!context->ReadsConstantsPlainly()) {
    PLVirtualMachine* machine = context->m_pMachine;
    if (!context->IsSurelyUndefined(symbol) || (machine != nullptr && machine->FindSymbolClass(symbol) != nullptr)) {
      return nullptr;
    }
  }
  return ReadConstant(context, parsed, code, kind);
}

PLParsedEvaluator::ConstantName PLParsedEvaluator::ConstantNameOf(const PLParsedExpression& parsed) {
  return parsed.IsName() ? PLConstantNames::Of(SymbolOf(parsed.GetRoot())->m_strName) : ConstantName::none;
}

PLObject* PLParsedEvaluator::KeptConstant(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code,
                                          ConstantName kind) {
  // What PeekNamedValue and NamedConstant answer when the answer holds: the
  // one evaluation level must not be past the cap.
  PLNameAnswerCache* answers = context->m_pNameAnswers;
  if (answers == nullptr || context->m_nEvaluateDepth >= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    return nullptr;
  }
  if (context->ReadsConstantsPlainly()) {
    return ReadConstant(context, parsed, code, kind);
  }
  const PLCodeSymbol* symbol = SymbolOf(parsed.GetRoot());
  const PLNameAnswerCache::Answer& answer = answers->SlotOf(symbol);
  if (!answer.Holds(symbol, context->m_nFrameStamp) || !answer.IsNothing()) {
    return nullptr;
  }
  // RunSymbol's order: no variable of that name, then no class.
  if (!PLIntegerNames::NamesNoClass(context, symbol) && context->FindSymbolClass(symbol) != nullptr) {
    return nullptr;
  }
  return ReadConstant(context, parsed, code, kind);
}

bool PLParsedEvaluator::RunPlainAssignment(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol,
                                           const PLParsedExpression& rest) {
  if (!rest.IsPlainAssignment()) {
    return false;
  }
  // A variable that holds a class starts a declaration.
  PLObject* target = context->PeekVariable(symbol);
  PLObject* held = target != nullptr ? target->Dereference() : nullptr;
  if (target == nullptr || (held != nullptr && held->GetTypeCode() == typeClass)) {
    return false;
  }
  if (StoreIntoCellInteger(context, symbol, target, rest)) {
    code.SetCursor(rest.GetEnd());
    code.Next();
    return true;
  }
  Run run(context);
  run.KnowVariable(symbol, target);
  bool applied = false;
  PLObject* value = run.RunPlain(rest.GetPlainValue(), applied);
  if (!applied) {
    return false;
  }
  code.SetCursor(rest.GetEnd());
  code.Next();
  if (value != nullptr) {
    context->AssignToVariable(target, value);
  }
  return true;
}

bool PLParsedEvaluator::AssignCalledValue(PLContext* context, const Eval& called, PLObject* target,
                                          PLObject* receiver) {
  // A variable that holds a class starts a declaration; one the short
  // look-up cannot answer is left to the full one.
  PLObject* held = target != nullptr ? target->Dereference() : nullptr;
  if (target == nullptr || (held != nullptr && held->GetTypeCode() == typeClass) ||
      context->m_pMemberContainer != nullptr) {
    return false;
  }
  // The statement's level of evaluation, as the general reading counts it;
  // past the cap that reading raises.
  EvaluateDepth depth(context->m_nEvaluateDepth);
  if (depth.TooDeep()) {
    return false;
  }
  // Held while the call runs: its body may replace or remove the variable,
  // and the value still goes where the statement found it.
  target->AddRef();
  Run run(context);
  PLObject* value = receiver != nullptr ? run.RunEval(called, receiver) : run.RunRight(called);
  if (value != nullptr) {
    context->AssignToVariable(target, value);
  }
  context->ReleaseObject(target);
  return true;
}

bool PLParsedEvaluator::RunCalledAssignment(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol,
                                            const PLParsedExpression& rest) {
  const Eval* called = rest.GetCalledValue();
  if (called == nullptr || context->m_pMemberContainer != nullptr ||
      !AssignCalledValue(context, *called, context->PeekVariable(symbol))) {
    return false;
  }
  code.SetCursor(rest.GetEnd());
  code.NextOperator(operatorSemicolon);
  return true;
}

bool PLParsedEvaluator::StoreCalledValue(PLContext* context, const PLCodeSymbol* symbol,
                                         const PLParsedExpression& rest, const PLKeptNames* kept) {
  // The kept names hold only while the stored name's class answer says it
  // is no class, under the class stamp they hold.
  if (kept == nullptr && context->FindSymbolClass(symbol) != nullptr) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  const Eval& called = *rest.GetCalledValue();
  if (kept == nullptr) {
    return AssignCalledValue(context, called, context->PeekVariable(symbol));
  }
  PLObject* target = kept->Find(context, symbol);
  // A method's object from the kept names too, read after the variable as
  // the general reading reads it; a name that may read as a constant is
  // left to that reading.
  const PLCodeSymbol* name = MethodReceiverName(called);
  return AssignCalledValue(context, called, target,
                           name != nullptr && target != nullptr ? kept->Find(context, name) : nullptr);
}

const PLCodeSymbol* PLParsedEvaluator::MethodReceiverName(const Eval& called) {
  return called.methodFirst && called.operand == OperandKind::symbol && called.constant == PLConstantName::none
             ? SymbolOf(called)
             : nullptr;
}

namespace {

// A helper of RunNamedStatement, at the end of this file.
bool PathEndsAtNoClass(PLContext* context, PLObject* variable, PLCodeStream path);

}  // namespace

bool PLParsedEvaluator::RunNamedStatement(PLContext* context, PLCodeStream& code, PLClass* current,
                                          PLDescription* description, const PLParsedExpression* rest) {
  PLCodeStream look = code;
  auto* symbol = static_cast<PLCodeSymbol*>(look.Next());
  if (rest != nullptr && PLNativeMethodStep::Run(context, code, symbol, *rest)) {
    return true;
  }
  if (context->FindSymbolClass(symbol) != nullptr) {
    return false;
  }
  // What reading a declaration type and then evaluating the expression would
  // both do first: the one look-up of the name.
  context->SetMemberContainer(nullptr);
  if (rest != nullptr ? RunPlainAssignment(context, code, symbol, *rest) : context->RunPlainAssignment(code, symbol)) {
    return true;
  }
  if (rest != nullptr && RunIntegerStepStatement(context, code, symbol, *rest)) {
    return true;
  }
  if (rest != nullptr && RunCalledAssignment(context, code, symbol, *rest)) {
    return true;
  }
  PLObject* variable = context->FindVariable(symbol);
  if (variable == nullptr) {
    return context->m_pException != nullptr;
  }
  if (rest != nullptr && RunStructureMemberStore(context, code, variable, *rest)) {
    context->ReleaseObject(variable);
    return true;
  }
  // `name.member = value;` on an object literal's member: its one look-up
  // answers both whether the path names a class and what is assigned to.
  PLObject* assigned = rest != nullptr ? FindObjectMemberToAssign(context, variable, *rest) : nullptr;
  if (assigned == nullptr) {
    // A declaration's type may be the class at the end of the member path
    // (a plain name is its own path: no second reference is taken for it).
    PLCodeStream path = look;
    const bool member = IsOperatorCode(path.Peek(), operatorMember) || IsOperatorCode(path.Peek(), operatorScope);
    // A path whose first member is surely nothing, or a number that ends it,
    // ends at no class without being walked.
    const bool walk = member && !PathEndsAtNoClass(context, variable, path);
    PLObject* found = walk ? context->FollowMemberPath(path, PLObject::Retain(variable)) : member ? nullptr : variable;
    // Held while it is looked at: another thread may store into the cell.
    PLObject* target = AcquireDereferenced(context, found);
    if (target != nullptr && target->GetTypeCode() == typeClass) {
      auto* type = static_cast<PLClass*>(target);
      if (member) {
        context->ReleaseObject(found);
      }
      context->ReleaseObject(variable);
      code = path;
      DeclareNames(context, code, 0, context->ParseArrayDimensions(code, type), declareAll, current, description);
      context->ReleaseObject(target);
      return true;
    }
    context->ReleaseObject(target);
    if (member) {
      context->ReleaseObject(found);
    }
  }
  if (context->m_pException != nullptr) {
    context->ReleaseObject(assigned);
    context->ReleaseObject(variable);
    return true;
  }
  code = look;
  EvaluateDepth depth(context->m_nEvaluateDepth);
  if (depth.TooDeep()) {
    context->ReleaseObject(assigned);
    context->ReleaseObject(variable);
    context->RaiseException(u"数式が複雑すぎます");
    return true;
  }
  if (assigned != nullptr) {
    // The member step done as EvaluateMember ends it: the variable is the
    // container, the member the assignment's target.
    context->SetMemberContainer(variable);
    Run run(context);
    context->ReleaseObject(run.RunSteps(rest->GetRoot(), 1, assigned));
    code.SetCursor(rest->GetEnd());
    code.NextOperator(operatorSemicolon);
    return true;
  }
  // The plain assignment `name = name op operand;` reads its operands
  // without calls: a name of the variable itself is the one just found, as
  // a look-up again would find it (one the short way could not answer: a
  // global through a method's captured scope). A class-level member, which
  // its look-up hands on with its container, is looked up again.
  const PLCodeSymbol* known =
      rest != nullptr && rest->IsPlainAssignment() && context->m_pMemberContainer == nullptr ? symbol : nullptr;
  PLObject* value = rest != nullptr ? EvaluateOperators(context, *rest, code, variable, known)
                                    : context->EvaluateOperators(code, 0, variable);
  context->ReleaseObject(value);
  code.NextOperator(operatorSemicolon);
  return true;
}

bool PLParsedEvaluator::StoreIntoCellInteger(PLContext* context, const PLCodeSymbol* symbol, PLObject* cell,
                                             const PLParsedExpression& rest) {
  // Only an untyped cell takes the result itself; a typed one assigns it.
  if (cell->GetTypeCode() != typePointer || static_cast<PLPointer*>(cell)->GetDeclaredClass() != nullptr ||
      cell->IsConst() || (context->m_nOptions & PLContext::optionIntegerAsNumber) != 0) {
    return false;
  }
  Run run(context);
  run.KnowVariable(symbol, cell);
  PLObject* left = nullptr;
  PLObject* right = nullptr;
  PLIntegerOperation operation;
  const Eval& value = rest.GetPlainValue();
  if (!run.PeekPlainOperands(value, left, right) || !operation.Read(value.plainOp, left, right) ||
      operation.IsComparison()) {
    return false;
  }
  // Written under the cell's lock once the operands are read (each under
  // its own): a store on another thread may replace the Integer meanwhile.
  PLClass* integerClass = context->m_builtins.pInteger;
  return static_cast<PLPointer*>(cell)->LookAtTarget([&](PLObject* target) {
    PLInteger* held = PLIntegerOperation::AsInteger(target);
    if (held == nullptr || !PLIntegerOperation::IsPrivateInteger(held)) {
      return false;
    }
    operation.StoreResult(held, integerClass);
    return true;
  });
}

namespace {

// Whether member, as the member step found it, holds a class (the
// statement is then a declaration). While the process has one thread a
// cell's target is read without a reference: nothing can replace it.
bool HoldsClassOnOneThread(PLContext* context, PLObject* member) {
  if (member->GetTypeCode() == typePointer) {
    PLObject* target = static_cast<PLPointer*>(member)->GetTarget();
    if (target == nullptr || IsOwnTargetType(target->GetTypeCode())) {
      return target != nullptr && target->GetTypeCode() == typeClass;
    }
  }
  PLObject* target = AcquireDereferenced(context, member);
  const bool type = target != nullptr && target->GetTypeCode() == typeClass;
  context->ReleaseObject(target);
  return type;
}

// FindObjectMemberToAssign's answer while the process has one thread:
// nothing can then replace the cell's object or change its table while it
// is read, so the object is read without a reference and its member found
// through the member token's kept answer.
PLObject* FindSoleThreadMemberToAssign(PLContext* context, PLPointer* variable, const PLCodeSymbol* name) {
  PLObject* held = variable->GetTarget();
  if (held == nullptr || held->GetRuntimeClass() != &PLDynamicObject::m_RuntimeClass) {
    return nullptr;
  }
  const PLMemberTable::Entry* entry = static_cast<PLDynamicObject*>(held)->FindOwnEntry(name);
  PLObject* member = entry != nullptr ? entry->m_pValue : nullptr;
  if (member == nullptr || member->GetAccess() != accessPublic || HoldsClassOnOneThread(context, member)) {
    return nullptr;
  }
  return PLObject::Retain(member);
}

}  // namespace

PLObject* PLParsedEvaluator::FindObjectMemberToAssign(PLContext* context, PLObject* variable,
                                                       const PLParsedExpression& rest) {
  const Eval& root = rest.GetRoot();
  if (root.operand != OperandKind::none || root.steps.size() != 2 || root.steps[0].kind != StepKind::member ||
      root.steps[0].op != operatorMember || root.steps[1].kind != StepKind::binary ||
      root.steps[1].op != operatorAssign || variable->GetRuntimeClass() != &PLPointer::m_RuntimeClass ||
      variable->IsConst()) {
    return nullptr;
  }
  const PLCodeSymbol* name = root.steps[0].symbol;
  if (name == nullptr) {
    return nullptr;
  }
  if (ZPlatform::IsSingleThreaded()) {
    return FindSoleThreadMemberToAssign(context, static_cast<PLPointer*>(variable), name);
  }
  PLObject* held = static_cast<PLPointer*>(variable)->AcquireTarget();
  PLObject* member = nullptr;
  if (held != nullptr && held->GetRuntimeClass() == &PLDynamicObject::m_RuntimeClass) {
    // A function of the object's class is what the member step would find.
    const SSystem::SString& text = name->m_strName;
    PLClass* type = held->GetClass();
    if (type == nullptr || type->FindFunctionKeyed(text.GetString(), text.GetLength(), name->m_nHash) == nullptr) {
      member = static_cast<PLDynamicObject*>(held)->GetMembers().FindLocked(text.GetString(), text.GetLength(),
                                                                            name->m_nHash);
    }
  }
  context->ReleaseObject(held);
  if (member == nullptr) {
    return nullptr;
  }
  // A class held there makes the statement a declaration; a member that is
  // not public has its access checked the usual way.
  PLObject* target = AcquireDereferenced(context, member);
  const bool plain = member->GetAccess() == accessPublic && (target == nullptr || target->GetTypeCode() != typeClass);
  context->ReleaseObject(target);
  if (!plain) {
    context->ReleaseObject(member);
    return nullptr;
  }
  return member;
}

namespace {

// Whether variable, a cell that is no constant, holds an object literal (or
// map) whose member of that name is missing (its look-up makes a
// placeholder, which stands for nothing) or holds no class: a method
// called on a map (`m.put(k, v);`) is no declaration's type.
bool HoldsNoClassMember(PLContext* context, PLObject* variable, const PLCodeSymbol* name) {
  if (variable->GetRuntimeClass() != &PLPointer::m_RuntimeClass || variable->IsConst()) {
    return false;
  }
  PLObject* held = static_cast<PLPointer*>(variable)->AcquireTarget();
  bool plain = false;
  if (held != nullptr && held->GetRuntimeClass() == &PLDynamicObject::m_RuntimeClass) {
    const SSystem::SString& text = name->m_strName;
    PLObject* member =
        static_cast<PLDynamicObject*>(held)->GetMembers().FindLocked(text.GetString(), text.GetLength(), name->m_nHash);
    PLObject* target = AcquireDereferenced(context, member);
    plain = target == nullptr || target->GetTypeCode() != typeClass;
    context->ReleaseObject(target);
    context->ReleaseObject(member);
  }
  context->ReleaseObject(held);
  return plain;
}

// Whether the member path at path (a '.' or '::' next) surely ends at no
// class from variable, as FollowMemberPath would find, and looking its
// first member up has no effect: that member is nothing, or a structure's
// number with no member after it.
bool PathEndsAtNoClass(PLContext* context, PLObject* variable, PLCodeStream path) {
  if (path.NextOperator(operatorMember) == nullptr) {
    path.NextOperator(operatorScope);
  }
  const PLCodeSymbol* member = path.NextSymbol(nullptr);
  if (member == nullptr) {
    return false;
  }
  // The variable's value, held while it is looked at: another thread may
  // store into the variable and release the value meanwhile.
  const PLObjectHolder value(AcquireDereferenced(context, variable), context);
  if (HasNoMemberOfHash(value.Get(), member->m_nHash)) {
    return true;
  }
  if (IsOperatorCode(path.Peek(), operatorMember) || IsOperatorCode(path.Peek(), operatorScope)) {
    return false;
  }
  return HasScalarMemberOfToken(value.Get(), member) || HoldsNoClassMember(context, variable, member);
}

}  // namespace

}  // namespace Palimor
