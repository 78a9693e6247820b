// Palimor::PLParsedEvaluator's Integer tests, steps and stores: the
// statements and conditions that read and write Integers without making a
// value for each step.
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_parsed_evaluator_integers.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

namespace {

using Eval = PLParsedExpression::Eval;
using OperandKind = PLParsedExpression::OperandKind;
using StepKind = PLParsedExpression::StepKind;

}  // namespace

// PLIntegerNames::Peeked for one store that also lends a global its name's kept
// answer holds (a method's global through its captured scope), the one the
// full look-up would find: the answers are pinned from the first one lent
// to the store's end, so that a later name's walk cannot let go of it.
class PLParsedEvaluator::LendingNames {
 public:
  explicit LendingNames(PLContext* context) : m_pContext(context) {}
  LendingNames(const LendingNames&) = delete;
  LendingNames& operator=(const LendingNames&) = delete;

  bool NamesNoClass(const PLCodeSymbol* symbol) const { return PLIntegerNames::NamesNoClass(m_pContext, symbol); }
  // Inline: a name whose kept answer holds is found without a call.
  [[gnu::always_inline]] PLObject* Find(const PLCodeSymbol* symbol) const {
    if (PLObject* found = m_pContext->PeekKeptVariable(symbol)) [[likely]] {
      return found;
    }
    return LendGlobal(symbol);
  }
  // A store's or a step's target as Find finds it, when the name is no
  // class (isClass set otherwise: the statement is a declaration). A kept
  // answer that holds and learnt that the name is none answers both at
  // once, inline.
  [[gnu::always_inline]] PLObject* FindTarget(const PLCodeSymbol* symbol, bool& isClass) const {
    if (PLNameAnswerCache* answers = m_pContext->m_pNameAnswers) [[likely]] {
      const PLNameAnswer& answer = answers->SlotOf(symbol);
      if (answer.bNoClass && answer.Holds(symbol, m_pContext->m_nFrameStamp)) [[likely]] {
        PLObject* found = answer.Value();
        return found != nullptr ? found : LendGlobal(symbol);
      }
    }
    return FindTargetAnew(symbol, isClass);
  }

 private:
  // The same through the symbol's class answer and Find; the answer then
  // found holding learns that the name is no class when the symbol's answer
  // says so (a path or a name the machine has not answered for is asked
  // again each time).
  [[gnu::noinline]] PLObject* FindTargetAnew(const PLCodeSymbol* symbol, bool& isClass) const {
    const bool noClass = NamesNoClass(symbol);
    if (!noClass && m_pContext->FindSymbolClass(symbol) != nullptr) {
      isClass = true;
      return nullptr;
    }
    PLObject* found = Find(symbol);
    if (PLNameAnswerCache* answers = m_pContext->m_pNameAnswers; noClass && answers != nullptr) {
      answers->SlotOf(symbol).NoteNoClass(symbol, m_pContext->m_nFrameStamp);
    }
    return found;
  }
  // Right after PeekKeptVariable answered nothing borrowed for symbol.
  [[gnu::noinline]] PLObject* LendGlobal(const PLCodeSymbol* symbol) const {
    PLNameAnswerCache* answers = m_pContext->m_pNameAnswers;
    PLObject* global = answers != nullptr ? answers->SlotOf(symbol).BorrowedGlobal(symbol) : nullptr;
    if (global != nullptr) {
      m_pinned.Pin(answers);
    }
    return global;
  }

  PLContext* m_pContext;
  mutable PLNameAnswerCache::Pinning m_pinned;
};

