// A while loop whose body is a block of Integer stores, appends and calls
// keeps the answers of the names it reads for its run and tests them once a
// round (threads sharing such loops: pl_parsed_statement_test.cpp). A loop
// that reads a global which another thread keeps replacing finds the name
// again each time the global table moves, so every read finds one of the
// values the global held, alive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

class PLKeptNamesTest : public PalimorTest::ScriptTest {
 protected:
  static constexpr int kReaders = 3;
  static constexpr int kRounds = 2000;

  // With the geometry classes, whose structure methods the loops call.
  void SetUp() override { SetUpMachine(0x10 | 0x20); }

  // Twenty times: the loop (run as a Job of kRounds rounds, its result in
  // `out`) on kReaders threads at once, while another thread keeps setting
  // global to make(its context, i) for i = 0, 1, …; each repeat's outs, by
  // reader.
  std::vector<std::vector<int64_t>> RunBesideAReplacer(
      const char16_t* loop, const char16_t* global,
      const std::function<Palimor::PLObject*(Palimor::PLContext&, int)>& make) {
    Palimor::PLPreparedScript prepared;
    EXPECT_EQ(0, prepared.Prepare(machine, loop));
    std::vector<std::vector<int64_t>> outs;
    for (int repeat = 0; repeat < 20; ++repeat) {
      std::atomic<int> running{kReaders};
      std::vector<int64_t> out(kReaders, -1);
      std::vector<std::thread> threads;
      for (int t = 0; t < kReaders; ++t) {
        threads.emplace_back([&, t] {
          Palimor::PLContext own(machine);
          Palimor::PLObject* job = own.EvaluateSource(u"new Job()", nullptr, nullptr);
          if (job != nullptr) {
            own.SetMemberInteger(job->Dereference(), u"n", kRounds);
            Palimor::PLCodeStream code = prepared.GetCode();
            code.SetCursor(0);
            own.RunCode(code, job->Dereference());
            out[t] = std::stoll(ZorvikTest::Utf8(own.GetMemberString(job->Dereference(), u"out")));
            own.ReleaseObject(job);
          }
          --running;
        });
      }
      threads.emplace_back([&] {
        Palimor::PLContext own(machine);
        for (int i = 0; i == 0 || running > 0; ++i) {
          own.ReleaseObject(machine->SetMember(&own, global, make(own, i)));
        }
      });
      for (std::thread& thread : threads) {
        thread.join();
      }
      outs.push_back(out);
    }
    return outs;
  }
};

// A loop reads a global (found through the program's scope: no entry to
// keep) while another thread replaces it again and again.
TEST_F(PLKeptNamesTest, LoopReadsAGlobalAnotherThreadReplaces) {
  machine->RunScriptText(context, u"var g = 1; class Job { var n = 0; var out = 0; }", u"job.txt");
  ASSERT_FALSE(context->HasException());
  const auto outs = RunBesideAReplacer(
      u"var s = 0; var i = 0; while (i < n) { s = s + g; i = i + 1; } out = s;", u"g",
      [](Palimor::PLContext& own, int i) { return own.NewInteger(i % 2 == 0 ? 2 : 1, Palimor::integerInt64); });
  for (size_t repeat = 0; repeat < outs.size(); ++repeat) {
    for (int t = 0; t < kReaders; ++t) {
      // Each round added 1 or 2.
      EXPECT_LE(int64_t{kRounds}, outs[repeat][t]) << "reader " << t << " repeat " << repeat;
      EXPECT_GE(int64_t{2 * kRounds}, outs[repeat][t]) << "reader " << t << " repeat " << repeat;
    }
  }
}

