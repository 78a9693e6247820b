// Waitable objects: events, owned mutexes and thread handles.
#include "linux/platform/pf_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "linux/platform/pf_thread.h"
#include "support/wait_until.h"

namespace {

using namespace ZPlatform;

// Drives events, mutexes and thread handles through the one WaitForObject call, whose timeout is 0
// to poll, a number of milliseconds, or -1 to wait without limit. Ownership belongs to a thread,
// so the mutex tests start helper threads to see the state from outside. The thread tests hold
// their routine on an event, which keeps it running until the test has looked at the handle.
// Objects are released with CloseObject after their last use.
TEST(PlatformSyncTest, EventWaitsFollowItsState) {
  WaitableObject* event = CreateEventObject(false);
  EXPECT_EQ(WaitForObject(event, 0), kWaitTimeout);
  EXPECT_EQ(WaitForObject(event, 20), kWaitTimeout);
  SetEventObject(event);
  // Manual reset: stays signalled for every waiter.
  EXPECT_EQ(WaitForObject(event, 0), kWaitAcquired);
  EXPECT_EQ(WaitForObject(event, -1), kWaitAcquired);
  ResetEventObject(event);
  EXPECT_EQ(WaitForObject(event, 0), kWaitTimeout);
  CloseObject(event);
  EXPECT_EQ(WaitForObject(nullptr, 0), kWaitFailed);
}

TEST(PlatformSyncTest, MutexIsRecursiveAndOnlyItsOwnerReleasesIt) {
  WaitableObject* mutex = CreateMutexObject();
  ASSERT_EQ(WaitForObject(mutex, 0), kWaitAcquired);
  ASSERT_EQ(WaitForObject(mutex, 0), kWaitAcquired);
  // The owner could simply acquire again, so only a second thread can show that the mutex is taken
  // and that a stranger cannot release it.
  std::thread other([&] {
    EXPECT_EQ(WaitForObject(mutex, 0), kWaitTimeout);
    EXPECT_FALSE(ReleaseMutexObject(mutex));
  });
  other.join();
  EXPECT_TRUE(ReleaseMutexObject(mutex));
  // Two acquisitions need two releases: after the first the count is still one, and other threads
  // stay locked out.
  std::thread stillHeld([&] { EXPECT_EQ(WaitForObject(mutex, 0), kWaitTimeout); });
  stillHeld.join();
  EXPECT_TRUE(ReleaseMutexObject(mutex));
  // The count is already zero, so a further release is refused.
  EXPECT_FALSE(ReleaseMutexObject(mutex));
  std::thread taker([&] {
    EXPECT_EQ(WaitForObject(mutex, 0), kWaitAcquired);
    EXPECT_TRUE(ReleaseMutexObject(mutex));
  });
  taker.join();
  CloseObject(mutex);
}

TEST(PlatformSyncTest, BlockedMutexWaiterGetsItWhenReleased) {
  WaitableObject* mutex = CreateMutexObject();
  ASSERT_EQ(WaitForObject(mutex, 0), kWaitAcquired);
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    // The waiter may arrive before or after the release and gets the mutex either way; the limit
    // only keeps a failure from hanging the run.
    result = WaitForObject(mutex, 20000);
    ReleaseMutexObject(mutex);
  });
  ASSERT_TRUE(ReleaseMutexObject(mutex));
  waiter.join();
  EXPECT_EQ(result.load(), kWaitAcquired);
  CloseObject(mutex);
}

TEST(PlatformSyncTest, ThreadHandleIsSignalledWhenTheRoutineReturnsAndOutlivesClose) {
  // Shared with the thread through the raw pointer, since a lambda that captures nothing is needed
  // for a plain function pointer. It lives on the test's stack, so the routine must be finished
  // with it before the test returns.
  struct Work {
    WaitableObject* go = CreateEventObject(false);
    std::atomic<uint32_t> id{0};
  } work;
  WaitableObject* thread = StartThreadObject(
      [](void* raw) {
        auto* w = static_cast<Work*>(raw);
        w->id = CurrentThreadId();
        WaitForObject(w->go, -1);
      },
      &work);
  ASSERT_NE(thread, nullptr);
  // The routine is still held on the event, so its handle cannot be signalled yet.
  EXPECT_EQ(WaitForObject(thread, 0), kWaitTimeout);
  const uint32_t id = ThreadObjectId(thread);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, CurrentThreadId());
  SetEventObject(work.go);
  EXPECT_EQ(WaitForObject(thread, 20000), kWaitAcquired);
  EXPECT_EQ(work.id.load(), id);
  CloseObject(thread);

  // Closing the handle while the thread runs leaves the thread its own
  // reference (ASan sees the handle freed once, after the routine returned).
  ResetEventObject(work.go);
  work.id = 0;
  WaitableObject* early = StartThreadObject(
      [](void* raw) {
        auto* w = static_cast<Work*>(raw);
        WaitForObject(w->go, -1);
        // Stored after the wait has returned, so once the test sees 1 the routine no longer uses
        // the event and it can be closed.
        w->id = 1;
      },
      &work);
  ASSERT_NE(early, nullptr);
  CloseObject(early);
  SetEventObject(work.go);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return work.id.load() == 1; }));
  CloseObject(work.go);
}

TEST(PlatformSyncTest, RefusedThreadCreationReturnsNull) {
  SetThreadCreationRefused(true);
  EXPECT_EQ(StartThreadObject([](void*) {}, nullptr), nullptr);
  SetThreadCreationRefused(false);
  WaitableObject* thread = StartThreadObject([](void*) {}, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForObject(thread, 20000), kWaitAcquired);
  CloseObject(thread);
}

}  // namespace