bool PLParsedEvaluator::PlainIntegerTruth(PLContext* context, const PLParsedExpression& parsed, PLCodeStream& code,
                                          bool& truth) {
  const Eval& eval = parsed.GetRoot();
  // The one evaluation level RunEval would count must not be past the cap:
  // the general reading raises there.
  if (!eval.plainFirst || eval.steps.size() != 1 ||
      context->m_nEvaluateDepth + 1 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  // The operands as the plain operation finds them: the right one first.
  PLObject* right = nullptr;
  if (eval.plainSymbol) {
    right = context->PeekKeptVariable(static_cast<const PLCodeSymbol*>(eval.plainRight));
  } else if ((context->m_nOptions & PLContext::optionIntegerAsNumber) == 0) {
    right = static_cast<PLCodeLiteral*>(eval.plainRight)->m_pValue;
  }
  PLObject* left = right != nullptr ? context->PeekKeptVariable(static_cast<const PLCodeSymbol*>(eval.token)) : nullptr;
  PLIntegerOperation operation;
  if (left == nullptr || !operation.Read(eval.plainOp, left, right)) {
    return false;
  }
  // An Integer's truth is its being nonzero.
  truth = operation.IsComparison() ? operation.Truth() : operation.Result() != 0;
  code.SetCursor(parsed.GetEnd());
  return true;
}

template <class Names>
bool PLParsedEvaluator::EvaluateInteger(PLContext* context, const PLIntegerExpression& expression, int64_t targetValue,
                                        int64_t& value, const Names& names) {
  if ((context->m_nOptions & PLContext::optionIntegerAsNumber) != 0) {
    return false;
  }
  return expression.Evaluate([&names](const PLCodeSymbol* symbol) { return names.Find(symbol); }, targetValue,
                             value);
}

bool PLParsedEvaluator::IntegerTruth(PLContext* context, const PLIntegerTest& test, bool& truth) {
  return IntegerTruthHere(context, test, truth);
}

const PLCodeSymbol* PLParsedEvaluator::IntegerStepName(const PLParsedExpression& step, int32_t& op) {
  const Eval& root = step.GetRoot();
  const bool postfix = root.operand == OperandKind::symbol && root.steps.size() == 1 &&
                       root.steps[0].kind == StepKind::postfix;
  const bool prefix = root.operand == OperandKind::prefix && root.steps.empty() && root.inner != nullptr &&
                      root.inner->operand == OperandKind::symbol && root.inner->steps.empty();
  op = postfix ? root.steps[0].op : root.op;
  if ((!postfix && !prefix) || (op != operatorIncrement && op != operatorDecrement)) {
    return nullptr;
  }
  const Eval& name = postfix ? root : *root.inner;
  return name.lessFollows ? nullptr : static_cast<const PLCodeSymbol*>(name.token);
}

bool PLParsedEvaluator::StepInteger(PLContext* context, const PLParsedExpression& step) {
  int32_t op = 0;
  const PLCodeSymbol* symbol = IntegerStepName(step, op);
  return symbol != nullptr && HasRoomForStep(context) && StepNamedInteger(context, symbol, op);
}

bool PLParsedEvaluator::StepNamedInteger(PLContext* context, const PLCodeSymbol* symbol, int32_t op) {
  return StepIntegerOf(context, context->PeekKeptVariable(symbol), op);
}

namespace {

// StepIntegerOf's work, inline into the statement `name++;`: a constant
// raises; a cell hands the operator to what it holds (moved under the
// cell's lock once a second thread has started, as a store writes it).
[[gnu::always_inline]] inline bool StepHeldInteger(PLContext* context, PLObject* found, int32_t op) {
  auto step = [op](PLInteger* integer) {
    const auto value = static_cast<uint64_t>(integer->GetValue());
    integer->SetValue(static_cast<int64_t>(op == operatorIncrement ? value + 1 : value - 1),
                      integer->GetIntegerType());
    return true;
  };
  if (found == nullptr || found->IsConst()) {
    return false;
  }
  if (ZPlatform::IsSingleThreaded()) {
    PLInteger* integer = PLIntegerOperation::IntegerBehind(found);
    if (integer == nullptr || !step(integer)) {
      return false;
    }
  } else if (!PLIntegerOperation::WithIntegerBehind(found, step)) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  return true;
}

}  // namespace

bool PLParsedEvaluator::StepIntegerOf(PLContext* context, PLObject* found, int32_t op) {
  return StepHeldInteger(context, found, op);
}

bool PLParsedEvaluator::EqualsIntegerLiteral(PLContext* context, PLObject* value, int64_t literal, bool& matches) {
  if ((context->m_nOptions & PLContext::optionIntegerAsNumber) != 0 ||
      context->m_nEvaluateDepth + 1 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    return false;
  }
  int64_t held = 0;
  if (!PLIntegerOperation::ValueBehind(value, held)) {
    return false;
  }
  // As the literal's evaluation leaves it.
  context->SetMemberContainer(nullptr);
  matches = held == literal;
  return true;
}

bool PLParsedEvaluator::SwitchInteger(PLContext* context, const PLIntegerExpression& expression, int64_t& value) {
  // The switch's value's level and its operators' must not be past the cap,
  // where the general reading raises.
  if (context->m_nEvaluateDepth + 2 + expression.GetDepth() > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth) ||
      !EvaluateInteger(context, expression, 0, value, PLIntegerNames::Peeked{context})) {
    return false;
  }
  // As the evaluation leaves it.
  context->SetMemberContainer(nullptr);
  return true;
}

