// Seeding the engine's pseudo-random generator from the clock.
#include "common/codec/zcl_randomizer.h"

#include "common/system/s_platform_services.h"
#include "common/system/s_stopwatch.h"

namespace ZorvikCL {

// Folds clock readings into a 32-bit seed; the arithmetic is modulo 2^32, so overflow simply
// wraps. InitializeSeed gathers the readings and stores the result as the state. The mixing half
// reads no clock itself, so equal readings give equal seeds.
uint32_t SCLRandomizer::SeedFromClock(const SSystem::DATE_TIME& date, uint64_t ms, bool hasCounter,
                                      uint64_t counter) {
  const uint32_t low = static_cast<uint32_t>(ms);
  const uint32_t high = static_cast<uint32_t>(ms >> 32);
  // At 12:30:45.500 this is ((500 + 45) << 8) + 30 + 12 = 139562.
  uint32_t s = ((uint32_t{date.millisecond} + date.second) << 8) + date.minute + date.hour;
  s = (s << 8) + (high ^ low) + date.day + date.month + date.year;
  if (hasCounter) {
    s ^= static_cast<uint32_t>(counter >> 32) ^ static_cast<uint32_t>(counter);
  }
  return (s * kSeedMultiplier + kSeedIncrement) ^ low;
}

void SCLRandomizer::InitializeSeed() {
  const uint64_t ms = SSystem::CurrentMilliSec();
  SSystem::DATE_TIME date;
  SSystem::CurrentLocalDate(date);
  const bool hasCounter = SSystem::g_pfnStopwatchFrequency() > 0;
  // Without a usable stopwatch the counter is never called.
  const uint64_t counter = hasCounter ? static_cast<uint64_t>(SSystem::g_pfnStopwatchCounter()) : 0;
  m_nState = SeedFromClock(date, ms, hasCounter, counter);
  m_nCounter = 0;
}

}  // namespace ZorvikCL
