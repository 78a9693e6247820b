#include "common/script_vm/qys_jit_constant_divisor.h"

namespace QYSZorvik2JIT {

namespace {

// ceil(log2 value) for value >= 2.
uint32_t CeilLog2(uint64_t value) { return 64 - static_cast<uint32_t>(__builtin_clzll(value - 1)); }

bool IsPowerOfTwo(uint64_t value) { return (value & (value - 1)) == 0; }

int64_t MultiplyHighSigned(int64_t a, int64_t b) {
  return static_cast<int64_t>((static_cast<__int128>(a) * b) >> 64);
}

uint64_t MultiplyHighUnsigned(uint64_t a, uint64_t b) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
}

}  // namespace

// For |d| not a power of two, with l = ceil(log2 |d|): m = 2^(63 + l) / |d|
// + 1 lies in (2^63, 2^64); its low 64 bits as a signed factor give
// hi(m * n) = hi((m - 2^64) * n) + n, and that >> (l - 1), plus 1 for a
// negative n, is n / |d| truncated (m * |d| exceeds 2^(63 + l) by at most
// |d| <= 2^l, which keeps the error below one step for |n| <= 2^63).
ConstantDivisor ConstantDivisor::Signed(int32_t value) {
  ConstantDivisor plan;
  plan.isSigned = true;
  plan.divisor = value;
  plan.negative = value < 0;
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(int64_t{value}) : value;
  if (magnitude == 1) {
    plan.form = plan.negative ? FORM_NEGATE : FORM_IDENTITY;
    return plan;
  }
  if (IsPowerOfTwo(magnitude)) {
    plan.form = FORM_POWER;
    plan.shift = static_cast<uint32_t>(__builtin_ctzll(magnitude));
    return plan;
  }
  const uint32_t l = CeilLog2(magnitude);
  const unsigned __int128 factor = ((static_cast<unsigned __int128>(1) << (63 + l)) / magnitude) + 1;
  plan.form = FORM_MULTIPLY;
  plan.multiplier = static_cast<uint64_t>(factor);
  plan.shift = l - 1;
  return plan;
}

// For d not a power of two, with l = ceil(log2 d): m = 2^64 (2^l - d) / d
// + 1 is below 2^64, and t = hi(m * n) gives n / d = (t + ((n - t) >> 1))
// >> (l - 1) without overflow (the factor 2^64 + m is the 65-bit one).
ConstantDivisor ConstantDivisor::Unsigned(uint32_t value) {
  ConstantDivisor plan;
  plan.divisor = value;
  if (value == 1) {
    return plan;
  }
  if (IsPowerOfTwo(value)) {
    plan.form = FORM_POWER;
    plan.shift = static_cast<uint32_t>(__builtin_ctz(value));
    return plan;
  }
  const uint32_t l = CeilLog2(value);
  const unsigned __int128 high = static_cast<unsigned __int128>((uint64_t{1} << l) - value) << 64;
  plan.form = FORM_MULTIPLY;
  plan.multiplier = static_cast<uint64_t>(high / value) + 1;
  plan.shift = l - 1;
  return plan;
}

uint64_t ConstantDivisor::Quotient(uint64_t n) const {
  switch (form) {
    case FORM_IDENTITY: return n;
    case FORM_NEGATE: return 0 - n;
    case FORM_POWER: {
      if (!isSigned) {
        return n >> shift;
      }
      // Negative dividends are biased by |d| - 1 so the shift truncates.
      const uint64_t bias = static_cast<uint64_t>(static_cast<int64_t>(n) >> (shift - 1)) >>
                            (64 - shift);
      const uint64_t q = static_cast<uint64_t>(static_cast<int64_t>(n + bias) >> shift);
      return negative ? 0 - q : q;
    }
    case FORM_MULTIPLY:
      break;
  }
  if (!isSigned) {
    const uint64_t t = MultiplyHighUnsigned(multiplier, n);
    return (t + ((n - t) >> 1)) >> shift;
  }
  const int64_t sum = static_cast<int64_t>(
      static_cast<uint64_t>(MultiplyHighSigned(static_cast<int64_t>(multiplier),
                                               static_cast<int64_t>(n))) + n);
  const uint64_t q = static_cast<uint64_t>(sum >> shift) + (n >> 63);
  return negative ? 0 - q : q;
}

uint64_t ConstantDivisor::Remainder(uint64_t n) const {
  if (form == FORM_IDENTITY || form == FORM_NEGATE) {
    return 0;
  }
  return n - Quotient(n) * static_cast<uint64_t>(divisor);
}

}  // namespace QYSZorvik2JIT
