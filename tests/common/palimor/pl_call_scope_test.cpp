// A call's scope is kept by its context for the next call at the same depth:
// scripts whose calls would see a kept scope's leftovers if one were reused
// wrongly (a closure's captured parameters, another prototype's names, a
// local the body declared, a throw through nested calls), a call site's
// arguments, the call depth cap, and calls of one function from two threads at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_structured_pointer.h"
#include "common/palimor/pl_virtual_machine.h"
#include "linux/platform/pf_single_threaded.h"
#include "support/engine_heap_child.h"
#include "support/small_script_stack.h"
#include "common/system/s_limits.h"
#include "common/system/s_procedure.h"
#include "common/system/s_thread.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLObject;
class PLCallScopeTest : public PalimorTest::ScriptTest {
 protected:
  // Each row after prelude on a machine of its own (a probe's count starts
  // from zero).
  void RunRowsAlone(const std::string& prelude, const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      TearDown();
      SetUp();
      EXPECT_EQ(Run(prelude + rows[i].source), rows[i].expected) << rows[i].source;
    }
  }
  // Each row after prelude on a machine of its own, in a child that has
  // one thread: the ways such a process takes (cells read without their
  // locks) are no longer taken here once another test started a thread.
  void ExpectRowsOnOneThread(const std::string& prelude, const Row* rows, size_t count) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          CHILD_CHECK(ZPlatform::IsSingleThreaded());
          bool same = true;
          for (size_t i = 0; i < count; ++i) {
            TearDown();
            SetUp();
            const std::string answer = Run(prelude + rows[i].source);
            if (answer != rows[i].expected) {
              std::fprintf(stderr, "%s\nanswered %s\n", rows[i].source, answer.c_str());
              same = false;
            }
          }
          CHILD_CHECK(same);
          CHILD_CHECK(ZPlatform::IsSingleThreaded());
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
  struct CallCase {
    const char* source;  // CALL(call); stands for a method call
    const char* expected;
  };
  // Each case after prelude and "var e;" on a machine of its own, twice:
  // its calls as statements (`call;`) and as expressions (`e = call;`).
  void ExpectBothCallForms(const std::string& prelude, std::initializer_list<CallCase> cases) {
    for (const CallCase& c : cases) {
      for (const char* form : {"", "e = "}) {
        std::string source = c.source;
        for (size_t at; (at = source.find("CALL(")) != std::string::npos;) {
          const size_t end = source.find(");", at);
          source.replace(at, end + 2 - at, form + source.substr(at + 5, end - at - 5) + ";");
        }
        TearDown();
        SetUp();
        EXPECT_EQ(Run(prelude + "var e; " + source), c.expected) << source;
      }
    }
  }
  // Runs script, whose result must be first, then has four threads call
  // the function its global name holds for 20 rounds each: every round
  // answers expected(its argument).
  void ExpectThreadsAnswer(const char* script, const char* first, const char16_t* name,
                           const std::function<int64_t(int, int)>& argument,
                           const std::function<std::string(int64_t)>& expected) {
    ASSERT_EQ(Run(script), first);
    auto* callable = GlobalFunction(name);
    ASSERT_NE(callable, nullptr);
    for (const std::string& failure : CallOnThreads(callable, 4, 20, argument, expected)) {
      EXPECT_EQ(failure, "");
    }
  }
};

TEST_F(PLCallScopeTest, ClosuresKeepTheParametersTheyCaptured) {
  const Row rows[] = {
      // Each closure holds its own call's scope: the next call makes another.
      {"function mk(n) { return function() { return n; }; } var a = mk(1); var b = mk(2); "
       "result = '' + a() + b() + a();",
       "121"},
      // A closure that only lived during the call lets its scope go; the
      // next call at that depth sees its own argument only.
      {"function f(n) { var g = function() { return n * 10; }; return g(); } result = '' + f(1) + ',' + f(2);",
       "10,20"},
      // A closure kept by the call after one that was not.
      {"function f(n, keep) { var g = function() { return n; }; if (keep) return g; return null; } "
       "f(5, false); var kept = f(7, true); f(9, false); result = kept();",
       "7"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLCallScopeTest, ParametersOfTheNextCallAreItsOwn) {
  const Row rows[] = {
      // Two prototypes at the same depth, each with its own names.
      {"function p(a) { return a; } function q(b) { return b * 10; } result = p(1) + q(2) + p(3);", "24"},
      {"function p(a) { return a; } function q(b) { return a; } p(1); result = q(2);", "!未定義シンボル 'a'"},
      // Three prototypes taking turns at one depth.
      {"function p(a) { return a; } function q(b, c) { return b + c; } function r(d) { return d * 100; } "
       "var s = 0; for (var i = 0; i < 3; i = i + 1) s = s + p(i) + q(i, 1) + r(i); result = s;",
       "309"},
      // A local of the body is gone at the next call.
      {"function f(n) { if (n == 0) return t; var t = n; return t; } f(1); result = f(0);",
       "!未定義シンボル 't'"},
      {"function f(n) { var t = n * 2; return t; } result = f(1) + f(2) + f(3);", "12"},
      // An assigned parameter starts the next call from its argument.
      {"function f(x) { x = x + 100; return x; } f(1); result = f(5);", "105"},
      // Missing arguments: none accepted without a default, a default is the
      // default.
      {"function f(a, b) { return b == null; } f(1, 2); result = f(1);", "!関数の呼び出しで引数がプロトタイプに一致しません"},
      {"function f(a, b = 4) { return a + b; } f(1, 2); result = '' + f(1) + f(1, 1);", "52"},
      // Too many arguments are refused unless the function takes any number;
      // a null argument and an object given to the parameter in the body
      // are that call's alone.
      {"function f(a) { return a; } f(1); result = f(1, 2);", "!関数の呼び出しで引数がプロトタイプに一致しません"},
      {"function f(a, ...) { return a; } f(1); result = '' + f(2, 3) + f(4);", "24"},
      {"function f(a) { return a == null ? 'n' : 'v'; } f(1); result = f(null) + f(2) + f(null);", "nvn"},
      {"function f(a) { a = {v: a}; return a.v; } f(1); result = '' + f(2) + f(3);", "23"},
      // Typed parameters are copies, untyped ones share their argument.
      {"function inc(int n) { n = n + 1; return n; } var k = 1; inc(k); result = '' + inc(k) + k;", "21"},
      {"function put(o) { o.v = o.v + 1; } var o = {v: 1}; put(o); put(o); result = o.v;", "3"},
      {"function f(int n, m) { return n + m; } f(1, 2); result = '' + f(3, 4) + f(5, 6);", "711"},
  };
  RunRows(rows, std::size(rows));
}

// Calls without parameters (closures, plain functions, methods) at one
// depth one after another: each starts from an empty scope of its own,
// whatever the call before it declared, captured, threw or was given, and
// extra arguments are refused unless the function takes any number.
TEST_F(PLCallScopeTest, CallsWithoutParametersStartFromNothing) {
  const Row rows[] = {
      {"function f() { return 1; } f(); result = f(2);", "!関数の呼び出しで引数がプロトタイプに一致しません"},
      {"function f(...) { return 7; } f(); result = '' + f(1, 2) + f() + f(3);", "777"},
      {"var c = 0; function f() { c = c + 1; if (c == 2) return t; var t = c; return t; } f(); result = f();",
       "!未定義シンボル 't'"},
      {"var c = 0; function f() { c = c + 1; if (c == 3) return t; if (c == 1) return 0; var t = c; return t; } "
       "result = '' + f() + f() + f();",
       "!未定義シンボル 't'"},
      {"function p(a) { return a; } function q() { return a; } p(1); result = q();", "!未定義シンボル 'a'"},
      {"function q() { var a = 3; return a; } function p(a) { return a; } q(); result = '' + p(1) + q() + p(2);",
       "132"},
      {"function counter(step) { var n = 0; return function() { n += step; return n; }; } "
       "var a = counter(1); var b = counter(10); var s = ''; "
       "for (var i = 0; i < 3; i++) s = s + a() + ',' + b() + ';'; result = s;",
       "1,10;2,20;3,30;"},
      {"function f() { var x = 0; return function() { x = x + 1; return x; }; } var g = f(); var h = f(); g(); "
       "result = '' + g() + h() + g();",
       "213"},
      {"class K { var n = 0; function get() { return n; } } var a = new K(); a.n = 1; var b = new K(); b.n = 2; "
       "result = '' + a.get() + b.get() + a.get() + b.get();",
       "1212"},
      {"var n = 0; function f() { n = n + 1; if (n < 5) return f() + 1; return 0; } result = '' + f() + n;", "45"},
      {"var k = 0; function f() { k = k + 1; if (k == 1) throw 'a' + k; return k; } var s = ''; "
       "try { f(); } catch (e) { s = e; } result = s + f() + f();",
       "a123"},
      {"function f() { return f(); } result = f();", "!関数の呼び出しが深すぎます"},
  };
  RunRows(rows, std::size(rows));
}

// What a parameter's name reads in each shape a plain function's body may
// take: the parameter assigned before the body recurses with it, a global
// and a caller's parameter of the same name, the function replaced while it
// runs, a with-scope and `this` members of that name, and a throw through
// several depths before the next calls.
TEST_F(PLCallScopeTest, AParameterReadsItsOwnCallsValueInEveryShape) {
  const Row rows[] = {
      {"function f(n) { if (n < 1) return 0; n = n - 1; return 1 + f(n); } result = f(5);", "5"},
      {"var n = 100; function f(n) { n = n + 1; return n; } result = '' + f(1) + ',' + n;", "2,100"},
      {"var n = 7; function g() { return n; } function f(n) { return n * 10 + g(); } result = f(3);", "37"},
      {"function a(n) { if (n <= 0) return '.'; return '' + n + b(n - 1) + n; } "
       "function b(n) { return '<' + a(n) + '>'; } result = a(2);",
       "2<1<.>1>2"},
      {"var log = ''; var f = function(n) { if (n == 1) { f = function(k) { return 'new' + k; }; } log = log + n; "
       "if (n > 0) return f(n - 1); return 'end'; }; result = f(2) + ',' + log;",
       "new0,21"},
      {"function f(n) { var o = {n: 'o'}; var s = ''; with (o) { s = s + n; } return s + n; } "
       "result = f(1) + f(2);",
       "o1o2"},
      {"class K { var n = 'm'; function f(n) { return n + this.n; } } var k = new K(); "
       "result = k.f('p') + k.f('q');",
       "pmqm"},
      {"function f(n) { if (n == 0) throw 'z' + n; return f(n - 1) + n; } "
       "function g(n) { if (n == 0) return 0; return g(n - 1) + n; } var s = ''; "
       "try { f(3); } catch (e) { s = e; } result = s + ',' + g(3) + ',' + g(4) + ',' + g(3);",
       "z0,6,10,6"},
  };
  RunRows(rows, std::size(rows));
}

// A structure parameter's kept variable still views the last call's
// argument when the next call starts: each call sees its own argument's
// bytes as they are then, whatever the call before viewed or kept.
TEST_F(PLCallScopeTest, StructureParametersViewEachCallsOwnArgument) {
  constexpr const char* kStructs =
      "struct R { int x; int y; }; struct S { int x; }; var a = new R(); a.x = 1; var b = new R(); b.x = 2; ";
  const Row rows[] = {
      // The same argument again, with its bytes changed between the calls.
      {"function get(R r) { return '' + r.x; } var t = get(a); a.x = 7; t = t + get(a) + get(b) + get(a); "
       "result = t;",
       "1727"},
      // Elements of one array: one buffer at other offsets.
      {"var rs = new R(3); rs[0].x = 4; rs[1].x = 5; rs[2].x = 6; function get(R r) { return '' + r.x; } "
       "result = get(rs[0]) + get(rs[1]) + get(rs[1]) + get(rs[2]) + get(rs[0]) + get(a);",
       "455641"},
      // A body that re-points its parameter: the next call views its own.
      {"function f(R r, R o) { var v = r.x; r = o; return '' + v + r.x; } result = f(a, b) + f(a, b) + f(b, a);",
       "121221"},
      // A parameter held past its call keeps the bytes it viewed then.
      {"var held = null; function keep(R r) { if (held == null) held = r; return r.x; } keep(a); keep(b); a.x = 9; "
       "result = '' + held.x + keep(b) + held.x;",
       "929"},
      {"var all = []; function keep(R r) { all.push(r); } keep(a); keep(b); keep(a); b.x = 3; "
       "result = '' + all[0].x + all[1].x + all[2].x;",
       "131"},
      // A refused argument after a kept view, then null, then a Rect again.
      {"function get(R r) { return r == null ? 'none' : '' + r.x; } var e = ''; get(a); "
       "try { get(new S()); } catch (x) { e = 'refused'; } result = e + get(null) + get(b) + get(a);",
       "refusednone21"},
  };
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(std::string(kStructs) + row.source), row.expected) << row.source;
  }
}

