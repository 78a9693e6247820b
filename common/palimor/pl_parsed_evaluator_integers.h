// Palimor::PLParsedEvaluator's Integer stores and tests, the parts a loop's
// round runs: defined here so that a loop's block of stores
// (pl_parsed_store_block.cpp) runs them inline, without a call for each
// store and each condition.
#pragma once

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_kept_names.h"
#include "common/palimor/pl_parsed_evaluator.h"
#include "common/palimor/pl_number.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_syntax.h"
#include "common/palimor/pl_virtual_machine.h"

namespace Palimor {

namespace PLIntegerNames {

// Whether symbol's kept class answer says it names no class (a path may
// still name a nested one).
inline bool NamesNoClass(const PLContext* context, const PLCodeSymbol* symbol) {
  PLClass* type = nullptr;
  const PLVirtualMachine* machine = context->GetMachine();
  return machine != nullptr && !symbol->IsPath() &&
         symbol->GetCachedClass(machine, PLVirtualMachine::GetClassStamp(), &type) && type == nullptr;
}

// Where an Integer store or test finds its names: each from its own kept
// answer, or from the answers its loop keeps for the round.
struct Peeked {
  PLContext* context;
  bool NamesNoClass(const PLCodeSymbol* symbol) const { return PLIntegerNames::NamesNoClass(context, symbol); }
  // Inline: a name whose kept answer holds is found without a call.
  [[gnu::always_inline]] PLObject* Find(const PLCodeSymbol* symbol) const { return context->PeekKeptVariable(symbol); }
  // A store's target, when its name is no class (isClass set otherwise).
  PLObject* FindTarget(const PLCodeSymbol* symbol, bool& isClass) const {
    if (!NamesNoClass(symbol) && context->FindSymbolClass(symbol) != nullptr) {
      isClass = true;
      return nullptr;
    }
    return Find(symbol);
  }
};
struct Kept {
  PLContext* context;
  const PLKeptNames& kept;
  // The kept answers hold only while every stored name is no class.
  bool NamesNoClass(const PLCodeSymbol*) const { return true; }
  // Inline into the loop's stores: out of line it costs its call each read.
  [[gnu::always_inline]] PLObject* Find(const PLCodeSymbol* symbol) const { return kept.Find(context, symbol); }
  [[gnu::always_inline]] PLObject* FindTarget(const PLCodeSymbol* symbol, bool&) const { return Find(symbol); }
};

// A new Integer of value in cell, in place of the one it held, as the
// operator's result would take its place (another holder, an array's
// element or a variable it was assigned to, keeps the value it had). Out
// of line: the stores that write in place stay short.
[[gnu::noinline]] void ReplaceStoredInteger(PLContext* context, PLPointer* cell, int64_t value);

// result written into target, a cell's Integer read under the cell's lock,
// when nothing else can see that Integer (else a new one is to take its
// place); false for anything else.
[[gnu::always_inline]] inline bool WriteHeldInteger(PLObject* target, int64_t result, PLClass* integerClass) {
  if (target == nullptr || target->GetTypeCode() != typeInteger ||
      !PLIntegerOperation::IsPrivateInteger(static_cast<PLInteger*>(target))) [[unlikely]] {
    return false;
  }
  static_cast<PLInteger*>(target)->SetValue(result, integerInt64);
  target->SetBuiltinClass(integerClass);
  return true;
}

// The same for a real result and a Number that only the cell holds, as a
// new one would take its place.
[[gnu::always_inline]] inline bool WriteHeldReal(PLObject* target, double result, PLClass* numberClass) {
  if (target == nullptr || target->GetTypeCode() != typeNumber || !PLIntegerOperation::IsPrivateValue(target) ||
      target->HoldsClass()) {
    return false;
  }
  static_cast<PLNumber*>(target)->SetRealMode(result);
  target->SetBuiltinClass(numberClass);
  return true;
}

// An Integer store into cell, an untyped variable's: compute(held, result)
// gives the result from the value of the Integer the cell holds (false to
// refuse: nothing is done), written into that Integer when nothing else can
// see it, else a new Integer replaces it. The look and the write run under
// the cell's lock, so that a store or a reader on another thread never
// meets the Integer ended or half written. False when the cell holds no
// Integer or compute refused.
template <class Compute>
[[gnu::always_inline]] inline bool StoreComputed(PLContext* context, PLPointer* cell, Compute compute) {
  enum { refused, written, replace };
  int64_t result = 0;
  const int outcome = cell->LookAtTarget([&](PLObject* target) {
    if (target == nullptr || target->GetTypeCode() != typeInteger) {
      return refused;
    }
    auto* held = static_cast<PLInteger*>(target);
    if (!compute(held->GetValue(), result)) {
      return refused;
    }
    if (!PLIntegerOperation::IsPrivateInteger(held)) [[unlikely]] {
      return replace;
    }
    held->SetValue(result, integerInt64);
    held->SetBuiltinClass(context->GetBuiltins().pInteger);
    return written;
  });
  if (outcome == replace) [[unlikely]] {
    ReplaceStoredInteger(context, cell, result);
  }
  return outcome != refused;
}

// The arithmetic of a store: a loop's `i = i + 1` adds without the
// operator table's call.
[[gnu::always_inline]] inline int64_t StoredResult(PLBinaryOperator op, int64_t left, int64_t right) {
  if (op == binaryAdd) {
    return static_cast<int64_t>(static_cast<uint64_t>(left) + static_cast<uint64_t>(right));
  }
  return ApplyIntegerOperator(op, left, right);
}

}  // namespace PLIntegerNames

inline bool PLParsedEvaluator::HasRoomForTest(const PLContext* context, const PLIntegerTest& test) {
  return context->m_nEvaluateDepth + test.nDepth <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth);
}

