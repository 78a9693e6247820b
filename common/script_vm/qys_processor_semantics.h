// What the processor's integer, floating-point and conversion operations
// compute, on register values. The interpreter's handlers and the
// translator's helper routines both compute through these, so translated
// code gives the interpreter's results bit for bit.
//
// Integer arithmetic is modulo 2^64; true is all 64 bits set. Nothing here
// can fault on the host: shifts of 64 and more, INT64_MIN / -1 and
// conversions of NaN or out-of-range values all have defined results. The
// callers check divisors for 0 first.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace QYSZorvik2Processor::Semantics {

constexpr uint64_t kTrue = ~uint64_t{0};
constexpr uint64_t kIntegerIndefinite = 0x8000000000000000ull;
constexpr uint32_t kInteger32Indefinite = 0x80000000u;

constexpr uint64_t Truth(bool value) { return value ? kTrue : 0; }
constexpr uint64_t SignExtend32(uint64_t value) {
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
}
constexpr uint64_t SignExtend16(uint64_t value) {
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(value)));
}
constexpr uint64_t SignExtend8(uint64_t value) {
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(value)));
}

// Shifts by an unsigned count: 64 and more give 0 (logical, left) or 64
// copies of the sign bit (arithmetic).
constexpr uint64_t ShiftRightLogical(uint64_t value, unsigned count) {
  return count >= 64 ? 0 : value >> count;
}
constexpr uint64_t ShiftRightArith(uint64_t value, unsigned count) {
  return static_cast<uint64_t>(static_cast<int64_t>(value) >> (count >= 64 ? 63 : count));
}
constexpr uint64_t ShiftLeft(uint64_t value, unsigned count) {
  return count >= 64 ? 0 : value << count;
}

// Signed 64-bit division truncating toward 0, and the remainder with the
// sign of the dividend; INT64_MIN / -1 wraps to INT64_MIN with remainder 0.
// The divisor is not 0.
constexpr uint64_t DivideSigned(uint64_t dividend, uint64_t divisor) {
  if (divisor == kTrue) {
    return 0 - dividend;
  }
  return static_cast<uint64_t>(static_cast<int64_t>(dividend) / static_cast<int64_t>(divisor));
}
constexpr uint64_t RemainderSigned(uint64_t dividend, uint64_t divisor) {
  if (divisor == kTrue) {
    return 0;
  }
  return static_cast<uint64_t>(static_cast<int64_t>(dividend) % static_cast<int64_t>(divisor));
}
// The 64 / 32 forms divide by the low half of the divisor register,
// zero-extended (unsigned) or sign-extended (signed); its low half is not 0.
constexpr uint64_t DivideQD(uint64_t dividend, uint64_t divisor) {
  return dividend / static_cast<uint32_t>(divisor);
}
constexpr uint64_t RemainderQD(uint64_t dividend, uint64_t divisor) {
  return dividend % static_cast<uint32_t>(divisor);
}
constexpr uint64_t DivideSignedQD(uint64_t dividend, uint64_t divisor) {
  return DivideSigned(dividend, SignExtend32(divisor));
}
constexpr uint64_t RemainderSignedQD(uint64_t dividend, uint64_t divisor) {
  return RemainderSigned(dividend, SignExtend32(divisor));
}
constexpr uint64_t MultiplyDQ(uint64_t a, uint64_t b) {
  return uint64_t{static_cast<uint32_t>(a)} * static_cast<uint32_t>(b);
}
constexpr uint64_t MultiplySignedDQ(uint64_t a, uint64_t b) {
  return static_cast<uint64_t>(int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b));
}

