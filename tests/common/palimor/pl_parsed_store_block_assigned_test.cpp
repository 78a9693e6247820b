// `name = o.m(names);` in a loop's block of stores whose site keeps a native
// with a structure kernel: contexts on several threads run such loops at
// once on a shared receiver, each into variables and arguments of its own,
// rounds fused and not, with the results kept by an array and let go of;
// and on one thread, where fused rounds write a result again where their
// last round placed it, each round that another holder took it from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux/platform/pf_single_threaded.h"
#include "pl_script_support.h"
#include "support/engine_heap_child.h"

namespace StoreBlockAssignedTest {

class PLAssignedKernelTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override { SetUpMachine(0x1 | 0x10 | 0x20); }
};

TEST_F(PLAssignedKernelTest, ThreadsAssignTheProductOfTheirOwnValues) {
  constexpr int kThreads = 4;
  ASSERT_EQ(Run("var m = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
                "function text(p) { return '' + p.x + ',' + p.y + ',' + p.z + ',' + p.w; }"
                "function work(n) { var x = new Vector3D4(1, n, 0, 1); var w = 0; var all = []; var i = 0;"
                "  while (i < 300) { w = m.mul(x); i = i + 1; }"
                "  var k = 0; while (k < 40) { w = m.mul(x); all.push(w); k = k + 1; }"
                "  for (var j = 0; j < 300; j++) { w = m.mul(x); }"
                "  return text(w) + ' ' + text(all[0]) + ' ' + text(all[39]) + ' ' + (all[0] === all[1]); }"),
            "null");
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    const std::string product = "2.," + std::to_string(3 * t) + ".,0.,1.";
    expected.push_back(product + " " + product + " " + product + " false");
  }
  for (int round = 0; round < 10; ++round) {
    EXPECT_EQ(RunOnThreads("work", kThreads), expected) << "round " << round;
  }
}

// In a child that has one thread: a loop's result written again each round,
// then kept by another variable before a second loop; the same while its
// argument changes; the results kept by an array's element stores, by another call's
// kept argument, by a method statement's kept receiver, and three variables
// taking one class's results (more than the pool keeps), each answer as the
// general way gives it.
TEST_F(PLAssignedKernelTest, OnOneThreadAResultAnotherHolderTookIsNeverWrittenAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* program;
    const char* answer;
  };
  static const Case kCases[] = {
      {"function run() { var w; var i = 0; while (i < 8) { w = m.mul(v); i = i + 1; }\n"
       "var z = w; for (var j = 0; j < 8; j++) { w = m.mul(d); }\n"
       "return '' + w.x + ',' + w.y + ',' + w.z + ',' + w.w + ';' + z.x + ',' + z.y + ',' + (z === w); }\n"
       "result = run();",
       "2.,3.,1.,0.;3.,6.,false"},
      {"function run() { var w; var i = 0; while (i < 5) { w = m.mul(v); v.add(d); i = i + 1; }\n"
       "var z = w; for (var j = 0; j < 3; j++) { w = m.mul(d); }\n"
       "return '' + z.x + ',' + z.y + ',' + w.x + ',' + w.z + ',' + (z === w) + ',' + v.x; } result = run();",
       "11.,18.,2.,1.,false,6."},
      {"function run() { var w; var a = [null, null, null, null, null]; var i = 0;\n"
       "while (i < 5) { w = m.mul(v); a[i] = w; v.add(d); i = i + 1; }\n"
       "return '' + a[0].x + ',' + a[1].x + ',' + a[4].x + ',' + w.y + ',' + (a[3] === a[4]); } result = run();",
       "3.,5.,11.,18.,false"},
      {"function run() { var w; var a = [null, null, null, null]; for (var i = 0; i < 4; i++) { w = m.mul(v); a[i] = w; }\n"
       "return '' + (a[0] === a[1]) + (a[2] === a[3]) + (a[3] === w) + a[0].x + a[3].y; } result = run();",
       "falsefalsetrue3.6."},
      {"function run() { var w; var x; var i = 0; while (i < 4) { w = m.mul(v); x = m.mul(w); i = i + 1; }\n"
       "return '' + w.x + ',' + x.x + ',' + x.y + ',' + (w === x); } result = run();",
       "3.,7.,18.,false"},
      {"function run() { var w; var i = 0; while (i < 4) { w = m.mul(v); w.add(d); i = i + 1; }\n"
       "return '' + w.x + ',' + w.y + ',' + v.x; } result = run();",
       "4.,7.,1."},
      {"function run() { var w; var x; var y; var i = 0;\n"
       "while (i < 5) { w = m.mul(v); x = m.mul(d); y = m.mul(v); v.add(d); i = i + 1; }\n"
       "return '' + w.x + ',' + x.x + ',' + y.y + ',' + (w === y); } result = run();",
       "11.,2.,18.,false"},
      // loop17: the fused rounds keep the kernel's inputs for their run
      // only: the argument that the statement's own assignment replaces
      // each round, and the receiver and the argument replaced between
      // two loops' runs, each read anew
      {"function run() { var i = 0; while (i < 6) { v = m.mul(v); i = i + 1; }\n"
       "return '' + v.x + ',' + v.y + ',' + v.z + ',' + v.w; } result = run();",
       "127.,1458.,3.,1."},
      {"function run() { var w; var i = 0; while (i < 5) { w = m.mul(v); i = i + 1; } var r = '' + w.x + ',';\n"
       "m = new Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); i = 0;\n"
       "while (i < 5) { w = m.mul(v); i = i + 1; } r = r + w.x + ','; v = d;\n"
       "for (var j = 0; j < 5; j++) { w = m.mul(v); } return r + w.x + ',' + w.w; } result = run();",
       "3.,1.,1.,0."},
  };
  for (const Case& c : kCases) {
    EXPECT_EXIT(
        {
          CHILD_CHECK(ZPlatform::IsSingleThreaded());
          const std::string answer = Run(std::string("var m = new Matrix4D(2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, "
                                                     "1); var v = new Vector3D4(1, 2, 3, 1); "
                                                     "var d = new Vector3D4(1, 1, 1, 0);\n") +
                                         c.program);
          CHILD_CHECK(ZPlatform::IsSingleThreaded());
          std::fprintf(stderr, "child answered [%s]\n", answer.c_str());
          std::_Exit(answer == c.answer ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "child answered")
        << c.program << "\nexpected " << c.answer;
  }
}

}  // namespace StoreBlockAssignedTest
