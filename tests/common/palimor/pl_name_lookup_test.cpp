// Name and class look-ups as the interpreter caches them: a symbol remembers
// which class its name meant until a class or global member changes, block
// scopes get their namespace with their first variable, and a statement that
// starts with a variable looks it up once. Each case checks that the cached
// answer never outlives the change that makes it wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

using PLNameLookupTest = PalimorTest::ScriptTest;

// probe() runs the same tokens each call: a declaration typed by a class name
// and the name as a value, caught while the name means nothing.
constexpr const char* kProbe =
    "function probe() { try { LaterError e = null; var k = LaterError; return 'declared'; } "
    "catch (x) { return 'missing: ' + x; } }";
constexpr const char* kMissing = "missing: 未定義シンボル 'LaterError'";

TEST_F(PLNameLookupTest, ClassRegisteredAfterTheStatementFirstRan) {
  ASSERT_EQ(Run(std::string(kProbe) + " result = probe();"), kMissing);
  // Again, so the miss is what the symbols have cached.
  ASSERT_EQ(Run("result = probe();", false), kMissing);
  machine->DefineExceptionClass(u"LaterError");
  EXPECT_EQ(Run("result = probe();", false), "declared");
}

TEST_F(PLNameLookupTest, GlobalClassMemberAddedAndRemoved) {
  Palimor::PLClass* exception = ClassNamed(u"Exception");
  ASSERT_NE(exception, nullptr);
  context->ReleaseObject(machine->CreateMember(context, u"LaterError", Palimor::PLObject::Retain(exception)));
  ASSERT_EQ(Run(std::string(kProbe) + " result = probe();"), "declared");
  ASSERT_EQ(Run("result = probe();", false), "declared");
  context->ReleaseObject(machine->DeleteMember(context, u"LaterError"));
  EXPECT_EQ(Run("result = probe();", false), kMissing);
  // A class declared by a script is a global member too.
  EXPECT_EQ(Run("class LaterError extends Exception { } result = probe();", false), "declared");
}

TEST_F(PLNameLookupTest, ScopesAndShadowing) {
  const Row rows[] = {
      // A block's variable shadows the outer one only inside the block.
      {"var x = 1; var seen = ''; if (true) { var x = 2; seen = seen + x; } seen = seen + x; result = seen;", "21"},
      {"var x = 'g'; function f() { var x = 'f'; var s = ''; if (true) { var x = 'b'; s = s + x; } "
       "return s + x; } result = f() + x;",
       "bfg"},
      // Every run of a loop body is a fresh scope: redeclaring is no error.
      {"var s = 0; var i = 0; while (i < 4) { var k = i * 2; s = s + k; i = i + 1; } result = s;", "12"},
      {"var s = ''; for (var i = 0; i < 3; i = i + 1) { var t = i; if (t >= 0) { var t = 'x'; s = s + t; } s = s + t; } "
       "result = s;",
       "x0x1x2"},
      // A closure made in a block sees the block's later variables.
      {"var f; if (true) { f = function() { return y; }; var y = 7; } result = f();", "7"},
      {"var fs = []; for (var i = 0; i < 3; i = i + 1) { var v = i * 10; fs.push(function() { return v; }); } "
       "result = '' + fs[0]() + fs[1]() + fs[2]();",
       "01020"},
      // A variable holding a class starts a declaration; holding anything
      // else, an expression.
      {"var K = Exception; K e = new Exception('held'); result = e;", "held"},
      {"var K = 5; K = K + 1; result = K;", "6"},
      {"var K = Exception; K = 3;", "!定義名が記述されていません"},
      // The same through a member path.
      {"var holder = {k: Exception}; holder.k e = new Exception('path'); result = e;", "path"},
      {"var o = {n: 1}; o.n = o.n + 1; o.n = o.n * 5; result = o.n;", "10"},
      {"var o = {n: 1}; o.missing.x = 1;", "!null ポインタに対して x メンバを参照しています"},
      // The name of a class wins over a variable of that name in a type.
      {"var n = 0; function g() { var Exception = 1; Exception e = new Exception('c'); return '' + e; } "
       "result = g();",
       "c"},
      {"result = 0; undefinedName = 1;", "!未定義シンボル 'undefinedName'"},
  };
  RunRows(rows, std::size(rows));
}