bool PLParsedEvaluator::ComparisonTruth(PLContext* context, const PLIntegerComparison& comparison, bool& truth) {
  // The condition's level and its operators' must not be past the cap,
  // where the general reading raises.
  if (context->m_nEvaluateDepth + 2 + comparison.nDepth > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
    return false;
  }
  const PLIntegerNames::Peeked names{context};
  int64_t left = 0;
  int64_t right = 0;
  // A literal's steps would give its value: the left side's evaluation
  // already refused Integers read as Numbers.
  if (!EvaluateInteger(context, *comparison.pLeft, 0, left, names)) {
    return false;
  }
  if (comparison.bRightLiteral) {
    right = comparison.nRightLiteral;
  } else if (comparison.pRight != nullptr && !EvaluateInteger(context, *comparison.pRight, 0, right, names)) {
    return false;
  }
  // As the evaluation leaves it.
  context->SetMemberContainer(nullptr);
  truth = comparison.pRight != nullptr
              ? ApplyComparison<int64_t>(static_cast<PLBinaryOperator>(comparison.nBinary), left, right)
              : left != 0;
  return true;
}

bool PLParsedEvaluator::RunIntegerStepStatement(PLContext* context, PLCodeStream& code, const PLCodeSymbol* symbol,
                                                const PLParsedExpression& rest) {
  const Eval& root = rest.GetRoot();
  // `name++;` and `name--;`: the statement's level and its operator's
  // must not be past the nesting cap, where the general reading raises.
  if (root.operand != OperandKind::none || root.steps.size() != 1 || root.steps[0].kind != StepKind::postfix ||
      (root.steps[0].op != operatorIncrement && root.steps[0].op != operatorDecrement) ||
      context->m_nEvaluateDepth + 2 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth) ||
      !StepNamedInteger(context, symbol, root.steps[0].op)) {
    return false;
  }
  code.SetCursor(rest.GetEnd());
  code.NextOperator(operatorSemicolon);
  return true;
}

bool PLParsedEvaluator::RunStepStatement(PLContext* context, PLCodeStream& code, const PLStepStatement& step) {
  // A statement that starts with a name that is a class is a declaration
  // (the symbol's kept answer that it is none is read first); the
  // statement's level and its operator's must not be past the nesting cap,
  // where the general reading raises.
  if (!HasRoomForStep(context)) {
    return false;
  }
  // A global is lent from its kept answer, as a store's target is.
  const LendingNames names(context);
  bool isClass = false;
  PLObject* found = step.bNamed ? names.FindTarget(step.pName, isClass) : names.Find(step.pName);
  if (isClass || !StepHeldInteger(context, found, step.nOperator)) {
    return false;
  }
  code.SetCursor(step.nAfter);
  return true;
}

bool PLParsedEvaluator::RunIntegerStore(PLContext* context, PLCodeStream& code, const PLIntegerStore& store) {
  if (!StoreIntegerHere(context, store, LendingNames(context))) {
    return false;
  }
  code.SetCursor(store.nAfter);
  return true;
}

bool PLParsedEvaluator::ArithmeticValue(PLContext* context, const PLIntegerExpression& expression,
                                        PLMixedArithmetic::Value& value) {
  using Value = PLMixedArithmetic::Value;
  if (context->m_nEvaluateDepth + 1 + expression.GetDepth() > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth) ||
      (context->m_nOptions & PLContext::optionIntegerAsNumber) != 0) {
    return false;
  }
  const LendingNames names(context);
  auto find = [&names](const PLCodeSymbol* symbol) { return names.Find(symbol); };
  // Integers alone take their own steps first (the expression has no
  // target steps).
  int64_t integer = 0;
  if (expression.Evaluate(find, 0, integer)) {
    context->SetMemberContainer(nullptr);
    value.kind = Value::integer;
    value.nInteger = integer;
    return true;
  }
  if (!PLMixedArithmetic::Evaluate(expression, find, nullptr, value)) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  return true;
}