TEST_F(PLCallScopeTest, TypedParametersAreAssignedAsNewVariablesWouldBe) {
  const Row rows[] = {
      // The variable a typed parameter keeps between calls is its own copy:
      // a change in one call never reaches the argument or the next call.
      {"function inc(int n) { n = n + 1; return n; } var k = 5; result = '' + inc(1) + inc(k) + inc(1) + k;", "2625"},
      {"function f(double x, long y) { return '' + x + ':' + y; } f(1.5, 2); result = f(3, 4) + ',' + f(0.25, 7);",
       "3:4,0.25:7"},
      {"function t(boolean b) { return b ? 'y' : 'n'; } result = t(true) + t(false) + t(true);", "yny"},
      // An int parameter reduces its argument each call.
      {"function low(byte b) { return b; } result = '' + low(300) + ',' + low(5) + ',' + low(-129);", "44,5,127"},
      // A refused argument raises as a new variable's assignment does, and
      // the next call works.
      {"function f(int n) { return n; } f(1); var e = ''; try { f('x'); } catch (x) { e = 'caught'; } "
       "result = e + f(2);",
       "caught2"},
      // A variable the body handed on is the holder's: the next call's own
      // variable is another one.
      {"var held = null; function f(int n) { if (held == null) held = n; return n; } f(1); f(2); f(3); "
       "result = held;",
       "1"},
      {"var all = []; function f(int n) { all.push(n); } f(1); f(2); f(3); result = '' + all[0] + all[1] + all[2];",
       "123"},
      // A closure that captured a typed parameter keeps its call's value.
      {"function mk(int n) { return function() { return n; }; } var a = mk(1); var b = mk(2); "
       "result = '' + a() + b() + mk(3)() + a();",
       "1231"},
      // Object parameters share their argument; a call without one sees null.
      {"class P { var v = 0; } function bump(P p) { if (p == null) return -1; p.v = p.v + 1; return p.v; } "
       "var o = new P(); bump(o); var q = new P(); result = '' + bump(o) + bump(null) + bump(q) + o.v;",
       "2-112"},
      {"class P { } class Q { } function take(P p) { return 'ok'; } take(new P()); var e = ''; "
       "try { take(new Q()); } catch (x) { e = 'refused'; } result = e + take(new P());",
       "refusedok"},
      // A structure parameter views its argument's bytes, each call its own.
      {"struct R { int x; int y; }; function fill(R r, int v) { r.x = v; r.y = v * 2; } var a = new R(); "
       "var b = new R(); fill(a, 1); fill(b, 5); fill(a, 3); result = '' + a.x + a.y + b.x + b.y;",
       "36510"},
      {"struct R { int x; }; struct S { int x; }; function get(R r) { return r == null ? 'none' : '' + r.x; } "
       "var a = new R(); a.x = 4; var e = ''; get(a); try { get(new S()); } catch (x) { e = 'refused'; } "
       "result = get(a) + e + get(null) + get(a);",
       "4refusednone4"},
      // Defaults of typed parameters are fresh copies each call.
      {"function d(int n = 10) { n = n + 1; return n; } result = '' + d() + d(1) + d();", "11211"},
      // A kept number variable takes each call's Integer or Number as a
      // declared variable of its type takes it, whatever the last call gave.
      {"long big = 50000; big = big * 100000; int small = -129; var whole = [-7, 300, 0, big, small]; "
       "var vs = [2.5, -2.5, 2.7]; var i = 0; while (i < whole.length()) { vs.push(whole[i]); i = i + 1; } "
       "function fd(double x) { return x; } function gd(v) { double d = v; return d; } "
       "function fi(int x) { return x; } function gi(v) { int d = v; return d; } "
       "function fb(byte x) { return x; } function gb(v) { byte d = v; return d; } "
       "function fl(long x) { return x; } function gl(v) { long d = v; return d; } "
       "var t = ''; i = 0; while (i < vs.length()) { t = t + (fd(vs[i]) == gd(vs[i])); i = i + 1; } "
       "t = t + ','; i = 0; while (i < whole.length()) { var v = whole[i]; "
       "t = t + (fi(v) == gi(v)) + (fb(v) == gb(v)) + (fl(v) == gl(v)) + ','; i = i + 1; } "
       "result = t + fd(-7) + ':' + fd(2.5) + ':' + fb(300) + ':' + fb(small) + ':' + fl(big) + ':' + fd(small);",
       "truetruetruetruetruetruetruetrue,truetruetrue,truetruetrue,truetruetrue,truetruetrue,truetruetrue,"
       "-7:2.5:44:127:5000000000:-129"},
      // A kept object parameter takes an instance of a derived class as it
      // is, refuses another class as a new variable does, and takes null.
      {"class P { var v = 1; } class D extends P { } class Q { } function k(P p) { return p; } "
       "var d = new D(); d.v = 2; var p = new P(); var e = ''; k(p); "
       "var r = '' + (k(d) == d) + k(d).v + (k(p) == p); try { k(new Q()); } catch (x) { e = 'refused'; } "
       "result = r + e + (k(null) == null) + k(d).v;",
       "true2truerefusedtrue2"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLCallScopeTest, OneCallSiteSeesEachCallsOwnCallee) {
  const Row rows[] = {
      // A function value replaced between two calls at one call site.
      {"var f = function(n) { return n; }; var s = ''; for (var i = 0; i < 3; i = i + 1) { s = s + f(i); "
       "if (i == 0) f = function(n) { return n * 10; }; } result = s;",
       "01020"},
      // Overloads chosen by the argument's kind at one site.
      {"class A {} class B {} class K { function k(int a) { return 'i' + a; } function k(A a) { return 'a'; } "
       "function k(B b) { return 'b'; } } var v = [1, new A(), 2, new B(), new B(), new A(), 3]; var o = new K(); "
       "var s = ''; for (var i = 0; i < 7; i = i + 1) s = s + o.k(v[i]); result = s;",
       "i1ai2bbai3"},
      // A method called on objects taking turns at one depth reads each
      // one's members; an object made at a freed one's place is read anew.
      {"class C { var v = 0; function get() { return v; } } var a = new C(); a.v = 1; var b = new C(); b.v = 2; "
       "result = '' + a.get() + b.get() + a.get();",
       "121"},
      {"class C { var v = 0; function get() { return v; } } var s = ''; "
       "for (var i = 0; i < 4; i = i + 1) { var o = new C(); o.v = i; s = s + o.get(); o = null; } result = s;",
       "0123"},
      // Objects of two classes with the same method body at one site.
      {"class A { var v = 'a'; function get() { return v; } } class B extends A { var w = 'b'; "
       "function get() { return w; } } var xs = [new A(), new B(), new A()]; var s = ''; "
       "for (var i = 0; i < 3; i = i + 1) s = s + xs[i].get(); result = s;",
       "aba"},
      // A global the body reads changes between calls.
      {"var g = 1; function rd() { return g; } var r = '' + rd(); g = 2; r = r + rd(); result = r;", "12"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLCallScopeTest, RecursionAndThrowsEndTheirFrames) {
  const Row rows[] = {
      {"function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(15);", "610"},
      // Deeper than the kept depths: the scopes below and above both serve.
      {"function sum(n) { if (n == 0) return 0; return n + sum(n - 1); } result = '' + sum(200) + ',' + sum(3);",
       "20100,6"},
      // A throw from deep inside unwinds every call; the next calls at the
      // same depths see their own parameters.
      {"function down(n) { if (n == 0) throw 'bottom'; return down(n - 1); } var caught = ''; "
       "try { down(10); } catch (e) { caught = e; } "
       "function add(a, b) { return a + b; } function depth(n, a) { if (n == 0) return add(a, 1); "
       "return depth(n - 1, a); } result = caught + depth(8, 41);",
       "bottom42"},
      {"function bad(n) { if (n == 3) return missing; return bad(n + 1); } try { bad(0); } catch (e) { } "
       "result = bad(3) ;",
       "!未定義シンボル 'missing'"},
  };
  RunRows(rows, std::size(rows));
}

// A call keeps its caller's `this` for its whole length and makes it current
// again at its end, and gives the caller back the control state and pending
// return value it found: methods calling methods of their own object, of
// another object and plain functions, a callee that drops the caller's last
// outside reference, a throw through a method, calls from loops that break
// and continue and from a finally part run while a return is pending.
TEST_F(PLCallScopeTest, ACallGivesItsCallerItsThisAndStateBack) {
  const std::string kClass =
      "class P { var v = 1; var other = null; "
      "function own() { return v; } "
      "function up() { v = v + 1; return own(); } "
      "function viaOther() { return other.own() * 10 + v; } "
      "function viaPlain() { return twice(v) + v; } "
      "function viaClosure() { var k = function(a) { return a + v; }; return k(100) + v; } "
      "function nested() { return up() * 100 + viaOther(); } "
      "function dropSelf() { keep = null; return gone() + v; } "
      "function throwing() { try { boom(); } catch (e) { return e + v; } return 0; } } "
      "function twice(a) { return a * 2; } function gone() { return 1; } function boom() { throw 'b'; } "
      "var keep = null; ";
  const Row rows[] = {
      {"var p = new P(); result = '' + p.up() + ',' + p.up() + ',' + p.v;", "2,3,3"},
      {"var p = new P(); var q = new P(); q.v = 5; p.other = q; result = p.viaOther();", "51"},
      {"var p = new P(); p.v = 4; result = p.viaPlain();", "12"},
      {"var p = new P(); p.v = 3; result = p.viaClosure();", "106"},
      {"var p = new P(); var q = new P(); q.v = 7; p.other = q; result = p.nested();", "272"},
      {"keep = new P(); keep.v = 6; result = keep.dropSelf() + ',' + (keep == null);", "7,true"},
      {"var p = new P(); p.v = 2; result = p.throwing();", "b2"},
      {"function g() { return 1; } "
       "function f() { var i = 0; while (true) { i = i + g(); if (i > 3) break; } return i; } result = f();",
       "4"},
      {"function g() { return 1; } function f() { var s = 0; for (var i = 0; i < 5; i = i + 1) { "
       "if (g() == i) continue; s = s + g(); } return s; } result = f();",
       "4"},
      {"var log = ''; function g() { log = log + 'g'; return 9; } "
       "function f() { try { return 1; } finally { g(); } } result = '' + f() + log;",
       "1g"},
      {"function g(n) { return n; } function f(n) { return g(n) + g(n + 1); } result = f(1) + f(2);", "8"},
  };
  RunRowsAlone(kClass, rows, std::size(rows));
}

// What a call's end releases may run script code (a finalizer of an
// argument only the parameter held) while its frames go: the code's own
// calls run at the ended call's depth, and after them the caller reads its
// own names, `this` and the ended call's result, whether the call was a
// function's or a method's, from the top level or inside a function, and a
// kept scope's next call sees its own arguments.
TEST_F(PLCallScopeTest, ScriptCodeRunAtACallsEndLeavesTheCallerAsItWas) {
  const std::string kFinalized =
      "var log = ''; function g(k) { var t = k * 2; return t; } "
      "class P { var v = 0; function finalize() { log = log + g(v) + ','; } } "
      "function mk(k) { var p = new P(); p.v = k; return p; } "
      "function f(o, n) { return n + 1; } "
      "class C { var base = 10; function m(o, n) { return base + n; } "
      "function run() { var s = 0; for (var i = 0; i < 3; i++) { s = s + m(mk(i), i) + base; } return s; } } ";
  const Row rows[] = {
      {"var s = 0; for (var i = 0; i < 3; i++) { s = s + f(mk(i), i); } result = '' + s + ':' + log;", "6:0,2,4,"},
      {"function main() { var t = 5; var s = 0; for (var i = 0; i < 3; i++) { s = s + f(mk(i), i) + t; } "
       "return s; } result = '' + main() + ':' + log;",
       "21:0,2,4,"},
      {"var c = new C(); result = '' + c.run() + ':' + log + c.base;", "63:0,2,4,10"},
      {"var c = new C(); var s = 0; for (var i = 0; i < 3; i++) { s = s + c.m(mk(i), i); } "
       "result = '' + s + ':' + log + f(1, 2);",
       "33:0,2,4,3"},
      // The finalizer's call takes the kept scope of the ended call's depth
      // (g has one parameter, as f's caller below does).
      {"function h(n) { return n * 100; } function one(o) { return h(1); } var s = 0; "
       "for (var i = 0; i < 3; i++) { s = s + one(mk(i)) + h(i); } result = '' + s + ':' + log;",
       "600:0,2,4,"},
  };
  RunRowsAlone(kFinalized, rows, std::size(rows));
}

// An argument that is a variable alone is copied into its untyped parameter
// from the variable's Integer as the call starts: each call gets the value
// the variable has then as its own (the callee's changes stay its own), and
// a variable holding another kind, or nothing, gives that.
TEST_F(PLCallScopeTest, AVariableArgumentIsCopiedAsItsCallStarts) {
  const Row rows[] = {
      {"function f(n) { n++; return n; } var i = 5; f(i); var a = f(i); i = 9; result = '' + a + f(i) + i;",
       "6109"},
      {"function f(a, b) { a += 100; return a + b; } var x = 2; var s = ''; for (var k = 0; k < 3; k++) { "
       "s = s + f(x, x) + ','; x = x * 3; } result = s + x;",
       "104,112,136,54"},
      // Kinds changing between calls of one site.
      {"function f(n) { return n == null ? 'null' : '' + (n + 1); } var v = 1; var s = ''; "
       "for (var k = 0; k < 5; k++) { s = s + f(v) + ';'; if (k == 0) v = 2.5; else if (k == 1) v = 'x'; "
       "else if (k == 2) v = null; else v = 7; } result = s;",
       "2;3.5;x1;null;8;"},
      // The variable's own integer type goes with the copy.
      {"byte b = 127; var v = b; function f(n) { n++; return n; } f(v); result = '' + f(v) + ',' + v;", "-128,127"},
      {"int k = 2147483647; var v = k; function f(n) { n = n + 1; return n; } f(v); result = '' + f(v) + ',' + v;",
       "2147483648,2147483647"},
      {"function f(n) { return n; } var i = 3; var a = f(i); var b = f(i); a = a + 1; result = '' + a + b + i;",
       "433"},
  };
  RunRows(rows, std::size(rows));
  // The same while Integers are made as Numbers.
  TearDown();
  SetUp();
  context->SetOptions(Palimor::PLContext::optionIntegerAsNumber);
  EXPECT_EQ(Run("function f(n) { n = n + 1; return n; } var i = 5; f(i); result = '' + f(i) + i;"), "65");
}

// The calls of one function at one depth after a call whose body was
// refused midway, took a default, or gave its parameters other kinds or an
// object that calls the function again: each call's parameters hold its
// own arguments only, in every kind.
TEST_F(PLCallScopeTest, KeptPlacesTakeTheNextArgumentsWhateverTheLastCallLeft) {
  const Row rows[] = {
      // A call that throws after its parameters were bound; a block's own
      // variable of a parameter's name ends with the block.
      {"function f(a, b) { b = b + a; if (a == 2) throw 'E' + b; return b; } var s = ''; "
       "for (var i = 0; i < 4; i++) { try { s = s + f(i, 10) + ';'; } catch (e) { s = s + e + ';'; } } result = s;",
       "10;11;E12;13;"},
      {"function f(a, b, c) { if (a == 1) { var c = 'x'; } return '' + a + b + c; } var s = ''; "
       "for (var i = 0; i < 4; i++) s = s + f(i, i * 2, 'c') + ';'; result = s;",
       "00c;12c;24c;36c;"},
      // A default in one call, the argument in the next, at one site.
      {"function f(a, b = 10) { return a + b; } var s = 0; for (var i = 0; i < 6; i++) "
       "s = s * 3 + (i % 2 == 0 ? f(i) : f(i, i)); result = s;",
       "3022"},
      // Kinds changing at every place from call to call.
      {"function d(x) { return x == null ? 'n' : '' + x; } function mix(a, b, c) { return d(a) + '|' + d(b) + '|' + "
       "d(c); } var v = [1, 2.5, 'x', null, 7, 4]; var s = ''; for (var i = 0; i < 6; i++) "
       "s = s + mix(v[i], v[(i + 1) % 6], v[(i + 2) % 6]) + ';'; result = s;",
       "1|2.5|x;2.5|x|n;x|n|7;n|7|4;7|4|1;4|1|2.5;"},
      // A parameter given an object whose method calls the function again.
      {"class C { var n = 0; function bump(f) { n++; return n; } } function g(a, b) { return b == null ? a : "
       "a + b.bump(g); } var c = new C(); var s = ''; for (var i = 0; i < 3; i++) s = s + g(i, c) + g(i, null) + ';'; "
       "result = s;",
       "10;31;52;"},
  };
  RunRows(rows, std::size(rows));
}

// call15: the calls of one site at one depth taking Integers of every shape
// in turn (a variable's of a narrow type or 64 bits, an operator's new one,
// one the callee returns and the caller keeps): each call's parameter holds
// that call's value and integer type alone, and what the callee does to it
// reaches neither the caller's variable nor a value an earlier call returned.
TEST_F(PLCallScopeTest, KeptCellsTakeEachCallsIntegerWhateverItsShape) {
  const Row rows[] = {
      {"byte b = 127; var v = b; var w = 127; function f(n) { n++; return n; } "
       "result = '' + f(v) + ',' + f(w) + ',' + f(v) + ',' + f(1 + 126) + ',' + f(v);",
       "-128,128,-128,128,-128"},
      {"function f(a, b, c) { a += 1; b += 2; c += 3; return a * 100 + b * 10 + c; } var i = 1; var j = 2; "
       "var s = ''; for (var k = 0; k < 3; k++) { s = s + f(i, j, i) + ','; } result = s + i + j;",
       "244,244,244,12"},
      {"function id(a) { return a; } var i = 5; var x = id(i); i = 6; var y = id(i); var z = id(i + 1); "
       "result = '' + x + y + z + i;",
       "5676"},
      {"function f(a, b) { return '' + (a + b); } var i = 3; var x = 0.5; var t = 'q'; "
       "result = f(i, i) + ',' + f(x, i) + ',' + f(i, t) + ',' + f(i, x) + ',' + f(i, i);",
       "6,3.5,3q,3.5,6"},
      {"function sum(n) { if (n == 0) return 0; var m = n - 1; return n + sum(m); } "
       "result = '' + sum(10) + ',' + sum(3);",
       "55,6"},
      {"function mk(a) { return function() { return a; }; } var i = 1; var f1 = mk(i); i = 2; var f2 = mk(i); "
       "i = 3; var f3 = mk(i); result = '' + f1() + f2() + f3() + i;",
       "1233"},
  };
  RunRows(rows, std::size(rows));
}

// call18: a variable holding an Integer given to an untyped parameter by a
// method call or a statement of one (which keep the caller's references),
// at one site round after round: each call's parameter is a copy of the
// variable's value and integer type, which the callee's changes leave, and
// a variable of another kind at the same site between them is read as
// before.
TEST_F(PLCallScopeTest, AMethodsParameterGivenAVariablesIntegerIsItsOwnCopy) {
  ExpectBothCallForms(
      "class C { var t = ''; function f(n) { n++; t = t + n + ';'; return n; } "
      "function g(a, b) { a += b; b = 0; t = t + a + ';'; return a; } } var c = new C(); ",
      {
          {"byte b = 127; var v = b; CALL(c.f(v)); CALL(c.f(v)); result = c.t + v;", "-128;-128;127"},
          {"var i = 5; for (var k = 0; k < 3; k++) { CALL(c.g(i, i)); i++; } result = c.t + i;", "10;12;14;8"},
          {"var x = 1; for (var k = 0; k < 4; k++) { CALL(c.g(x, 1)); if (k == 0) x = 2.5; "
           "else if (k == 1) x = 'q'; else x = 3; } "
           "result = c.t + x;",
           "2;3.5;q1;4;3"},
          {"int m = 2147483647; var v = m; CALL(c.g(v, v)); result = c.t + v;", "4294967294;2147483647"},
      });
}

// A method statement's call hands its parameters the references of the
// values it read for them (literals' copies, values of plain names): each
// parameter holds its own value, the method's stores into its parameters
// and the values it keeps reach neither the caller's variables nor the next
// call, and what a parameter kept lives as long as its holder.
TEST_F(PLCallScopeTest, AMethodsParametersTakeTheValuesItsStatementRead) {
  ExpectBothCallForms(
      "class P { var n = 1; } class K { var keep = null; var s = ''; var t = 0; var fs = []; "
      "function m(a, b) { keep = a; s = s + a + b; return s; } "
      "function c(d) { fs.push(function() { return d * 2; }); return d; } "
      "function inc(a) { a = a + 1; t = t + a; return a; } "
      "function thr(p, q) { keep = p; if (q > 1) throw 'q' + q; return q; } "
      "function str(a) { s = s + a; a = a + '!'; return a; } } var k = new K(); ",
      {
          {"for (var i = 0; i < 3; i++) { CALL(k.m(i, 'x')); } result = k.s + ',' + k.keep;", "0x1x2x,2"},
          {"CALL(k.c(1.5)); CALL(k.c(2.5)); CALL(k.c(7)); result = '' + k.fs[0]() + ',' + k.fs[1]() + ',' + k.fs[2]();",
           "3.,5.,14"},
          {"var x = 5; for (var i = 0; i < 3; i++) { CALL(k.inc(x)); CALL(k.inc(2)); } result = '' + x + ',' + k.t;",
           "5,27"},
          {"var s = ''; for (var i = 0; i < 4; i++) { try { CALL(k.thr(new P(), i)); s = s + i; } catch (e) "
           "{ s = s + e; } } result = s + ',' + k.keep.n;",
           "01q2q3,1"},
          {"var t = 'ab'; for (var i = 0; i < 2; i++) { CALL(k.str(t)); CALL(k.str('cd')); CALL(k.m(t, t)); } "
           "result = k.s + ',' + t + ',' + k.keep;",
           "abcdabababcdabab,ab,ab"},
      });
}

// call18: a variable of any other kind given to an untyped parameter at a
// site round after round, by a function call and a method call: the
// parameter holds what the variable stands for (a plain value as its own
// copy, an object shared), so the callee's stores into its parameter reach
// neither the caller's variable nor the next call.
TEST_F(PLCallScopeTest, AVariableOfAnyKindGivenToAKeptCellIsReadAsItsValue) {
  ExpectBothCallForms(
      "var log = ''; class P { var n = 0; } class C { function m(a) { a += 'y'; log = log + a + ','; a = null; } "
      "function n(a) { a *= 3; log = log + a + ','; } } "
      "function f(a) { a += 'y'; log = log + a + ','; a = null; } "
      "function g(p) { p.n++; log = log + p.n + ','; p = null; } "
      "function d(a) { a *= 2; log = log + a + ','; } "
      "function h(a) { log = log + (a == null ? 'n' : '' + a) + ','; a = 5; } var c = new C(); ",
      {
          {"var t = 'x'; for (var k = 0; k < 3; k++) { CALL(f(t)); } result = log + t;", "xy,xy,xy,x"},
          {"var t = 'x'; for (var k = 0; k < 3; k++) { CALL(c.m(t)); } result = log + t;", "xy,xy,xy,x"},
          {"var x = 1.5; for (var k = 0; k < 3; k++) { CALL(f(x)); x = x + 1; } result = log + x;",
           "1.5y,2.5y,3.5y,4.5"},
          {"var o = new P(); for (var k = 0; k < 3; k++) { CALL(g(o)); } result = log + o.n + (o != null);",
           "1,2,3,3true"},
          {"var x = 1.5; for (var k = 0; k < 3; k++) { CALL(d(x)); CALL(c.n(x)); } result = log + x;",
           "3.,4.5,3.,4.5,3.,4.5,1.5"},
          // One variable taking another kind between the calls.
          {"var v = 'q'; for (var k = 0; k < 4; k++) { CALL(h(v)); if (k == 0) v = null; else if (k == 1) v = 2.5; "
           "else v = 7; } result = log + v;",
           "q,n,2.5,7,7"},
      });
}

// call15: a name read in a call is looked for in the call's own scope, then
// its `this`, then the scope its function captured, then the globals: never
// in its caller's frames, whatever the caller declared, and a function that
// replaces itself is called anew from its next call on.
TEST_F(PLCallScopeTest, ACallsNamesComeFromItsOwnFramesOnly) {
  const Row rows[] = {
      {"var x = 'g'; function f() { return x; } function h() { var x = 'l'; return f(); } result = h() + f();",
       "gg"},
      {"var n = 'g'; function mk() { var n = 'c'; return function(m) { return n + m; }; } result = mk()('p') + n;",
       "cpg"},
      {"function mk() { var n = 'c'; return function(n) { return n; }; } result = mk()('p');", "p"},
      {"var n = 'g'; class C { var n = 'm'; function get() { return n; } function put(n) { return n; } } "
       "var c = new C(); result = c.get() + c.put('p') + n;",
       "mpg"},
      {"class C { var n = 'm'; function run() { var g = function() { return n; }; return g(); } } "
       "result = new C().run();",
       "m"},
      {"var f = function(a) { f = function(b) { return b + 100; }; return a; }; result = '' + f(1) + f(2) + f(3);",
       "1102103"},
  };
  RunRows(rows, std::size(rows));
}

// call16: a call's last argument that is a name alone, bound to an untyped
// parameter: the parameter holds what the variable held when the call
// began, a plain value as its own copy (of its integer type) and an object
// shared, whatever its kind from one call to the next; the callee changing
// its parameter or the variable itself, an earlier argument changing the
// variable, a local hiding the global, constants' names, typed, defaulted
// and variadic parameters and methods all read it so.
TEST_F(PLCallScopeTest, ALastNameArgumentIsWhatItsVariableHeldAtTheCall) {
  const Row rows[] = {
      {"function f(a, b) { b += 1; return '' + b; } var x = 1; var s = ''; for (var k = 0; k < 5; k++) { "
       "s = s + f(k, x) + ','; if (k == 0) x = 2.5; if (k == 1) x = 'q'; if (k == 2) x = 9223372036854775807; "
       "if (k == 3) x = -0.0; } result = s + x;",
       "2,3.5,q1,-9223372036854775808,1.,0."},
      {"class C { var n = 0; } function g(a, o) { o.n++; o = null; return a; } var c = new C(); var s = ''; "
       "for (var k = 0; k < 3; k++) s = s + g(k, c) + c.n + ','; result = s + (c == null);",
       "01,12,23,false"},
      {"var g = 1; function f(a) { g = 50; return a + g; } var s = ''; for (var k = 0; k < 3; k++) s = s + f(g) + ','; "
       "result = s + g;",
       "51,100,100,50"},
      {"var g = 1; function f(k, a) { g = k * 10; a++; return '' + a + '/' + g; } var s = ''; "
       "for (var k = 0; k < 3; k++) s = s + f(k, g) + ','; result = s + g;",
       "2/0,1/10,11/20,20"},
      {"byte b = 127; var v = b; function f(k, n) { n++; return n; } "
       "result = '' + f(0, v) + ',' + f(0, 127) + ',' + f(1, v) + ',' + v;",
       "-128,128,-128,127"},
      {"function ap(x, f) { return f(x); } var inc = function(y) { return y + 1; }; var s = ''; "
       "for (var k = 0; k < 3; k++) { s = s + ap(k, inc) + ','; if (k == 1) inc = function(y) { return y * 10; }; } "
       "result = s;",
       "1,2,20,"},
      {"var x = 'g'; function f(a, b) { return a + b; } function h() { var x = 'l'; return f('-', x); } "
       "result = h() + f('-', x);",
       "-l-g"},
      {"function f(a, b) { return '' + a + b; } result = f(1, null) + f(2, true) + f(3, false);", "1null2true3false"},
      {"function t(a, byte b) { b += 1; return b; } var x = 300; result = '' + t(0, x) + ',' + t(1, x) + ',' + x;",
       "45,45,300"},
      {"function v(a, ...) { return a; } function d(a, b = 5) { return a * 10 + b; } var x = 4; "
       "result = '' + v(x) + v(1, x) + ',' + d(x) + ',' + d(x, x);",
       "41,45,44"},
      {"function sum(k, n) { if (n == 0) return k; var m = n - 1; return sum(k + n, m); } "
       "result = '' + sum(0, 10) + ',' + sum(5, 3);",
       "55,11"},
      {"function f(a, b) { return '' + a + b + ';'; } var i = 1; result = f(i++, i) + f(i = 7, i) + f(i, i++) + i;",
       "12;77;87;8"},
      {"class P { var t = 0; function add(k, d) { d += k; t += d; return t; } } var p = new P(); var d = 2; "
       "var s = ''; for (var k = 0; k < 3; k++) { s = s + p.add(k, d) + ','; if (k == 1) d = 0.5; } result = s + d;",
       "2,5,7.5,0.5"},
  };
  RunRows(rows, std::size(rows));
}

// call16: a call's value with one operator and a literal after it: the
// callee's own temporary, a variable's Integer it returns (a captured one,
// a byte one), a Number, a String and null each take the operator as the
// general reading does (overflow, a comparison, a division by zero, a real
// literal), and the variable returned keeps its value.
TEST_F(PLCallScopeTest, ACallsValueThenAnOperatorAndALiteral) {
  const Row rows[] = {
      {"function mk() { var n = 0; return function() { n += 3; return n; }; } var c = mk(); var s = ''; var a = 0; "
       "for (var i = 0; i < 4; i++) { a = c() & 5; s = s + a + ','; a = c() * 2; s = s + a + ','; a = c() < 20; "
       "s = s + a + ';'; } result = s + c();",
       "1,12,true;4,30,true;5,48,false;4,66,false;39"},
      {"byte b = 120; function g() { return b; } function h(k) { return k * 2; } var s = ''; var a = 0; "
       "for (var i = 0; i < 3; i++) { a = g() + 10; s = s + a + ','; a = h(i) - 1; s = s + a + ','; a = h(i) == 2; "
       "s = s + a + ';'; } result = s + b;",
       "130,-1,false;130,1,true;130,3,false;120"},
      {"function v(k) { if (k == 0) return 2.5; if (k == 1) return 'q'; if (k == 2) return null; "
       "if (k == 3) return 9223372036854775807; return 7; } var s = ''; var a = 0; for (var k = 0; k < 5; k++) { "
       "try { a = v(k) + 1; s = s + a + ','; } catch (e) { s = s + 'e,'; } try { a = v(k) / 0; s = s + a + ';'; } "
       "catch (e) { s = s + 'z;'; } } result = s;",
       "3.5,inf;q1,z;e,z;-9223372036854775808,z;8,z;"},
      {"function f(k) { return k + 1; } var s = ''; var a = 0; for (var k = 0; k < 3; k++) { a = f(k) * 0.5; "
       "s = s + a + ','; a = f(k) << 62; s = s + a + ','; a = f(k) / 2; s = s + a + ','; a = f(k) % 2; "
       "s = s + a + ','; a = f(k) != 2; s = s + a + ';'; } result = s;",
       "0.5,4611686018427387904,0,1,true;1.,-9223372036854775808,1,0,false;1.5,-4611686018427387904,1,1,true;"},
      {"function mk() { var n = 0; return function() { n += 3; return n; }; } var c = mk(); var a = 0; "
       "for (var i = 0; i < 4; i++) { a = c() * 2; } result = '' + a + ',' + c();",
       "24,15"},
  };
  RunRows(rows, std::size(rows));
}

// call16: `return name;` of each kind of name (a local, a parameter, a
// captured variable, a constant's name), with a comment before its ';', in
// a block, an else part and a case, with statements after it that never
// run: each returns its value and the code after the call goes on where it
// should.
TEST_F(PLCallScopeTest, AReturnOfANameEndsWhereItsStatementEnds) {
  const Row rows[] = {
      {"function f(a) { var r = a * 2; return r /* done */ ; } function g() { return true; } "
       "function h() { return null; } result = '' + f(3) + g() + h() + f(4);",
       "6truenull8"},
      {"function q(n) { if (n >= 0) { return n; } return 0; } function k(n) { if (n > 1) return n; else return -n; } "
       "function w(n) { var z = n * 3; switch (n) { case 1: return n; default: return z; } } "
       "var s = ''; for (var i = 0; i < 3; i++) s = s + q(i) + k(i) + w(i) + ','; result = s;",
       "000,1-11,226,"},
      {"function mk(step) { var n = 0; return function() { n += step; return n; }; } var c = mk(2); var s = ''; "
       "for (var i = 0; i < 3; i++) { s = s + c() + ','; } result = s + c();",
       "2,4,6,8"},
  };
  RunRows(rows, std::size(rows));
}

// A native method that refuses its argument raises while the calls of the
// script functions around it end: each next call of those functions, at
// the same depths, holds its own arguments.
TEST_F(PLCallScopeTest, CallsAfterARefusedNativeArgumentHoldTheirOwn) {
  TearDown();
  SetUpMachine(0x1 | 0x10 | 0x20);
  EXPECT_EQ(Run("var m = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); "
                "var v = new Vector3D4(1, 1, 1, 1); function call(p, x) { return p.mul(x); } "
                "function kind(p, x) { try { var r = call(p, x); return '' + r.y; } catch (e) { return 'raised'; } } "
                "result = kind(m, v) + ' ' + kind(m, null) + ' ' + kind(m, v) + ' ' + kind(m, null) + ' ' + "
                "call(m, v).y;"),
            "3. raised 3. raised 3.");
  // A function of one parameter whose body calls a native method on it (a
  // scaling in place) and reads its member, called with a global's object
  // and a new one in turn.
  EXPECT_EQ(Run("function twice(p) { var r = p.mul(2); return '' + r.y + p.y; } var s = ''; "
                "for (var i = 0; i < 3; i++) { s = s + twice(v) + ',' + twice(new Vector3D4(i, 2, 3, 4)) + ';'; } "
                "result = s;", false),
            "2.2.,4.4.;4.4.,4.4.;8.8.,4.4.;");
}

// Threads call one method that calls another of its object and a plain
// function: each finds its own `this` again after each call.
TEST_F(PLCallScopeTest, ThreadsCallAMethodThatCallsOthers) {
  ExpectThreadsAnswer(
      "class Q { var v = 0; function own(k) { return v + k; } "
      "function run(k) { v = k; var a = own(1); var b = twice(k); return a + b + own(0) - v; } } "
      "function twice(a) { return a * 2; } function call(k) { var q = new Q(); return q.run(k); } "
      "result = call(5);",
      "16", u"call", [](int thread, int round) { return thread * 100 + round; },
      [](int64_t k) { return std::to_string(3 * k + 1); });
}

constexpr const char* kFreedProbe = "var freed = 0; class Probe { function finalize() { freed = freed + 1; } } ";

// A call's holds (the callee, a variable given as an argument, the
// variable its value goes to, `this`) live exactly as long as the call or
// another holder does, also on the ways a process with one thread takes
// (cells read without their locks). Run in a child that has one thread
// (this program's other tests start threads); the probes count their
// finalizations.
TEST_F(PLCallScopeTest, OnOneThreadACallsHoldsEndWithTheirHolders) {
  const Row rows[] = {
      // The callee's variable emptied by its own call: the function runs
      // held.
      {"class Q extends Probe { var n = 1; } function mk() { var p = new Q(); return function(k) { c = null; "
       "return k + p.n; }; } var c; var s = 0; "
       "for (var i = 0; i < 3; i++) { c = mk(); s = c(s); } result = '' + s + (c == null);",
       "3true"},
      {"function mk() { var p = new Probe(); return function(k) { fs[0] = null; return k + 2; }; } var fs = [null]; "
       "var s = 0; for (var i = 0; i < 3; i++) { fs[0] = mk(); s = fs[0](s); } result = '' + s + (fs[0] == null);",
       "6true"},
      // `this` emptied by its own method.
      {"class K { var p = null; function m(k) { o = null; return k + p.n; } } class Q extends Probe { var n = 2; } "
       "var o; var s = 0; for (var i = 0; i < 3; i++) { o = new K(); o.p = new Q(); s = o.m(s); } "
       "result = '' + s + freed;",
       "63"},
      // An argument's variable emptied by the callee; objects made for the
      // call and given to several parameters.
      {"function f(a, b) { q = null; return b + 1; } var q; var s = 0; "
       "for (var i = 0; i < 3; i++) { q = new Probe(); s = f(q, s); } result = '' + s + freed;",
       "33"},
      {"function f(a, b, c) { return c; } var s = 0; "
       "for (var i = 0; i < 3; i++) { s = f(new Probe(), new Probe(), i); } result = '' + s + freed;",
       "26"},
      {"function d(n, p) { return n == 0 ? 0 : d(n - 1, p); } for (var i = 0; i < 3; i++) { d(3, new Probe()); } "
       "result = freed;",
       "3"},
      // The variable a called value goes to ends with its scope, and its
      // value with it; one kept by a closure outlives the call.
      {"function mk() { return new Probe(); } function run() { var v = 0; v = mk(); return 0; } "
       "for (var i = 0; i < 3; i++) { run(); } result = freed;",
       "3"},
      {"var keep; function mk() { return new Probe(); } "
       "function run() { var v = 0; v = mk(); keep = function() { return v; }; } "
       "for (var i = 0; i < 3; i++) { run(); } result = '' + (keep() != null);",
       "true"},
      // Objects made for a method statement's call, and Integers it read,
      // given to its parameters.
      {"class K { var last = 0; function m(a, b) { last = b; return b + 1; } } var k = new K(); "
       "for (var i = 0; i < 3; i++) { k.m(new Probe(), i); k.m(i, i); } result = '' + freed + k.last;",
       "32"},
      // A variable's Integer given to a parameter is the callee's own copy.
      {"function f(a, b) { a++; b += a; return b; } var x = 5; var t = ''; "
       "for (var i = 0; i < 3; i++) { t = t + f(x, i) + ',' + x + ';'; x = x * 2; } result = t;",
       "6,5;12,10;23,20;"},
  };
  ExpectRowsOnOneThread(kFreedProbe, rows, std::size(rows));
}

// A call whose captured scope a frame of its caller's call holds (a
// recursion, a closure run by the code that made it) borrows that frame's
// reference; every other call holds one of its own. Either way the closures
// see their own scope, the scope lives as long as something can run in it,
// and closures held only by their scope go with it (the probes count their
// finalizations).
TEST_F(PLCallScopeTest, ACallSeesTheScopeItCapturedWhoeverHoldsIt) {
  const Row rows[] = {
      // Recursion of a top-level function and of a closure, run by its maker
      // and after the maker ended.
      {"function down(n) { return n == 0 ? 'd' : down(n - 1); } result = down(4) + down(0);", "dd"},
      {"function mk(k) { var r = function(n) { return n == 0 ? k : r(n - 1); }; var v = r(3); return r; } "
       "var g = mk(5); var h = mk(6); result = '' + g(2) + h(4) + g(0) + freed;",
       "5650"},
      // Closures of one scope calling each other, from inside and outside.
      {"function mk() { var s = 'x'; var a = function(n) { return n == 0 ? s : b(n - 1); }; "
       "var b = function(n) { s = s + n; return a(n); }; var first = a(3); return [first, a]; } "
       "var p = mk(); result = p[0] + ',' + p[1](2);",
       "x210,x21010"},
      // A throw out of a recursion of a closure: the next calls see the scope.
      {"function mk(k) { var t = function(n) { if (n == 0) throw 'x' + k; return t(n - 1); }; var e = ''; "
       "try { t(3); } catch (c) { e = c; } return e + t(0) ; } var s = ''; try { mk(1); } catch (c) { s = c; } "
       "result = s + mk(2);",
       "!x2"},
      // A closure cycle that only recursed inside its maker goes with the
      // maker's frame; one that escaped stays as long as it is held.
      {"function local() { var p = new Probe(); var g = function(n) { return n == 0 ? p : g(n - 1); }; g(3); } "
       "local(); local(); result = freed;",
       "2"},
      {"var kept; function local() { var p = new Probe(); var g = function(n) { return n == 0 ? p : g(n - 1); }; "
       "g(2); kept = g; } local(); var before = '' + freed; var alive = kept(3) != null; kept = null; "
       "result = '' + before + alive;",
       "0true"},
      // A function declared in a function runs in that call's scope.
      {"function outer(k) { function inner(n) { return n == 0 ? k : inner(n - 1); } return inner(2) + inner(0); } "
       "result = '' + outer(3) + outer(4);",
       "68"},
  };
  RunRowsAlone(kFreedProbe, rows, std::size(rows));
}

// A closure called through a variable, an object's member or an array's
// element runs in the scope it captured while its body empties or replaces
// that holder: the call site's hold on the function keeps the function, and
// so its scope and what the scope holds, until the call returns (read after
// the holder went: a freed scope would be read here). So does a method: a
// script class's method, a closure that is a map's member, a class declared
// in a function (its methods' scope is that call's), a method calling itself
// through the object and one calling super, as statements and in
// expressions. In a process with threads and in one without.
TEST_F(PLCallScopeTest, AClosureOutlivesTheHolderItsOwnCallEmpties) {
  const Row rows[] = {
      // The variable emptied, then the captured names read and stored.
      {"function counter(step) { var p = new Q(); var n = 0; "
       "return function() { next = null; n += step; var k = n; n += step; return k + n + p.n; }; } "
       "var next = counter(3); var a = next(); result = '' + a + ',' + (next == null);",
       "109,true"},
      // The variable given a new closure of a new scope by each call.
      {"function counter(step) { var p = new Q(); var n = 0; "
       "return function() { next = counter(step + 1); n += step; return n * p.n; }; } var next = counter(1); "
       "var s = ''; for (var i = 0; i < 3; i++) { s = s + next() + ','; } result = s;",
       "100,200,300,"},
      // An object's member and an array's element emptied by their closure.
      {"var o = {}; function counter(step) { var p = new Q(); var n = 0; "
       "return function() { o.f = null; n += step; return n + p.n; }; } o.f = counter(4); var a = o.f(); "
       "result = '' + a + ',' + (o.f == null);",
       "104,true"},
      {"var fs = [null]; function counter(step) { var p = new Q(); var n = 0; "
       "return function() { fs[0] = null; n += step; return n + p.n; }; } fs[0] = counter(5); var a = fs[0](); "
       "result = '' + a + ',' + (fs[0] == null);",
       "105,true"},
      // Two closures of one scope, each emptying its own variable, one
      // calling the other.
      {"var a; var b; function mk() { var p = new Q(); var n = 0; "
       "a = function() { a = null; n += 1; var r = b(); return '' + n + ',' + r + ',' + p.n; }; "
       "b = function() { b = null; n += 10; return n; }; } mk(); result = a() + (a == null) + (b == null);",
       "11,11,100truetrue"},
      // Called by its maker, and recursing through the variable it empties.
      {"var g; function mk() { var p = new Q(); var n = 0; g = function() { g = null; n += 2; return n + p.n; }; "
       "return g() + n; } var r = mk(); result = '' + r + ',' + freed;",
       "104,1"},
      {"function mk() { var p = new Q(); "
       "return function(k) { if (k == 0) { h = null; return p.n; } return k + h(k - 1); }; } var h = mk(); "
       "var r = h(3); result = '' + r + ',' + (h == null);",
       "106,true"},
      // A closure two scopes out from the names it changes.
      {"function a(x) { var p = new Q(); return function(y) { return function() { g = null; x += y; "
       "return x + p.n; }; }; } var g = a(5)(3); var r = g(); result = '' + r + ',' + (g == null);",
       "108,true"},
      // Methods: the object's only variable emptied by its method, as a
      // statement and in an expression; its members read after.
      {"class K extends Q { var k = 2; function m(x) { o = null; k += x; return k + n; } } var o; var s = 0; "
       "for (var i = 0; i < 3; i++) { o = new K(); o.m(i); o = new K(); s = o.m(s) + s; } "
       "result = '' + s + ',' + freed;",
       "714,6"},
      // A map's member that is a closure, emptied and replaced by its call.
      {"var o = {}; function mk(step) { var p = new Q(); var n = 0; "
       "return function(k) { o.f = null; n += step + k; return n + p.n; }; } var s = ''; "
       "for (var i = 0; i < 3; i++) { o.f = mk(i); o.f(1); o.f = mk(i + 10); s = s + o.f(2) + ','; } "
       "result = s + (o.f == null) + freed;",
       "112,113,114,true6"},
      // A class declared in a function: its methods see that call's names
      // after the method dropped the object (the declared classes keep their
      // scopes: none of the probes ends before the machine does).
      {"function mk(base) { var p = new Q(); class L { function get(x) { o = null; base += x; return base + p.n; } } "
       "return new L(); } var o; var s = ''; for (var i = 0; i < 3; i++) { o = mk(i * 10); o.get(1); "
       "o = mk(i); s = s + o.get(5) + ','; } result = s + freed;",
       "105,106,107,0"},
      // Recursion through the object.
      {"class R { function d(n) { if (n == 0) { return 'end'; } return this.d(n - 1) + n; } } var r = new R(); "
       "var s = ''; for (var i = 0; i < 3; i++) { s = s + r.d(i) + ','; } result = s;",
       "end,end1,end12,"},
      // A subclass's method calling super, whose body empties the variable.
      {"class A extends Q { var k = 1; function f(x) { a = null; return x * 10 + k; } } "
       "class B extends A { function f(x) { return super.f(x + 1) * 2 + n; } } var a; var s = 0; "
       "for (var i = 0; i < 3; i++) { a = new B(); s = a.f(i) + s; a = new B(); a.f(i); } "
       "result = '' + s + ',' + freed;",
       "426,6"},
  };
  const std::string prelude = std::string(kFreedProbe) + "class Q extends Probe { var n = 100; } ";
  RunRowsAlone(prelude, rows, std::size(rows));
  ExpectRowsOnOneThread(prelude, rows, std::size(rows));
}

// What only a closure's scope holds ends with the closure, finalized as a
// call's local is when its call ends: a closure returned and dropped, one
// emptying its own variable, one two scopes out, closures replaced round
// after round (the probes count their finalizations).
TEST_F(PLCallScopeTest, WhatOnlyAClosuresScopeHeldIsFinalizedWithTheClosure) {
  const Row rows[] = {
      {"function counter() { var p = new Probe(); return function() { return 1; }; } counter(); result = freed;",
       "1"},
      {"function counter(step) { var p = new Probe(); return function() { return step; }; } var next = counter(3); "
       "var r = next() + next(); var before = '' + freed; next = null; result = '' + r + before + freed;",
       "601"},
      {"function counter(step) { var p = new Probe(); var n = 0; return function() { next = null; n += step; "
       "return n; }; } var next = counter(3); var a = next(); result = '' + a + ',' + freed;",
       "3,1"},
      {"function a(x) { var p = new Probe(); return function(y) { return function() { return x + y; }; }; } "
       "var g = a(5)(3); var r = g(); var before = '' + freed; g = null; result = '' + r + before + freed;",
       "801"},
      {"function counter(step) { var p = new Probe(); return function() { return step; }; } var f; var s = 0; "
       "for (var i = 0; i < 4; i++) { f = counter(i); s += f(); } result = '' + s + ',' + freed;",
       "6,3"},
      {"function counter() { var p = new Probe(); return function() { return 1; }; } var o = {f: counter()}; "
       "var fs = [null]; fs[0] = counter(); o.f = null; fs[0] = null; result = freed;",
       "2"},
      // Still held: nothing ends.
      {"var keep = []; function counter() { var p = new Probe(); return function() { return p != null; }; } "
       "keep[0] = counter(); result = '' + keep[0]() + freed;",
       "true0"},
  };
  RunRowsAlone(kFreedProbe, rows, std::size(rows));
  ExpectRowsOnOneThread(kFreedProbe, rows, std::size(rows));
}

// A function literal's default is evaluated when the literal is made, so a
// default naming an earlier closure of the same scope makes the new closure
// hold it: the scope's variable then holds only the new one. Such closures
// go with their scope when nothing else holds them; one that escaped (a
// global, an array, an object literal's member) keeps the scope and runs in
// it later (the probes count their finalizations; the leak check at exit
// sees the scopes the counts cannot).
TEST_F(PLCallScopeTest, ClosuresHeldByDefaultsGoWithTheirScope) {
  const Row rows[] = {
      // The default holds the old function, the variable the new one.
      {"function f() { var p = new Probe(); var g = function(a) { return p; }; g = function(a = g) { return a; }; } "
       "f(); f(); f(); result = freed;",
       "3"},
      // The loop form: every round's function holds the last round's.
      {"function f() { var p = new Probe(); var i = 0; while (i < 3) { i++; var g = function(a = g) { return p; }; } } "
       "f(); f(); result = freed;",
       "2"},
      // At the top level the machine's end frees them: only the leak check
      // sees this one.
      {"var i = 0; while (i < 100) { i++; var g = function(a = g) { return a; }; } result = '' + i + freed;", "1000"},
      // The old function escaped to a global: it keeps the scope and runs in it.
      {"var kept; function f() { var p = new Probe(); var g = function() { return p != null; }; kept = g; "
       "g = function(a = g) { return a; }; } f(); var before = '' + freed; var alive = kept(); kept = null; "
       "result = before + alive;",
       "0true"},
      // Escaped into an array, and the new function escaped instead.
      {"var keep = []; function f() { var p = new Probe(); var g = function() { return 'a'; }; keep[0] = g; "
       "g = function(a = g) { return a() + 'b'; }; } f(); result = keep[0]() + freed;",
       "a0"},
      {"var kept; function f() { var p = new Probe(); var g = function() { return 'a'; }; "
       "g = function(a = g) { return a() + 'b'; }; kept = g; } f(); result = kept() + freed;",
       "ab0"},
      // An object literal's member is not followed: its closure keeps the
      // scope (a script may change or take the member).
      {"var kept; function f() { var p = new Probe(); var g = function() { return p != null; }; "
       "g = function(a = {k: g}) { return a; }; kept = g; } f(); var o = kept(); kept = null; "
       "result = '' + o.k() + freed;",
       "true0"},
  };
  RunRowsAlone(kFreedProbe, rows, std::size(rows));
}

// A parameter the body returns is held by the call's result once the
// call's scope lets go of it: the object lives exactly as long as the
// result or another holder does (the probes count their finalizations).
TEST_F(PLCallScopeTest, AReturnedParameterLivesAsLongAsItsHolders) {
  const Row rows[] = {
      {"function id(p) { return p; } id(new Probe()); result = freed;", "1"},
      {"function id(p) { return p; } var k = id(new Probe()); var before = '' + freed; k = null; "
       "result = '' + before + freed;",
       "01"},
      {"function id(p) { return p; } var p = new Probe(); id(p); id(p); var before = '' + freed; p = null; "
       "result = '' + before + freed;",
       "01"},
      // Two parameters given one object, the second returned.
      {"function second(a, b) { return b; } function twice(o) { return second(o, o); } "
       "var k = twice(new Probe()); var before = '' + freed; k = null; result = '' + before + freed;",
       "01"},
      // Returned from deeper calls and kept in an array.
      {"function down(n, p) { if (n == 0) return p; return down(n - 1, p); } var a = [down(3, new Probe())]; "
       "var before = '' + freed; a = null; result = '' + before + freed;",
       "01"},
      {"function id(n) { return n; } var s = 0; for (var i = 0; i < 5; i = i + 1) s = s + id(i); result = s;",
       "10"},
  };
  RunRowsAlone(kFreedProbe, rows, std::size(rows));
}

// An Integer argument its parameter's cell alone holds goes back to its pool
// at the call's end; one held anywhere else (a global, an array, a closure's
// scope, the caller's variable, the return value, a replaced parameter) must
// keep its value while later calls take Integers from the pool.
TEST_F(PLCallScopeTest, IntegerArgumentsHeldElsewhereOutliveTheirCall) {
  const Row rows[] = {
      {"var a; var b; function f(n) { if (n == 1) a = n; if (n == 2) b = n; return 0; } "
       "f(0 + 1); f(0 + 2); f(0 + 3); f(5 - 1); result = '' + a + b;",
       "12"},
      {"var keep = [0, 0, 0]; function f(n, i) { keep[i] = n; return 0; } f(3 + 4, 0); f(1 + 1, 1); f(9 - 1, 2); "
       "result = '' + keep[0] + keep[1];",
       "72"},
      {"function mk(n) { return function() { return n; }; } var c = mk(3 - 1); var d = mk(4 - 1); mk(8 - 1); "
       "result = '' + c() + d();",
       "23"},
      {"function f(n) { return 0; } var i = 7; f(i); f(i - 0); f(i + 1); result = '' + i;", "7"},
      {"function f(n) { n = n + 1; return n; } var x = f(1 + 1); var y = f(5 - 1); result = '' + x + y;", "35"},
      {"function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2); } var a = f(7 - 1); var b = f(8 - 1); "
       "result = '' + a + ',' + b;",
       "8,13"},
      {"function f(n) { var m = n; return 0; } var s = ''; var i = 0; while (i < 3) { f(i * 2); s = s + i; "
       "i = i + 1; } result = s;",
       "012"},
  };
  RunRows(rows, std::size(rows));
}

// Each call depth keeps the name answers its calls made: a depth's next call
// must still read its own variables, `this` and globals, never those of the
// deeper or earlier calls that answered the same tokens.
TEST_F(PLCallScopeTest, EachDepthReadsItsOwnNames) {
  const Row rows[] = {
      // Each depth reads its own parameter after the deeper calls ran.
      {"function f(n) { if (n == 0) return ''; var s = f(n - 1); return s + n; } result = f(5) + ',' + f(2);",
       "12345,12"},
      // Two functions taking turns at each depth.
      {"function a(n) { if (n == 0) return 'a'; return 'a' + n + b(n - 1); } "
       "function b(m) { if (m == 0) return 'b'; return 'b' + m + a(m - 1); } result = a(3) + ',' + b(3) + ',' + a(2);",
       "a3b2a1b,b3a2b1a,a2b1a"},
      // A global declared after the first calls is found by the next ones.
      {"function r(n) { if (n == 0) return 0; var t = 0; try { t = late; } catch (e) { t = -1; } "
       "return t + r(n - 1); } var first = r(3); var late = 5; result = '' + first + ',' + r(3);",
       "-3,15"},
      // A global changed between two recursions.
      {"var g = 1; function s(n) { if (n == 0) return 0; return g + s(n - 1); } var x = s(4); g = 10; "
       "result = '' + x + ',' + s(4);",
       "4,40"},
      // A local declared at one depth is no variable of the next call there.
      {"function f(n, d) { if (n == 0) { if (d) return t; return 'none'; } var t = n; return f(n - 1, d); } "
       "var s = f(2, false); result = s + f(2, true);",
       "!未定義シンボル 't'"},
      // A method recursing through objects: each depth reads its own this.
      {"class N { var v = 0; var next = null; function sum() { if (next == null) return v; return v + next.sum(); } } "
       "var a = new N(); var b = new N(); var c = new N(); a.v = 1; b.v = 2; c.v = 3; a.next = b; b.next = c; "
       "var r = '' + a.sum(); b.v = 20; r = r + ',' + a.sum() + ',' + b.sum(); b.next = null; result = r + ',' + a.sum();",
       "6,24,23,21"},
      // A closure made at one depth and called at others reads the
      // parameter its call captured.
      {"function mk(n, k) { if (n == k) return function() { return n; }; return mk(n + 1, k); } "
       "function at(d, f) { if (d == 0) return f(); return at(d - 1, f); } var c = mk(0, 2); "
       "result = '' + at(1, c) + at(4, c) + mk(0, 3)() + at(2, mk(0, 1));",
       "2231"},
      // Recursion past the depths with kept answers and back.
      {"function deep(n) { if (n == 0) return 0; var k = n; return deep(n - 1) + k; } "
       "result = '' + deep(100) + ',' + deep(70) + ',' + deep(3);",
       "5050,2485,6"},
  };
  RunRows(rows, std::size(rows));
}

// A kept scope's next call pushes its frames with the stamps its last call
// had only when they hold the same captured scope and `this` (the name
// answers made under those stamps then hold again): one method run in turn
// on new objects of a class and of a class derived from it (each let go of
// before the next is made, which may take its place), closures of one
// function over two scopes called in turn, a call whose scope a closure
// kept among calls whose scopes are kept, and a method that calls itself on
// other objects at the depths below.
TEST_F(PLCallScopeTest, KeptScopesTakeTheirStampsAgainOnlyUnderTheirOwnFrames) {
  const Row rows[] = {
      {"class A { var v = 1; function tag() { return 'a'; } function get(k) { return tag() + (v + k); } } "
       "class B extends A { function tag() { return 'b'; } } var s = ''; var o = null; var i = 0; "
       "while (i < 6) { if (i % 3 == 0) o = new B(); else o = new A(); o.v = i; s = s + o.get(10) + ','; o = null; "
       "i = i + 1; } result = s;",
       "b10,a11,a12,b13,a14,a15,"},
      {"function mk(x) { return function(k) { return x + k; }; } var p = mk(1); var q = mk(100); var s = ''; "
       "var i = 0; while (i < 4) { s = s + p(i) + ',' + q(i) + ';'; i = i + 1; } result = s;",
       "1,100;2,101;3,102;4,103;"},
      {"var g = null; function f(n) { if (n == 1) { g = function() { return n; }; } return n; } "
       "result = '' + f(0) + f(1) + f(2) + g() + f(3) + g();",
       "012131"},
      {"class N { var v = 0; function walk(list, i) { if (i == list.length()) return '' + v; "
       "return v + '>' + list[i].walk(list, i + 1); } } var a = new N(); var b = new N(); var c = new N(); "
       "a.v = 1; b.v = 2; c.v = 3; var s = a.walk([b, c], 0) + ',' + c.walk([a, b], 0) + ',' + a.walk([a, a], 0); "
       "result = s;",
       "1>2>3,3>1>2,1>1>1"},
  };
  RunRows(rows, std::size(rows));
}

// A call site evaluates its arguments left to right, then calls: up to the
// arguments a site holds by itself and past them, the steps after a named
// call, names that hold no function or none at all, an argument that throws
// (no call then), and an argument that replaces the callee's variable while
// the call is being made (the call goes to the function found first, which
// it holds meanwhile).
TEST_F(PLCallScopeTest, ACallSiteEvaluatesItsArgumentsThenCalls) {
  const Row rows[] = {
      {"function s8(a, b, c, d, e, f, g, h) { return '' + a + b + c + d + e + f + g + h; } "
       "function s9(a, b, c, d, e, f, g, h, i) { return s8(a, b, c, d, e, f, g, h) + i; } "
       "result = s9(1, 2, 3, 4, 5, 6, 7, 8, 9) + ',' + s8(8, 7, 6, 5, 4, 3, 2, 1);",
       "123456789,87654321"},
      {"var log = ''; function t(x) { log = log + x; return x; } function f(a, b, c) { return a * 100 + b * 10 + c; } "
       "var r = f(t(1), t(2), t(3)); result = log + ':' + r;",
       "123:123"},
      {"var called = 0; var log = ''; function t(x) { log = log + x; return x; } function boom() { throw 'x'; } "
       "function f(a, b, c) { called = 1; return a; } var s = ''; try { f(t(1), boom(), t(3)); } catch (e) { s = e; } "
       "result = s + called + log;",
       "x01"},
      {"var f = function(a) { return a * 2; }; var r = f(f = 5); result = '' + r + ',' + f;", "10,5"},
      // The same past the arguments a site holds by itself: the ninth
      // argument replaces the callee's variable, or throws after eight were
      // evaluated (each of them let go of, no call made).
      {"var f = function(a, b, c, d, e, g, h, i, j) { return a + j; }; var r = f(1, 2, 3, 4, 5, 6, 7, 8, f = 9); "
       "result = '' + r + ',' + f;",
       "10,9"},
      {"var called = 0; function boom() { throw 'x'; } function f(a, b, c, d, e, g, h, i, j) { called = 1; } "
       "var s = ''; try { f('a', 'b', 'c', 'd', 'e', 'g', 'h', 'i', boom()); } catch (e) { s = e; } result = s + called;",
       "x0"},
      // Too few arguments for a parameter without default: refused at the site.
      {"function f(a, b) { return a; } result = f(1);", "!関数の呼び出しで引数がプロトタイプに一致しません"},
      // The steps after a call of a name run on its result.
      {"function mk() { return function(a) { return a + 1; }; } function arr() { return [1, 2, 3]; } "
       "result = '' + mk()(4) + arr()[1] + (mk()(1) + 10);",
       "5212"},
      // A name that holds no function, or is found nowhere.
      {"var x = 3; result = x(1);", "!関数ではないオブジェクトの関数の呼び出しです"},
      {"result = nothere(1);", "!未定義シンボル 'nothere'"},
  };
  RunRows(rows, std::size(rows));
}

// A call site hands its evaluated arguments to the kept scope's cells
// instead of holding them through the call: what the body then does with a
// parameter stays its own (assigned, kept by a global, a closure or the
// result, thrown with), a variable given as the argument is never written
// through the parameter, and each call at a depth starts from its argument.
// Each source calls its function once first, so the calls after it take
// the kept scope.
TEST_F(PLCallScopeTest, ParameterCellsTakeTheArgumentsOfTheirSite) {
  const Row rows[] = {
      // A temporary argument assigned in the body, then a variable's.
      {"function f(n) { n = n + 1; return n; } f(0); var k = 5; var r = f(2 * 3); var q = f(k); "
       "result = '' + r + ',' + q + ',' + k;",
       "7,6,5"},
      {"function f(n) { n += 10; return n; } f(0); var k = 1; f(k); f(k); result = '' + f(k + 0) + k;", "111"},
      // The argument kept past the call by a global, a closure, the result.
      {"var keep = null; function f(n) { keep = n; return n + 1; } f(0); var r = f(40 + 1); var was = '' + keep; "
       "f(7); result = '' + r + ',' + was + ',' + keep;",
       "42,41,7"},
      {"function mk(n) { return function() { return n; }; } mk(0); var g = mk(2 + 3); mk(7); var h = mk(8 * 2); "
       "result = '' + g() + h();",
       "516"},
      {"function id(x) { return x; } id(0); var a = id(3 * 4); var b = id(a); a = a + 1; result = '' + a + b;", "1312"},
      // Two parameters, the same variable given to both, and a call whose
      // arguments call the function at the same depth.
      {"function add(a, b) { a = a + 100; return a + b; } add(0, 0); var x = 2; var r = add(x, x); "
       "result = '' + r + ',' + x;",
       "104,2"},
      {"function f(n) { return n + 1; } f(0); result = '' + f(f(f(1 + 1)));", "5"},
      // A throw out of the body after the cell took its argument, and an
      // argument that throws (those evaluated before it stay the site's).
      {"function f(n) { if (n > 1) throw 'big' + n; return n; } f(0); var s = ''; "
       "try { f(1 + 1); } catch (e) { s = e; } result = s + f(1 * 1);",
       "big21"},
      {"function boom() { throw 'x'; } function f(a, b) { return a + b; } f(0, 0); var s = ''; "
       "try { f(1 + 1, boom()); } catch (e) { s = e; } result = s + f(2 + 0, 3);",
       "x5"},
      // Recursion through the site at every depth, the parameter assigned.
      {"function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } fib(1); result = fib(15);", "610"},
      {"function down(n) { n = n - 1; if (n <= 0) return 0; return 1 + down(n); } down(1); result = down(30 + 0);",
       "29"},
      // The function redeclared while it runs: the site calls the new one
      // with its own temporary, the old one returns what it got.
      {"var f = function(n) { if (n == 0) { f = function(k) { return k * 100; }; return f(1 + 1) + n; } return n; }; "
       "f(5); var r = f(0 + 0); result = '' + r + ',' + f(3 + 0);",
       "200,300"},
      // A typed parameter is assigned its argument, never handed it.
      {"function inc(int n) { n = n + 1; return n; } inc(0); var k = 4; result = '' + inc(k) + inc(k * 2) + k;",
       "594"},
  };
  RunRows(rows, std::size(rows));
}

// Contexts on several threads call one function from one site at once,
// twenty times, each with temporaries of its own as the arguments.
TEST_F(PLCallScopeTest, ThreadsHandArgumentsAtOneSite) {
  constexpr int kThreads = 4;
  ASSERT_EQ(Run("function g(n) { n = n + 1; return n; } "
                "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } "
                "function work(t) { var s = 0; var i = 0; while (i < 50) { s = s + g(t + i); i = i + 1; } "
                "  return s + fib(t + 10); } result = 0;"),
            "0");
  const int fib[kThreads] = {55, 89, 144, 233};
  for (int repeat = 0; repeat < 20; ++repeat) {
    const std::vector<std::string> results = RunOnThreads("work", kThreads);
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(results[t], std::to_string(50 * t + 1275 + fib[t])) << t << " in repeat " << repeat;
    }
  }
}

// A method call runs on the object its member was found in, whatever its
// arguments then do to the variable it was read from.
TEST_F(PLCallScopeTest, AMethodCallRunsOnTheObjectItsMemberWasFoundIn) {
  const std::string kClass =
      "class O { var v = 7; function m(a) { return v + a; } function t(a) { return this.v + a; } } ";
  const std::string sources[][2] = {
      {"var o = new O(); result = '' + o.m((o = null) == null ? 1 : 0) + ',' + (o == null);", "8,true"},
      {"var o = new O(); result = '' + o.t((o = null) == null ? 1 : 0);", "8"},
      {"var o = new O(); var p = new O(); p.v = 9; function g() { o = p; return 1; } result = '' + o.m(g()) + o.m(0);",
       "89"},
      {"class H { var o = null; } var h = new H(); h.o = new O(); "
       "result = '' + h.o.m((h.o = null) == null ? 2 : 0) + ',' + (h.o == null);",
       "9,true"},
      // A native method: the array the push was found on takes the element.
      {"var a = [1, 2]; var n = 0; function g() { n = '' + a; a = null; return 5; } a.push(g()); "
       "result = '' + n + (a == null);",
       "[1,2]true"},
      {"function f() { var o = new O(); return o.m((o = null) == null ? 3 : 0); } result = f();", "10"},
      {"var o = new O(); var n = 0; while (n < 3) { n = n + o.m((o = new O()) == null ? 0 : 1) - 7; } result = n;",
       "3"},
  };
  for (const auto& source : sources) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(kClass + source[0]), source[1]) << source[0];
  }
}

// A method call standing as a statement (`o.m(x);`) is called from the
// statement's own reading of its receiver and arguments: each case runs
// that way and as an expression (`var e = o.m(x);`, the general way), and
// both answer alike: parameters that are the callee's own, a body that
// replaces the receiver's variable, an argument's global (of which the
// parameter has a copy of its own: the body's change of the global leaves
// it), or calls itself
// through the statement, refused arguments, a method it may not reach, an
// own member of the name and a throw.
TEST_F(PLCallScopeTest, AMethodStatementCallsAsItsExpressionDoes) {
  const std::string kClass =
      "class C { var log = ''; var count = 0; "
      "function m(k) { k = k + 1; log = log + k; } "
      "function drop() { o = null; log = 'dropped'; } "
      "function see(v) { g = 'b'; log = log + v; } "
      "function down(n) { count = count + 1; if (n > 0) { o.down(n - 1); } } "
      "function two(int a, int b) { log = '' + a + b; } "
      "private function hidden() { log = 'hidden'; } "
      "function boom(v) { throw 'x' + v; } } ";
  ExpectBothCallForms(
      kClass,
      {
          {"var o = new C(); var x = 1; CALL(o.m(x)); CALL(o.m(x)); result = o.log + ',' + x;", "22,1"},
          {"var o = new C(); CALL(o.drop()); result = '' + (o == null);", "true"},
          {"var g = 'a'; var o = new C(); CALL(o.see(g)); CALL(o.see('c')); result = o.log + g;", "acb"},
          {"var o = new C(); CALL(o.down(5)); result = o.count;", "6"},
          {"var o = new C(); CALL(o.two(1, 2)); result = o.log;", "12"},
          {"var o = new C(); CALL(o.two(1)); result = o.log;", "!関数の呼び出しで引数がプロトタイプに一致しません"},
          {"var o = new C(); var s = ''; try { CALL(o.boom(1)); } catch (e) { s = e; } result = s + o.log;", "x1"},
          {"function f() { var o = new C(); var y = 4; CALL(o.m(y)); return o.log + y; } result = f();", "54"},
      });
  // A private method, and an own member of the method's name (an object
  // literal's): the statement answers as the expression does.
  const std::string pairs[][2] = {
      {"var o = new C(); o.hidden(); result = o.log;", "var o = new C(); var e = o.hidden(); result = o.log;"},
      {"var o = {m: function(k) { return k; }, log: 'own'}; o.m(1); result = o.log;",
       "var o = {m: function(k) { return k; }, log: 'own'}; var e = o.m(1); result = o.log;"},
  };
  for (const auto& pair : pairs) {
    TearDown();
    SetUp();
    const std::string general = Run(kClass + pair[1]);
    TearDown();
    SetUp();
    EXPECT_EQ(Run(kClass + pair[0]), general) << pair[0];
  }
}

// A method statement's receiver as the call takes it from the statement's
// reading: through a const variable (a method without const refused, a
// const one run), a typed variable, a local of a recursive call and a
// variable the body empties while the object's members go on being
// written. An argument that re-points the variable before the call leaves
// the call on the object the statement found first, as the expression's
// call is.
TEST_F(PLCallScopeTest, AMethodStatementCallsTheObjectItsReceiverStandsFor) {
  const std::string kClass =
      "class K { var n = 0; function add(d) { n = n + d; } const var get() { return n; } "
      "function drop() { o = null; n = n + 5; } } ";
  const Row rows[] = {
      {"const var k = new K(); k.add(1);", "!const ポインタから非 const な関数を呼び出しています"},
      {"var o = new K(); o.add(2); const var k = o; k.get(); k.get(); k.add(1);",
       "!const ポインタから非 const な関数を呼び出しています"},
      {"const var k = new K(); k.get(); result = '' + k.get();", "0"},
      {"K k = new K(); k.add(2); k.add(3); result = k.n;", "5"},
      {"function f(m) { var k = new K(); k.add(m); if (m > 0) f(m - 1); k.add(m); return k.n; } result = f(3);",
       "6"},
      {"var o = new K(); var kept = o; o.drop(); o = kept; o.drop(); result = '' + kept.n + (o == null);", "10true"},
      {"var a = new K(); var b = new K(); var o = a; o.add((o = b) == b ? 1 : 0); result = '' + a.n + b.n;", "10"},
      {"var a = new K(); var o = a; o.add((o = null) == null ? 1 : 0); result = '' + a.n + (o == null);", "1true"},
      {"var a = new K(); var b = new K(); var o = a; function g() { o = b; return 1; } o.add(g()); "
       "result = '' + a.n + b.n;",
       "10"},
      {"var a = new K(); var o = a; function g() { o = null; return 1; } o.add(g()); result = '' + a.n + (o == null);",
       "1true"},
      {"var a = new K(); var b = new K(); var o = a; function g() { o = b; return 1; } var e = o.add(g()); "
       "result = '' + a.n + b.n;",
       "10"},
  };
  RunRowsAlone(kClass, rows, std::size(rows));
}

// Threads in pairs: one calls a method statement on a global over and over
// while the other keeps storing new objects into that global; each call
// runs on an object that stays alive to its end.
TEST_F(PLCallScopeTest, ThreadsCallMethodsOnAReceiverAnotherThreadReplaces) {
  ASSERT_EQ(Run("class T { var total = 0; function add(k) { total = total + k; return total; } } "
                "var g0 = new T(); var g1 = new T(); "
                "function work(n) { var i = 0; while (i < 300) { "
                "  if (n == 0) g0.add(1); if (n == 1) g0 = new T(); if (n == 2) g1.add(1); if (n == 3) g1 = new T(); "
                "  i = i + 1; } return 'done'; } result = 0;"),
            "0");
  for (int repeat = 0; repeat < 5; ++repeat) {
    for (const std::string& answer : RunOnThreads("work", 4)) {
      EXPECT_EQ(answer, "done") << "repeat " << repeat;
    }
  }
}

// A private or protected method (declared with a type, `private void f()`
// or `protected var g()`) is reached through `.` only from the functions of
// its class and of classes derived from it; from anywhere else the call
// raises before it runs, as a method statement (`o.f();`) and as an
// expression (`var e = o.f();`) alike. An access keyword before the
// `function` statement is dropped as before any other statement keyword:
// that function is public.
TEST_F(PLCallScopeTest, MethodAccessHoldsForStatementsAndExpressions) {
  const std::string kClasses =
      "class C { var log = ''; private void hidden() { log = log + 'h'; } "
      "protected var kept() { log = log + 'k'; return 2; } "
      "private function open() { log = log + 'o'; return 3; } "
      "function inside() { hidden(); this.hidden(); kept(); return log; } "
      "function onOther(C x) { x.hidden(); x.kept(); return x.log; } } "
      "class B extends C { function fromDerived(B x) { x.hidden(); kept(); return x.log + log; } } "
      "class D { function fromOther(C x) { x.hidden(); return x.log; } "
      "function valueFromOther(C x) { var e = x.kept(); return x.log; } "
      "function openFromOther(C x) { x.open(); return x.log; } } ";
  ExpectBothCallForms(
      kClasses,
      {
          {"var o = new C(); CALL(o.hidden()); result = o.log;", "!hidden は保護されたメンバです"},
          {"var o = new C(); CALL(o.kept()); result = o.log;", "!kept は保護されたメンバです"},
          {"var o = new C(); try { CALL(o.hidden()); } catch (x) { } result = '[' + o.log + ']';", "[]"},
          {"result = new D().fromOther(new C());", "!hidden は保護されたメンバです"},
          {"result = new D().valueFromOther(new C());", "!kept は保護されたメンバです"},
          {"result = new C().inside();", "hhk"},
          {"result = new C().onOther(new C());", "hk"},
          {"result = new B().fromDerived(new B());", "hk"},
          {"var o = new C(); CALL(o.inside()); result = o.log;", "hhk"},
          {"var o = new C(); CALL(o.open()); result = new D().openFromOther(o);", "oo"},
      });
}

// Contexts on several threads run one method statement at once, each on
// objects of its own, twenty times.
TEST_F(PLCallScopeTest, ThreadsRunOneMethodStatement) {
  constexpr int kThreads = 4;
  ASSERT_EQ(Run("class T { var total = 0; function add(k) { total = total + k; } } "
                "function work(n) { var o = new T(); o.add(n); o.add(n + 1); var i = 0; "
                "  while (i < 50) { o.add(1); i = i + 1; } return o.total; } result = 0;"),
            "0");
  for (int repeat = 0; repeat < 20; ++repeat) {
    const std::vector<std::string> results = RunOnThreads("work", kThreads);
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(results[t], std::to_string(2 * t + 1 + 50)) << t << " in repeat " << repeat;
    }
  }
}

