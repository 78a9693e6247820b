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
  PLObject* Find(const PLCodeSymbol* symbol) const { return context->PeekKeptVariable(symbol); }
};
struct Kept {
  PLContext* context;
  const PLKeptNames& kept;
  // The kept answers hold only while every stored name is no class.
  bool NamesNoClass(const PLCodeSymbol*) const { return true; }
  // Inline into the loop's stores: out of line it costs its call each read.
  [[gnu::always_inline]] PLObject* Find(const PLCodeSymbol* symbol) const { return kept.Find(context, symbol); }
};

// A new Integer of value in cell, in place of the one it held, as the
// operator's result would take its place (another holder, an array's
// element or a variable it was assigned to, keeps the value it had). Out
// of line: the stores that write in place stay short.
[[gnu::noinline]] void ReplaceStoredInteger(PLContext* context, PLPointer* cell, int64_t value);

// The result of an Integer store into cell, an untyped variable's, that
// holds held: written into held when nothing else can see it, else a new
// Integer replaces it.
[[gnu::always_inline]] inline void WriteStoredInteger(PLContext* context, PLPointer* cell, PLInteger* held,
                                                      int64_t value) {
  if (!PLIntegerOperation::IsPrivateInteger(held)) [[unlikely]] {
    ReplaceStoredInteger(context, cell, value);
    return;
  }
  held->SetValue(value, integerInt64);
  held->SetBuiltinClass(context->GetBuiltins().pInteger);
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

template <class Names, bool kLess>
inline bool PLParsedEvaluator::IntegerTruthWith(PLContext* context, const PLIntegerTest& test, bool& truth,
                                                const Names& names, PLInteger** tested) {
  // As PlainIntegerTruth: the one evaluation level must not be past the cap.
  if (context->m_nEvaluateDepth + 1 > static_cast<int32_t>(SSystem::kMaxScriptNestingDepth)) {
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
  // A cell's == and != compare what it points at by its own rule.
  const bool equality = op == binaryEqual || op == binaryNotEqual;
  PLInteger* l = equality ? PLIntegerOperation::AsInteger(left) : PLIntegerOperation::IntegerBehind(left);
  if (l == nullptr) {
    return false;
  }
  int64_t r = test.nRight;
  if (!kLess && right != nullptr) {
    PLInteger* named = PLIntegerOperation::IntegerBehind(right);
    if (named == nullptr) {
      return false;
    }
    r = named->GetValue();
  }
  if ((op == binaryDivide || op == binaryModulo) && r == 0) {
    return false;
  }
  // A loop's or a recursion's usual `<` without the comparisons' table; an
  // Integer's truth is its being nonzero.
  const int64_t value = l->GetValue();
  truth = op == binaryLess      ? value < r
          : IsComparison(op) ? ApplyComparison<int64_t>(op, value, r)
                             : ApplyIntegerOperator(op, value, r) != 0;
  if (tested != nullptr) {
    *tested = l;
  }
  return true;
}

inline bool PLParsedEvaluator::IntegerTruthHere(PLContext* context, const PLIntegerTest& test, bool& truth) {
  return IntegerTruthWith(context, test, truth, PLIntegerNames::Peeked{context});
}

inline bool PLParsedEvaluator::IntegerTruthHere(PLContext* context, const PLIntegerTest& test, bool& truth,
                                                PLInteger*& left) {
  return IntegerTruthWith(context, test, truth, PLIntegerNames::Peeked{context}, &left);
}

inline bool PLParsedEvaluator::LessThanLiteralHere(PLContext* context, const PLIntegerTest& test, bool& truth,
                                                   PLInteger*& left) {
  return IntegerTruthWith<PLIntegerNames::Peeked, true>(context, test, truth, PLIntegerNames::Peeked{context}, &left);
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
  // a name that is a class starts a declaration (the symbol's kept answer
  // that it is none is read here first).
  if (!names.NamesNoClass(store.pTarget) && context->FindSymbolClass(store.pTarget) != nullptr) {
    return false;
  }
  context->SetMemberContainer(nullptr);
  PLObject* cell = names.Find(store.pTarget);
  // Only an untyped cell takes the result itself; a typed one assigns it.
  if (cell == nullptr || cell->GetTypeCode() != typePointer ||
      static_cast<PLPointer*>(cell)->GetDeclaredClass() != nullptr || cell->IsConst() ||
      (context->m_nOptions & PLContext::optionIntegerAsNumber) != 0) {
    return false;
  }
  PLObject* target = static_cast<PLPointer*>(cell)->GetTarget();
  if (target == nullptr || target->GetTypeCode() != typeInteger) {
    return false;
  }
  auto* held = static_cast<PLInteger*>(target);
  if (store.pValue != nullptr) {
    return StoreIntegerValue(context, store, static_cast<PLPointer*>(cell), held, names);
  }
  // The operands as the plain operation finds them, the right one first; a
  // name of the variable itself is the Integer it holds.
  PLInteger* right = nullptr;
  if (!store.bRightSymbol) {
    right = PLIntegerOperation::IntegerBehind(static_cast<PLCodeLiteral*>(store.pRight)->m_pValue);
  } else if (store.bRightIsTarget) {
    right = held;
  } else if (PLObject* found = names.Find(static_cast<const PLCodeSymbol*>(store.pRight))) {
    right = PLIntegerOperation::IntegerBehind(found);
  }
  if (right == nullptr) {
    return false;
  }
  PLInteger* left = held;
  if (!store.bLeftIsTarget) {
    PLObject* found = names.Find(store.pLeft);
    left = found != nullptr ? PLIntegerOperation::IntegerBehind(found) : nullptr;
  }
  const auto op = static_cast<PLBinaryOperator>(store.nBinary);
  if (left == nullptr || ((op == binaryDivide || op == binaryModulo) && right->GetValue() == 0)) {
    return false;
  }
  PLIntegerNames::WriteStoredInteger(context, static_cast<PLPointer*>(cell), held, PLIntegerNames::StoredResult(op, left->GetValue(), right->GetValue()));
  return true;
}

inline bool PLParsedEvaluator::StoreInteger(PLContext* context, const PLIntegerStore& store, const PLKeptNames& kept) {
  return StoreIntegerHere(context, store, PLIntegerNames::Kept{context, kept});
}

// Its value's store, instantiated with the evaluator.
extern template bool PLParsedEvaluator::StoreIntegerValue<PLIntegerNames::Kept>(PLContext*, const PLIntegerStore&,
                                                                               PLPointer*, PLInteger*,
                                                                               const PLIntegerNames::Kept&);

}  // namespace Palimor
