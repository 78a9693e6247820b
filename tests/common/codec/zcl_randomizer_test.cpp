// Seeding the engine's generator from the clock.
#include "common/codec/zcl_randomizer.h"

#include <gtest/gtest.h>

#include "common/system/s_platform_services.h"

namespace {

using ZorvikCL::SCLRandomizer;

// Frozen with the scripts' generator objects, which seed by the same rule.
TEST(Randomizer, SeedFromGivenReadings) {
  const SSystem::DATE_TIME date = {2024, 5, 17, 5, 13, 45, 30, 250};
  EXPECT_EQ(SCLRandomizer::SeedFromClock(date, 0x0000000500001234, true, 0x0123456789ABCDEF),
            0xA1B4C6E8u);
  // The date and the second reading are the same as above, so the different value comes from the
  // last two arguments alone.
  EXPECT_EQ(SCLRandomizer::SeedFromClock(date, 0x0000000500001234, false, 0), 0x7B9C5D40u);
}

TEST(Randomizer, SeedingClearsTheCounterAndFollowsTheClock) {
  SCLRandomizer first;
  EXPECT_EQ(first.m_nState, 1u);
  // A nonzero count is planted so that the zero read after seeding has to come from
  // InitializeSeed.
  first.m_nCounter = 77;
  first.InitializeSeed();
  EXPECT_EQ(first.m_nCounter, 0u);
  SCLRandomizer second;
  second.InitializeSeed();
  EXPECT_NE(first.m_nState, second.m_nState) << "the nanosecond counter moved between seeds";
}

TEST(Randomizer, StepIsTheSharedMultiplyAndAdd) {
  EXPECT_EQ(SCLRandomizer::Step(1), 251u + 9685387u);
  // 0xFFFFFFFF is -1 modulo 2^32, so the product wraps to -251; the step relies on unsigned 32-bit
  // arithmetic.
  EXPECT_EQ(SCLRandomizer::Step(0xFFFFFFFF), 9685387u - 251u);
}

}  // namespace
