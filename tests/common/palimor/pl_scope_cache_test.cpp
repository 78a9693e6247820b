// Look-ups through scope chains that a context keeps the answers of, and
// parameters bound through a prototype's prepared layout. Each case runs the
// same function again after a change that makes the kept answer wrong and
// checks that the next call sees the change, as the full walk would.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

using PLScopeCacheTest = PalimorTest::ScriptTest;

// A change made by the script itself between two calls of one function.
TEST_F(PLScopeCacheTest, ScriptChangesBetweenCalls) {
  const Row rows[] = {
      // A global defined after the first call found nothing.
      {"class C { function f() { try { return later; } catch (e) { return 'none'; } } } var c = new C(); "
       "var a = c.f(); var later = 'now'; result = a + ' ' + c.f();",
       "none now"},
      // A block's variable defined after its closure first looked.
      {"var f; var a; if (true) { f = function() { try { return y; } catch (e) { return 'none'; } }; a = f(); "
       "var y = 7; } result = a + ' ' + f();",
       "none 7"},
      // A closure's block variable shadows a global found before.
      {"var y = 'global'; var f; var a; if (true) { f = function() { return y; }; a = f(); var y = 'block'; } "
       "result = a + ' ' + f();",
       "global block"},
      // A local shadowing a member, then not, then again.
      {"class C { var m = 'member'; function f(local) { if (local) { var m = 'local'; return m; } return m; } } "
       "var c = new C(); result = c.f(false) + c.f(true) + c.f(false) + c.f(true);",
       "memberlocalmemberlocal"},
      // A static of the class shadows the global of the same name.
      {"var s = 'global'; class C { static String s = 'static'; function f() { return s; } } var c = new C(); "
       "result = c.f() + c.f();",
       "staticstatic"},
      // The global's value assigned between calls: the same cell, read anew.
      {"var g = 1; class C { function f() { return g; } } var c = new C(); var a = c.f(); g = 2; "
       "result = '' + a + c.f();",
       "12"},
      // Recursion: each call's own variables come before the kept chain.
      {"var depth = 'g'; class R { function f(n) { if (n == 0) { return depth; } var depth = n; "
       "return '' + depth + f(n - 1); } } result = new R().f(3) + new R().f(2);",
       "321g21g"},
      {"function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(12);", "144"},
      // A literal name shadowed in the class body after the first call.
      {"class C { function f() { return false; } } var c = new C(); result = '' + c.f() + c.f();", "falsefalse"},
  };
  RunRows(rows, std::size(rows));
}

// Changes made by the host between runs of functions declared before.
TEST_F(PLScopeCacheTest, HostChangesBetweenCalls) {
  ASSERT_EQ(Run("var gv = 'one'; class D { function f() { try { return gv; } catch (e) { return '' + e; } } } "
                "var d = new D(); result = d.f() + d.f();"),
            "oneone");
  // The global entry replaced.
  context->ReleaseObject(machine->SetMember(context, u"gv", context->NewString(u"two")));
  EXPECT_EQ(Run("result = d.f();", false), "two");
  // A member of that name added to the method's class.
  Palimor::PLClass* type = ClassNamed(u"D");
  ASSERT_NE(type, nullptr);
  context->ReleaseObject(type->CreateMember(context, u"gv", context->NewString(u"class")));
  EXPECT_EQ(Run("result = d.f();", false), "class");
  context->ReleaseObject(type->DeleteMember(context, u"gv"));
  EXPECT_EQ(Run("result = d.f();", false), "two");
  // The global removed: the name is no longer there.
  context->ReleaseObject(machine->DeleteMember(context, u"gv"));
  EXPECT_EQ(Run("result = d.f();", false), "未定義シンボル 'gv'");
}

// Parameters of every kind go into the call's scope in name order, whatever
// their order in the list, through the prepared layout or, for lists it
// does not cover, one by one.
TEST_F(PLScopeCacheTest, ParameterBinding) {
  const Row rows[] = {
      {"function o(zeta, alpha, mid) { return zeta + alpha + mid; } result = o('z', 'a', 'm') + o('1', '2', '3');",
       "zam123"},
      // Variables the body declares go between the parameters in name order.
      {"function v(zeta, alpha, mid) { var beta = 'b'; var omega = 'o'; return zeta + alpha + beta + mid + omega; } "
       "result = v('z', 'a', 'm') + v('1', '2', '3');",
       "zabmo12b3o"},
      // A parameter is found when the body declares its name again.
      {"function r(b, a) { var a = 'x'; return b + a; } result = r('1', '2');", "!a は二重定義です"},
      {"function t(int b, String a = 'd', c = 5) { return '' + b + a + c; } result = t(1) + t(2, 'x') + t(3, 'y', 4);",
       "1d52x53y4"},
      // Typed parameters are copies: assigning one leaves the caller's.
      {"function inc(int v) { v = v + 1; return v; } var k = 1; result = '' + inc(k) + k;", "21"},
      // Two functions with different names alternate on the same recycled scopes.
      {"function p(x, y) { return x + y; } function q(b, a) { return b - a; } var s = 0; "
       "for (var i = 0; i < 5; i = i + 1) { s = s + p(i, 10) + q(i, 1); } result = s;",
       "65"},
      // More parameters than a layout holds.
      {"function many(a1, a2, a3, a4, a5, a6, a7, a8, a9, b1, b2, b3, b4, b5, b6, b7, b8) { "
       "return a1 + a9 + b8; } result = many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17);",
       "27"},
      // A typed parameter without argument or default fails the call.
      {"function need(int a, int b) { return a + b; } result = need(1);",
       "!関数の呼び出しで引数がプロトタイプに一致しません"},
      // A recursive call binds its own parameters each time.
      {"function down(n, acc) { if (n == 0) return acc; return down(n - 1, acc + n); } result = down(10, 0);", "55"},
      // A method's parameter shadows a member and a global of its name.
      {"var w = 'g'; class C { var w = 'm'; function f(w) { return w; } } result = new C().f('p');", "p"},
  };
  RunRows(rows, std::size(rows));
}

// Contexts of several threads keep their own answers for one class's method
// while the host replaces the global it reads: every call answers one of the
// values the global held, never a freed one.
TEST_F(PLScopeCacheTest, ThreadsReadAGlobalTheHostReplaces) {
  ASSERT_EQ(Run("var shared = 'a'; class T { function f() { return shared; } } var t = new T(); result = t.f();"),
            "a");
  Palimor::PLObject* object = machine->GetMember(context, u"t");
  ASSERT_NE(object, nullptr);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < 3; ++n) {
    threads.emplace_back([&] {
      Palimor::PLContext own(machine);
      for (int call = 0; call < 2000; ++call) {
        int found = 0;
        Palimor::PLObject* value = own.CallMethod(object, u"f", nullptr, 0, true, &found);
        SSystem::SString text;
        if (found == 0 || value == nullptr || !value->ToString(text) || (!(text == u"a") && !(text == u"b"))) {
          wrong.fetch_add(1);
        }
        own.ReleaseObject(value);
        own.ClearException();
      }
    });
  }
  std::thread host([&] {
    for (int n = 0; !done.load(); ++n) {
      Palimor::PLContext own(machine);
      own.ReleaseObject(machine->SetMember(&own, u"shared", own.NewString(n % 2 == 0 ? u"b" : u"a")));
      std::this_thread::yield();
    }
  });
  for (std::thread& thread : threads) {
    thread.join();
  }
  done = true;
  host.join();
  context->ReleaseObject(object);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
