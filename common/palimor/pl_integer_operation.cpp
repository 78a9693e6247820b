// Palimor::PLIntegerOperation: Integer operators read without virtual calls.
#include "common/palimor/pl_integer_operation.h"

#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_syntax.h"

namespace Palimor {

namespace {

int IntegerOperatorOf(int32_t op) {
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

}  // namespace

int PLIntegerOperation::BinaryOperatorOf(int32_t op) { return IntegerOperatorOf(op); }

bool PLIntegerOperation::Read(int32_t op, PLObject* left, PLObject* right) {
  const int code = IntegerOperatorOf(op);
  if (code < 0 || left == nullptr || right == nullptr) {
    return false;
  }
  m_op = static_cast<PLBinaryOperator>(code);
  // A cell's == and != compare what it points at by its own rule.
  const bool equality = m_op == binaryEqual || m_op == binaryNotEqual;
  PLInteger* l = equality ? AsInteger(left) : IntegerBehind(left);
  PLInteger* r = l != nullptr ? IntegerBehind(right) : nullptr;
  if (r == nullptr) {
    return false;
  }
  m_nLeft = l->GetValue();
  m_nRight = r->GetValue();
  return !((m_op == binaryDivide || m_op == binaryModulo) && m_nRight == 0);
}

void PLIntegerOperation::StoreResult(PLInteger* target, PLClass* integerClass) const {
  target->SetValue(Result(), integerInt64);
  target->SetClass(integerClass);
}

}  // namespace Palimor
