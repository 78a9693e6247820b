// Palimor::PLIntegerOperation: a binary operator whose two operands are
// Integers (or variables' cells holding one), read straight from the
// objects. The value classes' operators would give the same answer through
// virtual calls and a new value object; callers that can take the answer as
// a number (a condition's truth, a result written into an Integer that
// nothing else holds) skip both.
#pragma once

#include <array>
#include <cstdint>

#include "common/palimor/pl_arithmetic.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_syntax.h"
#include "linux/platform/pf_single_threaded.h"

namespace Palimor {

class PLClass;
class PLInteger;
class PLObject;

class PLIntegerOperation {
 public:
  // Reads operator code op (pl_syntax.h) on left and right (a cell's
  // Integer read under its lock once a second thread has started, borrowed
  // while the process has one, as CurrentValueBehind reads it): false when the
  // operator is not one of an Integer's arithmetic or comparisons, when an
  // operand is not an Integer or the cell of one, when the left side's own
  // rule would decide (a cell's == and !=), or when the operation raises
  // (division by zero): the general path then runs. Inline: a call's
  // argument `n - 1` and the sum of two results each read one.
  [[gnu::always_inline]] bool Read(int32_t op, PLObject* left, PLObject* right) {
    const int code = BinaryOperatorOf(op);
    if (code < 0 || left == nullptr || right == nullptr) {
      return false;
    }
    m_op = static_cast<PLBinaryOperator>(code);
    int64_t l = 0;
    int64_t r = 0;
    if (!LeftValue(left, l) || !CurrentValueBehind(right, r)) {
      return false;
    }
    return ReadValues(l, r);
  }
  // The same with the right side an Integer's value read before (a
  // literal's, at the parse) and the Integer's operator code (not -1).
  [[gnu::always_inline]] bool ReadWithValue(int binary, PLObject* left, int64_t right) {
    m_op = static_cast<PLBinaryOperator>(binary);
    int64_t l = 0;
    return left != nullptr && LeftValue(left, l) && ReadValues(l, right);
  }

  bool IsComparison() const { return Palimor::IsComparison(m_op); }
  bool Truth() const { return ApplyComparison<int64_t>(m_op, m_nLeft, m_nRight); }
  // The result of an arithmetic operator, as an Integer of type int64 holds it.
  // The sum, the difference and the mask (a call's `n - 1`, `fib(n - 1) +
  // fib(n - 2)`, an argument's `s & 65535`) without the operator table's call.
  [[gnu::always_inline]] int64_t Result() const {
    const auto left = static_cast<uint64_t>(m_nLeft);
    const auto right = static_cast<uint64_t>(m_nRight);
    if (m_op == binaryAdd) {
      return static_cast<int64_t>(left + right);
    }
    if (m_op == binarySubtract) {
      return static_cast<int64_t>(left - right);
    }
    if (m_op == binaryBitAnd) {
      return m_nLeft & m_nRight;
    }
    return ApplyIntegerOperator(m_op, m_nLeft, m_nRight);
  }
  // Stores the arithmetic result into target as the new Integer an operator
  // makes would hold it (its class the context's Integer class, the
  // machine's own, which no object holds: naming it again changes nothing).
  [[gnu::always_inline]] void StoreResult(PLInteger* target, PLClass* integerClass) const {
    target->SetValue(Result(), integerInt64);
    if (target->GetClass() != integerClass || target->HoldsClass()) {
      target->SetClass(integerClass);
    }
  }
  // The arithmetic op on left and right written into left when left is a
  // temporary Integer only its caller holds (an operator's or a call's
  // result), whose reference then becomes the result's: false with nothing
  // done when left is no such Integer or Read refuses. Inline: the sum of
  // two calls' results takes it.
  [[gnu::always_inline]] static bool StoreIntoTemporary(int32_t op, PLObject* left, PLObject* right,
                                                        PLClass* integerClass) {
    PLInteger* temporary = AsInteger(left);
    PLIntegerOperation operation;
    if (temporary == nullptr || !IsPrivateInteger(temporary) || !operation.Read(op, left, right) ||
        operation.IsComparison()) {
      return false;
    }
    operation.StoreResult(temporary, integerClass);
    return true;
  }

