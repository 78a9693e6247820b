// `name = o.m(names);` in a loop's block of stores whose site keeps a native
// with a structure kernel: contexts on several threads run such loops at
// once on a shared receiver, each into variables and arguments of its own,
// rounds fused and not, with the results kept by an array and let go of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pl_script_support.h"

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

}  // namespace StoreBlockAssignedTest
