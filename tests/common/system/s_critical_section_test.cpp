// The recursive critical section and its owner bookkeeping.
#include "common/system/s_critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "linux/platform/pf_thread.h"
#include "support/trace_capture.h"
#include "support/wait_until.h"

namespace {

using SSystem::SCriticalSection;

TEST(SCriticalSectionTest, RecursiveLockCountsLevelsAndOwner) {
  SCriticalSection lock;
  EXPECT_EQ(lock.GetOwnerThreadId(), 0u);
  lock.Lock();
  lock.Lock();
  EXPECT_EQ(lock.GetLockCount(), 2);
  EXPECT_TRUE(lock.IsOwnedByCurrentThread());
  EXPECT_EQ(lock.Unlock(), 0);
  EXPECT_EQ(lock.GetOwnerThreadId(), ZPlatform::CurrentThreadId());
  EXPECT_EQ(lock.Unlock(), 0);
  EXPECT_EQ(lock.GetOwnerThreadId(), 0u);
  EXPECT_EQ(lock.GetLockCount(), 0);
}

// A thread that does not own the lock must not leave it for the owner.
TEST(SCriticalSectionTest, UnlockByAnotherThreadIsRefusedAndTheLockStaysHeld) {
  ZorvikTest::TraceCapture trace;
  SCriticalSection lock;
  lock.Lock();
  std::atomic<bool> entered{false};
  std::thread intruder([&] {
    EXPECT_EQ(lock.Unlock(), 1);
    lock.Lock();  // blocks until the owner really leaves
    entered = true;
    lock.Unlock();
  });
  // The intruder's refused unlock has happened once it is traced.
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return trace.Contains("does not own it"); }));
  EXPECT_FALSE(entered.load());
  EXPECT_TRUE(lock.IsOwnedByCurrentThread());
  EXPECT_EQ(lock.GetLockCount(), 1);
  lock.Unlock();
  intruder.join();
  EXPECT_TRUE(entered.load());
}

TEST(SCriticalSectionTest, GlobalSectionExistsBeforeInitialize) {
  ASSERT_NE(SSystem::g_csmutexGlobal, nullptr);
  SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  EXPECT_TRUE(SSystem::g_csmutexGlobal->IsOwnedByCurrentThread());
}

}  // namespace
