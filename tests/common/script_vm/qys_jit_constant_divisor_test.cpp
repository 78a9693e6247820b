// The multiply-and-shift plans of divisions by fixed divisors against the
// division itself, for divisors and dividends at every edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/script_vm/qys_jit_constant_divisor.h"

namespace {

using QYSZorvik2JIT::ConstantDivisor;

constexpr int64_t kMostNegative = INT64_MIN;

// Hand-picked edges come first: 25, 26 and 27 straddle the divisor 26, so the quotient steps from
// 0 to 1 between the first two. The fixed seed repeats the same random values on each run, so a
// failure can be reproduced.
std::vector<uint64_t> PlanDividends() {
  std::vector<uint64_t> values = {
      0, 1, 2, 3, 25, 26, 27, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000,
      static_cast<uint64_t>(kMostNegative), static_cast<uint64_t>(kMostNegative) + 1, INT64_MAX,
      INT64_MAX - 1, ~uint64_t{0}, ~uint64_t{1}, 0 - uint64_t{25}, 0 - uint64_t{26},
      0 - uint64_t{27}, 0 - uint64_t{0x80000000}, 0 - uint64_t{0x80000001},
  };
  std::mt19937_64 random(7);
  for (int i = 0; i < 400; ++i) {
    // The random shift of 0 to 63 bits spreads the magnitudes; unshifted draws would nearly all be
    // close to 64 bits long.
    const uint64_t value = random() >> (random() % 64);
    values.push_back(value);
    // Unsigned negation wraps, so 25 becomes 2^64 - 25, which the signed test reads as -25 and the
    // unsigned test as a huge dividend.
    values.push_back(0 - value);
  }
  return values;
}

std::vector<int32_t> PlanDivisors() {
  std::vector<int32_t> values = {1, -1, 2, -2, 3, -3, 5, 7, -7, 10, 26, -26, 100, 641,
                                 1 << 30, -(1 << 30), 0x7FFFFFFF, INT32_MIN, INT32_MIN + 1,
                                 0x7FFFFFFE, 6700417, -6700417};
  std::mt19937_64 random(11);
  while (values.size() < 300) {
    // The cast keeps the low 32 bits, so shifts of up to 32 can give negative divisors, while
    // longer ones give small non-negative values. Zeros are dropped, hence a loop on the size
    // rather than a fixed count.
    const int32_t value = static_cast<int32_t>(random() >> (random() % 64));
    if (value != 0) {
      values.push_back(value);
    }
  }
  return values;
}

TEST(JitConstantDivisor, SignedPlansMatchTheDivision) {
  const std::vector<uint64_t> dividends = PlanDividends();
  for (int32_t divisor : PlanDivisors()) {
    const ConstantDivisor plan = ConstantDivisor::Signed(divisor);
    for (uint64_t n : dividends) {
      const int64_t value = static_cast<int64_t>(n);
      // -1 wraps INT64_MIN to itself, as the processor's division does.
      const uint64_t quotient = divisor == -1 ? 0 - n : static_cast<uint64_t>(value / divisor);
      // INT64_MIN % -1 is undefined in C++ and can trap, so the remainder by -1 is written as 0
      // without dividing.
      const uint64_t remainder = divisor == -1 ? 0 : static_cast<uint64_t>(value % divisor);
      ASSERT_EQ(plan.Quotient(n), quotient) << value << " / " << divisor;
      ASSERT_EQ(plan.Remainder(n), remainder) << value << " % " << divisor;
    }
  }
}

TEST(JitConstantDivisor, UnsignedPlansMatchTheDivision) {
  const std::vector<uint64_t> dividends = PlanDividends();
  std::vector<uint32_t> divisors = {0xFFFFFFFF, 0xFFFFFFFE, 0x80000001, 0x80000000};
  for (int32_t divisor : PlanDivisors()) {
    // Negative divisors turn into ones above 2^31: -26 becomes 4294967270.
    divisors.push_back(static_cast<uint32_t>(divisor));
  }
  for (uint32_t divisor : divisors) {
    const ConstantDivisor plan = ConstantDivisor::Unsigned(divisor);
    for (uint64_t n : dividends) {
      ASSERT_EQ(plan.Quotient(n), n / divisor) << n << " / " << divisor;
      ASSERT_EQ(plan.Remainder(n), n % divisor) << n << " % " << divisor;
    }
  }
}

TEST(JitConstantDivisor, FormsFollowTheDivisor) {
  // The divisor is stored signed for both kinds; in unsigned rows its bits are reinterpreted, so
  // INT32_MIN means 2^31.
  struct Case {
    int32_t divisor;
    bool isSigned;
    ConstantDivisor::Form form;
    uint32_t shift;
  };
  // In the power and multiply rows the shift is the floor of log2 of the divisor's magnitude: 26
  // lies between 16 and 32, giving 4. 8 and -8 expect the same form and shift, so these two fields
  // don't tell their signs apart.
  const Case cases[] = {
      {1, true, ConstantDivisor::FORM_IDENTITY, 0},  {-1, true, ConstantDivisor::FORM_NEGATE, 0},
      {8, true, ConstantDivisor::FORM_POWER, 3},     {-8, true, ConstantDivisor::FORM_POWER, 3},
      {INT32_MIN, true, ConstantDivisor::FORM_POWER, 31},
      {1, false, ConstantDivisor::FORM_IDENTITY, 0},
      {INT32_MIN, false, ConstantDivisor::FORM_POWER, 31},
      {-1, false, ConstantDivisor::FORM_MULTIPLY, 31},  // 2^32 - 1
      {26, true, ConstantDivisor::FORM_MULTIPLY, 4},    {26, false, ConstantDivisor::FORM_MULTIPLY, 4},
  };
  for (const Case& c : cases) {
    const ConstantDivisor plan = c.isSigned ? ConstantDivisor::Signed(c.divisor)
                                            : ConstantDivisor::Unsigned(static_cast<uint32_t>(c.divisor));
    EXPECT_EQ(plan.form, c.form) << c.divisor << " signed " << c.isSigned;
    EXPECT_EQ(plan.shift, c.shift) << c.divisor << " signed " << c.isSigned;
  }
}

}  // namespace
