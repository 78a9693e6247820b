// SStopwatch on an injected counter and on the injected millisecond clock.
#include "common/system/s_stopwatch.h"

#include <gtest/gtest.h>

#include "common/system/s_platform_services.h"
#include "linux/platform/pf_clock.h"

namespace {

using SSystem::SStopwatch;

// Replaces the stopwatch counter for the lifetime of the object.
class FakeCounter {
 public:
  // The lambdas capture nothing, so that they convert to plain function pointers; that is why the
  // frequency and count are static and shared by all FakeCounter objects. Constructing another one
  // sets both anew.
  explicit FakeCounter(int64_t frequency) {
    s_frequency = frequency;
    s_now = 1000;
    m_frequency = SSystem::g_pfnStopwatchFrequency;
    m_counter = SSystem::g_pfnStopwatchCounter;
    SSystem::g_pfnStopwatchFrequency = [] { return s_frequency; };
    SSystem::g_pfnStopwatchCounter = [] { return s_now; };
  }
  // Puts back the pointers this object found, so nested counters must end in reverse order, as
  // scopes do. The static values are left as they are.
  ~FakeCounter() {
    SSystem::g_pfnStopwatchFrequency = m_frequency;
    SSystem::g_pfnStopwatchCounter = m_counter;
  }
  static inline int64_t s_frequency = 0;
  static inline int64_t s_now = 0;

 private:
  int64_t (*m_frequency)();
  int64_t (*m_counter)();
};

TEST(SStopwatchTest, CountsMillisecondsOfTheCounter) {
  FakeCounter counter(1000000000);  // nanoseconds
  SStopwatch watch;
  EXPECT_TRUE(watch.m_bHasCounter);
  EXPECT_EQ(watch.GetMilliSec(), 0);
  // One nanosecond short of two milliseconds, so truncating and rounding would give different
  // answers.
  FakeCounter::s_now += 1999999;
  EXPECT_EQ(watch.GetMilliSec(), 1);  // truncated
  EXPECT_DOUBLE_EQ(watch.GetMilliSecReal(), 1.999999);
  watch.SetMilliSec(1000);
  EXPECT_EQ(watch.GetMilliSec(), 1000);
  watch.SetMilliSec(0);
  // A reading of 0 means that the start equals the current count.
  EXPECT_EQ(watch.m_nStart, FakeCounter::s_now);
  // Two hundred years of nanoseconds: the product with 1000 would overflow.
  FakeCounter::s_now += int64_t{200} * 365 * 24 * 3600 * 1000000000;
  // The count grows by about 6.3e18, which still fits int64_t (about 9.2e18), so only the
  // conversion to milliseconds is put to the test.
  EXPECT_EQ(watch.GetMilliSec(), int64_t{200} * 365 * 24 * 3600 * 1000);
}

TEST(SStopwatchTest, HeldReadingStaysAndRoundsHalvesToEven) {
  FakeCounter counter(1000);  // one tick per millisecond
  SStopwatch watch;
  FakeCounter::s_now += 7;
  watch.Hold();
  FakeCounter::s_now += 100;
  EXPECT_EQ(watch.GetMilliSec(), 7);
  EXPECT_EQ(watch.GetMilliSec(), 7);
  EXPECT_DOUBLE_EQ(watch.GetMilliSecReal(), 7.0);
  watch.Resume();
  // The 100 ticks that passed while held are dropped for good: the watch goes on from 7, and 3
  // more ticks make 10, not 110.
  EXPECT_EQ(watch.GetMilliSec(), 7);
  FakeCounter::s_now += 3;
  EXPECT_EQ(watch.GetMilliSec(), 10);

  // Resets the shared count to 1000 and the frequency to 2000, so the watch above is not read
  // again after this.
  FakeCounter fine(2000);  // half-millisecond ticks
  struct Case {
    int64_t ticks;
    int64_t rounded;
  };
  const Case cases[] = {{5, 2}, {7, 4}, {3, 2}, {1, 0}, {9, 4}};  // 2.5, 3.5, 1.5, 0.5, 4.5
  for (const Case& c : cases) {
    SStopwatch halves;
    FakeCounter::s_now += c.ticks;
    // Only a held reading is rounded; a running one is truncated, as the first test shows. Five
    // ticks are 2.5 ms and give 2, seven are 3.5 ms and give 4.
    halves.Hold();
    EXPECT_EQ(halves.GetMilliSec(), c.rounded) << c.ticks;
  }
}

TEST(SStopwatchTest, WithoutCounterTheMillisecondClockIsUsed) {
  // A frequency of 0 is how the stopwatch learns that there is no counter.
  FakeCounter none(0);
  static uint32_t tick = 0;
  tick = 0xFFFFFF00u;  // close to the wrap of the 32-bit source
  ZPlatform::SetTickSource([](void*) { return tick; }, nullptr);
  SSystem::CurrentMilliSec();
  SStopwatch watch;
  EXPECT_FALSE(watch.m_bHasCounter);
  // The 32-bit tick goes from 0xFFFFFF00 to 0x100, yet the elapsed time must come out as 0x200.
  tick += 0x200;  // across the wrap
  EXPECT_EQ(watch.GetMilliSec(), 0x200);
  EXPECT_DOUBLE_EQ(watch.GetMilliSecReal(), 512.0);
  watch.SetMilliSec(1000);
  EXPECT_EQ(watch.GetMilliSec(), 1000);
  watch.Hold();
  tick += 50;
  EXPECT_EQ(watch.GetMilliSec(), 1000);
  watch.Resume();
  tick += 5;
  EXPECT_EQ(watch.GetMilliSec(), 1005);
  // Unlike FakeCounter, the tick source does not undo itself, so it is cleared by hand. The checks
  // above are EXPECTs, which do not leave the test early, so this line is reached.
  ZPlatform::SetTickSource(nullptr, nullptr);
}

TEST(SStopwatchTest, TheRealClockReadsAboutWhatWasSet) {
  SStopwatch watch;
  EXPECT_EQ(watch.m_nFrequency, 1000000000);
  watch.SetMilliSec(1000);
  int64_t read = watch.GetMilliSec();
  EXPECT_GE(read, 1000);
  EXPECT_LT(read, 60000);  // generous: the machine may stall
  int64_t later = watch.GetMilliSec();
  EXPECT_GE(later, read);  // monotonic
}

}  // namespace
