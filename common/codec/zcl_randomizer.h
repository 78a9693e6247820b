// ZorvikCL::SCLRandomizer: the engine's 32-bit pseudo-random generator record
// and its seeding from the clock. Its values are neither secret nor hard to
// guess: security tokens and challenges come from the system's random source.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace SSystem {
struct DATE_TIME;
}

namespace ZorvikCL {

struct ZORVIK_API SCLRandomizer {
  // The step that users of the generator apply to the state themselves:
  // state = state * kStepMultiplier + kStepIncrement (modulo 2^32).
  static constexpr uint32_t kStepMultiplier = 251;
  static constexpr uint32_t kStepIncrement = 9685387;

  // The mix that ends the seeding. Shared with the scripts' generator
  // objects, whose seeds must follow the same rule.
  static constexpr uint32_t kSeedMultiplier = 15813251;
  static constexpr uint32_t kSeedIncrement = 0u - 1550539417u;

  // Seeds the state from the local date and time, the millisecond clock and
  // the stopwatch's counter; the counter word becomes 0.
  void InitializeSeed();

  // The state that InitializeSeed derives from these readings: ms is the
  // millisecond clock, counter the performance counter when hasCounter.
  static uint32_t SeedFromClock(const SSystem::DATE_TIME& date, uint64_t ms, bool hasCounter,
                                uint64_t counter);

  static uint32_t Step(uint32_t state) { return state * kStepMultiplier + kStepIncrement; }

  uint32_t m_nState = 1;
  uint32_t m_nCounter = 0;
};

}  // namespace ZorvikCL
