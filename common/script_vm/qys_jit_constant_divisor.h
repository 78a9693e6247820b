// QYSZorvik2JIT::ConstantDivisor: how a division by a divisor fixed when the
// code is made runs as a multiply by a fixed factor and shifts, with the
// quotient and the remainder exactly those of the divide instruction for
// every dividend (the most negative one included).
//
// Signed divisors (the 64-bit forms, and the 64 / 32 forms' sign-extended
// low half) lie in [-2^31, 2^31 - 1] and are not 0; unsigned ones are the
// 64 / 32 forms' low half, 1 to 2^32 - 1. Quotients truncate toward zero
// and remainders take the dividend's sign, as C's operators do.
#pragma once

#include <cstdint>

namespace QYSZorvik2JIT {

class ConstantDivisor {
 public:
  enum Form : uint8_t {
    FORM_IDENTITY,  // 1: the dividend; remainder 0
    FORM_NEGATE,    // -1 (signed): the dividend negated with wrap; remainder 0
    FORM_POWER,     // +-2^shift, shift >= 1
    FORM_MULTIPLY,  // the high half of multiplier * dividend, then shift
  };

  static ConstantDivisor Signed(int32_t divisor);
  static ConstantDivisor Unsigned(uint32_t divisor);

  // The quotient and the remainder computed as the generated code computes
  // them (the reference the code generators' sequences follow).
  uint64_t Quotient(uint64_t dividend) const;
  uint64_t Remainder(uint64_t dividend) const;

  Form form = FORM_IDENTITY;
  bool isSigned = false;
  bool negative = false;  // a signed divisor below 0
  uint32_t shift = 0;     // FORM_POWER: log2 |divisor|; FORM_MULTIPLY: the shift after the add
  uint64_t multiplier = 0;
  int64_t divisor = 0;  // as the remainder's multiply takes it (zero-extended when unsigned)
};

}  // namespace QYSZorvik2JIT
