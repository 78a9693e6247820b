// Mutexes: recursion, ownership, and sharing a held mutex with another thread.
#include "common/system/s_sharable_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_signal_event.h"
#include "linux/platform/pf_thread.h"

namespace {

using SSystem::SMutex;
using SSystem::SSharableMutex;
using SSystem::WAIT_ACQUIRED;
using SSystem::WAIT_TIMEOUT;

// Runs fn on another thread and waits for it.
void OnOtherThread(const std::function<void()>& fn) { std::thread(fn).join(); }

TEST(SMutexTest, RecursiveOwnerMustReleaseEveryLevel) {
  SMutex mutex;
  EXPECT_TRUE(mutex.IsSignaled());
  ASSERT_EQ(mutex.Lock(0), WAIT_ACQUIRED);
  ASSERT_EQ(mutex.Wait(-1), WAIT_ACQUIRED);
  EXPECT_FALSE(mutex.IsSignaled());
  EXPECT_EQ(mutex.GetOwnerLockCount(), 2);
  EXPECT_EQ(mutex.GetOwnerThreadId(), ZPlatform::CurrentThreadId());
  OnOtherThread([&] {
    EXPECT_EQ(mutex.Wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(mutex.Release(), 1);  // not the owner: refused, nothing changes
  });
  EXPECT_EQ(mutex.GetOwnerLockCount(), 2);
  EXPECT_EQ(mutex.Release(), 0);
  OnOtherThread([&] { EXPECT_EQ(mutex.Wait(0), WAIT_TIMEOUT); });
  EXPECT_EQ(mutex.Release(), 0);
  EXPECT_TRUE(mutex.IsSignaled());
  EXPECT_EQ(mutex.GetOwnerThreadId(), 0u);
  EXPECT_EQ(mutex.Release(), 1);
  OnOtherThread([&] {
    EXPECT_EQ(mutex.Wait(0), WAIT_ACQUIRED);
    EXPECT_EQ(mutex.Release(), 0);
  });
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

using LockSystemTest = EngineTest;

TEST_F(LockSystemTest, TakenTwiceMustBeReleasedTwiceBeforeAnotherThreadGetsIt) {
  ASSERT_NE(SSystem::g_mutexGlobal, nullptr);
  ASSERT_EQ(SSystem::LockSystem(-1), WAIT_ACQUIRED);
  ASSERT_EQ(SSystem::LockSystem(-1), WAIT_ACQUIRED);
  EXPECT_EQ(SSystem::g_mutexGlobal->GetLockCount(), 2);
  SSystem::g_mutexGlobal->Release();
  OnOtherThread([] { EXPECT_EQ(SSystem::LockSystem(30), WAIT_TIMEOUT); });
  SSystem::g_mutexGlobal->Release();
  OnOtherThread([] {
    EXPECT_EQ(SSystem::LockSystem(0), WAIT_ACQUIRED);
    EXPECT_EQ(SSystem::g_mutexGlobal->Release(), 0);
  });
}

TEST(LockSystemOutsideEngineTest, FailsWhileTheEngineIsDown) {
  EXPECT_EQ(SSystem::g_mutexGlobal, nullptr);
  EXPECT_EQ(SSystem::LockSystem(0), SSystem::WAIT_FAILED);
}

// Thread B works inside the lock that thread A holds, the way a scene's render
// work joins the lock of the thread that waits for it.
TEST(SSharableMutexTest, SharerEntersTheOwnersLockAndLeavesItTheOwner) {
  SSharableMutex mutex;
  ASSERT_EQ(mutex.Wait(-1), WAIT_ACQUIRED);
  const uint32_t a = ZPlatform::CurrentThreadId();
  OnOtherThread([&] {
    EXPECT_EQ(mutex.LockShared(), 0);
    EXPECT_EQ(mutex.Wait(0), WAIT_ACQUIRED);  // re-enters without blocking
    EXPECT_EQ(mutex.GetLockCount(), 2);
    EXPECT_EQ(mutex.UnlockShared(), 0);
    EXPECT_EQ(mutex.GetOwnerThreadId(), a);
    EXPECT_EQ(mutex.Release(), 0);  // the level its Wait took
    EXPECT_EQ(mutex.GetLockCount(), 0);
    EXPECT_EQ(mutex.Release(), 1);
    EXPECT_EQ(mutex.UnlockShared(), 1);
    EXPECT_EQ(mutex.Wait(0), WAIT_TIMEOUT);  // no longer a sharer
  });
  EXPECT_EQ(mutex.GetOwnerThreadId(), a);
  EXPECT_EQ(mutex.GetLockCount(), 1);
  EXPECT_EQ(mutex.Release(), 0);
  OnOtherThread([&] {
    EXPECT_EQ(mutex.Wait(0), WAIT_ACQUIRED);
    EXPECT_EQ(mutex.Release(), 0);
  });
}

// An owner that leaves while a sharer still holds levels must not hand the
// sharer its owner slot: the sharer cannot release a mutex it never owned,
// and the next owner is recorded and can release it.
TEST(SSharableMutexTest, SharerNeverInheritsTheOwnerSlot) {
  SSharableMutex mutex;
  SSystem::SSignalEvent shared, ownerLeft, sharerDone;
  shared.Create(false);
  ownerLeft.Create(false);
  sharerDone.Create(false);
  ASSERT_EQ(mutex.Wait(-1), WAIT_ACQUIRED);
  std::thread sharer([&] {
    EXPECT_EQ(mutex.LockShared(), 0);
    EXPECT_EQ(mutex.LockShared(), 0);
    shared.SetSignal();
    ownerLeft.Wait(20000);
    EXPECT_EQ(mutex.GetOwnerThreadId(), 0u);
    EXPECT_EQ(mutex.UnlockShared(), 0);
    EXPECT_EQ(mutex.Release(), 0);  // drops its last shared level only
    EXPECT_EQ(mutex.Release(), 1);
    sharerDone.SetSignal();
  });
  ASSERT_EQ(shared.Wait(20000), WAIT_ACQUIRED);
  EXPECT_EQ(mutex.Release(), 0);
  ownerLeft.SetSignal();
  ASSERT_EQ(sharerDone.Wait(20000), WAIT_ACQUIRED);
  sharer.join();
  OnOtherThread([&] {
    ASSERT_EQ(mutex.Wait(0), WAIT_ACQUIRED);
    EXPECT_EQ(mutex.GetLockCount(), 1);
    EXPECT_EQ(mutex.Release(), 0);
  });
  EXPECT_TRUE(mutex.IsSignaled());
  EXPECT_EQ(mutex.Wait(0), WAIT_ACQUIRED);
  EXPECT_EQ(mutex.Release(), 0);
}

// The next owner is recorded even while stale sharer entries remain.
TEST(SSharableMutexTest, NewOwnerIsRecordedBesideRemainingSharers) {
  SSharableMutex mutex;
  SSystem::SSignalEvent shared, release;
  shared.Create(false);
  release.Create(false);
  ASSERT_EQ(mutex.Wait(-1), WAIT_ACQUIRED);
  std::thread sharer([&] {
    EXPECT_EQ(mutex.LockShared(), 0);
    shared.SetSignal();
    release.Wait(20000);
    EXPECT_EQ(mutex.UnlockShared(), 0);
  });
  ASSERT_EQ(shared.Wait(20000), WAIT_ACQUIRED);
  ASSERT_EQ(mutex.Release(), 0);
  OnOtherThread([&] {
    ASSERT_EQ(mutex.Wait(0), WAIT_ACQUIRED);
    EXPECT_EQ(mutex.GetLockCount(), 1);
    EXPECT_EQ(mutex.Release(), 0);
  });
  release.SetSignal();
  sharer.join();
  EXPECT_TRUE(mutex.IsSignaled());
}

TEST(SSharableMutexTest, LockSharedTakesAFreeMutexAndRecursesForTheOwner) {
  SSharableMutex mutex;
  EXPECT_EQ(mutex.LockShared(), 0);
  EXPECT_EQ(mutex.GetOwnerThreadId(), ZPlatform::CurrentThreadId());
  EXPECT_EQ(mutex.LockShared(), 0);
  EXPECT_EQ(mutex.GetOwnerLockCount(), 2);
  EXPECT_EQ(mutex.UnlockShared(), 0);
  EXPECT_EQ(mutex.UnlockShared(), 0);
  EXPECT_TRUE(mutex.IsSignaled());
  EXPECT_EQ(mutex.UnlockShared(), 1);
}

TEST(SSharableMutexTest, UnlockAllThenRestoreLocksRestoresTheDepth) {
  SSharableMutex mutex;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(mutex.Wait(-1), WAIT_ACQUIRED);
  }
  EXPECT_EQ(mutex.UnlockAll(), 3);
  EXPECT_EQ(mutex.GetLockCount(), 0);
  OnOtherThread([&] {
    EXPECT_EQ(mutex.Wait(0), WAIT_ACQUIRED);  // another thread runs meanwhile
    EXPECT_EQ(mutex.Release(), 0);
  });
  EXPECT_EQ(mutex.RestoreLocks(3), 0);
  EXPECT_EQ(mutex.GetLockCount(), 3);
  EXPECT_EQ(mutex.GetOwnerLockCount(), 3);
  OnOtherThread([&] {
    EXPECT_EQ(mutex.UnlockAll(), 0);  // not the owner
    EXPECT_EQ(mutex.ReleaseAllLocks(), 0);
  });
  EXPECT_EQ(mutex.ReleaseAllLocks(), 3);
  EXPECT_TRUE(mutex.IsSignaled());
}

TEST(SSharableMutexTest, UnlockAllRefusesWhileOthersShare) {
  SSharableMutex mutex;
  ASSERT_EQ(mutex.Wait(-1), WAIT_ACQUIRED);
  OnOtherThread([&] { EXPECT_EQ(mutex.LockShared(), 0); });
  EXPECT_EQ(mutex.UnlockAll(), 0);
  EXPECT_EQ(mutex.GetLockCount(), 1);
  EXPECT_EQ(mutex.Release(), 0);
}

// A thread that holds no level learns it from UnlockAll without waiting,
// while other threads take, hand over and restore the mutex around it: the
// answer is each thread's own, never another owner's levels.
TEST(SSharableMutexTest, UnlockAllAnswersEachThreadForItselfWhileOthersHandTheMutexOver) {
  {
    SSharableMutex mutex;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          if (mutex.UnlockAll() != 0 || mutex.GetLockCount() != 0 || mutex.RestoreLocks(0) != 0) {
            ++wrong;
          }
          const int depth = 1 + (round + t) % 3;
          for (int level = 0; level < depth; ++level) {
            if (mutex.Wait(-1) != WAIT_ACQUIRED) {
              ++wrong;
            }
          }
          const int released = mutex.UnlockAll();
          if (released != depth || mutex.GetLockCount() != 0 || mutex.UnlockAll() != 0) {
            ++wrong;
          }
          if (mutex.RestoreLocks(released) != 0 || mutex.GetLockCount() != depth ||
              mutex.GetOwnerThreadId() != ZPlatform::CurrentThreadId()) {
            ++wrong;
          }
          for (int level = 0; level < depth; ++level) {
            if (mutex.Release() != 0) {
              ++wrong;
            }
          }
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(mutex.IsSignaled());
    EXPECT_EQ(mutex.GetLockCount(), 0);
  }
}

// Threads started one after another, each after the last one ended, hand
// the mutex over under their own ids: none answers for a thread before it.
TEST(SSharableMutexTest, EachNewThreadHandsTheMutexOverUnderItsOwnId) {
  SSharableMutex mutex;
  ASSERT_EQ(mutex.Wait(-1), WAIT_ACQUIRED);
  for (int repeat = 0; repeat < 20; ++repeat) {
    OnOtherThread([&] {
      EXPECT_EQ(mutex.UnlockAll(), 0);  // the main thread's levels are not its own
      EXPECT_EQ(mutex.GetLockCount(), 0);
    });
    EXPECT_EQ(mutex.UnlockAll(), 1);
    OnOtherThread([&] {
      ASSERT_EQ(mutex.Wait(0), WAIT_ACQUIRED);
      ASSERT_EQ(mutex.Wait(0), WAIT_ACQUIRED);
      EXPECT_EQ(mutex.UnlockAll(), 2);
      EXPECT_EQ(mutex.RestoreLocks(2), 0);
      EXPECT_EQ(mutex.GetOwnerThreadId(), ZPlatform::CurrentThreadId());
      EXPECT_EQ(mutex.GetLockCount(), 2);
      EXPECT_EQ(mutex.Release(), 0);
      EXPECT_EQ(mutex.Release(), 0);
    });
    ASSERT_EQ(mutex.RestoreLocks(1), 0);
    EXPECT_EQ(mutex.GetLockCount(), 1);
  }
  EXPECT_EQ(mutex.Release(), 0);
  EXPECT_TRUE(mutex.IsSignaled());
}

TEST(SSharableMutexTest, TableHoldsTheOwnerAndSixtyThreeSharers) {
  SSharableMutex mutex;
  ASSERT_EQ(mutex.Wait(-1), WAIT_ACQUIRED);
  SSystem::SSignalEvent done;
  done.Create(false);
  std::atomic<int> joined{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> sharers;
  // Every sharer stays alive so that no thread id is reused.
  for (int i = 0; i < SSharableMutex::MAX_SHARE_ENTRIES; ++i) {
    sharers.emplace_back([&] {
      (mutex.LockShared() == 0 ? joined : refused)++;
      done.Wait(20000);
    });
  }
  while (joined + refused < SSharableMutex::MAX_SHARE_ENTRIES) {
    std::this_thread::yield();
  }
  done.SetSignal();
  for (std::thread& sharer : sharers) {
    sharer.join();
  }
  EXPECT_EQ(joined.load(), SSharableMutex::MAX_SHARE_ENTRIES - 1);
  EXPECT_EQ(refused.load(), 1);
  EXPECT_EQ(mutex.Release(), 0);
}

}  // namespace
