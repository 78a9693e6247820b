// Palimor::PLMixedArithmetic: an Integer expression's steps (PLIntegerExpression)
// run on Integers and Numbers together, each operator giving what the value
// classes' own operator gives for its two operands: an Integer, or a Number
// in the real mode. A Number in the integer mode reads as its value, and
// as a left operand divides as a real. The caller goes the general way, with
// nothing done, where an operand is of another kind (a Boolean, a String, a
// Number in an array) or the operator would raise (an Integer division by
// zero).
#pragma once

#include <cstdint>

#include "common/palimor/pl_arithmetic.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_integer_expression.h"
#include "common/palimor/pl_integer_operation.h"
#include "common/palimor/pl_number.h"
#include "common/palimor/pl_reference.h"
#include "linux/platform/pf_single_threaded.h"

namespace Palimor {

class PLMixedArithmetic {
 public:
  // Left unset when made (the evaluation's stack is not cleared each
  // run): every value is written whole before it is read.
  // Sixteen bytes: the steps' loop moves one with two words.
  struct Value {
    enum Kind : uint8_t { integer, real, numberInteger };
    Kind kind;
    // An Integer read from a variable keeps its type (a negation keeps it);
    // every operator's result is of int64, and so is every real's.
    int32_t nIntegerType;
    union {
      int64_t nInteger;  // integer and numberInteger
      double rReal;      // real
    };
  };

  // The value of object when it is an Integer or a Number (not a Boolean),
  // itself or as a cell's or reference's target, read under the cell's
  // lock once a second thread has started: a store on another thread may
  // replace and end the target. While the process has one thread the
  // target is read borrowed, as Integer arithmetic reads it: no store can
  // come between the look and the read.
  [[gnu::always_inline]] static bool Read(PLObject* object, Value& value) {
    const int32_t type = object->GetTypeCode();
    if (type != typeReference && type != typePointer) {
      return ReadValue(object, value);
    }
    if (ZPlatform::IsSingleThreaded()) {
      PLObject* target = static_cast<PLReference*>(object)->GetTarget();
      return target != nullptr && ReadValue(target, value);
    }
    return ReadLocked(static_cast<PLReference*>(object), value);
  }

  // The value of the Integer or Number that member of what found holds
  // (PLIntegerExpression::AcquireMember), read as Read reads it; false for
  // anything else. Out of line: the steps' loop stays as short as it is
  // without members.
  [[gnu::noinline]] static bool ReadMember(PLObject* found, const PLCodeSymbol* member, Value& value) {
    return PLIntegerExpression::WithMember(found, member, [&value](PLObject* held) { return Read(held, value); });
  }

  // left op right as the left value's class applies it; false where it
  // would raise. Out of line: Evaluate takes the common pairs itself.
  [[gnu::noinline]] static bool Apply(PLBinaryOperator op, const Value& left, const Value& right, Value& result) {
    if (left.kind == Value::integer) {
      return ApplyToInteger(op, left.nInteger, right, result);
    }
    const bool integerMode = left.kind == Value::numberInteger;
    if (op == binaryMultiply || op == binaryAdd || op == binarySubtract) {
      if (integerMode && right.kind != Value::real) {
        return Integer(ApplyIntegerOperator(op, left.nInteger, right.nInteger), result);
      }
      return Real(ApplyRealOperator(op, RealOf(left), RealOf(right)), result);
    }
    if (op == binaryDivide) {
      return Real(RealOf(left) / RealOf(right), result);
    }
    const int64_t r = IntegerOf(right);
    if (op == binaryModulo && r == 0) {
      return false;
    }
    return Integer(ApplyIntegerOperator(op, IntegerOf(left), r), result);
  }

  // The value of expression's steps, names read through find (borrowed
  // variables; null: not found) and target steps reading target (null:
  // none of these kinds); false where a step reads another kind of value
  // or an operator would raise.
  template <class Find>
  static bool Evaluate(const PLIntegerExpression& expression, Find&& find, const Value* target, Value& value) {
    return EvaluateReading(
        expression, find,
        [&find](const PLIntegerExpression::Step& step, Value& named) {
          PLObject* found = find(step.symbol);
          return found != nullptr && ReadApart(found, named);
        },
        target, value);
  }
  // The same with each name's value given by read(step, value) (false:
  // none): a caller that holds the names' values itself. Members and
  // elements are still read through find.
  template <class Find, class ReadName>
  static bool EvaluateReading(const PLIntegerExpression& expression, Find&& find, ReadName&& read, const Value* target,
                              Value& value);
  // Read's reading of the object a cell holds, for a caller that looks at
  // it under the cell's lock.
  static bool ReadHeld(PLObject* object, Value& value) { return ReadValue(object, value); }