// The kept scopes and answers given back between runs: the next calls make
// them anew and answer as before.
TEST_F(PLCallScopeTest, KeptScopesGivenBackBetweenRuns) {
  EXPECT_EQ(Run("function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(12);"),
            "144");
  context->ReleaseKeptScopes();
  EXPECT_EQ(Run("result = fib(13);", false), "233");
  context->ReleaseKeptScopes();
  EXPECT_EQ(Run("function twice(n) { return n * 2; } result = twice(13) + fib(5);", false), "31");
}

TEST_F(PLCallScopeTest, AThrowLeavesTheCallersFramesAsTheyWere) {
  const int32_t frames = context->GetFrameCount();
  EXPECT_EQ(Run("function down(n) { if (n == 0) throw 'x'; return down(n - 1); } down(20);"), "!x");
  EXPECT_EQ(context->GetFrameCount(), frames);
  EXPECT_EQ(Run("result = down(0) ;", false), "!x");
  EXPECT_EQ(context->GetFrameCount(), frames);
  EXPECT_EQ(Run("function id(v) { return v; } result = id(3) + id(4);", false), "7");
}

// A host's calls of a function with a typed object parameter: the variable
// the context keeps for the next call holds no argument between calls, so
// an object the host lets go of goes (listeners hold their sprites weakly).
TEST_F(PLCallScopeTest, AKeptTypedParameterLetsGoOfItsArgument) {
  ASSERT_EQ(Run("class P { var v = 0; } function take(P p, int n) { p.v = n; return n; } result = 1;"), "1");
  auto* function = GlobalFunction(u"take");
  ASSERT_NE(function, nullptr);
  for (int round = 0; round < 3; ++round) {
    PLObject* args[2] = {context->NewInstanceByName(u"P"), context->NewInteger(round + 5, Palimor::integerInt64)};
    ASSERT_NE(args[0], nullptr);
    PLObject* answer = context->CallFunction(function, nullptr, args, 2, nullptr);
    EXPECT_FALSE(context->HasException());
    EXPECT_TRUE(args[0]->IsSoleReference()) << "round " << round;
    EXPECT_TRUE(args[1]->IsSoleReference()) << "round " << round;
    EXPECT_EQ(context->GetMemberString(args[0], u"v"), SSystem::SString(std::to_string(round + 5).c_str()));
    context->ReleaseObject(answer);
    context->ReleaseObject(args[0]);
    context->ReleaseObject(args[1]);
  }
}

