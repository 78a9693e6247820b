// Statements and expressions kept parsed answer what the token reading
// answers: each program of the table runs on both readings, in both integer
// modes, and its result, exception text and exception position must match.
// Then the parse itself: what is kept, shared by threads and freed with the
// tree.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_array.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_parsed_statement.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_parsed_statement_programs.h"
#include "pl_script_support.h"
#include "linux/platform/pf_single_threaded.h"
#include "support/engine_heap_child.h"

namespace {

// Restores the parsed reading when a test ends, whatever it set.
class ParsedReading {
 public:
  explicit ParsedReading(bool enabled) { Palimor::PLParsedStatement::SetEnabled(enabled); }
  ~ParsedReading() { Palimor::PLParsedStatement::SetEnabled(true); }
  ParsedReading(const ParsedReading&) = delete;
  ParsedReading& operator=(const ParsedReading&) = delete;
};

class PLParsedStatementTest : public PalimorTest::ScriptTest {
 protected:
  // With the geometry classes, whose structure methods the loops call, and
  // "System", whose eval runs code in the caller's scopes.
  void SetUp() override { SetUpMachine(0x1 | 0x10 | 0x20); }

  void CompareReadings(
      const std::function<void(const std::string&, uint32_t, const std::string&, const std::string&)>& compare);

  // result's text, or "!" with the exception's message, line, offset and
  // line text, on a fresh machine with the reading and options given.
  std::string RunOn(const std::string& program, bool parsed, uint32_t options) {
    ParsedReading reading(parsed);
    TearDown();
    SetUp();
    context->SetOptions(options);
    std::string source = program;
    std::replace(source.begin(), source.end(), '\'', '"');
    SSystem::SString text = ZorvikTest::Utf16("var result;\n" + source);
    machine->RunScriptText(context, text.GetString(), u"case.txt");
    if (context->HasException()) {
      SSystem::SString name;
      SSystem::SString line;
      int32_t offset = 0;
      int32_t number = 0;
      context->FormatExceptionPosition(name, line, offset, number);
      std::string where = " @" + std::to_string(number) + ":" + std::to_string(offset) + " " + ZorvikTest::Utf8(line);
      return "!" + TakeMessage() + where;
    }
    Palimor::PLObject* value = machine->GetMember(context, u"result");
    return value != nullptr ? TextOf(value) : "<no result>";
  }

  // The sum a thread's run of n leaves in `out` when it stores i * 5 + n
  // into the elements of its residue and adds them up.
  static int64_t ResidueSum(int64_t n) {
    int64_t s = 0;
    for (int64_t i = n & 3; i < 256; i += 4) {
      s += i * 5 + n;
    }
    return s;
  }

  // Twenty times over `shared` made anew: prepared run on the threads with
  // n from 0 to 399 (ExpectThreadsAnswer), each thread storing into the
  // elements of its residue i * 5 + n, which the array holds at the end for
  // each thread's last n (its residue plus 396).
  void ExpectThreadsStoreTheirResidues(Palimor::PLPreparedScript& prepared,
                                       const std::function<int64_t(int64_t n)>& expected) {
    for (int repeat = 0; repeat < 20; ++repeat) {
      ASSERT_NO_FATAL_FAILURE(MakeShared());
      ExpectThreadsAnswer(prepared, expected, 0, 4, 400, "repeat " + std::to_string(repeat));
      ExpectNoneBad(
          u"bad = 0; m = 0; while (m < 256) { if (shared[m] != m * 5 + 396 + (m & 3)) bad = bad + 1; m = m + 1; }",
          repeat);
    }
  }

  // The globals the thread cases share: the script class Job, whose object
  // each thread runs as, the array `shared` they meet in and the counters
  // of the checks.
  void DeclareJob() {
    machine->RunScriptText(context, u"class Job { var n = 0; var out = 0; } var shared; var k; var bad; var m;",
                           u"job.txt");
    ASSERT_FALSE(context->HasException());
  }
  // `shared` made again, 256 elements of k * 7 (packed slots).
  void MakeShared() {
    machine->RunScriptText(context, u"shared = []; k = 0; while (k < 256) { shared.push(k * 7); k = k + 1; }",
                           u"shared.txt");
    ASSERT_FALSE(context->HasException());
  }

  // A program and the text of `result` it must leave.
  struct Answer {
    const char* program;
    const char* expected;
  };
  // Each program's result on both readings, in the Integer mode unless
  // options say otherwise.
  void ExpectAnswers(std::initializer_list<Answer> cases, uint32_t options = 0) {
    for (const Answer& run : cases) {
      for (bool parsed : {false, true}) {
        EXPECT_EQ(run.expected, RunOn(run.program, parsed, options)) << run.program << " parsed " << parsed;
      }
    }
  }

  // Runs check, which counts in the global `bad` what it finds wrong, and
  // expects it found nothing.
  void ExpectNoneBad(const char16_t* check, int repeat) {
    machine->RunScriptText(context, check, u"check.txt");
    ASSERT_FALSE(context->HasException());
    Palimor::PLObject* counted = machine->GetMember(context, u"bad");
    ASSERT_NE(nullptr, counted);
    int64_t bad = -1;
    EXPECT_TRUE(counted->GetInteger(bad));
    EXPECT_EQ(0, bad) << repeat;
    context->ReleaseObject(counted);
  }