inline double AsDouble(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}
inline uint64_t FromDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}
inline float AsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}
inline uint32_t FromFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Double to signed 64-bit integer, rounding to nearest with ties to even (the
// host's rounding mode); NaN and values out of range give
// 0x8000000000000000 (the processor's integer-indefinite value).
inline uint64_t ConvertToInteger(double value) {
  return static_cast<uint64_t>(_mm_cvtsd_si64(_mm_set_sd(value)));
}
// The floor as a signed 64-bit integer, with the same out-of-range result.
inline uint64_t FloorToInteger(double value) {
  return static_cast<uint64_t>(_mm_cvttsd_si64(_mm_set_sd(__builtin_floor(value))));
}
// Float to signed 32-bit integer, nearest even; 0x80000000 out of range.
inline uint32_t ConvertToInteger32(float value) {
  return static_cast<uint32_t>(_mm_cvtss_si32(_mm_set_ss(value)));
}
inline uint64_t ConvertToDouble(uint64_t value) {
  return FromDouble(static_cast<double>(static_cast<int64_t>(value)));
}

// Comparisons of the double values of two registers: false when either is a
// NaN, except "not equal", which is then true.
inline uint64_t FloatNotEqual(uint64_t a, uint64_t b) { return Truth(!(AsDouble(a) == AsDouble(b))); }
inline uint64_t FloatEqual(uint64_t a, uint64_t b) { return Truth(AsDouble(a) == AsDouble(b)); }
inline uint64_t FloatLess(uint64_t a, uint64_t b) { return Truth(AsDouble(a) < AsDouble(b)); }
inline uint64_t FloatLessEqual(uint64_t a, uint64_t b) { return Truth(AsDouble(a) <= AsDouble(b)); }
inline uint64_t FloatGreater(uint64_t a, uint64_t b) { return Truth(AsDouble(a) > AsDouble(b)); }
inline uint64_t FloatGreaterEqual(uint64_t a, uint64_t b) {
  return Truth(AsDouble(a) >= AsDouble(b));
}

// Of two NaN operands the result is the first one's, quieted, as addsd and
// mulsd give it and translated code runs them: a plain + or * would leave
// the order to the compiler, which may exchange the operands of a
// commutative operation (and some builds do).
inline uint64_t FloatAdd(uint64_t a, uint64_t b) {
  double sum = AsDouble(a);
  asm("addsd %1, %0" : "+x"(sum) : "xm"(AsDouble(b)));
  return FromDouble(sum);
}
inline uint64_t FloatSub(uint64_t a, uint64_t b) { return FromDouble(AsDouble(a) - AsDouble(b)); }
inline uint64_t FloatMul(uint64_t a, uint64_t b) {
  double product = AsDouble(a);
  asm("mulsd %1, %0" : "+x"(product) : "xm"(AsDouble(b)));
  return FromDouble(product);
}
inline uint64_t FloatDiv(uint64_t a, uint64_t b) { return FromDouble(AsDouble(a) / AsDouble(b)); }

// A value of the given type read from memory, widened to a register value.
// The 64-bit type, by far the most common, is tested first, so it costs a
// predictable branch instead of a jump through a table.
inline uint64_t ReadValue(const uint8_t* from, unsigned type) {
  if (__builtin_expect(type == 0, 1)) {
    uint64_t value;
    std::memcpy(&value, from, 8);
    return value;
  }
  switch (type) {
    case 1:
    case 5: {
      uint32_t value;
      std::memcpy(&value, from, 4);
      return type == 1 ? SignExtend32(value) : value;
    }
    case 2:
    case 6: {
      uint16_t value;
      std::memcpy(&value, from, 2);
      return type == 2 ? SignExtend16(value) : value;
    }
    case 4: {
      uint32_t value;
      std::memcpy(&value, from, 4);
      return FromDouble(static_cast<double>(AsFloat(value)));
    }
    default:
      return type == 3 ? SignExtend8(*from) : *from;
  }
}

// A register value narrowed to the given type and written to memory.
inline void WriteValue(uint8_t* to, unsigned type, uint64_t value) {
  if (__builtin_expect(type == 0, 1)) {
    std::memcpy(to, &value, 8);
    return;
  }
  switch (type) {
    case 1:
    case 5: {
      const uint32_t narrow = static_cast<uint32_t>(value);
      std::memcpy(to, &narrow, 4);
      return;
    }
    case 2:
    case 6: {
      const uint16_t narrow = static_cast<uint16_t>(value);
      std::memcpy(to, &narrow, 2);
      return;
    }
    case 4: {
      const uint32_t narrow = FromFloat(static_cast<float>(AsDouble(value)));
      std::memcpy(to, &narrow, 4);
      return;
    }
    default:
      *to = static_cast<uint8_t>(value);
  }
}

}  // namespace QYSZorvik2Processor::Semantics