PLObject* PLParsedEvaluator::EvaluateArithmetic(PLContext* context, const PLIntegerExpression& expression) {
  using Value = PLMixedArithmetic::Value;
  Value value;
  if (!ArithmeticValue(context, expression, value)) {
    return nullptr;
  }
  return value.kind == Value::real ? context->NewReal(value.rReal) : context->NewInteger64(value.nInteger);
}

bool PLParsedEvaluator::StoreInteger(PLContext* context, const PLIntegerStore& store) {
  return StoreIntegerHere(context, store, PLIntegerNames::Peeked{context});
}

bool PLParsedEvaluator::StoreTargetValue(PLContext* context, const PLIntegerExpression& expression,
                                         PLPointer* cell) {
  using Value = PLMixedArithmetic::Value;
  if ((context->m_nOptions & PLContext::optionIntegerAsNumber) != 0) {
    return false;
  }
  enum { refused, written, replaceInteger, replaceReal };
  PLClass* integerClass = context->GetBuiltins().pInteger;
  PLClass* numberClass = context->GetBuiltins().pNumber;
  // The steps read no name: nothing is found and no other cell is looked at.
  auto none = [](const PLCodeSymbol*) -> PLObject* { return nullptr; };
  Value value;
  // The variable's own value is read only where the expression reads it:
  // `x = -2.5 * 4` stores over a String as well. The result goes into the
  // Integer or Number the cell holds when nothing else sees it; a new one
  // takes its place after the look.
  const int outcome = cell->LookAtTarget([&](PLObject* target) __attribute__((always_inline)) {
    // An Integer held takes the Integers' own steps first.
    int64_t integer = 0;
    if (target != nullptr && target->GetTypeCode() == typeInteger &&
        expression.Evaluate(none, static_cast<PLInteger*>(target)->GetValue(), integer)) {
      value.kind = Value::integer;
      value.nInteger = integer;
      return PLIntegerNames::WriteHeldInteger(target, integer, integerClass) ? written : replaceInteger;
    }
    Value held;
    const bool targetRead = target != nullptr && PLMixedArithmetic::ReadHeld(target, held);
    if (!PLMixedArithmetic::Evaluate(expression, none, targetRead ? &held : nullptr, value) ||
        value.kind == Value::numberInteger) {
      return refused;
    }
    if (value.kind == Value::integer) {
      return PLIntegerNames::WriteHeldInteger(target, value.nInteger, integerClass) ? written : replaceInteger;
    }
    return PLIntegerNames::WriteHeldReal(target, value.rReal, numberClass) ? written : replaceReal;
  });
  if (outcome == replaceInteger) {
    PLIntegerNames::ReplaceStoredInteger(context, cell, value.nInteger);
  } else if (outcome == replaceReal) {
    context->ReleaseObject(cell->ExchangeTarget(context->NewReal(value.rReal)));
  }
  return outcome != refused;
}

template <class Names>
bool PLParsedEvaluator::StoreIntegerValue(PLContext* context, const PLIntegerStore& store, PLPointer* cell,
                                          const Names& names) {
  // The statement's own level and its assignment's come before the value's.
  if (!HasRoomForStoreOf(context, *store.pValue)) {
    return false;
  }
  // A value that reads no cell but the target's (`sign = -sign`) is read,
  // computed and written in one look under the cell's lock.
  if (store.pValue->ReadsNoCell()) {
    return StoreTargetValue(context, *store.pValue, cell);
  }
  // Otherwise the cell's Integer is read under its lock first and the
  // value computed outside it: its evaluation looks at other cells.
  PLMixedArithmetic::Value held;
  const bool targetRead = PLMixedArithmetic::Read(cell, held);
  int64_t value = 0;
  if (!targetRead || held.kind != PLMixedArithmetic::Value::integer ||
      !EvaluateInteger(context, *store.pValue, held.nInteger, value, names)) {
    // Numbers among the operands (or a Number held): their own arithmetic.
    return StoreMixedValue(context, store, cell, names, held, targetRead);
  }
  return PLIntegerNames::StoreComputed(context, cell, [value](int64_t, int64_t& result) {
    result = value;
    return true;
  });
}