  // Runs prepared on four threads, each on a context of its own with an
  // object of the script class Job as `this`: its member n set to first
  // plus the thread's number, then stepped by step below last, each run's
  // member out checked against expected(n).
  void ExpectThreadsAnswer(Palimor::PLPreparedScript& prepared, const std::function<int64_t(int64_t n)>& expected,
                           int first, int step, int last, const std::string& what) {
    constexpr int kThreads = 4;
    std::vector<std::string> answers(kThreads);
    std::vector<std::string> wanted(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        Palimor::PLContext own(machine);
        Palimor::PLObject* job = own.EvaluateSource(u"new Job()", nullptr, nullptr);
        if (job == nullptr) {
          return;
        }
        for (int n = first + t; n < last; n += step) {
          own.SetMemberInteger(job->Dereference(), u"n", n);
          Palimor::PLCodeStream code = prepared.GetCode();
          code.SetCursor(0);
          own.RunCode(code, job->Dereference());
          answers[t] += ZorvikTest::Utf8(own.GetMemberString(job->Dereference(), u"out")) + ",";
          wanted[t] += std::to_string(expected(n)) + ",";
        }
        own.ReleaseObject(job);
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_FALSE(wanted[t].empty());
      EXPECT_EQ(wanted[t], answers[t]) << t << " " << what;
    }
  }
};

// Runs each program of the table on both readings, in both integer modes,
// and hands each pair of answers to compare.
void PLParsedStatementTest::CompareReadings(
    const std::function<void(const std::string&, uint32_t, const std::string&, const std::string&)>& compare) {
  for (uint32_t options : {0u, uint32_t{Palimor::PLContext::optionIntegerAsNumber}}) {
    for (const char* program : PalimorTest::ParsedStatementPrograms()) {
      // At the top level, and as a function's body, whose variables are the
      // call's own scope (the Integer statements and frames the parse runs
      // without the general reading work there). Programs that declare
      // functions or classes stay at the top level: declared inside a
      // function, those keep its scope alive past the machine's end.
      std::vector<std::string> texts{program};
      if (std::string(program).find("function") == std::string::npos &&
          std::string(program).find("class ") == std::string::npos) {
        texts.push_back("function main() {\n" + std::string(program) + "\n}\nmain();");
      }
      for (const std::string& text : texts) {
        std::string tokens = RunOn(text, false, options);
        std::string parsed = RunOn(text, true, options);
        compare(text, options, tokens, parsed);
      }
    }
  }
}

TEST_F(PLParsedStatementTest, ParsedReadingAnswersWhatTheTokenReadingAnswers) {
  CompareReadings([](const std::string& text, uint32_t options, const std::string& tokens,
                     const std::string& parsed) { EXPECT_EQ(tokens, parsed) << text << " options " << options; });
}

// The same in a child that has one thread: while a process has one thread
// the fast forms read and write cells without their locks, a way the run
// above no longer takes once another test of this program has started a
// thread.
TEST_F(PLParsedStatementTest, ParsedReadingAnswersWhatTheTokenReadingAnswersOnOneThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CHILD_CHECK(ZPlatform::IsSingleThreaded());
        CompareReadings([](const std::string& text, uint32_t options, const std::string& tokens,
                           const std::string& parsed) {
          if (tokens != parsed) {
            std::fprintf(stderr, "options %u: %s\ntokens: %s\nparsed: %s\n", options, text.c_str(), tokens.c_str(),
                         parsed.c_str());
            std::_Exit(1);
          }
        });
        CHILD_CHECK(ZPlatform::IsSingleThreaded());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A prefix minus before an Integer literal gives the negative Integer in a
// loop's condition, a compound store's operand and an if inside the loop,
// in a function's frame as at the top level; subtraction written without
// spaces stays subtraction and a Number after a minus stays a Number.
TEST_F(PLParsedStatementTest, NegativeIntegerLiteralsBoundAndStepLoops) {
  ExpectAnswers({
      {"function run() { var s = 0; for (var i = 5; i > -3; i--) { s = s + i * 3; } var t = 0; "
       "for (var j = 4; j >= -4; j -= 2) { t += j; } var w = 0; var k = 0; while (k != -5) { k--; w = w + k; } "
       "var q = 0; var m = -9; while (m < - -2) { m++; q += m; } return '' + s + ',' + t + ',' + w + ',' + q; } "
       "result = run();",
       "36,0,-15,-33"},
      {"function run() { var x = 3; var s = 0; for (var i = 0; i < 8; i++) { x = x * -1; s += -2; s = s - -3; "
       "s = s + x * -5; s -= -1; if (x < -2) { s += -100; } } var d = 0; for (var j = 20; j > -20; j += -3) "
       "{ d = d + j; } return '' + x + ',' + s + ',' + d; } result = run();",
       "3,-384,7"},
      {"function run() { var a = 10; var b = 0; for (var i = 0; i < 4; i++) { b = a -3; a = a-1; b = b -i; } "
       "var c = 0; for (var j = 9; j > 3 -5; j--) { c = c -1; } var h = 2.5; var m = 0; while (h > -3) "
       "{ h = h - 1; m++; } return '' + a + ',' + b + ',' + c + ',' + h + ',' + m; } result = run();",
       "6,1,-11,-3.5,6"},
      {"var s = ''; for (var i = -9223372036854775807 + 1; i > -9223372036854775807 - 1; i--) { s = s + i + ';'; } "
       "result = s;",
       "-9223372036854775806;-9223372036854775807;"},
  });
}

// A variable passed to an untyped parameter, or kept by an array or a
// member, gives that place its own copy of a plain value (its Integer's type
// and class kept), so that the callee's or the container's changes never
// reach the caller's variable; an object stays shared. On both readings.
TEST_F(PLParsedStatementTest, PlacesKeepTheirOwnCopiesOfAVariablesValue) {
  ExpectAnswers({
      {"function f(a) { a++; a = a * 2; return a; } var x = 5; var s = ''; "
       "for (var i = 0; i < 2; i++) { s = s + f(x) + ',' + x + ';'; } result = s;",
       "12,5;12,5;"},
      {"byte b = 127; var v = b; function f(a) { a++; return a; } var s = ''; "
       "for (var i = 0; i < 2; i++) { s = s + f(v) + ',' + f(b) + ',' + v + ',' + b + ';'; } result = s;",
       "-128,-128,127,127;-128,-128,127,127;"},
      {"function f(a, b) { a += 0.5; b += 'x'; return '' + a + b; } var y = 1.25; var t = 'q'; var s = ''; "
       "for (var i = 0; i < 2; i++) { s = s + f(y, t) + ',' + y + t + ';'; } result = s;",
       "1.75qx,1.25q;1.75qx,1.25q;"},
      {"function f(a) { a.n++; a = 0; return a; } var o = {n: 1}; var s = ''; "
       "for (var i = 0; i < 2; i++) { s = s + f(o) + o.n + ';'; } result = s;",
       "02;03;"},
      {"var w = 3; var xs = []; var o = {m: 0}; for (var i = 0; i < 3; i++) { xs.push(w); o.m = w; w++; } "
       "result = '' + xs[0] + xs[1] + xs[2] + o.m + w;",
       "34556"},
      {"function mk(a) { return function() { a++; return a; }; } var x = 1; var c = mk(x); var s = ''; "
       "for (var i = 0; i < 3; i++) { s = s + c() + x; } result = s;",
       "213141"},
  });
  // Integers made as Numbers: a Number of an Integer's value and one of a
  // fraction, copied as they are.
  ExpectAnswers({{"function f(a) { a++; a = a * 2; return a; } function g(a) { a = a + 0.5; return a; } "
                  "var x = 5; var y = 0.25; var s = ''; "
                  "for (var i = 0; i < 2; i++) { s = s + f(x) + ',' + g(y) + ',' + x + ',' + y + ';'; } result = s;",
                  "12,0.75,5,0.25;12,0.75,5,0.25;"}},
                uint32_t{Palimor::PLContext::optionIntegerAsNumber});
}

// look14: a store whose value reads nothing but its own variable reads,
// computes and writes it in one look: the Integer or Number the variable
// holds takes the result only where nothing else holds it (a literal's
// value, a copy kept by another variable or an array keep theirs), and a
// variable of another kind gets a new value. On both readings.
TEST_F(PLParsedStatementTest, StoresFromTheVariableAloneKeepOtherHoldersValues) {
  ExpectAnswers({
      {"var r = ''; for (var k = 0; k < 3; k++) { var a = 5; a = a * 3 - 1; var x = 2.5; x = x * 2 - 0.5; "
       "r = r + a + ',' + x + ';'; } result = r;",
       "14,4.5;14,4.5;14,4.5;"},
      {"var a = 5; var b = a; var x = 2.5; var y = x; var arr = [a, x]; for (var k = 0; k < 3; k++) { "
       "a = a * 3 - 1; x = x * 2 - 0.5; } result = '' + a + ',' + b + ',' + x + ',' + y + ',' + arr[0] + ',' + arr[1];",
       "122,5,16.5,2.5,5,2.5"},
      {"var s = 3; var t = ''; for (var k = 0; k < 4; k++) { s = -s; s = s * 2 + 1; t = t + s + ','; } result = t;",
       "-5,11,-21,43,"},
      {"var m = 9223372036854775807; for (var k = 0; k < 1; k++) { m = m + 1 - 0; } result = '' + m;",
       "-9223372036854775808"},
      {"var w = 'text'; var r = ''; for (var k = 0; k < 2; k++) { w = 6 * 7 + 1; r = r + w + ','; w = 'again'; "
       "w = -w; r = r + w + ';'; w = 0.25; w = w * 4 + 0.5; r = r + w + ';'; } result = r;",
       "43,niaga;1.5;43,niaga;1.5;"},
  });
}

// A name the constants are read as is an ordinary name: a variable, a
// parameter, a member, a with-scope's member, a global or a class declared
// with it is what the name reads from then on, on both readings, in a
// function returning it that ran before.
TEST_F(PLParsedStatementTest, ConstantsGiveWayToNamesDeclaredLater) {
  ExpectAnswers({
      {"function t() { return true; } var s = '' + t(); var true = 7; s = s + t(); result = s;", "true7"},
      {"class S { var null = 3; function g() { return null; } } function h() { return null; } "
       "result = '' + new S().g() + ',' + h();",
       "3,null"},
      {"function f(p) { if (p) { var false = 'x'; return false; } return false; } var s = ''; var i = 0; "
       "while (i < 4) { s = s + f(i % 2) + ','; i = i + 1; } result = s;",
       "false,x,false,x,"},
      {"class false { var v = 4; } function f() { return false; } var k = f(); result = '' + f() + ',' + new k().v;",
       "{},4"},
      {"function f() { return false; } var s = '' + f(); class false { var v = 4; } var k = f(); "
       "result = s + ',' + k + ',' + false;",
       "false,{},{}"},
      {"var o = {x: 1}; function w() { with (o) { return true; } } var s = '' + w(); o.true = 5; s = s + w(); "
       "result = s;",
       "true5"},
      {"function g(true) { return true; } function h() { var null = 2; if (null) return null; return 0; } "
       "result = '' + g(3) + g('q') + h();",
       "3q2"},
  });
}

// chain14: each test of an `else if` chain reads its names as they are
// when it runs: a test of another name between two tests of one, the tested
// name on the right, a name whose value changes kind between rounds, a
// with-scope's object that gains the tested name as a member, and parts
// that change the tested variable. In a function, whose variables the
// tests read from the values; on both readings.
TEST_F(PLParsedStatementTest, ElseIfChainsReadEachTestsNamesAsTheyAre) {
  ExpectAnswers({
      {"function run() { var a = 0; var b = 0; var s = ''; for (var k = 0; k < 9; k++) { if (a == 0) s += 'A'; "
       "else if (b == 1) s += 'B'; else if (a < 3) s += 'C'; else if (b == a) s += 'D'; else if (a != b) s += 'F'; "
       "else s += 'E'; a = k % 4; b = (k * 5) % 3; } return s; } result = run();",
       "AACBFABCF"},
      {"function run() { var s = ''; for (var k = 0; k < 6; k++) { var r = k % 3 == 1 ? k + 0.5 : k; "
       "if (r == 0) s += 'z'; else if (r == 4.5) s += 'f'; else if (r < 3) s += 'l' + r; else s += r; s += ','; } "
       "return s; } result = run();",
       "z,l1.5,l2,3,f,5,"},
      {"function run() { var n = 7; var o = {m: 1}; var s = ''; for (var k = 0; k < 6; k++) { with (o) { "
       "if (n == 0) s += 'z'; else if (n == 7) s += 's'; else if (n < 3) s += 'w' + n; else s += n; } "
       "if (k == 1) o.n = 0; if (k == 3) o.n = 2; } return s + n; } result = run();",
       "sszzw2w27"},
      {"function bump(v) { return v + 1; } function run() { var g = 0; var s = ''; for (var k = 0; k < 6; k++) { "
       "if (g == 0) { g = bump(g); s += g; } else if (g == 1) { g = bump(g); s += 'o' + g; } "
       "else if (g < 5) { s += 'l'; g = g + 2; } else s += g; } return s; } result = run();",
       "1o2ll66"},
  });
}

// An else-if chain whose tests compare one name with Integer literals
// chooses the part of its first true test: every comparison on both sides
// of its literal, a chain ending at a test of another kind, a part that
// returns the name or declares, and links that first run only after many
// rounds of the chain. Hand-computed answers, on both readings.
TEST_F(PLParsedStatementTest, ElseIfChainsOfOneNameChooseTheFirstTrueTest) {
  ExpectAnswers({
      {"var s = ''; for (var i = -2; i < 9; i++) { var r = i; if (r == 0) s += 'a'; else if (r != 1) { "
       "if (r >= 6) s += 'b'; else if (r > 4) s += 'c'; else if (r <= -2) s += 'd'; else if (r < 0) s += 'e'; "
       "else s += r; } else s += 'f'; } result = s;",
       "deaf234cbbb"},
      {"var s = ''; var w = 5; for (var i = 0; i < 12; i++) { var r = i % 4; if (r == 0) s += 'a'; "
       "else if (w == 1) s += 'w'; else if (r == 1) s += 'b'; else s += 'c'; w = i % 3; } result = s;",
       "abwcawccabcw"},
      {"function f(n) { if (n == 0) return 10; else if (n == 1) return n; else if (n < 4) { var t = n * 3; "
       "return t; } else if (n == 4) return 44; else return -n; } var s = ''; "
       "for (var i = 0; i < 7; i++) s = s + f(i) + ','; result = s;",
       "10,1,6,9,44,-5,-6,"},
      {"var s = 0; for (var i = 0; i < 200; i++) { var r = 0; if (i > 150) r = i % 4; if (r == 1) s += 1; "
       "else if (r == 0) s += 10; else if (r == 2) s += 100; else if (r == 3) s += 1000; else s -= 1; } "
       "result = s;",
       "15842"},
      {"var s = ''; for (var i = 0; i < 6; i++) { var r = i; if (i == 2) r = 1.5; if (i == 4) r = 7.5; "
       "if (r == 0) s += 'z'; else if (r < 2) s += 'l'; else if (r == 3) s += 't'; else if (r == 1.5) s += 'h'; "
       "else s += r; } result = s;",
       "zllt7.55"},
  });
}

// A program's variables read and stored in a loop body that declares its
// own: each read finds the name as it is now, whether the body's scope
// gained it earlier in the round (a declaration, one made by a switch's case
// on some rounds only), its kind changed between rounds (Integer, String),
// a Number added to, a called function or System.eval stored
// into it between an else-if chain's stores, or an inner loop reads the
// outer body's variable on the rounds that declare it and on the others.
// Hand-computed answers, on both readings.
TEST_F(PLParsedStatementTest, ProgramVariablesInLoopBodiesReadAsTheyAreNow) {
  ExpectAnswers({
      {"var r = 'o'; var s = ''; for (var k = 0; k < 3; k++) { s += r; var r = k; s += r; } result = s + r;",
       "o0o1o2o"},
      {"var r = 'o'; var s = ''; for (var i = 0; i < 4; i++) { switch (i % 2) { case 1: var r = 'in' + i; } "
       "s += r + ','; var t = i; } result = s + r;",
       "o,in1,o,in3,o"},
      {"var g = 0.25; var s = ''; for (var k = 0; k < 4; k++) { var t = k; g += 0.5; g += t; s += g + ','; } "
       "result = s + g;",
       "0.75,2.25,4.75,8.25,8.25"},
      {"var g = 1; var s = ''; for (var k = 0; k < 4; k++) { var t = k; g += t; s += g + ','; "
       "if (k == 1) g = 'x'; } result = s;",
       "1,2,x2,x23,"},
      {"var g = 0; function set(v) { g = v; } var s = ''; for (var k = 0; k < 4; k++) { var t = k; g += 1; "
       "s += g; set(t * 10); s += g + ','; } result = s + g;",
       "10,110,1120,2130,30"},
      {"var r = 'o'; var s = ''; for (var i = 0; i < 3; i++) { switch (i) { case 1: var r = i * 7; } "
       "for (var j = 0; j < 2; j++) { var t = j; s += r; } s += ';'; } result = s;",
       "oo;77;oo;"},
      {"var n = 0; var s = ''; var i = 0; while (i < 6) { var r = i % 3; if (r == 0) n += 1; else if (r == 1) "
       "n -= 2; else n += r; if (i == 2) System.eval('n = n * 100;'); s += n + ','; i++; } result = s + i;",
       "1,-1,100,101,99,101,6"},
      // The same in a function, whose variables are the call's own scope.
      {"function run() { var r = 'o'; var s = ''; for (var i = 0; i < 4; i++) { switch (i % 2) { "
       "case 1: var r = 'in' + i; } s += r + ','; var t = i; } return s + r; } result = run();",
       "o,in1,o,in3,o"},
      {"function run() { var r = 'o'; var s = ''; for (var i = 0; i < 3; i++) { switch (i) { case 1: var r = i * 7; } "
       "for (var j = 0; j < 2; j++) { var t = j; s += r; } s += ';'; } return s; } result = run();",
       "oo;77;oo;"},
      {"function run() { var n = 0; var s = ''; var i = 0; while (i < 6) { var r = i % 3; if (r == 0) n += 1; "
       "else if (r == 1) n -= 2; else n += r; s += n + ','; i++; } return s + i; } result = run();",
       "1,-1,1,2,0,2,6"},
  });
}

// A loop body that declares variables answers as if each round had a scope
// of its own (as it did before the body's scope was kept from round to
// round): a name the body declares later in the round reads as the outer
// one, or as nothing, until its declaration; closures see their own round's
// variables; a round left by break, continue or an exception, a recursion
// through the loop, nested loops, declarations that differ from round to
// round (in a switch, which runs in the body's scope), typed variables,
// duplicates, functions declared in the body and an inner loop's block
// assigning called values to the body's variable. On both readings, in both
// integer modes, at the top level and inside a function.
// map14: a declaration whose value is an element takes the element's value
// as its own (a packed Integer, an Integer object and a String copied, so
// changing the variable changes no element) and shares an object element;
// the array replaced between rounds is read anew. In a function, whose
// variables the parse's element read finds.
TEST_F(PLParsedStatementTest, ElementDeclarationsTakeTheElementsValue) {
  ExpectAnswers({
      {"function f() { var a = []; for (var i = 0; i < 6; i++) { a.push(i * 3 - 4); } var s = ''; "
       "for (var i = 0; i < 8; i++) { var e = a[i % 6]; e += 100; s = s + e + ','; } return s + a[0] + ',' + a[1]; } "
       "result = f();",
       "96,99,102,105,108,111,96,99,-4,-1"},
      {"function f() { var keys = ['red', 'green']; var s = ''; for (var i = 0; i < 4; i++) { var k = keys[i % 2]; "
       "k += '!'; s = s + k + keys[i % 2] + ';'; } return s; } result = f();",
       "red!red;green!green;red!red;green!green;"},
      {"function f() { var b = 100; var a = [b, b * 2]; var s = ''; for (var i = 0; i < 4; i++) { var e = a[i % 2]; "
       "e++; s = s + e + ','; } return s + a[0] + ',' + a[1]; } result = f();",
       "101,201,101,201,100,200"},
      {"function f() { var o = {n: 1}; var a = [o, o]; for (var i = 0; i < 3; i++) { var e = a[i % 2]; "
       "e.n = e.n + 1; } return o.n; } result = f();",
       "4"},
      {"function f() { var a = [1, 2]; var s = ''; for (var i = 0; i < 6; i++) { var e = a[i % 2]; s = s + e + ','; "
       "if (i == 1) a = ['x', 'y']; if (i == 3) a = [1.5, true]; } return s; } result = f();",
       "1,2,x,y,1.5,true,"},
  });
}

TEST_F(PLParsedStatementTest, LoopBodyScopesAnswerAsAFreshScopeEachRound) {
  struct Case {
    const char* program;
    const char* expected;
    const char* asNumbers = nullptr;  // with Integers made as Numbers, when it differs
  };
  const Case cases[] = {
      {"var r = 'o'; var s = ''; for (var i = 0; i < 4; i++) { s = s + r; var r = i; s = s + r + ','; } "
       "result = s + r;",
       "o0,o1,o2,o3,o"},
      {"var s = ''; var i = 0; while (i < 3) { try { s = s + u; } catch (e) { s = s + 'E'; } var u = i * 2; "
       "s = s + u; i++; } result = s;",
       "E0E2E4"},
      {"var fs = []; for (var i = 0; i < 3; i++) { var k = i * 10; fs.push(function() { return k; }); } "
       "result = '' + fs[0]() + ',' + fs[1]() + ',' + fs[2]();",
       "0,10,20"},
      {"function call(g) { return g(); } var b = 'out'; var s = ''; for (var i = 0; i < 3; i++) { var a = i; "
       "s = s + call(function() { return a + b; }); var b = i * 2; s = s + call(function() { return a + b; }) + ','; } "
       "result = s + b;",
       "0out0,1out3,2out6,out"},
      {"var s = ''; for (var i = 0; i < 7; i++) { var t = i * 2; if (i == 1) continue; if (i == 5) break; "
       "var u = t + 1; s = s + t + u + ','; } result = s;",
       "01,45,67,89,"},
      {"var s = ''; function f(k) { for (var i = 0; i < 5; i++) { var t = i * k; if (t > 6) throw 'big' + t; "
       "s = s + t; } return 'done'; } try { f(3); } catch (e) { s = s + e; } var d = f(1); result = s + d;",
       "036big901234done"},
      {"function f(n) { var s = ''; for (var i = 0; i < 2; i++) { var m = n * 10 + i; if (n > 0) s = s + f(n - 1); "
       "s = s + m + ','; } return s; } result = f(2);",
       "0,1,10,0,1,11,20,0,1,10,0,1,11,21,"},
      // a for loop's step of the store form reading a name that the body
      // declares again, or stores into after a declaration of its own
      {"var d = 1; var s = ''; for (var i = 0; i < 12; i += d) { s = s + i + ','; var d = 3; s = s + d; } "
       "result = s + ';' + d;",
       "0,31,32,33,34,35,36,37,38,39,310,311,3;1"},
      {"var d = 1; var s = 0; for (var i = 0; i < 12; i += d) { var t = i * 2; s = s + t; d = d + 1; } "
       "result = '' + s + ',' + d;",
       "32,5"},
      {"var s = ''; for (var i = 0; i < 3; i++) { var a = i; for (var j = 0; j < 3; j++) { var b = a * j; "
       "s = s + b; } var c = a + 100; s = s + c + ','; } result = s;",
       "000100,012101,024102,"},
      {"var s = ''; for (var i = 0; i < 4; i++) { switch (i % 2) { case 0: var p = i; break; default: var q = i; } "
       "try { s = s + p; } catch (e) { s = s + 'P'; } try { s = s + q; } catch (e) { s = s + 'Q'; } } result = s;",
       "0QP12QP3"},
      {"var s = 0; for (var i = 0; i < 4; i++) { int k = i * 300; byte b = k; s = s + b; } result = s;",
       "8", "1800"},  // a byte wraps an Integer, not a Number
      {"var s = ''; var n = 0; do { var d = n * n; s = s + d + ','; n++; } while (n < 4); "
       "var o = {a: 1, b: 2}; for (key in o) { var v = key + key; s = s + v; } result = s;",
       "0,1,4,9,aabb"},
      {"var s = ''; for (var i = 0; i < 3; i++) { var k = i; function g() { return k * 3; } s = s + g(); } "
       "result = s;",
       "036"},
      {"var s = ''; try { for (var i = 0; i < 3; i++) { var x = i; s = s + x; var x = 2; } } catch (e) { s = s + e; } "
       "result = s;",
       "0x は二重定義です"},
      {"var s = 0; var i = 0; while (i < 5) { var r = i % 3; if (r == 0) s += 1; else if (r == 1) s += 10; "
       "else s += 100; i++; } var k = 0; while (k < 3) { var r = k; s = s * 2 + r; k++; } result = s;",
       "980"},
      {"var s = ''; for (var i = 0; i < 3; i++) { var h = {m: i}; with (h) { var w = m * 2; s = s + w; } "
       "s = s + h.m; } result = s;",
       "002142"},
      {"var s = ''; var a = 1; do { var a = 5; s = s + a; } while (a++ < 3); result = s + a;", "5554"},
      // the first declaration of a round naming other variables from round
      // to round (a switch's), and a name declared twice only in a later
      // round
      {"var s = ''; for (var i = 0; i < 6; i++) { switch (i % 3) { case 0: var a = i; break; case 1: var b = i * 2; "
       "break; default: var a = i + 100; } try { s = s + a; } catch (e) { s = s + 'A'; } "
       "try { s = s + b; } catch (e) { s = s + 'B'; } s = s + ','; } result = s;",
       "0B,A2,102B,3B,A8,105B,"},
      {"var s = ''; try { for (var i = 0; i < 4; i++) { var x = i; switch (i) { case 2: var x = 7; } s = s + x; } } "
       "catch (e) { s = s + e; } result = s;",
       "01x は二重定義です"},
      // an inner loop assigning a called value to a variable the outer
      // body declares each round, that variable captured by a closure too
      {"function add(a, b) { return a + b; } var s = ''; for (var j = 0; j < 3; j++) { var acc = j * 100; var i = 0; "
       "while (i < 3) { acc = add(acc, i); i = i + 1; } s = s + acc + ','; } result = s;",
       "3,103,203,"},
      {"function add(a, b) { return a + b; } var fs = []; for (var j = 0; j < 2; j++) { var acc = j; "
       "fs.push(function() { return acc; }); var i = 0; while (i < 2) { acc = add(acc, 10); i = i + 1; } } "
       "result = '' + fs[0]() + ',' + fs[1]();",
       "20,21"},
      // declarations of arithmetic whose values change kind from round to
      // round (Integer, Number, String), two of other kinds in one round, a
      // value reading the name it declares (which holds nothing yet), a
      // constant declared before a variable, and variables System.eval
      // reads and stores into
      {"var x = 1; var s = ''; for (var i = 0; i < 6; i++) { var r = x + 1; s = s + r + ','; if (i == 1) x = 0.25; "
       "if (i == 3) x = 'a'; } result = s;",
       "2,2,1.25,1.25,a1,a1,"},
      {"var s = ''; for (var i = 0; i < 4; i++) { var a = i * 0.5; var b = i * 3; var c = a + b; "
       "s = s + a + ',' + b + ',' + c + ';'; } result = s;",
       "0.,0,0.;0.5,3,3.5;1.,6,7.;1.5,9,10.5;"},
      {"var s = ''; for (var i = 0; i < 3; i++) { var r = i + 10; try { var t = t + r; s = s + t; } "
       "catch (e) { s = s + 'T'; } var u = r; u += 1; s = s + u + ','; } result = s;",
       "T11,T12,T13,"},
      {"var s = ''; for (var i = 0; i < 3; i++) { const var c = i * 2; var d = i; d = d + 7; s = s + c + d + ','; } "
       "result = s;",
       "07,28,49,"},
      // a round's declaration taking up where another name's of the round
      // before ended: it holds nothing yet, and no constant
      {"var s = ''; for (var i = 0; i < 4; i++) { switch (i % 2) { case 0: var x = i + 5; s = s + x; break; "
       "default: try { var y = y + 1; s = s + y; } catch (e) { s = s + 'Y'; } } } result = s;",
       "5Y7Y"},
      {"var s = ''; for (var i = 0; i < 4; i++) { switch (i % 2) { case 0: const var c = i * 2; s = s + c; break; "
       "default: var d = i; d = d + 7; s = s + d; } s = s + ','; } result = s;",
       "0,8,4,10,"},
      {"var s = ''; for (var i = 0; i < 3; i++) { var r = i * 3; var e = System.eval('r + 1'); System.eval('r = e * 2'); "
       "s = s + r + e + ','; } result = s;",
       "21,84,147,"},
      // decl16: a declaration taking last round's entry and cell sets its
      // modifiers anew; a String a past round's variable held is written
      // again only when nothing else holds it (an array's element, a
      // member), and names after the first of one declaration
      {"var s = ''; for (var i = 0; i < 4; i++) { const var c = i * 2; try { c = 7; s = s + 'w'; } "
       "catch (e) { s = s + 'C'; } s = s + c + ','; } result = s;",
       "C0,C2,C4,C6,"},
      {"var a = ['x', 'yy', 'zzz']; var kept = []; var m = new HashMap(); var s = ''; for (var i = 0; i < 6; i++) { "
       "var k = a[i % 3]; kept.push(k); m.put('' + i, k); } for (var j = 0; j < 6; j++) { s = s + kept[j] + m.get('' + j) + ','; } "
       "result = s + a[0];",
       "xx,yyyy,zzzzzz,xx,yyyy,zzzzzz,x"},
      {"var o = {n: 'ab'}; var s = ''; for (var i = 0; i < 5; i++) { var t = o.n; t += i; s = s + t + o.n + ','; "
       "if (i == 2) o.n = 7; if (i == 3) o.n = 'q'; } result = s;",
       "ab0ab,ab1ab,ab2ab,107,q4q,"},
      {"var s = ''; for (var i = 0; i < 3; i++) { var a = i, b = a + 1; var t = 'v' + a, u = t; u += b; "
       "s = s + a + b + t + u + ','; } result = s;",
       "01v0v01,12v1v12,23v2v23,"},
      // decl17: a switch in a body whose frame is still to be made: a case
      // declaring a name makes it in the body's scope (gone after the
      // loop), `continue` and fall-through before any declaration; a
      // closure made in a round before its declaration keeps that round's
      // variable
      {"var s = ''; var i = 0; while (i < 3) { switch (i % 4) { case 1: var w = i * 5; s = s + w; break; "
       "default: s = s + '-'; } i++; } try { s = s + w; } catch (e) { s = s + 'W'; } result = s;",
       "-5-W"},
      {"var s = ''; var i = 2; while (i < 7) { i++; switch (i % 3) { case 0: continue; case 1: var f = i * 2; "
       "default: s = s + 'd'; } try { s = s + f; } catch (e) { s = s + 'F'; } s = s + ','; } result = s;",
       "d8,dF,d14,"},
      {"var fs = []; var s = ''; for (var i = 0; i < 5; i++) { if (i == 2) fs.push(function() { return r; }); "
       "var r = i * 3; s = s + r; } result = s + ',' + fs[0]();",
       "036912,6"},
  };
  for (uint32_t options : {0u, uint32_t{Palimor::PLContext::optionIntegerAsNumber}}) {
    for (const Case& run : cases) {
      std::vector<std::string> texts{run.program};
      if (std::string(run.program).find("function") == std::string::npos) {
        texts.push_back("function main() {\n" + std::string(run.program) + "\n}\nmain();");
      }
      for (const std::string& text : texts) {
        for (bool parsed : {false, true}) {
          const bool numbers = options != 0 && run.asNumbers != nullptr;
          EXPECT_EQ(numbers ? run.asNumbers : run.expected, RunOn(text, parsed, options))
              << text << " parsed " << parsed << " options " << options;
        }
      }
    }
  }
}

// A debug listener counting the calls it is told of.
class CallCounter : public Palimor::PLContext::DebugListener {
 public:
  void OnStatement(Palimor::PLContext*, Palimor::PLScript*, int32_t) override { ++statements; }
  void OnEnterFunction(Palimor::PLContext*, Palimor::PLFunctionPrototype*) override { ++entered; }
  void OnLeaveFunction(Palimor::PLContext*, Palimor::PLScript*, int32_t) override { ++left; }

  int statements = 0;
  int entered = 0;
  int left = 0;
};

// With a debug listener attached every part of an if runs in a frame of its
// own and the inline ways step aside: the answers are those without one, on
// both readings, and the listener hears of every call's entry and exit.
TEST_F(PLParsedStatementTest, DebugListenerSeesTheSameRuns) {
  struct Case {
    const char* program;
    const char* expected;
    int calls;
  };
  const Case cases[] = {
      {"function fb(n) { if (n < 2) return n; return fb(n - 1) + fb(n - 2); } result = fb(10);", "55", 177},
      {"function d(p) { if (p > 0) { var q = p * 2; return q; } else return p; } "
       "function c(n) { if (n < 2) return 'l'; else return 'g'; } "
       "result = '' + d(3) + d(-1) + c(1) + c(2.5) + c('1');",
       "6-1lgl", 5},
      {"function t() { if (t) return true; return false; } result = '' + t() + t();", "truetrue", 2},
  };
  for (const Case& run : cases) {
    const std::string plain = RunOn(run.program, true, 0);
    EXPECT_EQ(run.expected, plain) << run.program;
    for (bool parsed : {false, true}) {
      ParsedReading reading(parsed);
      TearDown();
      SetUp();
      CallCounter counter;
      context->SetDebugListener(&counter);
      SSystem::SString text = ZorvikTest::Utf16("var result;\n" + std::string(run.program));
      std::u16string source(text.GetString());
      std::replace(source.begin(), source.end(), u'\'', u'"');
      machine->RunScriptText(context, source.c_str(), u"case.txt");
      ASSERT_FALSE(context->HasException()) << TakeMessage() << " " << run.program;
      Palimor::PLObject* value = machine->GetMember(context, u"result");
      EXPECT_EQ(plain, value != nullptr ? TextOf(value) : "<no result>") << run.program << " parsed " << parsed;
      context->SetDebugListener(nullptr);
      EXPECT_EQ(run.calls, counter.entered) << run.program << " parsed " << parsed;
      EXPECT_EQ(counter.entered, counter.left) << run.program << " parsed " << parsed;
    }
  }
}

TEST_F(PLParsedStatementTest, DeepExpressionsFailAtTheSameDepth) {
  for (int depth : {100, 250, 255, 256, 300}) {
    std::string nested = "var x = 1; result = " + std::string(depth, '(') + "x" + std::string(depth, ')') + ";";
    std::string negated = "var x = 1; var y = 0; y = " + std::string(depth, '-') + "x; result = y;";
    // A compound assignment's right side, whose value the Integer way reads.
    std::string added = "var x = 1; var y = 2; y += " + std::string(depth, '(') + "x + 1" + std::string(depth, ')') +
                        "; result = y;";
    // A native method statement's argument, which the statement's step
    // evaluates at the general reading's level.
    std::string argument = "var x = 1; var vb = new VertexBuffer(); vb.setBufferControlFlags(" +
                           std::string(depth, '(') + "x" + std::string(depth, ')') +
                           "); result = vb.getBufferControlFlags();";
    // A member's store of arithmetic, which the Integer way reads.
    std::string member = "var p = {x: 1}; p.x = " + std::string(depth, '(') + "p.x + 1" + std::string(depth, ')') +
                         "; result = p.x;";
    // A condition of arithmetic compared.
    std::string compared = "var x = 1; if (" + std::string(depth, '(') + "x + 1" + std::string(depth, ')') +
                           " == 2) result = 5;";
    for (const std::string& program : {nested, negated, added, argument, member, compared}) {
      EXPECT_EQ(RunOn(program, false, 0), RunOn(program, true, 0)) << depth;
    }
  }
}

// The parse of a statement is kept on its first token and found again.
TEST_F(PLParsedStatementTest, KeepsTheParseOnTheStatementsFirstToken) {
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(0, prepared.Prepare(machine, u"var s = 0; var i = 0; while (i < 3) { s = s + i; i = i + 1; } if (s) s++;"));
  Palimor::PLParenthesis* root = prepared.GetScript();
  Palimor::PLCodeStream code(root);
  std::vector<Palimor::PLCode*> starts;
  for (int32_t at = 0; at < static_cast<int32_t>(root->m_tokens.GetLength()); ++at) {
    starts.push_back(root->m_tokens[at]);
  }
  for (int run = 0; run < 2; ++run) {
    prepared.GetCode().SetCursor(0);
    context->RunCode(prepared.GetCode(), nullptr);
    ASSERT_FALSE(context->HasException());
  }
  int kept = 0;
  for (Palimor::PLCode* token : starts) {
    kept += token->m_pParsed != nullptr ? 1 : 0;
  }
  // Every statement was looked at; while, if and the name statements keep
  // a parse, var declarations do not.
  EXPECT_LE(3, kept);
  Palimor::PLCodeStream whileAt(root);
  int32_t at = 0;
  while (!(root->m_tokens[at]->m_nKind == Palimor::PLCode::kindKeyword &&
           static_cast<Palimor::PLCodeControl*>(root->m_tokens[at])->m_nKeyword == Palimor::keywordWhile)) {
    ++at;
  }
  whileAt.SetCursor(at);
  const Palimor::PLParsedStatement* first = Palimor::PLParsedStatement::Find(whileAt, root->m_tokens[at]);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(Palimor::PLParsedStatement::Kind::whileLoop, first->GetKind());
  EXPECT_EQ(first, Palimor::PLParsedStatement::Find(whileAt, root->m_tokens[at]));
  // A stream over part of the group reads the tokens.
  Palimor::PLCodeStream part(root);
  part.SetRange(at, at + 2);
  EXPECT_EQ(nullptr, Palimor::PLParsedStatement::Find(part, root->m_tokens[at]));
}

// A debugger's statement markers (one before each statement's first word)
// among the tokens: both readings step past them, the parsed keyword
// statements from the cursors their parse read, and answer what the program
// answers without them.
TEST_F(PLParsedStatementTest, StatementMarkersReadAsTheTokensReadThem) {
  const char* const programs[] = {
      "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(12);",
      "var s = ''; for (var k = 0; k < 4; k++) { if (k % 2) s = s + 'o'; else { s = s + k; } } var i = 0; "
      "while (i < 3) { i = i + 1; s = s + i; } result = s;",
      "function c(n) { if (n < 2) return 'l'; else return 'g'; } function t() { return true; } "
      "result = '' + c(1) + c(3) + t();",
  };
  for (const char* program : programs) {
    std::string source = program;
    std::replace(source.begin(), source.end(), '\'', '"');
    const std::string plain = RunOn(program, true, 0);
    for (bool parsed : {false, true}) {
      ParsedReading reading(parsed);
      TearDown();
      SetUp();
      ASSERT_EQ(Run("result = 0;"), "0");
      Palimor::PLScript script;
      script.m_bStatementMarker = 1;
      SSystem::SParserErrorLogger logger;
      SSystem::SString text = ZorvikTest::Utf16(source);
      {
        SSystem::SCriticalSection::Scope lock(machine->GetMachineLock());
        ASSERT_EQ(0, script.TokenizeText(machine->GetPreprocessorContext(), text.GetString(), &logger)) << program;
      }
      Palimor::PLCodeStream code(&script);
      context->RunCode(code, nullptr);
      ASSERT_FALSE(context->HasException()) << TakeMessage() << " " << program;
      EXPECT_EQ(Run("", false), plain) << program << " parsed " << parsed;
    }
  }
}

// Threads running one script's function parse its statements at the same time;
// each answers what one thread alone answers.
TEST_F(PLParsedStatementTest, ThreadsShareOnePreparedScript) {
  machine->RunScriptText(context, u"function f(n) { var s = 0; for (var k = 0; k < n; k++) { if (k % 3 == 0) "
                                  u"s = s + k; else s = s - 1; } return s; }", u"shared.txt");
  ASSERT_FALSE(context->HasException());
  Palimor::PLContext setUp(machine);
  Palimor::PLObject* function = machine->GetMember(&setUp, u"f");
  ASSERT_NE(nullptr, function);
  constexpr int kThreads = 4;
  std::vector<std::string> answers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Palimor::PLContext own(machine);
      std::string text;
      for (int n = 0; n < 200; n += 7) {
        Palimor::PLObject* argument = own.NewInteger(n, Palimor::integerInt64);
        Palimor::PLObject* value = own.CallFunction(static_cast<Palimor::PLFunctionObject*>(function->Dereference()),
                                                    nullptr, &argument, 1, nullptr);
        SSystem::SString part;
        if (value != nullptr && value->ToString(part)) {
          text += ZorvikTest::Utf8(part) + ",";
        }
        own.ReleaseObject(value);
        own.ReleaseObject(argument);
      }
      answers[t] = text;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  setUp.ReleaseObject(function);
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(answers[0], answers[t]);
  }
  EXPECT_EQ("0,5,21,49,", answers[0].substr(0, 10));
}

// Threads running one prepared script each answer what the same loop
// computed here answers: the statements' kept parses, their Integer steps
// and a loop body's block of Integer stores and appends (an element of the
// script's own array read in one of them) are shared, the values each
// context finds, the arrays it appends to, the Integers it writes and the
// answers a loop keeps for its run are its own.
TEST_F(PLParsedStatementTest, ThreadsRunOnePreparedScript) {
  struct Case {
    const char16_t* program;
    std::function<int64_t(int64_t n)> expected;
  };
  const Case cases[] = {
      {u"var s = 0; var j = 1; var i = 0; while (i < n) { j = (j * 5 + 3) & 1023; "
       u"if (j < 512) { s = s + j; } else { var t = j - 512; s = s - t; } i = i + 1; } out = s;",
       [](int64_t n) {
         int64_t s = 0;
         int64_t j = 1;
         for (int64_t i = 0; i < n; ++i) {
           j = (j * 5 + 3) & 1023;
           s = j < 512 ? s + j : s - (j - 512);
         }
         return s;
       }},
      {u"var a = []; var s = 0; for (var i = 0; i < n; i++) { a.push(i & 7); s = s + a[i]; } "
       u"out = s + a.length();",
       [](int64_t n) {
         int64_t s = 0;
         for (int64_t i = 0; i < n; ++i) {
           s += i & 7;
         }
         return s + n;
       }},
      {u"var a = [3, 1, 4, 1, 5, 9, 2, 6]; var s = 0; var j = 1; var i = 0; "
       u"while (i < n) { j = (j * 5 + 3) & 1023; s = s + a[j & 7]; s = s - (i & 3); i = i + 1; } out = s;",
       [](int64_t n) {
         const int64_t a[] = {3, 1, 4, 1, 5, 9, 2, 6};
         int64_t s = 0;
         int64_t j = 1;
         for (int64_t i = 0; i < n; ++i) {
           j = (j * 5 + 3) & 1023;
           s = s + a[j & 7] - (i & 3);
         }
         return s;
       }},
      // A structure kernel on a global matrix and a local vector whose bytes
      // change each round, beside an append.
      {u"var v = new Vector3D4(0, 0, 0, 1); var d = new Vector3D4(1, 1, 1, 0); var a = []; var i = 0; "
       u"while (i < n) { gm.mul(v); a.push(i); v.add(d); i = i + 1; } out = a.length() + (v.x == n ? 0 : 1);",
       [](int64_t n) { return n; }},
      // The product's loop of the 3D benchmark on the global matrix and a
      // vector each thread declares, beside an Integer sum: rounds that run
      // on their own.
      {u"var v = new Vector3D4(1, 2, 3, 1); var s = 0; var i = 0; "
       u"while (i < n) { gm.mul(v); s = s + i; i = i + 1; } out = s;",
       [](int64_t n) { return n * (n - 1) / 2; }},
      // Number stores written into the Number each thread's variable holds,
      // an Integer taken from them each round.
      {u"var h = 0.5; var x = 1.0; var s = 0; var i = 0; "
       u"while (i < n) { x = x * h + i; x = -x; s = s + (x % 7); x = -x; i = i + 1; } out = s;",
       [](int64_t n) {
         double x = 1.0;
         int64_t s = 0;
         for (int64_t i = 0; i < n; ++i) {
           x = -(x * 0.5 + static_cast<double>(i));
           s += static_cast<int32_t>(std::nearbyint(x)) % 7;
           x = -x;
         }
         return s;
       }},
      // The containers benchmark's reads, its loop's names kept for its run.
      {u"var a = []; var i = 0; while (i < 64) { a.push(i * 3); i = i + 1; } var j = 1; var s = 0; i = 0; "
       u"while (i < n) { j = (j * 1103515245 + 12345) & 0x7FFFFFFF; s = s + a[j & 63]; i = i + 1; } out = s;",
       [](int64_t n) {
         int64_t s = 0;
         for (int64_t i = 0, j = 1; i < n; ++i) {
           j = (j * 1103515245 + 12345) & 0x7FFFFFFF;
           s += (j & 63) * 3;
         }
         return s;
       }},
      // chain14: an `else if` chain in a function every thread runs, each
      // test reading the thread's own variable again.
      {u"function ch(m) { var s = 0; for (var i = 0; i < m; i++) { var r = i % 5; if (r == 0) s += 1; "
       u"else if (r == 1) s += 3; else if (r == 2) s -= 2; else if (r < 4) s += r; else s -= 1; } return s; } "
       u"out = ch(n);",
       [](int64_t n) {
         int64_t s = 0;
         for (int64_t i = 0; i < n; ++i) {
           const int64_t r = i % 5;
           s += r == 0 ? 1 : r == 1 ? 3 : r == 2 ? -2 : r < 4 ? r : -1;
         }
         return s;
       }},
      // name15: the script's own variables read, stepped and stored by a
      // loop whose body declares one, an `else if` chain and a switch.
      {u"var s = 0; var i = 0; while (i < n) { var r = i % 7; if (r == 0) s += 1; else if (r == 1) s += 3; "
       u"else if (r == 2) s -= 2; else if (r < 5) s += r; else s -= 1; switch (i % 3) { case 0: s += 2; break; "
       u"case 1: s -= 1; break; default: s += 0; } i++; } out = s + i;",
       [](int64_t n) {
         // What the chain adds by i % 7 and the switch by i % 3.
         const int64_t chain[] = {1, 3, -2, 3, 4, -1, -1};
         const int64_t cases[] = {2, -1, 0};
         int64_t s = n;
         for (int64_t i = 0; i < n; ++i) {
           s += chain[i % 7] + cases[i % 3];
         }
         return s;
       }},
      // cond16: a chain whose tests take turns between two names, its
      // parts' stores and steps leaving the stream from their parses; the
      // threads' first rounds race to keep each test's namesake.
      {u"var s = 0; var a = 0; var b = 0; for (var i = 0; i < n; i++) { a = i % 4; b = i % 3; if (a == 0) s += 1; "
       u"else if (b == 0) { s += 2; b++; } else if (a == 1) s -= 1; else if (b < 2) s += a; else s += 5; } "
       u"out = s + b;",
       [](int64_t n) {
         int64_t s = 0;
         int64_t b = 0;
         for (int64_t i = 0; i < n; ++i) {
           const int64_t a = i % 4;
           b = i % 3;
           s += a == 0 ? 1 : b == 0 ? 2 : a == 1 ? -1 : b < 2 ? a : 5;
           b += a != 0 && b == 0 ? 1 : 0;
         }
         return s + b;
       }},
      // A recursive function every thread runs: its if tests the parameter
      // of each thread's own call.
      {u"function fb(k) { if (k < 2) return k; return fb(k - 1) + fb(k - 2); } out = fb(n & 15) + n;",
       [](int64_t n) {
         int64_t a = 0;
         int64_t b = 1;
         for (int64_t i = 0; i < (n & 15); ++i) {
           const int64_t next = a + b;
           a = b;
           b = next;
         }
         return a + n;
       }},
      // The same with a returned Integer that a caller's variable holds as
      // the left side of a sum of two calls.
      {u"function id(k) { if (k < 5000) return k; return -k; } var a = id(n); var s = id(a) + id(1); out = s + a;",
       [](int64_t n) { return 2 * n + 1; }},
      // A function returning the constants from its body and from its if's
      // part, the constants' names found nowhere by each thread's context.
      {u"function k(v) { if (v) return true; return false; } function u(v) { if (v) return null; return undefined; } "
       u"out = (k(n & 1) ? 10 : 20) + (u(n & 2) == null ? 1 : 2) + n;",
       [](int64_t n) { return ((n & 1) != 0 ? 10 : 20) + 1 + n; }},
      // A closure each run makes, counting in its maker's variable, beside
      // one every thread calls that reads its own maker's variable.
      {u"function counter(step) { var c = 0; return function() { c += step; return c; }; } "
       u"var next = counter(n & 7); var s = 0; var i = 0; while (i < 20) { s = next() + times7(i); i = i + 1; } "
       u"out = s;",
       [](int64_t n) { return 20 * (n & 7) + 7 * 19; }},
      // A global function of three arguments whose result each run's own
      // variable takes, and passes back in, every round.
      {u"var s = 0; var i = 0; while (i < n) { s = mix3(s & 65535, i & 255, i); i = i + 1; } out = s;",
       [](int64_t n) {
         int64_t s = 0;
         for (int64_t i = 0; i < n; ++i) {
           s = ((s & 65535) * 31 + (i & 255)) ^ i;
         }
         return s;
       }},
      // A global every thread stores into and passes by name to a global
      // function: each binding copies the Integer its cell holds then.
      {u"var s = 0; var i = 0; while (i < n) { gk = 7; s = s + add3(gk, i, n); i = i + 1; } out = s;",
       [](int64_t n) { return 7 * n + n * (n - 1) / 2 - n * n; }},
      // A function's if whose Integer test refuses a Number argument and
      // runs the general test in its place, beside calls it takes inline.
      {u"function q(k) { if (k < 60) return 1; return 2; } out = q(n * 0.05) * 100 + q(n) * 10 + q(n / 7);",
       [](int64_t n) {
         const int64_t number = static_cast<double>(n) * 0.05 < 60 ? 1 : 2;
         return number * 100 + (n < 60 ? 1 : 2) * 10 + (n / 7 < 60 ? 1 : 2);
       }},
  };
  machine->RunScriptText(context,
                         u"class Job { var n = 0; var out = 0; } var gm = new Matrix4D(); "
                         u"function scaler(f) { var base = f; return function(k) { return base * k; }; } "
                         u"var times7 = scaler(7); function mix3(a, b, c) { return (a * 31 + b) ^ c; } "
                         u"var gk = 7; function add3(a, b, c) { return a + b - c; }",
                         u"job.txt");
  ASSERT_FALSE(context->HasException());
  // Repeated: the threads meet at different points of their runs.
  for (int repeat = 0; repeat < 20; ++repeat) {
    for (const Case& run : cases) {
      Palimor::PLPreparedScript prepared;
      ASSERT_EQ(0, prepared.Prepare(machine, run.program));
      ExpectThreadsAnswer(prepared, run.expected, 100, 301, 2000,
                          ZorvikTest::Utf8(SSystem::SString(run.program)) + " repeat " + std::to_string(repeat));
    }
  }
}

// Threads reading one array whose Integers it holds by their values, at
// once: through a loop's Integer arithmetic and through the general reading,
// which makes an element's Integer where the threads may meet. Each answers
// what the same reads computed here answer, and the array ends with every
// element its own value. The array is made again for each repeat, so each
// one starts with its slots packed.
TEST_F(PLParsedStatementTest, ThreadsReadOneArrayOfPackedIntegers) {
  ASSERT_NO_FATAL_FAILURE(DeclareJob());
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(0, prepared.Prepare(machine, u"var s = 0; var j = 1; var i = 0; "
                                         u"while (i < n) { j = (j * 5 + 3) & 1023; s = s + shared[j & 255]; "
                                         u"i = i + 1; } "
                                         u"i = 0; while (i < n) { j = (j * 5 + 3) & 1023; var x = shared[j & 255]; "
                                         u"s = s + x; i = i + 1; } out = s;"));
  auto expected = [](int64_t n) {
    int64_t s = 0;
    int64_t j = 1;
    for (int pass = 0; pass < 2; ++pass) {
      for (int64_t i = 0; i < n; ++i) {
        j = (j * 5 + 3) & 1023;
        s += (j & 255) * 7;
      }
    }
    return s;
  };
  for (int repeat = 0; repeat < 20; ++repeat) {
    ASSERT_NO_FATAL_FAILURE(MakeShared());
    Palimor::PLObject* array = machine->GetMember(context, u"shared");
    ASSERT_NE(nullptr, array);
    ASSERT_EQ(Palimor::typeArray, array->Dereference()->GetTypeCode());
    EXPECT_TRUE(Palimor::PLArray::IsPackedSlot(static_cast<Palimor::PLArray*>(array->Dereference())->PeekSlot(0)));
    context->ReleaseObject(array);
    ExpectThreadsAnswer(prepared, expected, 50, 277, 1200, "repeat " + std::to_string(repeat));
    ExpectNoneBad(u"bad = 0; m = 0; while (m < 256) { if (shared[m] != m * 7) bad = bad + 1; m = m + 1; }", repeat);
  }
}

// Threads storing into the elements of one array while they read their
// neighbours' through the general reading, which makes an element's Integer
// of a packed slot that another thread is writing: each thread writes the
// elements of its own residue and reads them back, and the array ends with
// every element the value its writer gave it. The array is made again for
// each repeat, so each one starts with its slots packed.
TEST_F(PLParsedStatementTest, ThreadsStoreIntoOneArraysElements) {
  ASSERT_NO_FATAL_FAILURE(DeclareJob());
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(0, prepared.Prepare(machine, u"var s = 0; var x = 0; var i = n & 3; while (i < 256) { "
                                         u"shared[i] = i * 5 + n; x = shared[(i + 1) & 255]; s = s + shared[i]; "
                                         u"i = i + 4; } out = s;"));
  ExpectThreadsStoreTheirResidues(prepared, ResidueSum);
}

// map14: threads declaring elements of one array through a name of their
// own for it while they store into it: each thread writes the elements of
// its residue, declares its neighbour's (which another thread is writing:
// any Integer it holds is at least 0) and its own (which only it writes),
// and sums its own; the array ends with every element the value its writer
// gave it.
TEST_F(PLParsedStatementTest, ThreadsDeclareElementsOfOneArray) {
  ASSERT_NO_FATAL_FAILURE(DeclareJob());
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(0, prepared.Prepare(machine, u"var s = 0; var arr = shared; var i = n & 3; while (i < 256) { "
                                         u"arr[i] = i * 5 + n; var near = arr[(i + 1) & 255]; var own = arr[i]; "
                                         u"s = s + own; if (near < 0) s = s - 1000000; i = i + 4; } out = s;"));
  ExpectThreadsStoreTheirResidues(prepared, ResidueSum);
}

// Threads comparing the elements of one array in their conditions while
// they store into it: each thread writes the elements of its own residue,
// tests its neighbour's (which another thread is writing: any Integer it
// holds is at least 0) and its own (which only it writes) against what it
// stored, and counts both; the array ends with every element the value its
// writer gave it. The array is made again for each repeat, so each one
// starts with its slots packed.
TEST_F(PLParsedStatementTest, ThreadsCompareElementsOfOneArray) {
  ASSERT_NO_FATAL_FAILURE(DeclareJob());
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(0, prepared.Prepare(machine, u"var own = 0; var near = 0; var i = n & 3; while (i < 256) { "
                                         u"shared[i] = i * 5 + n; if (shared[(i + 1) & 255] >= 0) near++; "
                                         u"if (shared[i] == i * 5 + n) own++; i = i + 4; } "
                                         u"out = own * 1000 + near;"));
  auto expected = [](int64_t) { return int64_t{64 * 1000 + 64}; };
  ExpectThreadsStoreTheirResidues(prepared, expected);
}

// Threads reading the members of one object literal in their stores and
// conditions while they all store into another of its members: what they
// read of the member nobody writes is what it holds, and the member they
// all write (each store reads it, so stores on other threads may be lost)
// ends as an Integer its stores can make.
TEST_F(PLParsedStatementTest, ThreadsShareOneObjectsMembers) {
  machine->RunScriptText(context, u"class Job { var n = 0; var out = 0; } var shared = {b: 7, c: 0}; var bad;",
                         u"job.txt");
  ASSERT_FALSE(context->HasException());
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(0, prepared.Prepare(machine, u"var s = 0; var i = 0; while (i < 200) { s = s + shared.b * 2; "
                                         u"if (shared.b - 7 == 0) s = s + 1; shared.c = (shared.c + n) & 255; "
                                         u"i = i + 1; } out = s;"));
  auto expected = [](int64_t) { return int64_t{200 * 15}; };
  for (int repeat = 0; repeat < 20; ++repeat) {
    ExpectThreadsAnswer(prepared, expected, 1, 4, 200, "repeat " + std::to_string(repeat));
    ExpectNoneBad(u"bad = 0; if (!(shared.c instanceof Integer) || shared.c < 0 || shared.c > 255) bad = 1;", repeat);
  }
}

// look14: threads storing into shared globals values that read nothing but
// the global itself (`g = g * 1 + 1`, `f = -f`): each store reads, computes
// and writes under the cell's one look, so no thread's store falls between
// another's read and write and none is lost. The globals hold values only
// their cells hold before the threads start (made by a store, not a
// literal), so every store writes in place.
TEST_F(PLParsedStatementTest, ThreadsStoreIntoGlobalsFromTheirOwnValues) {
  machine->RunScriptText(context, u"class Job { var n = 0; var out = 0; } var g; var f; var bad;", u"job.txt");
  ASSERT_FALSE(context->HasException());
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(0, prepared.Prepare(machine, u"var i = 0; while (i < 300) { g = g * 1 + 1; f = -f; i = i + 1; } "
                                         u"out = 0;"));
  // Four threads, ten runs each (n from the thread's number to 40 by 4):
  // 12,000 stores into each global, so f ends as it starts.
  for (int repeat = 0; repeat < 10; ++repeat) {
    machine->RunScriptText(context, u"g = 5; g = g * 1 + 0; f = 0.5; f = f * 3;", u"reset.txt");
    ASSERT_FALSE(context->HasException());
    ExpectThreadsAnswer(prepared, [](int64_t) { return int64_t{0}; }, 0, 4, 40, "repeat " + std::to_string(repeat));
    ExpectNoneBad(u"bad = 0; if (g != 12005) bad = 1; if (f != 1.5) bad = bad + 2;", repeat);
  }
}

// Threads reading a global's Integer into Integer arithmetic while others
// store Integers and Numbers into it: each read looks at the cell's target
// under the cell's lock, since a store may replace and end that Integer at
// any moment, and reads the value it had before or after the store.
TEST_F(PLParsedStatementTest, ArithmeticReadsAGlobalOtherThreadsReplace) {
  ASSERT_EQ(Run("var g = 1; function work(n) { var s = 0; var seen = 0;"
                " if (n % 2 == 0) { for (var i = 0; i < 4000; i++) { s = g * 2 + i; seen = seen + 1; }"
                " return 'read'; }"
                " for (var i = 0; i < 4000; i++) { g = i * 3 + n; g = i + 0.5; g = i; } return 'stored'; }"
                " result = work(1) + g;"),
            "stored3999");
  const std::vector<std::string> answers = RunOnThreads("work", 4);
  ASSERT_EQ(answers.size(), 4u);
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(answers[t], t % 2 == 0 ? "read" : "stored") << t;
  }
}