template <class Names, bool kLess>
inline bool PLParsedEvaluator::IntegerTruthWith(PLContext* context, const PLIntegerTest& test, bool& truth,
                                                const Names& names, PLObject** tested) {
  // As PlainIntegerTruth: the test's evaluation levels must not be past the cap.
  if (!HasRoomForTest(context, test)) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  // The right operand first: a name's variable, or a literal's value
  // (no Integer while Integers are made as Numbers).
  PLObject* right = nullptr;
  if (!kLess && test.bRightSymbol) {
    right = names.Find(static_cast<const PLCodeSymbol*>(test.pRight));
    if (right == nullptr) {
      return false;
    }
  } else if ((!kLess && !test.bRightInteger) || (context->m_nOptions & PLContext::optionIntegerAsNumber) != 0) {
    return false;
  }
  PLObject* left = names.Find(test.pLeft);
  if (left == nullptr) {
    return false;
  }
  const auto op = kLess ? binaryLess : static_cast<PLBinaryOperator>(test.nBinary);
  // A cell's == and != compare what it points at by its own rule. Each
  // variable's Integer is read under its cell's lock once a second thread
  // has started, borrowed while the process has one (as Integer arithmetic
  // reads it): no store can come between the look and the read then.
  const bool equality = op == binaryEqual || op == binaryNotEqual;
  int64_t value = 0;
  if (equality) {
    // A variable's cell compares what it holds by that value's own rule:
    // an Integer held there equals an Integer literal as the two values do
    // (against another name the rule may read it as a Number, the general
    // way).
    PLInteger* l = PLIntegerOperation::AsInteger(left);
    if (l != nullptr) {
      value = l->GetValue();
    } else if (right != nullptr || left->GetTypeCode() != typePointer ||
               !PLIntegerOperation::CurrentValueBehind(left, value)) {
      return false;
    }
  } else if (!PLIntegerOperation::CurrentValueBehind(left, value)) {
    return false;
  }
  int64_t r = test.nRight;
  if (!kLess && right != nullptr && !PLIntegerOperation::CurrentValueBehind(right, r)) {
    return false;
  }
  if ((op == binaryDivide || op == binaryModulo) && r == 0) {
    return false;
  }
  // A loop's or a recursion's usual `<` and a chain's `==` without the
  // comparisons' table; an Integer's truth is its being nonzero.
  truth = op == binaryLess      ? value < r
          : op == binaryEqual   ? value == r
          : IsComparison(op) ? ApplyComparison<int64_t>(op, value, r)
                             : ApplyIntegerOperator(op, value, r) != 0;
  if (tested != nullptr) {
    *tested = left;
  }
  return true;
}

inline bool PLParsedEvaluator::IntegerTruthHere(PLContext* context, const PLIntegerTest& test, bool& truth) {
  return IntegerTruthWith(context, test, truth, PLIntegerNames::Peeked{context});
}

inline bool PLParsedEvaluator::IntegerTruthHere(PLContext* context, const PLIntegerTest& test, bool& truth,
                                                PLObject*& left) {
  return IntegerTruthWith(context, test, truth, PLIntegerNames::Peeked{context}, &left);
}

inline bool PLParsedEvaluator::LessThanLiteralHere(PLContext* context, const PLIntegerTest& test, bool& truth,
                                                   PLObject*& left) {
  return IntegerTruthWith<PLIntegerNames::Peeked, true>(context, test, truth, PLIntegerNames::Peeked{context}, &left);
}

