// The wait convention on events: results, time-outs and the unbounded range.
#include "common/system/s_signal_event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using SSystem::SSignalEvent;

TEST(SSignalEventTest, TimeOutTableWithARealSettingThread) {
  struct Case {
    int64_t milliseconds;
    bool setByOtherThread;  // the event is set while the caller waits
    int expected;
  };
  // 0x7FFFFFFE is the longest bounded wait; from 0x7FFFFFFF on (and every
  // negative value) the wait has no limit, so a truncation to 32 bits that
  // turned 2^40 into 0 would time out at once.
  const Case cases[] = {
      {-1, true, SSystem::WAIT_ACQUIRED},
      {0, false, SSystem::WAIT_TIMEOUT},
      {50, false, SSystem::WAIT_TIMEOUT},
      {0x7FFFFFFE, true, SSystem::WAIT_ACQUIRED},
      {0x7FFFFFFF, true, SSystem::WAIT_ACQUIRED},
      {int64_t{1} << 40, true, SSystem::WAIT_ACQUIRED},
      {int64_t{1} << 32, true, SSystem::WAIT_ACQUIRED},
  };
  for (const Case& c : cases) {
    SSignalEvent event;
    ASSERT_EQ(event.Create(false), 0);
    std::thread setter;
    if (c.setByOtherThread) {
      setter = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        event.SetSignal();
      });
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.Wait(c.milliseconds), c.expected) << c.milliseconds;
    const auto waited = std::chrono::steady_clock::now() - start;
    if (c.expected == SSystem::WAIT_TIMEOUT) {
      EXPECT_GE(waited, std::chrono::milliseconds(c.milliseconds)) << c.milliseconds;
    }
    if (setter.joinable()) {
      setter.join();
    }
  }
}

TEST(SSignalEventTest, StateAndFailureWithoutAnEvent) {
  SSignalEvent event;
  EXPECT_EQ(event.Wait(0), SSystem::WAIT_FAILED);
  EXPECT_EQ(event.Wait(-1), SSystem::WAIT_FAILED);
  EXPECT_FALSE(event.IsSignaled());
  event.SetSignal();  // nothing to set yet
  EXPECT_EQ(event.GetHandle(), nullptr);

  ASSERT_EQ(event.Create(false), 0);
  EXPECT_EQ(event.Wait(0), SSystem::WAIT_TIMEOUT);
  event.SetSignal();
  EXPECT_TRUE(event.IsSignaled());
  EXPECT_EQ(event.Wait(0), SSystem::WAIT_ACQUIRED);
  EXPECT_EQ(event.Wait(0), SSystem::WAIT_ACQUIRED);  // manual reset
  event.ResetSignal();
  EXPECT_FALSE(event.IsSignaled());

  // Create replaces the event in the asked state; Close returns to none.
  ASSERT_EQ(event.Create(true), 0);
  EXPECT_TRUE(event.IsSignaled());
  event.Close();
  EXPECT_EQ(event.Wait(0), SSystem::WAIT_FAILED);
}

TEST(SSignalEventTest, OneSetReleasesEveryWaiter) {
  SSignalEvent event;
  event.Create(false);
  int results[4] = {-1, -1, -1, -1};
  std::thread waiters[4];
  for (int i = 0; i < 4; ++i) {
    waiters[i] = std::thread([&, i] { results[i] = event.Wait(20000); });
  }
  event.SetSignal();
  for (std::thread& waiter : waiters) {
    waiter.join();
  }
  for (int result : results) {
    EXPECT_EQ(result, SSystem::WAIT_ACQUIRED);
  }
}

TEST(SEventSignalNotifierTest, SignalAllSetsEveryListedEventOnceAndEmptiesTheList) {
  SSystem::SEventSignalNotifier notifier;
  SSignalEvent first, second;
  first.Create(false);
  second.Create(false);
  notifier.AddEvent(&first);
  notifier.AddEvent(&second);
  notifier.AddEvent(&first);
  EXPECT_EQ(notifier.m_events.GetLength(), 2u);
  notifier.SignalAll();
  EXPECT_TRUE(first.IsSignaled());
  EXPECT_TRUE(second.IsSignaled());
  EXPECT_EQ(notifier.m_events.GetLength(), 0u);
}

TEST(SEventSignalNotifierTest, RemovedEventIsNotSet) {
  SSystem::SEventSignalNotifier notifier;
  SSignalEvent going, staying;
  going.Create(false);
  staying.Create(false);
  notifier.AddEvent(&going);
  notifier.AddEvent(&staying);
  notifier.RemoveEvent(&going);
  notifier.RemoveEvent(&going);
  notifier.SignalAll();
  EXPECT_FALSE(going.IsSignaled());
  EXPECT_TRUE(staying.IsSignaled());
}

}  // namespace