// call15: a host that types a parameter in place and notes it between two
// calls of one function: the next call binds that parameter as a typed
// variable (its integer type reduces the value stored), though the scope
// the last call left keeps untyped cells at every place.
TEST_F(PLCallScopeTest, AParameterTypedInPlaceIsBoundTypedAtItsNextCall) {
  ASSERT_EQ(Run("function f(a, b) { a = a + 300; return '' + a + ',' + b; } result = 1;"), "1");
  auto* function = GlobalFunction(u"f");
  ASSERT_NE(function, nullptr);
  const auto call = [&](int64_t first) {
    PLObject* args[2] = {context->NewInteger(first, Palimor::integerInt64), context->NewInteger(7, Palimor::integerInt64)};
    PLObject* answer = context->CallFunction(function, nullptr, args, 2, nullptr);
    std::string text = context->HasException() ? "!" + TakeMessage() : TextOf(answer, false);
    context->ReleaseObject(answer);
    context->ReleaseObject(args[0]);
    context->ReleaseObject(args[1]);
    return text;
  };
  EXPECT_EQ(call(1), "301,7");
  EXPECT_EQ(call(2), "302,7");
  Palimor::PLFunctionPrototype* prototype = function->GetPrototype(0);
  prototype->m_paramTypes[0] = machine->FindClass(u"byte");
  prototype->NoteParameterTypes();
  EXPECT_EQ(call(1), "45,7");
  EXPECT_EQ(call(3), "47,7");
  prototype->m_paramTypes[0] = nullptr;
  prototype->NoteParameterTypes();
  EXPECT_EQ(call(1), "301,7");
}

