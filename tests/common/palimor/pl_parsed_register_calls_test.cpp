// A loop's store of a small function's call (`s = f(args) ops;`, the
// callee's body one return of its parameters' arithmetic) runs inline in
// the rounds on copies, with no call: the answers, the errors raised and
// what the variables hold after the loop are the call's. The rounds on
// copies run while the process has one thread, so the rows run in a child
// that has one, each on a fresh machine, on both readings, against answers
// written out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/palimor/pl_parsed_statement.h"
#include "linux/platform/pf_single_threaded.h"
#include "pl_script_support.h"
#include "support/engine_heap_child.h"

namespace RegisterCallsTest {

class PLRegisterCallsTest : public PalimorTest::ScriptTest {
 protected:
  // Each row's answer on the parsed reading (whose loops run the rounds on
  // copies) and on the token reading (which makes every call), in a child
  // with one thread that ends at the first answer that differs.
  void ExpectOnOneThread(const Row* rows, size_t count) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          CHILD_CHECK(ZPlatform::IsSingleThreaded());
          for (size_t i = 0; i < count; ++i) {
            for (bool parsed : {true, false}) {
              ExpectRow(rows[i], parsed);
            }
          }
          CHILD_CHECK(ZPlatform::IsSingleThreaded());
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }

 private:
  void ExpectRow(const Row& row, bool parsed) {
    TearDown();
    SetUp();
    Palimor::PLParsedStatement::SetEnabled(parsed);
    const std::string answer = Run(row.source);
    Palimor::PLParsedStatement::SetEnabled(true);
    if (answer != row.expected) {
      std::fprintf(stderr, "%s\n(parsed %d): %s, not %s\n", row.source, parsed, answer.c_str(), row.expected);
      std::_Exit(1);
    }
  }
};

// The callee bound when the rounds start: the function the name holds then,
// with as many parameters as arguments, none with a default; replaced
// between loops, the next loop binds the new one.
TEST_F(PLRegisterCallsTest, ACallRunsTheCalleeTheNameHoldsWhenTheRoundsStart) {
  const Row rows[] = {
      {"function mix(a, b, c) { return (a * 31 + b) ^ c; } var s = 0; for (var i = 0; i < 300; i++) "
       "{ s = mix(s & 65535, i & 255, i); } result = s;",
       "594944"},
      {"var f = function(a, b) { return a * 3 + b; }; var s = 1; for (var i = 0; i < 8; i++) { s = f(s, i) & 4095; } "
       "var t = s; f = function(a, b) { return a - b * 2; }; for (var i = 0; i < 8; i++) { s = f(s, i) & 4095; } "
       "result = '' + t + ',' + s;",
       "5,4045"},
      {"function f(a, b = 5) { return a + b; } var s = 0; for (var i = 0; i < 6; i++) { s = f(s & 1023); } "
       "var t = s; for (var i = 0; i < 6; i++) { s = f(s & 1023, i); } result = '' + t + ',' + s;",
       "30,45"},
      {"function f(a, b) { return a + 1; } var s = 0; for (var i = 0; i < 3; i++) { s = f(s); } result = s;",
       "!関数の呼び出しで引数がプロトタイプに一致しません"},
      {"function f(a) { return a + 1; } var s = 0; for (var i = 0; i < 3; i++) { s = f(s, i); } result = s;",
       "!関数の呼び出しで引数がプロトタイプに一致しません"},
      {"var a = 100; function f(a, b) { return a * 2 + b; } var s = 0; for (var i = 0; i < 20; i++) "
       "{ s = f(i, a) & 65535; a = a + 3; } result = '' + s + ',' + a;",
       "195,160"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

// A value that is no Integer, a division by zero in the body or after the
// call: the round gives way with nothing of the statement done, and the
// statement's general way makes the call; the variables hold what the calls
// leave, after a give-way mid-round as after the last round.
TEST_F(PLRegisterCallsTest, AGiveWayLeavesTheStatementToTheCall) {
  const Row rows[] = {
      {"function f(a, b) { return a * 2 + b; } var s = 0; var t = 1; for (var i = 0; i < 8; i++) "
       "{ s = f(s & 1023, t); t = t + 0.5; } result = '' + s + ',' + t;",
       "404.5,5."},
      {"function f(a, b) { return a * 2 + b; } var s = 1; for (var i = 0; i < 10; i++) { s = f(s, i) & 1023; } "
       "s = 0.5; for (var i = 0; i < 3; i++) { s = f(s, i); } result = s;",
       "8."},
      {"function f(a, b) { return a * b + 9223372036854775807; } var s = 3; for (var i = 0; i < 6; i++) "
       "{ s = f(s, i + 7); } result = s;",
       "-9223372036852888353"},
      {"function f(a, b) { return a / b + a % b; } var s = 0; for (var i = 0; i < 8; i++) "
       "{ s = f(s + 100, 4 - i); } result = s;",
       "!零除算エラー"},
      {"function f(a, b) { return a + b; } var s = 0; for (var i = 0; i < 8; i++) { var k = i * 2; "
       "s = f(s, k) % (i - 5); } result = s;",
       "!零除算エラー"},
      {"function f(a, b) { return a + b; } var s = 0; var r = 0; try { for (var i = 0; i < 8; i++) { var k = i * 2; "
       "s = f(s, k) % (i - 5); r = r + s; } } catch (e) { r = -r; } result = '' + s + ',' + r;",
       "0,-2"},
      {"function f(a, b) { return a / b; } var s = 0; var r = 0; try { for (var i = 0; i < 8; i++) { "
       "r = r + 1; s = f(s + 1000, 3 - i); } } catch (e) { r = -r; } result = '' + s + ',' + r;",
       "1666,-4"},
      {"function f(a, b) { return a + b; } var s = 0; var r = 0; for (var i = 0; i < 8; i++) { var k = i * 2; "
       "s = f(s, k) & 255; r = r + s; } result = '' + s + ',' + r;",
       "56,168"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

// Bodies that are not one return of their parameters' arithmetic, and
// callees of other kinds, run as calls.
TEST_F(PLRegisterCallsTest, OtherBodiesAndCalleesRunAsCalls) {
  const Row rows[] = {
      {"function f(a, b) { a = a + b; return a * 2; } var x = 4; var s = 0; for (var i = 0; i < 6; i++) "
       "{ s = f(x, i) & 1023; } result = '' + s + ',' + x;",
       "18,4"},
      {"var k = 3; function f(a) { return a * k; } var s = 0; for (var i = 0; i < 8; i++) "
       "{ s = f(i) & 1023; k = k + 1; } result = '' + s + ',' + k;",
       "70,11"},
      {"function g(n) { return n < 2 ? n : g(n - 1) + g(n - 2); } var s = 0; for (var i = 0; i < 10; i++) "
       "{ s = g(i & 7) + s; } result = s;",
       "34"},
      {"function f(int a, b) { return a + b; } var s = 0; for (var i = 0; i < 6; i++) { s = f(s & 255, i); } "
       "result = s;",
       "15"},
      {"function mk() { var z = 9; return function(a, b) { return a - b * 3; }; } var f = mk(); var s = 7; "
       "for (var i = 0; i < 9; i++) { s = f(s, i) & 2047; } result = s;",
       "1947"},
      {"function f(a, b) { return a + b; } int s = 0; for (var i = 0; i < 6; i++) { s = f(s, i) * 1000003; } "
       "result = s;",
       "1492958937"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

}  // namespace RegisterCallsTest
