// Palimor::PLIntegerExpression: a parsed expression made only of names,
// Integer literals, groups, elements of arrays named by a name (name[...]
// whose index is such an expression too), members of object literals and
// maps named by a name (name.member) and an Integer's arithmetic
// operators, kept as a sequence of steps in postfix order. When every name
// it reads holds an Integer (or a cell of one) its value is the one the
// evaluator would give, read straight from the Integers: each Integer
// operator on two Integers answers a 64-bit Integer of that arithmetic, and
// reading names and the elements an array holds changes nothing, so a
// caller that finds an operand of another kind (or an index past the
// elements held, or a name that holds no array) goes the general way with
// nothing done. Made with its statement's parse and never changed
// afterwards.
//
// The steps are read in one pass with the value on top of the stack kept
// apart (an accumulator): an operator whose right operand is a literal
// applies it to that value in its own step, and each step's code names its
// operator too, so one dispatch runs a step. An operator on two literals is
// applied once, when the expression is read (literals are never changed;
// a division by zero is left to run, which sends the caller the general
// way, where it raises).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_arithmetic.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_parsed_expression.h"
#include "common/palimor/pl_reference.h"
#include "linux/platform/pf_single_threaded.h"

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
  // The steps of eval as Read reads them, a name or literal alone among
  // them: for a place that takes a copy of the value (an element assigned
  // into), where the variable's own object is never handed on.
  static std::unique_ptr<PLIntegerExpression> ReadCopied(const PLParsedExpression::Eval& eval);
  // The steps of eval's operand and of every step of eval but its last, as
  // ReadCopied reads them: the left side of a comparison that eval's last
  // step makes (`a[i] == 1`, `(n & 1) == 0`).
  static std::unique_ptr<PLIntegerExpression> ReadBeforeLast(const PLParsedExpression::Eval& eval);
  // The steps of `target op= right` read as `target op (right)`, op the
  // Integer arithmetic operator binary, which is what the compound
  // assignment stores; null when right holds anything else.
  static std::unique_ptr<PLIntegerExpression> ReadCompound(const PLParsedExpression::Eval& right, int32_t binary,
                                                           const PLCodeSymbol* target);

  // A step's code: a value pushed (a literal, a name's Integer, the target's),
  // the index on top replaced by the element of the array symbol names, the
  // member of the object symbol names (member: its name) pushed, the
  // top negated (a prefix `-`, which only the mixed reading of Integers and
  // Numbers runs: an Integer's negation keeps its type), or an operator
  // (PLBinaryOperator added to codeOperator) on the two values on top,
  // (added to codeLiteralOperator) on the top and the step's literal, or
  // (added to codeNameOperator) on the top and the value of the name symbol,
  // as the name's push and the operator's step would give it; with the
  // name's value (codeNameLeftOperator) or the target's
  // (codeTargetLeftOperator) on the left and the top on the right, as a
  // left operand pushed before the right side's steps would give it (the
  // steps only read names, so the order of the reads changes nothing).
  enum Code : uint8_t {
    codeLiteral,
    codeName,
    codeTarget,
    codeElement,
    codeNegate,
    codeMember,
    codeOperator = 16,
    codeLiteralOperator = 32,
    codeNameOperator = 64,
    codeNameLeftOperator = 80,
    codeTargetLeftOperator = 96,
  };
  struct Step {
    uint8_t code = codeLiteral;
    int64_t value = 0;  // the literal's value
    const PLCodeSymbol* symbol = nullptr;
    const PLCodeSymbol* member = nullptr;  // a member step's name
  };
  // The most values held at once while the steps run: one per level of
  // nesting, which Read bounds.
  static constexpr int kMaxStack = 16;

  // Whether no step reads a cell but the target's: no name, member or
  // element (`sign = -sign`). Found at the first call and kept (every
  // thread finds the same answer).
  bool ReadsNoCell() const {
    const int8_t kept = __atomic_load_n(&m_nReadsNoCell, __ATOMIC_RELAXED);
    return kept < 0 ? FindReadsNoCell() : kept != 0;
  }

  // The most evaluation levels the general reading counts for it.
  int32_t GetDepth() const { return m_nDepth; }
  const std::vector<Step>& GetSteps() const { return m_steps; }

  // The value of the steps into value, target steps reading targetValue
  // and names the object find(symbol) answers (null: not found); false
  // with nothing done where the rule does not hold.
  template <class Find>
  bool Evaluate(Find&& find, int64_t targetValue, int64_t& value) const {
    return EvaluateReading(
        find,
        [&find](const Step& step, int64_t& named) {
          PLObject* found = find(step.symbol);
          return found != nullptr && PLIntegerOperation::CurrentValueBehind(found, named);
        },
        targetValue, value);
  }
  // The same with each name's Integer given by read(step, value) (false:
  // none): a caller that holds the names' values itself. Members and
  // elements are still read through find.
  template <class Find, class ReadName>
  bool EvaluateReading(Find&& find, ReadName&& read, int64_t targetValue, int64_t& value) const;

  // The value of the Integer (or the cell of one) an array holds at index,
  // as name[index] reads it when found is the array or the untyped or typed
  // cell of one and index is below both the count of elements it holds and
  // its limit: a packed slot's value or the element's own, with no
  // reference taken and nothing changed. False for anything else (an index
  // past the elements, an empty element, no array), which the general
  // reading answers.
  // A cell's array is held for the read, and the element is read under
  // the array's lock: a store on another thread may replace either, or grow
  // the array and move its elements. An element that is a reference is left
  // to the general reading.
  // While the process has one thread nothing can replace the cell's array
  // or its slots during the read (it calls nothing): the array is borrowed
  // and the slot read without the lock.
  static bool HeldElement(PLObject* found, int64_t index, int64_t& value) {
    if (found == nullptr || found->GetTypeCode() != typePointer) {
      return ArrayElement(found, index, value);
    }
    if (ZPlatform::IsSingleThreaded()) {
      return ArrayElementAlone(static_cast<PLPointer*>(found)->GetTarget(), index, value);
    }
    PLObject* array = static_cast<PLPointer*>(found)->AcquireTarget();
    const bool read = ArrayElement(array, index, value);
    PLObject::Release(array);
    return read;
  }

  // The member named member of what found holds, as name.member reads it
  // (one reference), when found is an object literal or map, or the untyped
  // cell of one, and the member is public and no function of the object's
  // class has its name; null for anything else (a missing member, which the
  // general reading answers with a placeholder, among them). The object
  // is held for the look-up, made under the table's lock: a store on
  // another thread may replace either.
  static PLObject* AcquireMember(PLObject* found, const PLCodeSymbol* member);
  // look's answer (false when there is none) on that member: acquired as
  // AcquireMember acquires it once a second thread has started, borrowed
  // (no lock, no reference) while the process has one thread, since
  // nothing can then store into the cell, the table or the member while
  // look reads it. look calls no script code.
  template <class Look>
  [[gnu::always_inline]] static bool WithMember(PLObject* found, const PLCodeSymbol* member, Look look) {
    if (ZPlatform::IsSingleThreaded()) {
      PLObject* value = BorrowMember(found, member);
      return value != nullptr && look(value);
    }
    PLObject* held = AcquireMember(found, member);
    const bool read = held != nullptr && look(held);
    PLObject::Release(held);
    return read;
  }
  // The value of the Integer that member holds (read as WithMember reads
  // the member, and its cell's Integer as CurrentValueBehind reads it),
  // false when it holds none. Out of line, as AcquireMember is: the
  // steps' loop, inlined into every store and test, stays as short as it is
  // without members.
  [[gnu::noinline]] static bool MemberValue(PLObject* found, const PLCodeSymbol* member, int64_t& value);

 private:
  // AcquireMember's answer, borrowed: for one thread alone, which reads the
  // member token's kept answer (PLDynamicObject::FindOwnEntry).
  static PLObject* BorrowMember(PLObject* found, const PLCodeSymbol* member);
  static bool ArrayElement(PLObject* found, int64_t index, int64_t& value) {
    if (found == nullptr || found->GetTypeCode() != typeArray) {
      return false;
    }
    auto* array = static_cast<PLArray*>(found);
    if (index < 0 || index >= array->GetLimit()) {
      return false;
    }
    return array->LookAtSlot(static_cast<uint32_t>(index),
                             [&value](const PLObject* slot) { return PLArray::IntegerOfSlot(slot, value); });
  }
  // The same without the lock, on the one thread.
  static bool ArrayElementAlone(PLObject* found, int64_t index, int64_t& value) {
    if (found == nullptr || found->GetTypeCode() != typeArray) {
      return false;
    }
    auto* array = static_cast<PLArray*>(found);
    return index >= 0 && index < array->GetLimit() &&
           array->ReadIntegerElementAlone(static_cast<uint32_t>(index), value);
  }

  bool Add(const PLParsedExpression::Eval& eval, int32_t depth) { return Add(eval, depth, eval.steps.size()); }
  // The same with eval's steps from end on left out.
  bool Add(const PLParsedExpression::Eval& eval, int32_t depth, size_t end);
  // The Integer of eval when it is an Integer literal alone, else null.
  static PLInteger* LiteralOf(const PLParsedExpression::Eval& eval);
  // The operand of eval: a literal, a name, a group or name[index]; first
  // is the index of eval's first step that is left to the caller.
  bool AddOperand(const PLParsedExpression::Eval& eval, int32_t depth, size_t& first);
  // Whether op gives the same for its operands in either order, on
  // Integers, reals and Numbers in the integer mode alike (a real operand
  // of a bit operator reads as its Integer on either side).
  static bool IsCommuting(PLBinaryOperator op);
  // Appends the operator binary whose right operand is literal: applied
  // to the literal before it when there is one.
  void AddLiteralOperator(int32_t binary, int64_t literal);
  // Appends the operator binary whose left operand is the name or target
  // step at left, the steps after it its right side's: that step taken
  // out, read by the operator's own.
  void AddNameLeftOperator(int32_t binary, size_t left);

  // ReadsNoCell's first look, kept (out of line: the stores that ask stay
  // short).
  [[gnu::noinline]] bool FindReadsNoCell() const {
    int8_t found = 1;
    for (const Step& step : m_steps) {
      if (step.code == codeName || step.code == codeMember || step.code == codeElement ||
          (step.code >= codeNameOperator && step.code < codeTargetLeftOperator)) {
        found = 0;
      }
    }
    __atomic_store_n(&m_nReadsNoCell, found, __ATOMIC_RELAXED);
    return found != 0;
  }

  std::vector<Step> m_steps;
  mutable int8_t m_nReadsNoCell = -1;  // ReadsNoCell's answer once found
  int32_t m_nDepth = 0;
  bool m_bOperated = false;  // an operator was read
  const PLCodeSymbol* m_pTarget = nullptr;
};