// Threads recursing through one function at once, each on a context of its
// own, hold it for their calls' sites without sharing that hold: each
// answers fib's numbers, and when all are done the function has the
// references it had before.
TEST_F(PLParsedStatementTest, ThreadsRecurseThroughOneFunction) {
  ASSERT_EQ(Run("function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(10);"), "55");
  Palimor::PLFunctionObject* fib = GlobalFunction(u"fib");
  ASSERT_NE(fib, nullptr);
  const int32_t references = fib->GetRefCount();
  const auto argument = [](int t, int round) { return 8 + (t + round) % 8; };
  const auto expected = [](int64_t n) {
    int64_t a = 0;
    int64_t b = 1;
    for (int64_t k = 0; k < n; ++k) {
      const int64_t next = a + b;
      a = b;
      b = next;
    }
    return std::to_string(a);
  };
  for (const std::string& failure : CallOnThreads(fib, 4, 20, argument, expected)) {
    EXPECT_EQ(failure, "");
  }
  EXPECT_EQ(fib->GetRefCount(), references);
  EXPECT_EQ(Run("result = fib(12);", false), "144");
}

// A stop requested from another thread ends a loop whose body runs store
// after store, or a structure kernel's call and stores (rounds that test
// the stop once each), or a recursion through fib's body (its if's part
// returned from the test, its sum and its arguments made at the site),
// long before its own end. The request is repeated until the run ends, so
// a request made before the run began is no matter.
TEST_F(PLParsedStatementTest, StopEndsALoopOfStoresOrARecursion) {
  const char16_t* const loops[] = {
      u"while (i < 9000000000000) { s = s + i; i = i + 1; }",
      u"while (i < 9000000000000) { m.mul(v); s = s + i; i = i + 1; }",
      u"function fb(n) { if (n < 2) return n; i = i + 1; return fb(n - 1) + fb(n - 2); } s = fb(90);",
  };
  for (const char16_t* loop : loops) {
    TearDown();
    SetUp();
    // Declared before the stopper starts: a stop that lands before the
    // declarations ran would leave no count to read.
    machine->RunScriptText(context, u"var i = 0; var s = 0; var m = new Matrix4D(); var v = new Vector3D4(1, 2, 3, 1);",
                           u"declare.txt");
    ASSERT_FALSE(context->HasException()) << TakeMessage();
    std::atomic<bool> ended{false};
    std::thread stopper([&] {
      while (!ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        context->RequestStop();
      }
    });
    machine->RunScriptText(context, loop, u"stop.txt");
    ended = true;
    stopper.join();
    const std::string text = ZorvikTest::Utf8(SSystem::SString(loop));
    EXPECT_EQ(Palimor::controlStop, context->GetControlState()) << text;
    context->ClearControlState();
    Palimor::PLObject* count = machine->GetMember(context, u"i");
    ASSERT_NE(nullptr, count) << text;
    int64_t rounds = 0;
    ASSERT_TRUE(count->GetInteger(rounds)) << text;
    EXPECT_LT(rounds, int64_t{9000000000000}) << text;
    context->ReleaseObject(count);
  }
}

}  // namespace
