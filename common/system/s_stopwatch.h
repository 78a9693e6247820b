// SSystem::SStopwatch: elapsed milliseconds over the monotonic counter, with
// the engine's millisecond clock as fallback; it can be held and set.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace SSystem {

// The counter behind every stopwatch: ticks per second (0 when there is no
// counter, and the millisecond clock is used) and the current tick. They
// read CLOCK_MONOTONIC in nanoseconds; tests replace them.
ZORVIK_API extern int64_t (*g_pfnStopwatchFrequency)();
ZORVIK_API extern int64_t (*g_pfnStopwatchCounter)();

// Used by one thread, or under its owner's lock. A stopwatch starts when made.
struct ZORVIK_API SStopwatch {
  SStopwatch() { Start(); }

  // Restarts at 0, not held.
  void Start();
  // The held value rounded to the nearest integer (halves to even), else the
  // milliseconds since the start.
  int64_t GetMilliSec() const;
  double GetMilliSecReal() const;
  // Restarts so that ms milliseconds have already elapsed; no longer held.
  void SetMilliSec(int64_t ms);
  // Freezes the reading until Resume.
  void Hold() {
    if (!m_bHeld) {
      m_rHeld = GetMilliSecReal();
      m_bHeld = true;
    }
  }
  // Goes on from the held reading.
  void Resume() {
    if (m_bHeld) {
      Restart(m_rHeld);
      m_bHeld = false;
    }
  }

  int64_t m_nStart;      // counter ticks, or milliseconds without counter
  int64_t m_nFrequency;  // counter ticks per second, 0 without counter
  double m_rHeld;        // milliseconds shown while held
  bool m_bHasCounter;
  bool m_bHeld;

 private:
  // Sets the start so that ms milliseconds have elapsed.
  void Restart(double ms);
};

}  // namespace SSystem
