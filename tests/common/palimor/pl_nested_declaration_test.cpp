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

using PLNestedDeclarationTest = PalimorTest::ScriptTest;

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
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(row.source), row.expected) << row.source;
    // What the script made is let go of; the machine then has no holder
    // but this test (a class and its captured scope holding each other
    // would keep it).
    Palimor::PLObject::Retain(machine);
    delete context;
    context = nullptr;
    machine->Shutdown();
    EXPECT_EQ(machine->GetRefCount(), 2) << row.source;
    Palimor::PLObject::Release(machine);
    context = new Palimor::PLContext(machine);
  }
}

}  // namespace