namespace IntegerExpressionSteps {

// The code of operator op on the two values on top, and on the top and a literal.
constexpr uint8_t OnTwo(PLBinaryOperator op) {
  return static_cast<uint8_t>(static_cast<int>(PLIntegerExpression::codeOperator) + static_cast<int>(op));
}
constexpr uint8_t OnLiteral(PLBinaryOperator op) {
  return static_cast<uint8_t>(static_cast<int>(PLIntegerExpression::codeLiteralOperator) + static_cast<int>(op));
}
// The code of operator op on the top and a name's value.
constexpr uint8_t OnName(PLBinaryOperator op) {
  return static_cast<uint8_t>(static_cast<int>(PLIntegerExpression::codeNameOperator) + static_cast<int>(op));
}
// The code of operator op on a name's value and the top, and on the
// target's value and the top.
constexpr uint8_t OnNameLeft(PLBinaryOperator op) {
  return static_cast<uint8_t>(static_cast<int>(PLIntegerExpression::codeNameLeftOperator) + static_cast<int>(op));
}
constexpr uint8_t OnTargetLeft(PLBinaryOperator op) {
  return static_cast<uint8_t>(static_cast<int>(PLIntegerExpression::codeTargetLeftOperator) + static_cast<int>(op));
}

// left op right into top; false where the operator would raise (a division
// or remainder by zero).
template <PLBinaryOperator op>
[[gnu::always_inline]] inline bool ApplyInteger(int64_t left, int64_t right, int64_t& top) {
  if ((op == binaryDivide || op == binaryModulo) && right == 0) {
    return false;
  }
  top = ApplyIntegerOperator(op, left, right);
  return true;
}

// top op the Integer that find answers for symbol (kLeft: that Integer op
// top), into top, as the name's push and the operator's step give it;
// false where either refuses.
template <PLBinaryOperator op, bool kLeft, class ReadName>
[[gnu::always_inline]] inline bool ApplyWithName(ReadName& read, const PLIntegerExpression::Step& step, int64_t& top) {
  int64_t named = 0;
  if (!read(step, named)) {
    return false;
  }
  return kLeft ? ApplyInteger<op>(named, top, top) : ApplyInteger<op>(top, named, top);
}

}  // namespace IntegerExpressionSteps