// One context's outermost calls on two threads one after the other: the
// native stack guard's bound is each thread's own. The main thread calls
// first; a recursion without end on a thread with a small stack is then
// ended by the guard after some depth, not at once and not by overflowing
// that stack, and the main thread's calls run as before.
class SmallStackRun : public SSystem::SProcedure {
 public:
  explicit SmallStackRun(std::function<std::string()> run) : m_run(std::move(run)) {}
  void Run() override { outcome = m_run(); }
  std::string outcome;

 private:
  std::function<std::string()> m_run;
};

TEST_F(PLCallScopeTest, OneContextGuardsTheStackOfEachThreadItRunsOn) {
  ASSERT_EQ(Run("function sum(n) { if (n == 0) return 0; return n + sum(n - 1); } result = sum(50);"), "1275");
  SmallStackRun procedure([this] {
    return Run("var deepest = 0; function down(n) { deepest = n; return down(n + 1); } down(0);", false);
  });
  SSystem::SThread thread;
  thread.SetStackSize(ZorvikTest::kSmallScriptStackBytes);
  ASSERT_EQ(thread.Begin(&procedure), 0);
  ASSERT_EQ(thread.Wait(120000), 0);
  EXPECT_EQ(procedure.outcome, "!関数の呼び出しが深すぎます");
  EXPECT_GT(std::stoi(Run("result = deepest;", false)), 10);
  EXPECT_EQ(Run("result = sum(300);", false), "45150");
}

