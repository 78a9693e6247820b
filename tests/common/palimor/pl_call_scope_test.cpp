// A call's scope is kept by its context for the next call at the same depth:
// scripts whose calls would see a kept scope's leftovers if one were reused
// wrongly (a closure's captured parameters, another prototype's names, a
// local the body declared, a throw through nested calls), and calls of one function from two threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLObject;
using PLCallScopeTest = PalimorTest::ScriptTest;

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
      // Typed parameters are copies, untyped ones share their argument.
      {"function inc(int n) { n = n + 1; return n; } var k = 1; inc(k); result = '' + inc(k) + k;", "21"},
      {"function put(o) { o.v = o.v + 1; } var o = {v: 1}; put(o); put(o); result = o.v;", "3"},
      {"function f(int n, m) { return n + m; } f(1, 2); result = '' + f(3, 4) + f(5, 6);", "711"},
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

TEST_F(PLCallScopeTest, AThrowLeavesTheCallersFramesAsTheyWere) {
  const int32_t frames = context->GetFrameCount();
  EXPECT_EQ(Run("function down(n) { if (n == 0) throw 'x'; return down(n - 1); } down(20);"), "!x");
  EXPECT_EQ(context->GetFrameCount(), frames);
  EXPECT_EQ(Run("result = down(0) ;", false), "!x");
  EXPECT_EQ(context->GetFrameCount(), frames);
  EXPECT_EQ(Run("function id(v) { return v; } result = id(3) + id(4);", false), "7");
}

TEST_F(PLCallScopeTest, TwoThreadsCallOneFunction) {
  ASSERT_EQ(Run("function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } "
                "function pair(a, b) { return '' + a + ':' + b; } result = 1;"),
            "1");
  PLObject* fib = machine->GetMember(context, u"fib");
  PLObject* pair = machine->GetMember(context, u"pair");
  ASSERT_NE(fib, nullptr);
  ASSERT_NE(pair, nullptr);
  auto* fibFunction = static_cast<Palimor::PLFunctionObject*>(fib->Dereference());
  auto* pairFunction = static_cast<Palimor::PLFunctionObject*>(pair->Dereference());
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
  context->ReleaseObject(fib);
  context->ReleaseObject(pair);
}

}  // namespace