  // The value as an Integer reads it: a real rounded, to its low 32 bits.
  static int64_t IntegerOf(const Value& value) {
    if (value.kind != Value::real) {
      return value.nInteger;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(RoundRealToInteger(value.rReal)));
  }

  // Every part of the value is written, so that copies read none unset.
  static bool Integer(int64_t integer, Value& result) {
    result.kind = Value::integer;
    result.nIntegerType = integerInt64;
    result.nInteger = integer;
    return true;
  }
  // left op top into top: the pairs of reals and of Integers (whose
  // operator raises only in a division or remainder by zero) here, the
  // others as Apply gives them.
  [[gnu::always_inline]] static bool ApplyOnTop(PLBinaryOperator op, const Value& left, Value& top) {
    if ((left.kind == Value::real || top.kind == Value::real) && IsRealOperator(op)) {
      return Real(ApplyRealOperator(op, RealOf(left), RealOf(top)), top);
    }
    if (left.kind == Value::integer && top.kind == Value::integer && top.nInteger != 0) {
      return Integer(ApplyIntegerOperator(op, left.nInteger, top.nInteger), top);
    }
    return Apply(op, left, top, top);
  }

 private:
  // Read's look at a cell's target under the cell's lock. Out of line: the
  // steps' loop, inlined into every store, stays short.
  [[gnu::noinline]] static bool ReadLocked(PLReference* cell, Value& value) {
    return cell->LookAtTarget([&value](PLObject* target) { return target != nullptr && ReadValue(target, value); });
  }
  // Read into a value of its own where the cell is looked at under its
  // lock, so that the steps' top keeps no address (and stays in registers).
  [[gnu::always_inline]] static bool ReadApart(PLObject* object, Value& value) {
    const int32_t type = object->GetTypeCode();
    if ((type != typeReference && type != typePointer) || ZPlatform::IsSingleThreaded()) {
      return Read(object, value);
    }
    Value read;
    if (!ReadLocked(static_cast<PLReference*>(object), read)) {
      return false;
    }
    Copy(read, value);
    return true;
  }
  // from into to member by member: a value written member by member (each
  // write its own store) is read back by loads that each store forwards,
  // where a copy of the whole would wait for the stores to reach the cache.
  [[gnu::always_inline]] static void Copy(const Value& from, Value& to) {
    to.kind = from.kind;
    to.nIntegerType = from.nIntegerType;
    to.nInteger = from.nInteger;
  }
  [[gnu::always_inline]] static bool ReadValue(PLObject* object, Value& value) {
    const int32_t type = object->GetTypeCode();
    if (type == typeInteger) {
      Integer(static_cast<PLInteger*>(object)->GetValue(), value);
      value.nIntegerType = static_cast<PLInteger*>(object)->GetIntegerType();
      return true;
    }
    if (type != typeNumber) {
      return false;
    }
    auto* number = static_cast<PLNumber*>(object);
    if (number->IsIntegerMode()) {
      Integer(number->GetIntegerValue(), value);
      value.kind = Value::numberInteger;
    } else {
      Real(number->GetRealValue(), value);
    }
    return true;
  }
  static double RealOf(const Value& value) {
    return value.kind == Value::real ? value.rReal : static_cast<double>(value.nInteger);
  }
  // -value: a Number in the integer mode negates within 32 bits into an
  // Integer; an Integer of a narrower type is left to its own operator.
  static bool Negate(Value& value) {
    switch (value.kind) {
      case Value::integer:
        value.nInteger = static_cast<int64_t>(0 - static_cast<uint64_t>(value.nInteger));
        return value.nIntegerType == integerInt64;
      case Value::numberInteger:
        return Integer(static_cast<int32_t>(0u - static_cast<uint32_t>(value.nInteger)), value);
      case Value::real:
        value.rReal = -value.rReal;
        return true;
    }
    return false;
  }
  static bool Real(double real, Value& result) {
    result.kind = Value::real;
    result.nIntegerType = integerInt64;
    result.rReal = real;
    return true;
  }
  // The four operators that both classes apply to reals: with a real on
  // either side each gives the real of the two, whichever class is on the
  // left (a Number in the integer mode reads as its value).
  static constexpr bool IsRealOperator(PLBinaryOperator op) {
    return op == binaryMultiply || op == binaryDivide || op == binaryAdd || op == binarySubtract;
  }
  // left op top into top for the operator op, as ApplyOnTop applies it:
  // reals and Integers here, the other pairs by Apply. Nothing takes top's
  // address, so that the steps' loop keeps it in registers.
  template <PLBinaryOperator op>
  [[gnu::always_inline]] static bool ApplyTwo(const Value& left, Value& top) {
    constexpr bool divides = op == binaryDivide || op == binaryModulo;
    if (IsRealOperator(op) && (left.kind == Value::real || top.kind == Value::real)) {
      return Real(ApplyRealOperator(op, RealOf(left), RealOf(top)), top);
    }
    if (left.kind == Value::integer && top.kind == Value::integer && (!divides || top.nInteger != 0)) {
      return Integer(ApplyIntegerOperator(op, left.nInteger, top.nInteger), top);
    }
    return ApplyApart(op, left, top, top);
  }
  // top op right into top, as ApplyTwo applies left op top (the copies
  // are moves between registers once inlined).
  template <PLBinaryOperator op>
  [[gnu::always_inline]] static bool ApplyRight(Value& top, const Value& right) {
    Value left;
    Copy(top, left);
    Copy(right, top);
    return ApplyTwo<op>(left, top);
  }
  // top op the value of step's name (or that value op top), into top, as
  // the name's push and the operator's step give it, for the codes from
  // codeNameOperator to codeTargetLeftOperator; false for any other code
  // and where the name's value or the operator refuses.
  template <class ReadName>
  [[gnu::always_inline]] static bool ApplyWithName(ReadName& read, const PLIntegerExpression::Step& step, Value& top) {
    using IntegerExpressionSteps::OnName;
    using IntegerExpressionSteps::OnNameLeft;
    if (step.code < PLIntegerExpression::codeNameOperator || step.code >= PLIntegerExpression::codeTargetLeftOperator) {
      return false;
    }
    Value named;
    if (!read(step, named)) {
      return false;
    }
    switch (step.code) {
      case OnName(binaryMultiply): return ApplyRight<binaryMultiply>(top, named);
      case OnName(binaryDivide): return ApplyRight<binaryDivide>(top, named);
      case OnName(binaryModulo): return ApplyRight<binaryModulo>(top, named);
      case OnName(binaryAdd): return ApplyRight<binaryAdd>(top, named);
      case OnName(binarySubtract): return ApplyRight<binarySubtract>(top, named);
      case OnName(binaryShiftLeft): return ApplyRight<binaryShiftLeft>(top, named);
      case OnName(binaryShiftRight): return ApplyRight<binaryShiftRight>(top, named);
      case OnName(binaryShiftRightUnsigned): return ApplyRight<binaryShiftRightUnsigned>(top, named);
      case OnName(binaryBitAnd): return ApplyRight<binaryBitAnd>(top, named);
      case OnName(binaryBitOr): return ApplyRight<binaryBitOr>(top, named);
      case OnName(binaryBitXor): return ApplyRight<binaryBitXor>(top, named);
      case OnNameLeft(binaryMultiply): return ApplyTwo<binaryMultiply>(named, top);
      case OnNameLeft(binaryDivide): return ApplyTwo<binaryDivide>(named, top);
      case OnNameLeft(binaryModulo): return ApplyTwo<binaryModulo>(named, top);
      case OnNameLeft(binaryAdd): return ApplyTwo<binaryAdd>(named, top);
      case OnNameLeft(binarySubtract): return ApplyTwo<binarySubtract>(named, top);
      case OnNameLeft(binaryShiftLeft): return ApplyTwo<binaryShiftLeft>(named, top);
      case OnNameLeft(binaryShiftRight): return ApplyTwo<binaryShiftRight>(named, top);
      case OnNameLeft(binaryShiftRightUnsigned): return ApplyTwo<binaryShiftRightUnsigned>(named, top);
      case OnNameLeft(binaryBitAnd): return ApplyTwo<binaryBitAnd>(named, top);
      case OnNameLeft(binaryBitOr): return ApplyTwo<binaryBitOr>(named, top);
      case OnNameLeft(binaryBitXor): return ApplyTwo<binaryBitXor>(named, top);
      default:
        return false;
    }
  }
  // target op top into top (null target: none of the kinds read).
  template <PLBinaryOperator op>
  [[gnu::always_inline]] static bool ApplyTargetLeft(const Value* target, Value& top) {
    return target != nullptr && ApplyTwo<op>(*target, top);
  }
  // top op literal into top (an Integer literal), as ApplyTwo applies it.
  template <PLBinaryOperator op>
  [[gnu::always_inline]] static bool ApplyToLiteral(int64_t literal, Value& top) {
    constexpr bool divides = op == binaryDivide || op == binaryModulo;
    if (IsRealOperator(op) && top.kind == Value::real) {
      return Real(ApplyRealOperator(op, top.rReal, static_cast<double>(literal)), top);
    }
    if (top.kind == Value::integer && (!divides || literal != 0)) {
      return Integer(ApplyIntegerOperator(op, top.nInteger, literal), top);
    }
    Value right;
    Integer(literal, right);
    return ApplyApart(op, top, right, top);
  }
  // Apply on copies (passed in registers), the result written into result
  // after the call: the caller's values keep no address.
  [[gnu::noinline]] static bool ApplyValues(PLBinaryOperator op, Value left, Value right, Value& result) {
    return Apply(op, left, right, result);
  }
  [[gnu::always_inline]] static bool ApplyApart(PLBinaryOperator op, Value left, Value right, Value& result) {
    Value applied;
    if (!ApplyValues(op, left, right, applied)) {
      return false;
    }
    Copy(applied, result);
    return true;
  }
  // ReadMember into a value of its own, as ApplyApart applies.
  [[gnu::always_inline]] static bool ReadMemberApart(PLObject* found, const PLCodeSymbol* member, Value& value) {
    Value read;
    if (!ReadMember(found, member, read)) {
      return false;
    }
    Copy(read, value);
    return true;
  }
  // An Integer on the left: an integral right side (or an operator of
  // Integers alone) gives an Integer, a real one a real.
  static bool ApplyToInteger(PLBinaryOperator op, int64_t left, const Value& right, Value& result) {
    const bool integral = right.kind != Value::real;
    if (integral || op == binaryModulo || (op >= binaryShiftLeft && op <= binaryBitXor)) {
      const int64_t r = IntegerOf(right);
      if ((op == binaryDivide || op == binaryModulo) && r == 0) {
        return false;
      }
      return Integer(ApplyIntegerOperator(op, left, r), result);
    }
    return Real(ApplyRealOperator(op, static_cast<double>(left), right.rReal), result);
  }
};

template <class Find, class ReadName>
bool PLMixedArithmetic::EvaluateReading(const PLIntegerExpression& expression, Find&& find, ReadName&& read,
                                        const Value* target, Value& value) {
  using Code = PLIntegerExpression::Code;
  using IntegerExpressionSteps::OnLiteral;
  using IntegerExpressionSteps::OnTargetLeft;
  using IntegerExpressionSteps::OnTwo;
  Value stack[PLIntegerExpression::kMaxStack + 1];
  int held = 0;
  Value top;
  Integer(0, top);
  // One dispatch a step, each operator's code its own case.
  for (const PLIntegerExpression::Step& step : expression.GetSteps()) {
    switch (step.code) {
      // A value pushed goes straight into top once top is on the stack
      // (nothing is used of it after a step that fails).
      case Code::codeLiteral:
        Copy(top, stack[held++]);
        Integer(step.value, top);
        continue;
      case Code::codeName:
        Copy(top, stack[held++]);
        if (!read(step, top)) {
          return false;
        }
        continue;
      case Code::codeMember:
        Copy(top, stack[held++]);
        if (!ReadMemberApart(find(step.symbol), step.member, top)) {
          return false;
        }
        continue;
      case Code::codeTarget:
        if (target == nullptr) {
          return false;
        }
        Copy(top, stack[held++]);
        Copy(*target, top);
        continue;
      case Code::codeNegate:
        if (!Negate(top)) {
          return false;
        }
        continue;
      case Code::codeElement: {
        // An element's index is on top; only an Integer element is read.
        int64_t element = 0;
        if (top.kind != Value::integer || !PLIntegerExpression::HeldElement(find(step.symbol), top.nInteger, element)) {
          return false;
        }
        top.nInteger = element;
        continue;
      }
      case OnTwo(binaryMultiply): if (!ApplyTwo<binaryMultiply>(stack[--held], top)) return false; continue;
      case OnTwo(binaryDivide): if (!ApplyTwo<binaryDivide>(stack[--held], top)) return false; continue;
      case OnTwo(binaryModulo): if (!ApplyTwo<binaryModulo>(stack[--held], top)) return false; continue;
      case OnTwo(binaryAdd): if (!ApplyTwo<binaryAdd>(stack[--held], top)) return false; continue;
      case OnTwo(binarySubtract): if (!ApplyTwo<binarySubtract>(stack[--held], top)) return false; continue;
      case OnTwo(binaryShiftLeft): if (!ApplyTwo<binaryShiftLeft>(stack[--held], top)) return false; continue;
      case OnTwo(binaryShiftRight): if (!ApplyTwo<binaryShiftRight>(stack[--held], top)) return false; continue;
      case OnTwo(binaryShiftRightUnsigned):
        if (!ApplyTwo<binaryShiftRightUnsigned>(stack[--held], top)) return false;
        continue;
      case OnTwo(binaryBitAnd): if (!ApplyTwo<binaryBitAnd>(stack[--held], top)) return false; continue;
      case OnTwo(binaryBitOr): if (!ApplyTwo<binaryBitOr>(stack[--held], top)) return false; continue;
      case OnTwo(binaryBitXor): if (!ApplyTwo<binaryBitXor>(stack[--held], top)) return false; continue;
      case OnLiteral(binaryMultiply): if (!ApplyToLiteral<binaryMultiply>(step.value, top)) return false; continue;
      case OnLiteral(binaryDivide): if (!ApplyToLiteral<binaryDivide>(step.value, top)) return false; continue;
      case OnLiteral(binaryModulo): if (!ApplyToLiteral<binaryModulo>(step.value, top)) return false; continue;
      case OnLiteral(binaryAdd): if (!ApplyToLiteral<binaryAdd>(step.value, top)) return false; continue;
      case OnLiteral(binarySubtract): if (!ApplyToLiteral<binarySubtract>(step.value, top)) return false; continue;
      case OnLiteral(binaryShiftLeft): if (!ApplyToLiteral<binaryShiftLeft>(step.value, top)) return false; continue;
      case OnLiteral(binaryShiftRight): if (!ApplyToLiteral<binaryShiftRight>(step.value, top)) return false; continue;
      case OnLiteral(binaryShiftRightUnsigned):
        if (!ApplyToLiteral<binaryShiftRightUnsigned>(step.value, top)) return false;
        continue;
      case OnLiteral(binaryBitAnd): if (!ApplyToLiteral<binaryBitAnd>(step.value, top)) return false; continue;
      case OnLiteral(binaryBitOr): if (!ApplyToLiteral<binaryBitOr>(step.value, top)) return false; continue;
      case OnLiteral(binaryBitXor): if (!ApplyToLiteral<binaryBitXor>(step.value, top)) return false; continue;
      case OnTargetLeft(binaryMultiply): if (!ApplyTargetLeft<binaryMultiply>(target, top)) return false; continue;
      case OnTargetLeft(binaryDivide): if (!ApplyTargetLeft<binaryDivide>(target, top)) return false; continue;
      case OnTargetLeft(binaryModulo): if (!ApplyTargetLeft<binaryModulo>(target, top)) return false; continue;
      case OnTargetLeft(binaryAdd): if (!ApplyTargetLeft<binaryAdd>(target, top)) return false; continue;
      case OnTargetLeft(binarySubtract): if (!ApplyTargetLeft<binarySubtract>(target, top)) return false; continue;
      case OnTargetLeft(binaryShiftLeft): if (!ApplyTargetLeft<binaryShiftLeft>(target, top)) return false; continue;
      case OnTargetLeft(binaryShiftRight): if (!ApplyTargetLeft<binaryShiftRight>(target, top)) return false; continue;
      case OnTargetLeft(binaryShiftRightUnsigned):
        if (!ApplyTargetLeft<binaryShiftRightUnsigned>(target, top)) return false;
        continue;
      case OnTargetLeft(binaryBitAnd): if (!ApplyTargetLeft<binaryBitAnd>(target, top)) return false; continue;
      case OnTargetLeft(binaryBitOr): if (!ApplyTargetLeft<binaryBitOr>(target, top)) return false; continue;
      case OnTargetLeft(binaryBitXor): if (!ApplyTargetLeft<binaryBitXor>(target, top)) return false; continue;
      // An operator on a name's value and the top: the name read at one
      // place for all of them, the operator chosen by a second look.
      default:
        if (!ApplyWithName(read, step, top)) {
          return false;
        }
        continue;
    }
  }
  // A Number in the integer mode read alone is no operator's result: the
  // general reading hands on the Number itself, never an Integer.
  if (top.kind == Value::numberInteger) {
    return false;
  }
  Copy(top, value);
  return true;
}

}  // namespace Palimor
