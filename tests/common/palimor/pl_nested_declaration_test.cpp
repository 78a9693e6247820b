// Classes declared inside other statements (an if, a function, a with) and
// closures kept in containers of the scope they captured: they work where
// they are seen, and the machine's shut-down frees them and itself, though
// each holds the scope that holds it.
#include <gtest/gtest.h>

#include <string>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

class PLNestedDeclarationTest : public PalimorTest::ScriptTest {
 protected:
  // Each row in a machine of its own, whose shut-down must free what the
  // script made: the machine then has no holder but this test (a class and
  // a scope or an object holding each other would keep it).
  template <size_t N>
  void ExpectRunAndFreed(const Row (&rows)[N]) {
    for (const Row& row : rows) {
      TearDown();
      SetUp();
      EXPECT_EQ(Run(row.source), row.expected) << row.source;
      Palimor::PLObject::Retain(machine);
      delete context;
      context = nullptr;
      machine->Shutdown();
      EXPECT_EQ(machine->GetRefCount(), 2) << row.source;
      Palimor::PLObject::Release(machine);
      context = new Palimor::PLContext(machine);
    }
  }
};

TEST_F(PLNestedDeclarationTest, InnerClassesAndKeptClosuresWorkAndTheShutDownFreesThem) {
  const Row rows[] = {
      {"if (true) class A { function f() { return 1; } } result = 1;", "1"},
      {"if (true) { class A { function f() { return 2; } } result = new A().f(); }", "2"},
      {"function g() { class A { var v = 3; function f() { return v; } } return new A().f(); } result = g();", "3"},
      // An instance outlives the block that declared its class; its methods
      // still see that block's names.
      {"var o; if (true) { var k = 4; class A { function f() { return k; } } o = new A(); } result = o.f();", "4"},
      {"function g() { class A { function f() { return 5; } } return new A(); } var o = g(); g(); result = o.f();",
       "5"},
      {"var m = {}; with (m) class A { function f() { return 6; } } result = 6;", "6"},
      {"var s = ''; for (var i = 0; i < 3; i = i + 1) { class A { function f() { return i; } } s = s + new A().f(); } "
       "result = s;",
       "012"},
      {"var n = 0; while (n < 3) { n = n + 1; var g = [function() { return n; }]; } result = n;", "3"},
      {"var s = 0; for (var i = 0; i < 3; i = i + 1) { var g = [function() { return i; }]; var f = g[0]; "
       "s = s + f(); } result = s;",
       "3"},
      {"function h() { var m = {f: function() { return 5; }}; return m.f(); } result = h() + h();", "10"},
      {"function h() { var a = []; a.push(function() { return a; }); return 1; } result = h();", "1"},
  };
  ExpectRunAndFreed(rows);
}

// An object made of a class that a function or a block declared keeps that
// class: it outlives the scope, still answers as an instance of it, runs its
// finalizer and is copied as one; an object that a class holds in its own
// members (a cycle) is freed at the shut-down.
TEST_F(PLNestedDeclarationTest, ObjectsKeepTheClassTheirScopeDeclared) {
  const Row rows[] = {
      {"var o; function f() { class A { var v = 7; } o = new A(); } f(); result = o.v;", "7"},
      {"var o; function f() { class A { var v = 7; } o = new A(); } f(); o = null; result = 1;", "1"},
      {"function f() { class A; A x; } f(); result = 2;", "2"},
      {"function f() { class A; var y = new A(); } f(); result = 3;", "3"},
      {"class B { class A; A x; } result = 4;", "4"},
      {"class A; class A { A x; } result = 5;", "5"},
      {"var o; if (true) { class A { var v = 6; } o = new A(); } result = o.v;", "6"},
      {"function f() { class A { var v = 8; } A a = new A(); return a; } var o = f(); result = o.v;", "8"},
      {"function f() { class A { var v = 1; } class B extends A { var w = 2; } return new B(); } var o = f(); "
       "result = o.v + o.w;",
       "3"},
      {"var log = ''; var o; function f() { class A { function finalize() { log = log + 'f'; } } o = new A(); } "
       "f(); o = null; result = log;",
       "f"},
      {"function f() { class A { static var keep; } A.keep = new A(); } f(); f(); result = 9;", "9"},
      {"function f() { struct S { int x; }; var s = new S(); s.x = 10; return s; } var o = f(); result = o.x;",
       "10"},
      {"var a = []; for (var i = 0; i < 3; i = i + 1) { class A { var v; } var o = new A(); o.v = i * 10; a.push(o); } "
       "result = a[0].v + a[1].v + a[2].v;",
       "30"},
  };
  ExpectRunAndFreed(rows);
}

}  // namespace