  // The Integer object is, when it is one itself (no cell), else null.
  // Only PLInteger has the type code: no class derives from it.
  static PLInteger* AsInteger(PLObject* object) {
    return object != nullptr && object->GetTypeCode() == typeInteger ? static_cast<PLInteger*>(object) : nullptr;
  }
  // The Integer behind object: itself, or the target of a reference or cell
  // (both hand an Integer's operators and conversions to their target).
  // Borrowed: only for an object no other thread stores into (a literal's
  // value); a variable's goes through WithIntegerBehind.
  [[gnu::always_inline]] static PLInteger* IntegerBehind(PLObject* object) {
    if (PLInteger* integer = AsInteger(object)) {
      return integer;
    }
    const int32_t type = object->GetTypeCode();
    if (type != typeReference && type != typePointer) {
      return nullptr;
    }
    return AsInteger(static_cast<PLReference*>(object)->GetTarget());
  }
  // look's answer (false when there is none) on the Integer behind object,
  // a cell's target looked at under the cell's lock: a store on another
  // thread may replace and end it at any time. Inline into every store and
  // test of a loop's round.
  template <class Look>
  [[gnu::always_inline]] static bool WithIntegerBehind(PLObject* object, Look look) {
    if (PLInteger* integer = AsInteger(object)) {
      return look(integer);
    }
    const int32_t type = object->GetTypeCode();
    if (type != typeReference && type != typePointer) {
      return false;
    }
    return static_cast<PLReference*>(object)->LookAtTarget([&look](PLObject* target) {
      PLInteger* integer = AsInteger(target);
      return integer != nullptr && look(integer);
    });
  }
  // The value of the Integer behind object (as WithIntegerBehind finds it).
  [[gnu::always_inline]] static bool ValueBehind(PLObject* object, int64_t& value) {
    return WithIntegerBehind(object, [&value](PLInteger* integer) {
      value = integer->GetValue();
      return true;
    });
  }
  // The same, with the cell's lock left out while the process has one
  // thread: no store can then come between the look and the read.
  [[gnu::always_inline]] static bool CurrentValueBehind(PLObject* object, int64_t& value) {
    if (!ZPlatform::IsSingleThreaded()) {
      return ValueBehind(object, value);
    }
    PLInteger* integer = IntegerBehind(object);
    if (integer == nullptr) {
      return false;
    }
    value = integer->GetValue();
    return true;
  }
  // The binary operator of an Integer that operator code op calls, or -1.
  static int BinaryOperatorOf(int32_t op) {
    return op >= 0 && op < kOperatorCount ? s_binaryOperators[op] : -1;
  }
  // A value (an Integer's, a Number's) that only its one holder sees and
  // that carries nothing beyond its value (no flags, description or
  // monitor): writing a result into it cannot be told from replacing it
  // with a new one.
  [[gnu::always_inline]] static bool IsPrivateValue(const PLObject* value) {
    return value->IsSoleReference() && value->GetModifiers() == 0 && value->GetDescription() == nullptr &&
           !value->HasMonitorState();
  }
  [[gnu::always_inline]] static bool IsPrivateInteger(PLInteger* integer) { return IsPrivateValue(integer); }
  // The Integer of 64 bits that cell, an untyped variable no const marks,
  // holds, with its value (a private one when own: stores may then be
  // written into it); null for any other cell or value. What holds a
  // name's Integer in registers for a while (a loop's rounds) reads it so.
  static PLObject* HeldInteger64(PLObject* cell, bool own, int64_t& value);

 private:
  // The value of a left operand for m_op: a cell's == and != compare what
  // it points at by its own rule.
  [[gnu::always_inline]] bool LeftValue(PLObject* left, int64_t& value) const {
    if (m_op == binaryEqual || m_op == binaryNotEqual) {
      PLInteger* integer = AsInteger(left);
      value = integer != nullptr ? integer->GetValue() : 0;
      return integer != nullptr;
    }
    return CurrentValueBehind(left, value);
  }
  // The operands' values kept; false when the operation would raise
  // (division by zero).
  [[gnu::always_inline]] bool ReadValues(int64_t left, int64_t right) {
    m_nLeft = left;
    m_nRight = right;
    return !((m_op == binaryDivide || m_op == binaryModulo) && m_nRight == 0);
  }

  // BinaryOperatorOf by operator code.
  static const std::array<int8_t, kOperatorCount> s_binaryOperators;

  PLBinaryOperator m_op = binaryAdd;
  int64_t m_nLeft = 0;
  int64_t m_nRight = 0;
};

}  // namespace Palimor
