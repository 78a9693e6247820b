// Palimor::PLIntegerOperation: Integer operators read without virtual calls.
#include "common/palimor/pl_integer_operation.h"

#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_mixed_arithmetic.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

namespace {

// Maps operator codes to an Integer's binary operators through a table, and reads the int64
// Integer a variable's cell holds. A code with no binary operator gives -1, which makes
// PLIntegerOperation::Read return false before it touches the operands.
constexpr int IntegerOperatorOf(int32_t op) {
  switch (op) {
    case operatorMultiply: return binaryMultiply;
    case operatorDivide: return binaryDivide;
    case operatorModulo: return binaryModulo;
    case operatorPlus: return binaryAdd;
    case operatorMinus: return binarySubtract;
    case operatorShiftLeft: return binaryShiftLeft;
    case operatorShiftRight: return binaryShiftRight;
    case operatorShiftRightUnsigned: return binaryShiftRightUnsigned;
    case operatorBitAnd: return binaryBitAnd;
    case operatorBitOr: return binaryBitOr;
    case operatorBitXor: return binaryBitXor;
    case operatorEqual: return binaryEqual;
    case operatorNotEqual: return binaryNotEqual;
    case operatorGreaterOrEqual: return binaryGreaterOrEqual;
    case operatorGreater: return binaryGreater;
    case operatorLessOrEqual: return binaryLessOrEqual;
    case operatorLess: return binaryLess;
    default: return -1;
  }
}

// The table made from the switch above, once, when the program is built.
constexpr std::array<int8_t, kOperatorCount> MakeBinaryOperators() {
  std::array<int8_t, kOperatorCount> table{};
  // Every slot must be written: the zero fill is not negative, so Read would take it for an
  // operator.
  for (int op = 0; op < kOperatorCount; ++op) {
    table[op] = static_cast<int8_t>(IntegerOperatorOf(op));
  }
  return table;
}

}  // namespace

// constinit rules out run-time initialization, so static constructors elsewhere can already use
// the table.
constinit const std::array<int8_t, kOperatorCount> PLIntegerOperation::s_binaryOperators = MakeBinaryOperators();

PLObject* PLIntegerOperation::HeldInteger64(PLObject* cell, bool own, int64_t& value) {
  // The type code is tested first because the cast to PLPointer is valid only after it.
  if (cell == nullptr || cell->GetTypeCode() != typePointer || cell->IsConst() ||
      static_cast<PLPointer*>(cell)->GetDeclaredClass() != nullptr) {
    return nullptr;
  }
  PLObject* held = static_cast<PLPointer*>(cell)->GetTarget();
  PLMixedArithmetic::Value read;
  // With own set, an Integer that two variables share is refused, since a store through one would
  // show in the other.
  if (held == nullptr || !PLMixedArithmetic::ReadHeld(held, read) || read.kind != PLMixedArithmetic::Value::integer ||
      read.nIntegerType != integerInt64 || (own && !IsPrivateValue(held))) {
    return nullptr;
  }
  // Reached only when all tests pass; on null the caller's value is unchanged.
  value = read.nInteger;
  return held;
}

}  // namespace Palimor