template <class Names>
bool PLParsedEvaluator::StoreMixedValue(PLContext* context, const PLIntegerStore& store, PLPointer* cell,
                                        const Names& names, const PLMixedArithmetic::Value& held, bool targetRead) {
  using Value = PLMixedArithmetic::Value;
  if ((context->m_nOptions & PLContext::optionIntegerAsNumber) != 0) {
    return false;
  }
  // The variable's own value is read only where the expression reads it:
  // `x = a * b` stores over a String as well.
  Value value;
  if (!PLMixedArithmetic::Evaluate(
          *store.pValue, [&names](const PLCodeSymbol* symbol) { return names.Find(symbol); },
          targetRead ? &held : nullptr, value)) {
    return false;
  }
  if (value.kind == Value::integer) {
    if (!PLIntegerNames::StoreComputed(context, cell, [&value](int64_t, int64_t& result) {
          result = value.nInteger;
          return true;
        })) {
      PLIntegerNames::ReplaceStoredInteger(context, cell, value.nInteger);
    }
    return true;
  }
  // A Number only the cell holds takes the result itself, as a new one
  // would take its place; the look and the write run under the cell's lock.
  PLClass* numberClass = context->GetBuiltins().pNumber;
  if (!cell->LookAtTarget(
          [&](PLObject* target) { return PLIntegerNames::WriteHeldReal(target, value.rReal, numberClass); })) {
    context->ReleaseObject(cell->ExchangeTarget(context->NewReal(value.rReal)));
  }
  return true;
}

template bool PLParsedEvaluator::StoreIntegerValue<PLIntegerNames::Kept>(PLContext*, const PLIntegerStore&, PLPointer*,
                                                                        const PLIntegerNames::Kept&);

namespace PLIntegerNames {

void ReplaceStoredInteger(PLContext* context, PLPointer* cell, int64_t value) {
  context->ReleaseObject(cell->ExchangeTarget(context->NewInteger(value, integerInt64)));
}

}  // namespace PLIntegerNames

bool PLParsedEvaluator::RunMemberIntegerStore(PLContext* context, PLCodeStream& code, const PLParsedExpression& rest,
                                              const PLIntegerExpression& value) {
  const auto* symbol = static_cast<const PLCodeSymbol*>(code.Peek());
  // What RunNamedStatement tests first, in its order: the statement's
  // level, its assignment's and the value's before the cap; a name that is
  // a class starts a declaration.
  if (context->m_nEvaluateDepth + 3 + value.GetDepth() > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth) ||
      (!PLIntegerNames::NamesNoClass(context, symbol) && context->FindSymbolClass(symbol) != nullptr)) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  PLObject* variable = context->PeekKeptVariable(symbol);
  PLObject* member = variable != nullptr ? FindObjectMemberToAssign(context, variable, rest) : nullptr;
  if (member == nullptr) {
    return false;
  }
  const bool stored = StoreMemberInteger(context, member, value);
  context->ReleaseObject(member);
  if (!stored) {
    return false;
  }
  code.SetCursor(rest.GetEnd());
  code.NextOperator(operatorSemicolon);
  return true;
}

bool PLParsedEvaluator::StoreMemberInteger(PLContext* context, PLObject* member, const PLIntegerExpression& value) {
  if (member->GetRuntimeClass() != &PLPointer::m_RuntimeClass ||
      static_cast<PLPointer*>(member)->GetDeclaredClass() != nullptr || member->IsConst()) {
    return false;
  }
  int64_t result = 0;
  if (!EvaluateInteger(context, value, 0, result, PLIntegerNames::Peeked{context})) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  return PLIntegerNames::StoreComputed(context, static_cast<PLPointer*>(member), [result](int64_t, int64_t& stored) {
    stored = result;
    return true;
  });
}

}  // namespace Palimor