// Inside a method a name is looked for in its locals, its object, the
// object's class and bases (statics, functions), the class body's scope and
// the globals, in that order.
TEST_F(PLNameLookupTest, NamesInsideMethods) {
  const Row rows[] = {
      {"class A { static int s = 4; } class B extends A { function f() { return s + 1; } } result = new B().f();",
       "5"},
      {"class A { static int s = 4; } class B extends A { static int s = 9; function f() { return s; } }"
       "result = new B().f();",
       "9"},
      {"var g = 'global'; class C { var g = 'member'; function f() { return g; } } result = new C().f();", "member"},
      {"var g = 'global'; class C { function f(String g) { return g; } } result = new C().f('argument');",
       "argument"},
      {"var g = 'global'; class C { function f() { return g; } } result = new C().f();", "global"},
      {"class C { function h() { return 'h'; } function f() { var m = h; return m(); } } result = new C().f();",
       "h"},
      {"var n = 1; class C { function f() { n = n + 1; return n; } } var c = new C(); c.f(); result = c.f();", "3"},
      // Literal names are looked up first: a variable of that name wins.
      {"class C { function f() { return false; } } result = new C().f();", "false"},
      {"class C { var false = 'shadowed'; function f() { return false; } } result = new C().f();", "shadowed"},
      {"class C { function f() { return nowhere; } } result = new C().f();", "!未定義シンボル 'nowhere'"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLNameLookupTest, RecursionSeesEachCallsOwnVariables) {
  const Row rows[] = {
      {"function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(15);", "610"},
      // Each level's block variable and parameter stay its own across the
      // inner calls.
      {"function f(n) { if (n == 0) return ''; var mine = n; while (true) { var inner = n * 2; var rest = f(n - 1); "
       "return rest + mine + ':' + inner + ' '; } } result = f(4);",
       "1:2 2:4 3:6 4:8 "},
      // The function's own name shadowed by a parameter deeper down.
      {"function h(n, h2) { if (n == 0) return h2; return h(n - 1, h2 + n); } result = h(5, 0);", "15"},
      {"function m(m) { return m + 1; } result = m(1);", "2"},
  };
  RunRows(rows, std::size(rows));
}

// Threads run one prepared script's tokens at once, each on its own context,
// while classes are registered on the machine, which changes the stamp that
// every cached class answer depends on.
TEST_F(PLNameLookupTest, ThreadsShareTheTokensWhileClassesChange) {
  std::string source =
      "(function() { var s = 0; for (var i = 0; i < 300; i = i + 1) { Exception e = new Exception('m' + i); "
      "var k = i; if (e != null) { var one = 1; s = s + k + one; } } return s; })()";
  std::replace(source.begin(), source.end(), '\'', '"');
  SSystem::SString text = ZorvikTest::Utf16(source);
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(prepared.Prepare(machine, text.GetString()), 0);
  // 0 + 1 + ... + 299, plus one per round.
  const std::string expected = std::to_string(299 * 300 / 2 + 300);
  std::atomic<bool> done{false};
  std::thread registrar([&] {
    for (int n = 0; !done.load(); ++n) {
      SSystem::SString name = ZorvikTest::Utf16("RaceError" + std::to_string(n % 64));
      machine->DefineExceptionClass(name.GetString());
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  std::vector<std::string> results(4);
  for (size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      Palimor::PLContext own(machine);
      for (int run = 0; run < 5; ++run) {
        Palimor::PLCodeStream code = prepared.GetCode();
        code.SetCursor(0);
        Palimor::PLObject* value = own.EvaluateCode(code, nullptr);
        SSystem::SString answer;
        if (value == nullptr || !value->ToString(answer) || own.HasException()) {
          results[t] = "failed";
          own.ClearException();
        } else if (run == 0 || results[t] == ZorvikTest::Utf8(answer)) {
          results[t] = ZorvikTest::Utf8(answer);
        } else {
          results[t] = "changed";
        }
        own.ReleaseObject(value);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  done = true;
  registrar.join();
  for (const std::string& result : results) {
    EXPECT_EQ(result, expected);
  }
}

}  // namespace
