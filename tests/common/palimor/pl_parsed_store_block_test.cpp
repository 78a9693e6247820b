// Element stores in a loop's block of stores on several threads at once:
// each thread sieves an array of its own and writes the same elements of
// one shared global array, while another thread keeps replacing that
// array; the counts are each thread's own, and every element of the shared
// array left is one the sieves or the replacement wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pl_script_support.h"

namespace StoreBlockTest {

class PLStoreBlockElementTest : public PalimorTest::ScriptTest {};

TEST_F(PLStoreBlockElementTest, ThreadsSieveIntoOwnAndSharedArrays) {
  constexpr int kThreads = 4;
  constexpr int kSize = 600;
  ASSERT_EQ(Run("var shared = []; function fresh() { var f = []; for (var k = 0; k < 600; k++) { f.push(1); } "
                "return f; } shared = fresh();"
                "function work(t) { if (t == 0) { for (var q = 0; q < 40; q++) { shared = fresh(); } return -1; }"
                "  var own = fresh(); var c = 0;"
                "  for (var i = 2; i < 600; i++) { if (own[i] == 1) { c++;"
                "    for (var j = i * 2; j < 600; j += i) { own[j] = 0; shared[j] = j; } } }"
                "  return c; }"
                "function check() { var wrong = 0; for (var k = 0; k < 600; k++) {"
                "  if (shared[k] != 1 && shared[k] != k) { wrong++; } } return '' + wrong + ',' + shared.length(); }"),
            "null");
  // The primes below kSize, counted here the same way.
  std::vector<bool> composite(kSize, false);
  int primes = 0;
  for (int i = 2; i < kSize; ++i) {
    if (!composite[i]) {
      ++primes;
      for (int j = i * 2; j < kSize; j += i) {
        composite[j] = true;
      }
    }
  }
  std::vector<std::string> expected{"-1"};
  for (int t = 1; t < kThreads; ++t) {
    expected.push_back(std::to_string(primes));
  }
  for (int round = 0; round < 6; ++round) {
    EXPECT_EQ(RunOnThreads("work", kThreads), expected) << "round " << round;
    EXPECT_EQ(Run("result = check();", false), "0," + std::to_string(kSize)) << "round " << round;
  }
}

}  // namespace StoreBlockTest
