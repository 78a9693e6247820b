// SSystem::SStopwatch over CLOCK_MONOTONIC in nanoseconds.
#include "common/system/s_stopwatch.h"

#include <time.h>

#include <cmath>
#include <limits>

#include "common/system/s_platform_services.h"

namespace SSystem {

namespace {

int64_t MonotonicFrequency() { return 1000000000; }

int64_t MonotonicCounter() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

int64_t Clamp(__int128 value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  return value > kMax ? kMax : value < kMin ? kMin : static_cast<int64_t>(value);
}

int64_t MilliClock() { return static_cast<int64_t>(CurrentMilliSec()); }

}  // namespace

int64_t (*g_pfnStopwatchFrequency)() = MonotonicFrequency;
int64_t (*g_pfnStopwatchCounter)() = MonotonicCounter;

void SStopwatch::Start() {
  m_nFrequency = g_pfnStopwatchFrequency();
  m_bHasCounter = m_nFrequency > 0;
  m_nStart = m_bHasCounter ? g_pfnStopwatchCounter() : MilliClock();
  m_rHeld = 0.0;
  m_bHeld = false;
}

int64_t SStopwatch::GetMilliSec() const {
  if (m_bHeld) {
    // Rounds halves to even; far values are clamped rather than overflowed.
    double rounded = std::nearbyint(m_rHeld);
    if (!(rounded > -9.2e18 && rounded < 9.2e18)) {
      return rounded > 0 ? std::numeric_limits<int64_t>::max()
                         : std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(rounded);
  }
  if (m_bHasCounter) {
    __int128 elapsed = __int128{g_pfnStopwatchCounter()} - m_nStart;
    return Clamp(elapsed * 1000 / m_nFrequency);
  }
  return MilliClock() - m_nStart;
}

double SStopwatch::GetMilliSecReal() const {
  if (m_bHeld) {
    return m_rHeld;
  }
  if (m_bHasCounter) {
    double elapsed = static_cast<double>(__int128{g_pfnStopwatchCounter()} - m_nStart);
    return elapsed * 1000.0 / static_cast<double>(m_nFrequency);
  }
  return static_cast<double>(MilliClock() - m_nStart);
}

void SStopwatch::SetMilliSec(int64_t ms) {
  m_rHeld = static_cast<double>(ms);
  if (m_bHasCounter) {
    m_nStart = Clamp(__int128{g_pfnStopwatchCounter()} - __int128{m_nFrequency} * ms / 1000);
  } else {
    m_nStart = MilliClock() - ms;
  }
  m_bHeld = false;
}

void SStopwatch::Restart(double ms) {
  double ticks = m_bHasCounter ? static_cast<double>(m_nFrequency) * ms / 1000.0 : std::round(ms);
  ticks = std::fmax(-9.2e18, std::fmin(ticks, 9.2e18));  // also turns NaN into a bound
  int64_t now = m_bHasCounter ? g_pfnStopwatchCounter() : MilliClock();
  m_nStart = Clamp(__int128{now} - static_cast<int64_t>(ticks));
}

}  // namespace SSystem
