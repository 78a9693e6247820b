// The 64-bit integer arithmetic of script values: wrapping, division towards
// zero with the one overflowing quotient defined, shifts by the low 8 bits of
// the count, and the binary operators the value classes share.
#pragma once

#include <cstdint>

namespace Palimor {

enum PLBinaryOperator : int {
  binaryMultiply,
  binaryDivide,
  binaryModulo,
  binaryAdd,
  binarySubtract,
  binaryShiftLeft,
  binaryShiftRight,
  binaryShiftRightUnsigned,
  binaryBitAnd,
  binaryBitOr,
  binaryBitXor,
  binaryEqual,
  binaryNotEqual,
  binaryGreaterOrEqual,
  binaryGreater,
  binaryLessOrEqual,
  binaryLess,
};

inline bool IsComparison(PLBinaryOperator op) { return op >= binaryEqual; }

// l op r for the integer operators (r != 0 for division and remainder).
inline int64_t ApplyIntegerOperator(PLBinaryOperator op, int64_t l, int64_t r) {
  uint64_t ul = static_cast<uint64_t>(l);
  uint64_t ur = static_cast<uint64_t>(r);
  unsigned count = static_cast<unsigned>(r & 0xFF);
  switch (op) {
    case binaryMultiply: return static_cast<int64_t>(ul * ur);
    case binaryAdd: return static_cast<int64_t>(ul + ur);
    case binarySubtract: return static_cast<int64_t>(ul - ur);
    case binaryDivide: return r == -1 ? static_cast<int64_t>(0 - ul) : l / r;
    case binaryModulo: return r == -1 ? 0 : l % r;
    case binaryShiftLeft: return count >= 64 ? 0 : static_cast<int64_t>(ul << count);
    case binaryShiftRight: return count >= 64 ? (l < 0 ? -1 : 0) : l >> count;
    case binaryShiftRightUnsigned: return count >= 64 ? 0 : static_cast<int64_t>(ul >> count);
    case binaryBitAnd: return l & r;
    case binaryBitOr: return l | r;
    case binaryBitXor: return l ^ r;
    default: return 0;
  }
}

template <class T>
bool ApplyComparison(PLBinaryOperator op, T l, T r) {
  switch (op) {
    case binaryEqual: return l == r;
    case binaryNotEqual: return !(l == r);
    case binaryGreaterOrEqual: return l >= r;
    case binaryGreater: return l > r;
    case binaryLessOrEqual: return l <= r;
    case binaryLess: return l < r;
    default: return false;
  }
}

inline double ApplyRealOperator(PLBinaryOperator op, double l, double r) {
  switch (op) {
    case binaryMultiply: return l * r;
    case binaryDivide: return l / r;
    case binaryAdd: return l + r;
    case binarySubtract: return l - r;
    default: return 0.0;
  }
}

}  // namespace Palimor