// On a stack deep enough for every depth the cap allows, a recursion
// without end stops at the cap itself, and the depth count is back at its
// start afterwards: the same recursion reaches the same depth again.
TEST_F(PLCallScopeTest, TheCallDepthCapHoldsExactlyAndIsGivenBack) {
  SmallStackRun procedure([this] {
    std::string outcome = Run("var deepest = 0; function down(n) { deepest = n; return down(n + 1); } down(1);");
    outcome += "," + Run("result = deepest;", false);
    outcome += "," + Run("deepest = 0; down(1);", false) + "," + Run("result = deepest;", false);
    return outcome + "," + Run("function sum(n) { if (n == 0) return 0; return n + sum(n - 1); } result = sum(900);",
                               false);
  });
  SSystem::SThread thread;
  thread.SetStackSize(256u << 20);
  ASSERT_EQ(thread.Begin(&procedure), 0);
  ASSERT_EQ(thread.Wait(120000), 0);
  const std::string cap = std::to_string(SSystem::kMaxScriptCallDepth);
  const std::string refused = "!関数の呼び出しが深すぎます";
  EXPECT_EQ(procedure.outcome, refused + "," + cap + "," + refused + "," + cap + ",405450");
}

// A parameter's variable kept for the next call holds no large buffer, and
// no engine memory, past its call: the memory goes when its holders do. The
// body reads no member (a member read keeps its container until the next
// statement).
TEST_F(PLCallScopeTest, KeptStructureParametersHoldNoLargeBufferPastTheirCall) {
  ASSERT_EQ(Run("struct R { int x; int y; }; var big = new R(200); var small = new R(); var element = big[3]; "
                "function take(R r) { return r == null; } result = 1;"),
            "1");
  auto* function = GlobalFunction(u"take");
  ASSERT_NE(function, nullptr);
  for (const char16_t* name : {u"element", u"small", u"element"}) {
    PLObject* argument = machine->GetMember(context, name);
    ASSERT_NE(argument, nullptr);
    auto* pointer = vkl_cast<Palimor::PLStructuredPointer>(argument->Dereference());
    ASSERT_NE(pointer, nullptr);
    Palimor::PLArrayBuffer* buffer = pointer->GetBuffer();
    ASSERT_NE(buffer, nullptr);
    const bool large = buffer->GetSize() > Palimor::PLStructuredPointer::kKeptViewBytes;
    EXPECT_EQ(large, name[0] == u'e');
    const int32_t holders = buffer->GetRefCount();
    PLObject* result = context->CallFunction(function, nullptr, &argument, 1, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->IsTrue());
    context->ReleaseObject(result);
    if (large) {
      EXPECT_EQ(buffer->GetRefCount(), holders);
    }
    context->ReleaseObject(argument);
  }
}

