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
// between loops or between runs of one loop, the next start binds the new
// one. (Each loop runs in a function: its names are the call's own, which
// the loop keeps.)
TEST_F(PLRegisterCallsTest, ACallRunsTheCalleeTheNameHoldsWhenTheRoundsStart) {
  const Row rows[] = {
      {"function mix(a, b, c) { return (a * 31 + b) ^ c; } function run() { var s = 0; "
       "for (var i = 0; i < 300; i++) { s = mix(s & 65535, i & 255, i); } return s; } result = run();",
       "594944"},
      {"var f = function(a, b) { return a * 3 + b; }; function run() { var s = 1; for (var i = 0; i < 8; i++) "
       "{ s = f(s, i) & 4095; } var t = s; f = function(a, b) { return a - b * 2; }; for (var i = 0; i < 8; i++) "
       "{ s = f(s, i) & 4095; } return '' + t + ',' + s; } result = run();",
       "5,4045"},
      // The same loop run again after the callee's name took another
      // function.
      {"var f = function(a, b) { return a * 3 + b; }; var s = 1; function run() { for (var i = 0; i < 8; i++) "
       "{ s = f(s, i) & 4095; } return s; } function go() { var s = 1; var t = 0; for (var r = 0; r < 2; r++) "
       "{ for (var i = 0; i < 8; i++) { s = f(s, i) & 4095; } if (r == 0) { t = s; f = function(a, b) "
       "{ return a - b * 2; }; } } return '' + t + ',' + s; } result = go();",
       "5,4045"},
      {"function f(a, b = 5) { return a + b; } function run() { var s = 0; for (var i = 0; i < 6; i++) "
       "{ s = f(s & 1023); } var t = s; for (var i = 0; i < 6; i++) { s = f(s & 1023, i); } "
       "return '' + t + ',' + s; } result = run();",
       "30,45"},
      // Called before the loop, the callee's body is read when the loop's
      // rounds first start.
      {"function f(a, b) { return a + 1; } function run() { var s = f(1, 2); for (var i = 0; i < 3; i++) "
       "{ s = f(s); } return s; } result = run();",
       "!関数の呼び出しで引数がプロトタイプに一致しません"},
      {"function f(a) { return a + 1; } function run() { var s = f(1); for (var i = 0; i < 3; i++) "
       "{ s = f(s, i); } return s; } result = run();",
       "!関数の呼び出しで引数がプロトタイプに一致しません"},
      {"function f(a, b = 5) { return a + b; } function run() { var s = f(1, 2); for (var i = 0; i < 6; i++) "
       "{ s = f(s & 1023); } return s; } result = run();",
       "33"},
      {"var a = 100; function f(a, b) { return a * 2 + b; } function run() { var s = 0; "
       "for (var i = 0; i < 20; i++) { s = f(i, a) & 65535; a = a + 3; } return '' + s + ',' + a; } "
       "result = run();",
       "195,160"},
      {"function f(a, b) { return a * 2 + b; } function run() { var a = 7; var b = 1; var s = 0; "
       "for (var i = 0; i < 20; i++) { s = f(b, a) & 65535; a = a + 3; b = s; } return '' + s + ',' + a; } "
       "result = run();",
       "65466,67"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

// A value that is no Integer, a division by zero in the body or after the
// call: the round gives way with nothing of the statement done, and the
// statement's general way makes the call; the variables hold what the calls
// leave, after a give-way mid-round as after the last round.
TEST_F(PLRegisterCallsTest, AGiveWayLeavesTheStatementToTheCall) {
  const Row rows[] = {
      {"function f(a, b) { return a * 2 + b; } function run() { var s = 0; var t = 1; "
       "for (var i = 0; i < 8; i++) { s = f(s & 1023, t); t = t + 0.5; } return '' + s + ',' + t; } "
       "result = run();",
       "404.5,5."},
      {"function f(a, b) { return a * 2 + b; } function run() { var s = 1; for (var i = 0; i < 10; i++) "
       "{ s = f(s, i) & 1023; } s = 0.5; for (var i = 0; i < 3; i++) { s = f(s, i); } return s; } result = run();",
       "8."},
      {"function f(a, b) { return a * b + 9223372036854775807; } function run() { var s = 3; "
       "for (var i = 0; i < 6; i++) { s = f(s, i + 7); } return s; } result = run();",
       "-9223372036852888353"},
      {"function f(a, b) { return a / b + a % b; } function run() { var s = 0; for (var i = 0; i < 8; i++) "
       "{ s = f(s + 100, 4 - i); } return s; } result = run();",
       "!零除算エラー"},
      {"function f(a, b) { return a + b; } function run() { var s = 0; var r = 0; try { "
       "for (var i = 0; i < 8; i++) { var k = i * 2; s = f(s, k) % (i - 5); r = r + s; } } catch (e) { r = -r; } "
       "return '' + s + ',' + r; } result = run();",
       "0,-2"},
      {"function f(a, b) { return a / b; } function run() { var s = 0; var r = 0; try { "
       "for (var i = 0; i < 8; i++) { r = r + 1; s = f(s + 1000, 3 - i); } } catch (e) { r = -r; } "
       "return '' + s + ',' + r; } result = run();",
       "1666,-4"},
      {"function f(a, b) { return a + b; } function run() { var s = 0; var r = 0; for (var i = 0; i < 8; i++) "
       "{ var k = i * 2; s = f(s, k) & 255; r = r + s; } return '' + s + ',' + r; } result = run();",
       "56,168"},
      {"function f(a, b) { return a * 2 + b; } function run() { var s = 1; var h = 2; "
       "for (var i = 0; i < 10; i++) { s = f(s, i) + h; h = h * 0.5; } return '' + s + ',' + h; } result = run();",
       "3402.33203125,0.001953125"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

// Bodies that are not one return of their parameters' arithmetic, and
// callees of other kinds, run as calls.
TEST_F(PLRegisterCallsTest, OtherBodiesAndCalleesRunAsCalls) {
  const Row rows[] = {
      {"function f(a, b) { a = a + b; return a * 2; } function run() { var x = 4; var s = 0; "
       "for (var i = 0; i < 6; i++) { s = f(x, i) & 1023; } return '' + s + ',' + x; } result = run();",
       "18,4"},
      {"var k = 3; function f(a) { return a * k; } function run() { var s = 0; for (var i = 0; i < 8; i++) "
       "{ s = f(i) & 1023; k = k + 1; } return '' + s + ',' + k; } result = run();",
       "70,11"},
      {"function g(n) { return n < 2 ? n : g(n - 1) + g(n - 2); } function run() { var s = 0; "
       "for (var i = 0; i < 10; i++) { s = g(i & 7) + s; } return s; } result = run();",
       "34"},
      {"function f(int a, b) { return a + b; } function run() { var s = 0; for (var i = 0; i < 6; i++) "
       "{ s = f(s & 255, i); } return s; } result = run();",
       "15"},
      {"function mk() { var z = 9; return function(a, b) { return a - b * 3; }; } var f = mk(); "
       "function run() { var s = 7; for (var i = 0; i < 9; i++) { s = f(s, i) & 2047; } return s; } "
       "result = run();",
       "1947"},
      {"function f(a, b) { return a + b; } function run() { int s = 0; for (var i = 0; i < 6; i++) "
       "{ s = f(s, i) * 1000003; } return s; } result = run();",
       "1492958937"},
      {"function f(a, b) { return a + b; } function run() { var s = 0; for (var i = 0; i < 6; i++) "
       "{ s = f(s, f(i, 1)); } return s; } result = run();",
       "21"},
      {"function run() { var f = function(a) { return a * 5 + 1; }; var s = 0; for (var i = 0; i < 6; i++) "
       "{ s = f(s) & 1023; } return s; } result = run();",
       "834"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

// A debug listener hears of each call: with one attached, the rounds step
// aside and every call is made, entered and left, on both readings.
TEST_F(PLRegisterCallsTest, ADebugListenerHearsOfEveryCall) {
  class Calls : public Palimor::PLContext::DebugListener {
   public:
    void OnStatement(Palimor::PLContext*, Palimor::PLScript*, int32_t) override {}
    void OnEnterFunction(Palimor::PLContext*, Palimor::PLFunctionPrototype*) override { ++entered; }
    void OnLeaveFunction(Palimor::PLContext*, Palimor::PLScript*, int32_t) override { ++left; }
    int entered = 0;
    int left = 0;
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CHILD_CHECK(ZPlatform::IsSingleThreaded());
        for (bool parsed : {true, false}) {
          TearDown();
          SetUp();
          Palimor::PLParsedStatement::SetEnabled(parsed);
          Calls calls;
          context->SetDebugListener(&calls);
          const std::string answer =
              Run("function mix(a, b, c) { return (a * 31 + b) ^ c; } function run() { var s = 0; "
                  "for (var i = 0; i < 300; i++) { s = mix(s & 65535, i & 255, i); } return s; } result = run();");
          context->SetDebugListener(nullptr);
          Palimor::PLParsedStatement::SetEnabled(true);
          CHILD_CHECK(answer == "594944");
          CHILD_CHECK(calls.entered == 301 && calls.left == 301);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}


// A closure whose body stores Integer arithmetic to the names of its
// captured scope runs inline too, those names in registers of the call's
// own written back into their Integers when the rounds end: the cells
// hold what the calls leave, seen after the loop by the closure and by
// others of its scope. Two inline calls of one scope, a captured cell the
// loop's own register holds, a closure replaced and a captured name turned
// Number take the calls.
TEST_F(PLRegisterCallsTest, AClosureKeepsItsCapturedNamesAsTheCallsLeaveThem) {
  const Row rows[] = {
      // The benchmark's closure in a function: the captured name read
      // after the loop by the closure itself and by another of its scope.
      {"function counter(step) { var n = 0; return function() { n += step; return n; }; } function run() { "
       "var next = counter(3); var s = 0; for (var i = 0; i < 300; i++) { s = next() & 1023; } "
       "return '' + s + ',' + next(); } result = run();",
       "900,903"},
      {"var peek = 0; function counter(step) { var n = 5; peek = function() { return n; }; return function() { n = n * 3 + step; "
       "return n & 65535; }; } function run() { var next = counter(7); var s = 0; for (var i = 0; i < 50; i++) "
       "{ s = next() + i; } return '' + s + ',' + peek(); } result = run();",
       "4186,5296029848458629161"},
      // A captured name that is also the maker's parameter, stored.
      {"function counter(step) { return function() { step += 2; return step; }; } function run() { "
       "var next = counter(1); var s = 0; for (var i = 0; i < 40; i++) { s = next() * 2 + s; } "
       "return '' + s + ',' + next(); } result = run();",
       "3360,83"},
      // Two closures of one scope called in turn, and the same closure
      // twice a round: one scope's names seen by both.
      {"var bump = 0; function pair() { var n = 1; bump = function() { n = n * 2 + 1; return n & 255; }; return function() "
       "{ n += 3; return n; }; } function run() { var next = pair(); var s = 0; var t = 0; "
       "for (var i = 0; i < 30; i++) { s = next() & 4095; t = bump() + t; } return '' + s + ',' + t + ',' + next(); } "
       "result = run();",
       "4092,6686,8589934588"},
      {"function counter(step) { var n = 0; return function() { n += step; return n; }; } function run() { "
       "var next = counter(2); var s = 0; var t = 0; for (var i = 0; i < 20; i++) { s = next() + 1; t = next() - s; } "
       "return '' + s + ',' + t + ',' + next(); } result = run();",
       "79,1,82"},
      // Changed by another closure of the scope, called in the loop as a
      // statement of its own.
      {"var reset = 0; function pair() { var n = 0; reset = function() { n = 100; return n; }; return function() { n += 1; "
       "return n; }; } function run() { var next = pair(); var s = 0; for (var i = 0; i < 30; i++) "
       "{ s = next() + s; if (i % 7 == 0) { reset(); } } return '' + s + ',' + next(); } result = run();",
       "3014,102"},
      // A loop of the maker itself, whose register is the captured cell.
      {"function run() { var n = 0; var next = function() { n += 4; return n; }; var s = 0; "
       "for (var i = 0; i < 25; i++) { s = next() + n; } return '' + s + ',' + n; } result = run();",
       "200,100"},
      // The closure replaced mid-loop.
      {"function counter(step) { var n = 0; return function() { n += step; return n; }; } function run() { "
       "var next = counter(3); var other = counter(100); var s = 0; for (var i = 0; i < 30; i++) "
       "{ s = next() + s; if (i == 10) { next = other; } } return '' + s + ',' + next(); } result = run();",
       "19198,2000"},
      {"function counter(step) { var n = 0; return function() { n += step; return n; }; } function run() { "
       "var a = counter(3); var b = counter(5); var next = a; var s = 0; for (var r = 0; r < 2; r++) { "
       "for (var i = 0; i < 10; i++) { s = next() + s; } next = b; } return '' + s + ',' + a() + ',' + b(); } "
       "result = run();",
       "440,33,55"},
      // Overflow of the captured Integer wraps as the store does.
      {"function counter(step) { var n = 1; return function() { n = n * 1000003 + step; return n; }; } "
       "function run() { var next = counter(11); var s = 0; for (var i = 0; i < 40; i++) { s = next() ^ s; } "
       "return '' + s + ',' + next(); } result = run();",
       "-7013037764733657328,-5708266928777061442"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

// A give-way mid-round in a closure's body keeps none of its stores: the
// call then makes them all.
TEST_F(PLRegisterCallsTest, AClosureThatGivesWayLeavesItsWholeBodyToTheCall) {
  const Row rows[] = {
      // A division by zero in the closure's body, mid-round under try: the
      // round gives way with none of the body's stores kept, and the call
      // makes them and raises.
      {"var peek = 0; function counter() { var n = 0; var k = 5; peek = function() { return '' + n + ',' + k; }; "
       "return function() { n += 1; k = k - 1; return n / k; }; } function run() { var next = counter(); "
       "var s = 0; var r = 0; try { for (var i = 0; i < 9; i++) { r = r + 1; s = next() + s; } } catch (e) "
       "{ r = -r; } return '' + s + ',' + r + ',' + peek(); } result = run();",
       "5,-5,5,0"},
      // A captured name turned Number by another closure between loops.
      {"var half = 0; function counter() { var n = 1; half = function() { n = n / 2.0; return 0; }; return function() "
       "{ n += 3; return n; }; } function run() { var next = counter(); var s = 0; for (var i = 0; i < 6; i++) "
       "{ s = next() + s; } half(); for (var i = 0; i < 4; i++) { s = next() + s; } return '' + s + ',' + next(); } "
       "result = run();",
       "137.,24.5"},
      // A read-only captured Number: the call's Number arithmetic.
      {"function counter() { var n = 0; var d = 1.5; return function() { n += 1; return n + d; }; } "
       "function run() { var next = counter(); var s = 0; for (var i = 0; i < 6; i++) { s = next() & 255; } "
       "return s; } result = run();",
       "8"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}
}  // namespace RegisterCallsTest
