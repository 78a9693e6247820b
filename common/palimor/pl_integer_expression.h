// Palimor::PLIntegerExpression: a parsed expression made only of names,
// Integer literals, groups, elements of arrays named by a name (name[...]
// whose index is such an expression too) and an Integer's arithmetic
// operators, kept as a
// sequence of steps in postfix order. When every name it reads holds an
// Integer (or a cell of one) its value is the one the evaluator would give,
// read straight from the Integers: each Integer operator on two Integers
// answers a 64-bit Integer of that arithmetic, and reading names and the
// elements an array holds changes nothing, so a caller that finds an
// operand of another kind (or an index past the elements held, or a name
// that holds no array) goes the general way with nothing done. Made with its statement's parse and never
// changed afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_parsed_expression.h"

namespace Palimor {

class PLCodeSymbol;

class PLIntegerExpression {
 public:
  // The steps of eval, or null when it holds anything else, nests deeper
  // than a few groups or is no operator's result (a name or literal alone).
  // Names of target, when given (the variable the value is stored into),
  // are target steps: the caller has found that variable already.
  static std::unique_ptr<PLIntegerExpression> Read(const PLParsedExpression::Eval& eval,
                                                   const PLCodeSymbol* target = nullptr);

  // element: the index on the stack is replaced by the element of the
  // array symbol names; target: a name of the variable the caller found;
  // literalBinary: a binary operator whose right operand is the literal.
  enum class Kind : uint8_t { literal, name, target, element, binary, literalBinary };
  struct Step {
    Kind kind;
    int32_t binary = 0;  // PLBinaryOperator
    PLInteger* literal = nullptr;  // the literal's value (borrowed from its token)
    const PLCodeSymbol* symbol = nullptr;
  };
  // The most values held at once while the steps run: one per level of
  // nesting, which Read bounds.
  static constexpr int kMaxStack = 16;

  // Run by PLParsedEvaluator::EvaluateInteger.
  const std::vector<Step>& GetSteps() const { return m_steps; }
  // The most evaluation levels the general reading counts for it.
  int32_t GetDepth() const { return m_nDepth; }

 private:
  bool Add(const PLParsedExpression::Eval& eval, int32_t depth);
  // The Integer of eval when it is an Integer literal alone, else null.
  static PLInteger* LiteralOf(const PLParsedExpression::Eval& eval);
  // The operand of eval: a literal, a name, a group or name[index]; first
  // is the index of eval's first step that is left to the caller.
  bool AddOperand(const PLParsedExpression::Eval& eval, int32_t depth, size_t& first);

  std::vector<Step> m_steps;
  int32_t m_nDepth = 0;
  const PLCodeSymbol* m_pTarget = nullptr;
};

}  // namespace Palimor
