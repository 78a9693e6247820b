// The cell's target lock: cells of one stripe exclude one another under
// contention, and a stripe taken by the plain store while the process had
// one thread holds against a thread started meanwhile, by its holder too.
#include "common/palimor/pl_target_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "linux/platform/pf_single_threaded.h"
#include "pl_script_support.h"
#include "support/engine_heap_child.h"

namespace {

using Palimor::PLTargetLock;

// Two cells 64 * kStripes bytes apart share a stripe; the next line takes
// another.
struct alignas(64) Cells {
  char bytes[64 * (PLTargetLock::kStripes + 1)];
};

// Adds rounds times to a plain counter under cell's lock, in two steps with
// a yield between them now and then, so that an unguarded pair would lose
// updates.
void AddUnder(const void* cell, long* counter, int rounds) {
  while (rounds-- > 0) {
    PLTargetLock lock(cell);
    const long seen = *counter;
    if ((rounds & 63) == 0) {
      std::this_thread::yield();
    }
    *counter = seen + 1;
  }
}

// A thread for each of cells, all adding to counter at once.
void Contend(const std::vector<const void*>& cells, long& counter, int rounds) {
  std::vector<std::thread> workers;
  for (const void* cell : cells) {
    workers.emplace_back(AddUnder, cell, &counter, rounds);
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
}

TEST(PLTargetLockTest, CellsOfOneStripeTakeItOneAtATime) {
  static Cells cells;
  long counter = 0;
  const void* first = &cells.bytes[0];
  const void* same = &cells.bytes[64 * PLTargetLock::kStripes];
  Contend({first, same, first, same}, counter, 20000);
  EXPECT_EQ(4 * 20000, counter);
}

// Taken by the plain store in a child that has one thread; the thread the
// holder starts then finds the stripe taken (through a cell of its own that
// shares it) and waits until it is let go; afterwards both exchange.
TEST(PLTargetLockTest, AStripeTakenOnOneThreadHoldsAgainstAThreadItsHolderStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static Cells cells;
        static long counter = 0;
        const void* cell = &cells.bytes[0];
        const void* same = &cells.bytes[64 * PLTargetLock::kStripes];
        CHILD_CHECK(ZPlatform::IsSingleThreaded());
        std::atomic<bool> started{false};
        std::thread waiter;
        {
          PLTargetLock held(cell);
          waiter = std::thread([&] {
            started = true;
            PLTargetLock lock(same);
            ++counter;
          });
          CHILD_CHECK(!ZPlatform::IsSingleThreaded());
          while (!started) {
            std::this_thread::yield();
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          CHILD_CHECK(counter == 0);
        }
        waiter.join();
        CHILD_CHECK(counter == 1);
        Contend({cell, same, cell}, counter, 20000);
        CHILD_CHECK(counter == 1 + 3 * 20000);
        std::fprintf(stderr, "child done\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "child done");
}

// A machine with the library's first group (Thread among it), in a child
// that has had one thread until the script starts its own.
class PLTargetLockScriptTest : public PalimorTest::ScriptTest {
 protected:
  PLTargetLockScriptTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void SetUp() override { SetUpMachine(1); }
};

// A script stores into a global on its one thread (stripes by plain
// store), then starts a thread that replaces the global's String while the
// first keeps reading it and storing its own: each read holds the String it
// took, none a freed one, and both loops count every round.
TEST_F(PLTargetLockScriptTest, CellsReadAndStoredAcrossTheFirstThreadsStart) {
  EXPECT_EXIT(
      {
        CHILD_CHECK(ZPlatform::IsSingleThreaded());
        const std::string answer = Run(
            "var s = 'first'; var u = 0; var j = 0;"
            "while (j < 2000) { s = 'a' + j; u = j; j = j + 1; }"
            "var done = 0;"
            "class W extends Thread { function run() {"
            "  var k = 0; while (k < 20000) { s = 'b' + k; k = k + 1; } done = k; } }"
            "var t = new W(); t.start();"
            "var seen = 0; var m = 0;"
            "while (m < 20000) { var r = s; if (r != null) { seen = seen + 1; } u = r; m = m + 1; }"
            "t.join(); result = seen + ',' + done + ',' + s;");
        CHILD_CHECK(!ZPlatform::IsSingleThreaded());
        std::fprintf(stderr, "child answered %s\n", answer.c_str());
        std::_Exit(answer == "20000,20000,b19999" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "child answered 20000,20000,b19999");
}

}  // namespace
