// The engine heap's lock: mutual exclusion under contention, and a lock taken
// while the process had one thread that a thread started meanwhile must wait
// for.
#include "common/system/s_heap_memory_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/engine_heap_child.h"

namespace {

using SSystem::SHeapMemoryLock;

// Threads add to a plain counter under the lock, in two steps with a yield
// between them, so that an unguarded pair would lose updates.
void Contend(SHeapMemoryLock& lock, long& counter, int threads, int rounds) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        std::lock_guard<SHeapMemoryLock> guard(lock);
        const long seen = counter;
        if (i % 64 == 0) {
          std::this_thread::yield();
        }
        counter = seen + 1;
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
}

TEST(HeapLockTest, ThreadsTakeItOneAtATime) {
  SHeapMemoryLock lock;
  long counter = 0;
  Contend(lock, counter, 8, 20000);
  EXPECT_EQ(counter, 8 * 20000);
  EXPECT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
}

// Locked with plain stores while the child has one thread; the thread started
// then finds it taken and waits until it is released (with the atomic
// instructions by then), and the lock excludes as before afterwards.
TEST(HeapLockTest, ALockTakenBeforeTheFirstThreadHoldsAgainstIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static SHeapMemoryLock lock;
        static long counter = 0;
        CHILD_CHECK(ZPlatform::IsSingleThreaded());
        lock.lock();
        std::atomic<bool> started{false};
        std::thread waiter([&] {
          started = true;
          std::lock_guard<SHeapMemoryLock> guard(lock);
          ++counter;
        });
        while (!started) {
          std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        CHILD_CHECK(counter == 0);
        lock.unlock();
        waiter.join();
        CHILD_CHECK(counter == 1);
        Contend(lock, counter, 4, 20000);
        CHILD_CHECK(counter == 1 + 4 * 20000);
        std::fprintf(stderr, "child done\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "child done");
}

}  // namespace