// Threads calling one function with structures, each on a context of its
// own: each thread's kept parameter views only the arguments it gave, a
// structure all of them pass included.
TEST_F(PLCallScopeTest, ThreadsPassingStructuresSeeOnlyTheirOwnArguments) {
  ASSERT_EQ(Run("struct R { int x; }; var shared = new R(); shared.x = 7; function get(R r) { return r.x; } "
                "function run(n) { var a = new R(); var b = new R(); var s = 0; a.x = n; "
                "  for (var i = 0; i < 200; i = i + 1) { b.x = n * 1000 + i; "
                "    s = s + get(b) + get(a) - get(shared) - n + 7; } return s; } result = 1;"),
            "1");
  for (int repeat = 0; repeat < 20; ++repeat) {
    const std::vector<std::string> results = RunOnThreads("run", 4);
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(results[n], std::to_string(200000 * n + 19900)) << repeat;
    }
  }
}

TEST_F(PLCallScopeTest, TwoThreadsCallOneFunction) {
  ASSERT_EQ(Run("function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } "
                "function pair(a, b) { return '' + a + ':' + b; } result = 1;"),
            "1");
  auto* fibFunction = GlobalFunction(u"fib");
  auto* pairFunction = GlobalFunction(u"pair");
  ASSERT_NE(fibFunction, nullptr);
  ASSERT_NE(pairFunction, nullptr);
  std::string outcomes[2];
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    threads[t] = std::thread([&, t] {
      Palimor::PLContext own(machine);
      std::string outcome;
      for (int round = 0; round < 20; ++round) {
        PLObject* n = own.NewInteger(12 + t, Palimor::integerInt64);
        PLObject* value = own.CallFunction(fibFunction, nullptr, &n, 1, nullptr);
        PLObject* args[2] = {n, value};
        PLObject* text = own.CallFunction(pairFunction, nullptr, args, 2, nullptr);
        SSystem::SString converted;
        if (own.HasException() || text == nullptr || !text->ToString(converted)) {
          outcome = "failed";
        } else if (round == 0) {
          outcome = ZorvikTest::Utf8(converted);
        } else if (outcome != ZorvikTest::Utf8(converted)) {
          outcome = "changed";
        }
        own.ReleaseObject(text);
        own.ReleaseObject(value);
        own.ReleaseObject(n);
      }
      outcomes[t] = outcome;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(outcomes[0], "12:144");
  EXPECT_EQ(outcomes[1], "13:233");
}

// Threads run one closure that recurses through its own scope's name: its
// outer call holds the captured scope, which the deeper ones borrow, while
// the other threads take and drop references of their own to it.
TEST_F(PLCallScopeTest, ThreadsRunOneClosureThatRecursesInItsScope) {
  const auto argument = [](int t, int round) { return 5 + t * 3 + round % 4; };
  const auto expected = [](int64_t n) { return std::to_string(100 + n); };
  ExpectThreadsAnswer("function mk(base) { var r = function(n) { return n == 0 ? base : 1 + r(n - 1); }; return r; } "
                      "var walk = mk(100); result = walk(3);",
                      "103", u"walk", argument, expected);
  EXPECT_EQ(Run("result = walk(0);", false), "100");
}

// With "System", whose eval runs code in the caller's scopes.
class PLCallScopeEvalTest : public PLCallScopeTest {
 protected:
  void SetUp() override { SetUpMachine(1); }
};

// Code a native evaluates in the body reads and assigns the parameter of
// the call it runs in, at every depth.
TEST_F(PLCallScopeEvalTest, EvaluatedCodeSeesTheCallsParameter) {
  const Row rows[] = {
      {"function f(n) { return System.eval('n * 3') + n; } result = '' + f(2) + ',' + f(4);", "8,16"},
      {"function f(n) { System.eval('n = n + 10'); return n; } result = '' + f(1) + ',' + f(2);", "11,12"},
      {"function f(n) { if (n < 1) return ''; return f(n - 1) + System.eval('n'); } result = f(3) + f(2);",
       "12312"},
  };
  RunRows(rows, std::size(rows));
}

// Threads run one function whose parameter the body assigns before it
// recurses and that code evaluated by a native reads, beside a global of
// the parameter's name: each call reads its own argument on every thread.
TEST_F(PLCallScopeEvalTest, ThreadsRunOneFunctionThatAssignsItsParameter) {
  const auto argument = [](int t, int round) { return 10 + t * 5 + round % 3; };
  const auto sum = [](int64_t k) { return std::to_string(k * (k + 1) / 2); };
  ExpectThreadsAnswer("var n = 1000; function walk(n) { if (n < 1) return 0; n = n - 1; "
                      "return System.eval('n + 1') + walk(n); } result = walk(3);",
                      "6", u"walk", argument, sum);
  EXPECT_EQ(Run("result = n;", false), "1000");
}

// call19: parameters read in their function's body at one site call after
// call: each call reads its own arguments, whatever the last call at that
// depth left in the kept scope, a redefinition of the callee, a recursion
// reading its parameters after the inner calls returned, names defined in
// the body after the parameters were read, a block's variable of a
// parameter's name, defaults, a variadic function, or a method of another
// class (another layout of the same method name) did.
TEST_F(PLCallScopeTest, EachCallReadsItsOwnParametersAtOneSite) {
  const Row rows[] = {
      {"var f = function(a, b) { return a * 10 + b; }; var s = ''; for (var i = 0; i < 6; i++) { if (i == 3) "
       "f = function(b, a) { return a * 100 + b; }; s = s + f(i, i + 1) + ','; } result = s;",
       "1,12,23,403,504,605,"},
      {"function f(n, acc) { if (n == 0) return acc; var r = f(n - 1, acc + n); return r * 2 + n + acc; } "
       "function g(a, b) { if (a < 2) return b; return g(a - 1, b + a) + g(a - 2, b) + a - b; } "
       "result = '' + f(6, 1) + ',' + g(9, 2);",
       "2695,376"},
      {"function mk(a, b) { var get = function() { return a + b; }; a = a * 3; return get; } var s = ''; "
       "for (var i = 0; i < 4; i++) { var c = mk(i, 1); s = s + c() + ','; } result = s;",
       "1,4,7,10,"},
      {"function f(a, b = 5, c = 'z') { return '' + a + ':' + b + ':' + c; } function v(a, ...) { return a * 2; } "
       "var s = ''; for (var i = 0; i < 3; i++) { s = s + f(i) + ',' + f(i, i + 1) + ',' + f(i, i, i) + ',' "
       "+ v(i + 1, i, i) + ',' + v(i) + ';'; } result = s;",
       "0:5:z,0:1:z,0:0:0,2,0;1:5:z,1:2:z,1:1:1,4,2;2:5:z,2:3:z,2:2:2,6,4;"},
      {"function f(a) { var r = a; if (r >= 0) { var a = 7; r = r * 10 + a; } return r * 10 + a; } "
       "function h(k) { var x = k * 2; for (var j = 0; j < k; j++) { var k2 = j; x += k; } return x; } var s = ''; "
       "for (var i = 0; i < 3; i++) s = s + f(i) + ',' + h(i) + ';'; result = s;",
       "70,0;171,3;272,8;"},
      {"class A { var k = 1; function m(x, y) { return x * 10 + y + k; } } "
       "class B { var k = 5; function m(y, x) { return x - y + k; } function n(k) { return k * 2; } } "
       "var o = new A(); var s = ''; for (var i = 0; i < 6; i++) { if (i == 2) o = new B(); if (i == 4) "
       "o = new A(); s = s + o.m(i, i + 2) + ','; } result = s + new B().n(4);",
       "3,14,7,7,47,58,8"},
      {"function f(b, d) { var s = b + d; var a0 = 1; var c0 = 2; return '' + s + b * 10 + d + a0 + c0; } "
       "function g(n, m) { var r = n * m; if (n > 1) { var q = n; r += q; } var aa = 5; return r + n + m + aa; } "
       "var s = ''; for (var i = 0; i < 4; i++) s = s + f(i, i + 7) + ',' + g(i, 3) + ';'; result = s;",
       "70712,8;910812,12;1120912,18;13301012,23;"},
  };
  RunRows(rows, std::size(rows));
}

}  // namespace