inline bool PLParsedEvaluator::HasRoomForStoreOf(const PLContext* context, const PLIntegerExpression& value) {
  return context->m_nEvaluateDepth + 2 + value.GetDepth() <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth);
}

inline bool PLParsedEvaluator::HasRoomForArgument(const PLContext* context, const PLIntegerExpression& value) {
  return context->m_nEvaluateDepth + 4 + value.GetDepth() <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth);
}

inline bool PLParsedEvaluator::TakesIntegerWays(const PLContext* context) {
  return context->m_nEvaluateDepth + 1 <= static_cast<int32_t>(SSystem::kMaxScriptNestingDepth) &&
         (context->m_nOptions & PLContext::optionIntegerAsNumber) == 0;
}

inline bool PLParsedEvaluator::IntegerTruth(PLContext* context, const PLIntegerTest& test, bool& truth,
                                            const PLKeptNames& kept) {
  return IntegerTruthWith(context, test, truth, PLIntegerNames::Kept{context, kept});
}

template <class Names>
inline bool PLParsedEvaluator::StoreIntegerHere(PLContext* context, const PLIntegerStore& store, const Names& names) {
  // What RunNamedStatement and its plain assignment test, in their order:
  // a name that is a class starts a declaration (the name's or the
  // symbol's kept answer that it is none is read here first).
  bool isClass = false;
  PLObject* cell = names.FindTarget(store.pTarget, isClass);
  if (isClass) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  // Only an untyped cell takes the result itself; a typed one assigns it.
  if (cell == nullptr || cell->GetTypeCode() != typePointer ||
      static_cast<PLPointer*>(cell)->GetDeclaredClass() != nullptr || cell->IsConst() ||
      (context->m_nOptions & PLContext::optionIntegerAsNumber) != 0) {
    return false;
  }
  auto* pointer = static_cast<PLPointer*>(cell);
  if (store.pValue != nullptr) {
    // StoreIntegerValue's first way (`s += 1`, `sign = -sign`) called from
    // here, its levels tested as it tests them: one call for the store, not
    // two.
    if (store.pValue->ReadsNoCell()) {
      return HasRoomForStoreOf(context, *store.pValue) && StoreTargetValue(context, *store.pValue, pointer);
    }
    return StoreIntegerValue(context, store, pointer, names);
  }
  // The operands as the plain operation finds them, the right one first; a
  // name of the variable itself is the Integer it holds (read with the
  // store, under the cell's lock).
  int64_t right = 0;
  if (!store.bRightSymbol) {
    PLInteger* literal = PLIntegerOperation::IntegerBehind(static_cast<PLCodeLiteral*>(store.pRight)->m_pValue);
    if (literal == nullptr) {
      return false;
    }
    right = literal->GetValue();
  } else if (!store.bRightIsTarget) {
    PLObject* found = names.Find(static_cast<const PLCodeSymbol*>(store.pRight));
    if (found == nullptr || !PLIntegerOperation::CurrentValueBehind(found, right)) {
      return false;
    }
  }
  int64_t left = 0;
  if (!store.bLeftIsTarget) {
    PLObject* found = names.Find(store.pLeft);
    if (found == nullptr || !PLIntegerOperation::CurrentValueBehind(found, left)) {
      return false;
    }
  }
  const auto op = static_cast<PLBinaryOperator>(store.nBinary);
  const bool rightIsTarget = store.bRightSymbol && store.bRightIsTarget;
  const bool leftIsTarget = store.bLeftIsTarget;
  return PLIntegerNames::StoreComputed(context, pointer, [&](int64_t held, int64_t& result) {
    const int64_t r = rightIsTarget ? held : right;
    if ((op == binaryDivide || op == binaryModulo) && r == 0) {
      return false;
    }
    result = PLIntegerNames::StoredResult(op, leftIsTarget ? held : left, r);
    return true;
  });
}

inline bool PLParsedEvaluator::StoreInteger(PLContext* context, const PLIntegerStore& store, const PLKeptNames& kept) {
  return StoreIntegerHere(context, store, PLIntegerNames::Kept{context, kept});
}

inline bool PLParsedEvaluator::StoreValueInto(PLContext* context, const PLIntegerStore& store, PLPointer* cell,
                                              const PLKeptNames& kept) {
  return StoreIntegerValue(context, store, cell, PLIntegerNames::Kept{context, kept});
}

// Its value's store, instantiated with the evaluator.
extern template bool PLParsedEvaluator::StoreIntegerValue<PLIntegerNames::Kept>(PLContext*, const PLIntegerStore&,
                                                                               PLPointer*,
                                                                               const PLIntegerNames::Kept&);

}  // namespace Palimor