template <class Find, class ReadName>
[[gnu::always_inline]] inline bool PLIntegerExpression::EvaluateReading(Find&& find, ReadName&& read,
                                                                        int64_t targetValue, int64_t& value) const {
  using namespace IntegerExpressionSteps;
  int64_t stack[kMaxStack + 1];
  int held = 0;
  int64_t top = 0;
  for (const Step& step : m_steps) {
    switch (step.code) {
      case codeLiteral:
        stack[held++] = top;
        top = step.value;
        break;
      case codeName: {
        // Under the cell's lock once other threads run: a store on one of
        // them may replace and end the Integer the cell holds at any moment.
        int64_t named = 0;
        if (!read(step, named)) {
          return false;
        }
        stack[held++] = top;
        top = named;
        break;
      }
      case codeTarget:
        stack[held++] = top;
        top = targetValue;
        break;
      // The element's and the member's values are read into values of
      // their own: top keeps no address, so that it stays in a register.
      case codeElement: {
        int64_t element = 0;
        if (!HeldElement(find(step.symbol), top, element)) {
          return false;
        }
        top = element;
        break;
      }
      case codeMember: {
        int64_t member = 0;
        if (!MemberValue(find(step.symbol), step.member, member)) {
          return false;
        }
        stack[held++] = top;
        top = member;
        break;
      }
      case OnTwo(binaryMultiply): top = ApplyIntegerOperator(binaryMultiply, stack[--held], top); break;
      case OnTwo(binaryAdd): top = ApplyIntegerOperator(binaryAdd, stack[--held], top); break;
      case OnTwo(binarySubtract): top = ApplyIntegerOperator(binarySubtract, stack[--held], top); break;
      case OnTwo(binaryShiftLeft): top = ApplyIntegerOperator(binaryShiftLeft, stack[--held], top); break;
      case OnTwo(binaryShiftRight): top = ApplyIntegerOperator(binaryShiftRight, stack[--held], top); break;
      case OnTwo(binaryShiftRightUnsigned):
        top = ApplyIntegerOperator(binaryShiftRightUnsigned, stack[--held], top);
        break;
      case OnTwo(binaryBitAnd): top = ApplyIntegerOperator(binaryBitAnd, stack[--held], top); break;
      case OnTwo(binaryBitOr): top = ApplyIntegerOperator(binaryBitOr, stack[--held], top); break;
      case OnTwo(binaryBitXor): top = ApplyIntegerOperator(binaryBitXor, stack[--held], top); break;
      case OnTwo(binaryDivide): if (!ApplyInteger<binaryDivide>(stack[--held], top, top)) return false; break;
      case OnTwo(binaryModulo): if (!ApplyInteger<binaryModulo>(stack[--held], top, top)) return false; break;
      case OnLiteral(binaryMultiply): top = ApplyIntegerOperator(binaryMultiply, top, step.value); break;
      case OnLiteral(binaryAdd): top = ApplyIntegerOperator(binaryAdd, top, step.value); break;
      case OnLiteral(binarySubtract): top = ApplyIntegerOperator(binarySubtract, top, step.value); break;
      case OnLiteral(binaryShiftLeft): top = ApplyIntegerOperator(binaryShiftLeft, top, step.value); break;
      case OnLiteral(binaryShiftRight): top = ApplyIntegerOperator(binaryShiftRight, top, step.value); break;
      case OnLiteral(binaryShiftRightUnsigned):
        top = ApplyIntegerOperator(binaryShiftRightUnsigned, top, step.value);
        break;
      case OnLiteral(binaryBitAnd): top = ApplyIntegerOperator(binaryBitAnd, top, step.value); break;
      case OnLiteral(binaryBitOr): top = ApplyIntegerOperator(binaryBitOr, top, step.value); break;
      case OnLiteral(binaryBitXor): top = ApplyIntegerOperator(binaryBitXor, top, step.value); break;
      case OnLiteral(binaryDivide): if (!ApplyInteger<binaryDivide>(top, step.value, top)) return false; break;
      case OnLiteral(binaryModulo): if (!ApplyInteger<binaryModulo>(top, step.value, top)) return false; break;
      case OnTargetLeft(binaryMultiply): if (!ApplyInteger<binaryMultiply>(targetValue, top, top)) return false; break;
      case OnTargetLeft(binaryDivide): if (!ApplyInteger<binaryDivide>(targetValue, top, top)) return false; break;
      case OnTargetLeft(binaryModulo): if (!ApplyInteger<binaryModulo>(targetValue, top, top)) return false; break;
      case OnTargetLeft(binaryAdd): if (!ApplyInteger<binaryAdd>(targetValue, top, top)) return false; break;
      case OnTargetLeft(binarySubtract): if (!ApplyInteger<binarySubtract>(targetValue, top, top)) return false; break;
      case OnTargetLeft(binaryShiftLeft):
        if (!ApplyInteger<binaryShiftLeft>(targetValue, top, top)) return false;
        break;
      case OnTargetLeft(binaryShiftRight):
        if (!ApplyInteger<binaryShiftRight>(targetValue, top, top)) return false;
        break;
      case OnTargetLeft(binaryShiftRightUnsigned):
        if (!ApplyInteger<binaryShiftRightUnsigned>(targetValue, top, top)) return false;
        break;
      case OnTargetLeft(binaryBitAnd): if (!ApplyInteger<binaryBitAnd>(targetValue, top, top)) return false; break;
      case OnTargetLeft(binaryBitOr): if (!ApplyInteger<binaryBitOr>(targetValue, top, top)) return false; break;
      case OnTargetLeft(binaryBitXor): if (!ApplyInteger<binaryBitXor>(targetValue, top, top)) return false; break;
      case OnName(binaryMultiply):
        if (!ApplyWithName<binaryMultiply, false>(read, step, top)) return false;
        break;
      case OnName(binaryDivide): if (!ApplyWithName<binaryDivide, false>(read, step, top)) return false; break;
      case OnName(binaryModulo): if (!ApplyWithName<binaryModulo, false>(read, step, top)) return false; break;
      case OnName(binaryAdd): if (!ApplyWithName<binaryAdd, false>(read, step, top)) return false; break;
      case OnName(binarySubtract):
        if (!ApplyWithName<binarySubtract, false>(read, step, top)) return false;
        break;
      case OnName(binaryShiftLeft):
        if (!ApplyWithName<binaryShiftLeft, false>(read, step, top)) return false;
        break;
      case OnName(binaryShiftRight):
        if (!ApplyWithName<binaryShiftRight, false>(read, step, top)) return false;
        break;
      case OnName(binaryShiftRightUnsigned):
        if (!ApplyWithName<binaryShiftRightUnsigned, false>(read, step, top)) return false;
        break;
      case OnName(binaryBitAnd): if (!ApplyWithName<binaryBitAnd, false>(read, step, top)) return false; break;
      case OnName(binaryBitOr): if (!ApplyWithName<binaryBitOr, false>(read, step, top)) return false; break;
      case OnName(binaryBitXor): if (!ApplyWithName<binaryBitXor, false>(read, step, top)) return false; break;
      case OnNameLeft(binaryMultiply):
        if (!ApplyWithName<binaryMultiply, true>(read, step, top)) return false;
        break;
      case OnNameLeft(binaryDivide):
        if (!ApplyWithName<binaryDivide, true>(read, step, top)) return false;
        break;
      case OnNameLeft(binaryModulo):
        if (!ApplyWithName<binaryModulo, true>(read, step, top)) return false;
        break;
      case OnNameLeft(binaryAdd): if (!ApplyWithName<binaryAdd, true>(read, step, top)) return false; break;
      case OnNameLeft(binarySubtract):
        if (!ApplyWithName<binarySubtract, true>(read, step, top)) return false;
        break;
      case OnNameLeft(binaryShiftLeft):
        if (!ApplyWithName<binaryShiftLeft, true>(read, step, top)) return false;
        break;
      case OnNameLeft(binaryShiftRight):
        if (!ApplyWithName<binaryShiftRight, true>(read, step, top)) return false;
        break;
      case OnNameLeft(binaryShiftRightUnsigned):
        if (!ApplyWithName<binaryShiftRightUnsigned, true>(read, step, top)) return false;
        break;
      case OnNameLeft(binaryBitAnd):
        if (!ApplyWithName<binaryBitAnd, true>(read, step, top)) return false;
        break;
      case OnNameLeft(binaryBitOr): if (!ApplyWithName<binaryBitOr, true>(read, step, top)) return false; break;
      case OnNameLeft(binaryBitXor):
        if (!ApplyWithName<binaryBitXor, true>(read, step, top)) return false;
        break;
      default:
        return false;
    }
  }
  value = top;
  return true;
}

}  // namespace Palimor