// A loop calls a structure kernel on a global matrix (kept with the run's
// own reference) while another thread replaces the global again and again:
// every round's call finds a live matrix, and the loop's other work is
// exact. Beside an append, and beside Integer stores alone (rounds that
// run fused, their names tested once a round).
TEST_F(PLKeptNamesTest, LoopCallsAKernelOnAGlobalAnotherThreadReplaces) {
  machine->RunScriptText(context, u"var gm = new Matrix4D(); class Job { var n = 0; var out = 0; }", u"job.txt");
  ASSERT_FALSE(context->HasException());
  const char16_t* const loops[] = {
      u"var v = new Vector3D4(1, 2, 3, 1); var a = []; var i = 0; "
      u"while (i < n) { gm.mul(v); a.push(i); i = i + 1; } out = a.length();",
      u"var v = new Vector3D4(1, 2, 3, 1); var s = 0; var i = 0; "
      u"while (i < n) { gm.mul(v); s = s + 1; i = i + 1; } out = s;",
  };
  for (const char16_t* loop : loops) {
    const auto outs = RunBesideAReplacer(loop, u"gm", [](Palimor::PLContext& own, int) {
      return own.EvaluateSource(u"new Matrix4D()", nullptr, nullptr);
    });
    const std::string text = ZorvikTest::Utf8(SSystem::SString(loop));
    for (size_t repeat = 0; repeat < outs.size(); ++repeat) {
      for (int t = 0; t < kReaders; ++t) {
        EXPECT_EQ(int64_t{kRounds}, outs[repeat][t]) << text << " reader " << t << " repeat " << repeat;
      }
    }
  }
}

// A loop calls a structure kernel whose argument is a global another thread
// keeps replacing, now with a vector (the kernel's overload), now with a
// matrix (another overload, a call of its native): each round reads the
// argument the global holds then, alive, and runs the overload it chooses.
TEST_F(PLKeptNamesTest, LoopCallsAKernelOnAnArgumentAnotherThreadReplaces) {
  machine->RunScriptText(context, u"var gv = new Vector3D4(1, 2, 3, 1); class Job { var n = 0; var out = 0; }",
                         u"job.txt");
  ASSERT_FALSE(context->HasException());
  const auto outs = RunBesideAReplacer(
      u"var m = new Matrix4D(); var i = 0; while (i < n) { m.mul(gv); i = i + 1; } "
      u"out = i + (m.equals(new Matrix4D()) ? 1 : 0);", u"gv",
      [](Palimor::PLContext& own, int i) {
        return own.EvaluateSource(i % 2 == 0 ? u"new Matrix4D()" : u"new Vector3D4(4, 5, 6, 1)", nullptr, nullptr);
      });
  for (size_t repeat = 0; repeat < outs.size(); ++repeat) {
    for (int t = 0; t < kReaders; ++t) {
      // Products by the default matrix leave m the default one.
      EXPECT_EQ(int64_t{kRounds} + 1, outs[repeat][t]) << "reader " << t << " repeat " << repeat;
    }
  }
}

// A loop stores into a global (kept like a read one, its cell held by the
// run) while another thread keeps putting a new cell holding 0 in the
// global's place, as a fresh declaration makes it: each round stores into a
// live cell, the one the global held when the round began, and the loop's
// own count is exact.
TEST_F(PLKeptNamesTest, LoopStoresAGlobalAnotherThreadReplaces) {
  machine->RunScriptText(context, u"var g = 0; class Job { var n = 0; var out = 0; }", u"job.txt");
  ASSERT_FALSE(context->HasException());
  const auto outs = RunBesideAReplacer(
      u"var s = 0; var i = 0; while (i < n) { g = g + 1; s = s + 1; i = i + 1; } out = s;", u"g",
      [](Palimor::PLContext& own, int) { return own.NewPointer(own.NewInteger(0, Palimor::integerInt64), nullptr); });
  for (size_t repeat = 0; repeat < outs.size(); ++repeat) {
    for (int t = 0; t < kReaders; ++t) {
      EXPECT_EQ(int64_t{kRounds}, outs[repeat][t]) << "reader " << t << " repeat " << repeat;
    }
  }
  // Between 0 and every store of the last repeat, whichever cell is last.
  const std::string left = Run("result = g;");
  EXPECT_LE(0, std::stoll(left));
  EXPECT_GE(int64_t{kRounds} * kReaders, std::stoll(left));
}

}  // namespace
