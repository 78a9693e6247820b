// The native stack guard of one context whose outermost calls run on
// several threads in turn, all of them alive: each call is guarded by the
// bound of the stack it runs on, never by the one of the thread before.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_procedure.h"
#include "common/system/s_stack_guard.h"
#include "common/system/s_thread.h"
#include "pl_script_support.h"
#include "support/small_script_stack.h"

namespace {

// Whose turn it is among threads that share one context: each runs when
// the count reaches one of its turns.
class TurnTaking {
 public:
  void WaitFor(int turn) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_nTurn == turn; });
  }
  void Pass() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_nTurn;
    }
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_nTurn = 0;
};

// Runs its script at each of its turns and keeps every outcome, and the
// stack the thread was given: the C library may hand a thread a cached
// stack up to four times the size it asked for.
class TurnRun : public SSystem::SProcedure {
 public:
  TurnRun(TurnTaking& turns, std::vector<int> mine, std::function<std::string()> run)
      : m_turns(turns), m_mine(std::move(mine)), m_run(std::move(run)) {}
  void Run() override {
    stackBytes = SSystem::GetRemainingStackBytes();
    for (int turn : m_mine) {
      m_turns.WaitFor(turn);
      outcomes.push_back(m_run());
      m_turns.Pass();
    }
  }
  std::vector<std::string> outcomes;
  size_t stackBytes = 0;

 private:
  TurnTaking& m_turns;
  std::vector<int> m_mine;
  std::function<std::string()> m_run;
};

class PLStackFloorTest : public PalimorTest::ScriptTest {};

// Two threads of different stacks, both alive throughout, take the context
// in turns: a recursion without end is ended by the guard on each (never
// at once, never past its stack: an overflow would end the test), at the
// same depth each time on the same thread, deeper on the larger stack the
// threads were given (or as deep as the depth cap lets it); the main
// thread's calls run as before.
TEST_F(PLStackFloorTest, EachThreadsCallsAreGuardedByItsOwnStack) {
  ASSERT_EQ(Run("var deepest = 0; function down(n) { deepest = n; return down(n + 1); }"
                "function sum(n) { if (n == 0) return 0; return n + sum(n - 1); } result = sum(50);"),
            "1275");
  // The depth is read in the same run: the exception is caught there.
  const auto recurse = [this] {
    return Run("result = -1; deepest = 0; try { down(0); } catch (e) { result = deepest; }", false);
  };
  TurnTaking turns;
  TurnRun small(turns, {1, 3, 5}, recurse);
  TurnRun large(turns, {0, 2, 4}, recurse);
  SSystem::SThread smallThread;
  SSystem::SThread largeThread;
  smallThread.SetStackSize(ZorvikTest::kSmallScriptStackBytes);
  largeThread.SetStackSize(ZorvikTest::kSmallScriptStackBytes * 2);
  ASSERT_EQ(smallThread.Begin(&small), 0);
  ASSERT_EQ(largeThread.Begin(&large), 0);
  ASSERT_EQ(smallThread.Wait(120000), 0);
  ASSERT_EQ(largeThread.Wait(120000), 0);
  ASSERT_EQ(small.outcomes.size(), 3u);
  ASSERT_EQ(large.outcomes.size(), 3u);
  std::vector<int> depths;
  for (const std::vector<std::string>* outcomes : {&small.outcomes, &large.outcomes}) {
    for (const std::string& outcome : *outcomes) {
      depths.push_back(std::stoi(outcome));
      EXPECT_GT(depths.back(), 10) << outcome;
    }
  }
  // The first run on each thread may still fill the context's records.
  EXPECT_EQ(depths[1], depths[2]);
  EXPECT_EQ(depths[4], depths[5]);
  // The threads asked for stacks of one and two units; which one is larger
  // is what they were given.
  const bool largeIsLarger = large.stackBytes > small.stackBytes;
  const size_t apart = largeIsLarger ? large.stackBytes - small.stackBytes : small.stackBytes - large.stackBytes;
  const int shallow = largeIsLarger ? depths[1] : depths[4];
  const int deep = largeIsLarger ? depths[4] : depths[1];
  const int deepest = SSystem::kMaxScriptCallDepth - 1;
  const std::string given = "stacks of " + std::to_string(small.stackBytes) + " and " +
                            std::to_string(large.stackBytes) + " bytes";
  if (apart < SSystem::kMinScriptStackBytes) {
    EXPECT_NEAR(deep, shallow, 2) << given;
  } else if (shallow < deepest) {
    EXPECT_GT(deep, shallow) << given;
  } else {
    EXPECT_EQ(deep, deepest) << given;
  }
  EXPECT_EQ(Run("result = sum(300);", false), "45150");
}

}  // namespace
