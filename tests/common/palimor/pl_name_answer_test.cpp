// Variables a context finds again from its kept answers: a statement run
// again in the same frames reuses what its names found last time. Each case
// runs the same tokens before and after a change that makes the kept answer
// wrong (a name declared after first use, a with-scope, a call in between,
// another thread, a global removed) and checks the later runs see the
// change, as the full walk would. Every row runs as a script (its loops in
// functions) and as a prepared program run by RunCode (its loops in the
// program's own scope, as a host runs a program again and again).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_code.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_context_name_cache.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

class PLNameAnswerTest : public PalimorTest::ScriptTest {
 protected:
  // source run by RunCode as a prepared program, twice (the second run finds
  // the answers the first one kept), after a script declared `result`: the
  // text of `result` after each run, or "!" and the message raised.
  std::string RunProgramTwice(std::string source) {
    Run("");
    std::replace(source.begin(), source.end(), '\'', '"');
    SSystem::SString text = ZorvikTest::Utf16(source);
    Palimor::PLPreparedScript prepared;
    if (prepared.Prepare(machine, text.GetString()) != 0) {
      return "<no tokens>";
    }
    std::string answers;
    for (int run = 0; run < 2; ++run) {
      prepared.GetCode().SetCursor(0);
      context->RunCode(prepared.GetCode(), nullptr);
      if (context->HasException()) {
        return "!" + TakeMessage();
      }
      answers += (run == 0 ? "" : "|") + TextOf(machine->GetMember(context, u"result"));
    }
    return answers;
  }

  // Each row as a script, then as a program (expected twice over).
  void RunBothWays(const Row* rows, size_t count) {
    RunRows(rows, count);
    for (size_t i = 0; i < count; ++i) {
      TearDown();
      SetUp();
      const std::string expected = rows[i].expected;
      const std::string twice = expected[0] == '!' ? expected : expected + "|" + expected;
      EXPECT_EQ(RunProgramTwice(rows[i].source), twice) << "program: " << rows[i].source;
    }
  }
};

TEST_F(PLNameAnswerTest, AnswersFollowTheFramesTheyWereFoundIn) {
  const Row rows[] = {
      // A local declared after the name's first use in the same loop body:
      // the first read of each round finds the outer one again.
      {"var x = 'T'; var s = ''; var i = 0; while (i < 3) { s = s + x; var x = 'L'; s = s + x; i = i + 1; } "
       "result = s;",
       "TLTLTL"},
      {"function f() { var x = 'T'; var s = ''; var i = 0; while (i < 3) { s = s + x; var x = 'L' + i; s = s + x; "
       "i = i + 1; } return s; } result = f();",
       "TL0TL1TL2"},
      // A block's variable shadowing the outer one in some rounds only.
      {"function f() { var x = 'o'; var s = ''; for (var i = 0; i < 4; i = i + 1) { if (i % 2 == 1) { var x = 'i'; "
       "s = s + x; } s = s + x; } return s; } result = f();",
       "oiooio"},
      // A declaration as a loop's unbraced body is the body's own: the
      // next round reads the outer name again.
      {"var x = 'o'; var s = ''; if (true) { var y = 0; var i = 0; while (i < 4) if (i++ == 1) var x = 'L'; "
       "else s = s + x; } result = s;",
       "ooo"},
      // A with-scope pushed and popped around the same names each round,
      // its assignments going to the object.
      {"var o = {x: 'w'}; var x = 'g'; var s = ''; for (var i = 0; i < 3; i = i + 1) { s = s + x; "
       "with (o) { s = s + x; x = x + '!'; } s = s + x; } result = s + ' ' + o.x;",
       "gwggw!ggw!!g w!!!"},
      // Recursion: the same tokens at every depth, each depth's own
      // variables, and the outer loop's after each inner call returned.
      {"function f(n) { var a = n; if (n > 0) { var b = f(n - 1); return a + ',' + b; } return '' + a; } "
       "result = f(3);",
       "3,2,1,0"},
      {"function g(n) { var s = 0; var i = 0; while (i < 3) { s = s + n; if (n > 0 && i == 1) { s = s + g(n - 1); } "
       "i = i + 1; } return s; } result = g(2);",
       "9"},
      // A name that held an Integer and then null: the error of the round
      // that reads null.
      {"var v = 1; var s = 0; var i = 0; while (i < 4) { s = s + v; i = i + 1; if (i == 2) { v = null; } } "
       "result = s;",
       "!+ 演算子は評価されませんでした"},
      // Declared again in the scope a function read it from, and assigned.
      {"var x = 'a'; function show() { return x; } var s = show(); var x = 'b';", "!x は二重定義です"},
      {"var x = 'a'; function show() { return x; } var s = show(); x = 'b'; s = s + show(); result = s;", "ab"},
      // A global defined after first use.
      {"function get() { try { return later; } catch (e) { return '-'; } } var s = ''; s = s + get(); "
       "var later = 'L'; s = s + get(); result = s;",
       "-L"},
      // Names a method finds nowhere (its captured scope's chain, its class
      // and bases, the globals, its object), kept as nothing across calls:
      // a constant shadowed by a global declared later, a global declared
      // after the first calls, a with-scope's object that has the name in
      // one call only.
      {"class K { function f() { return '' + false + null; } } var k = new K(); var s = k.f() + k.f(); "
       "var false = 7; s = s + k.f(); result = s;",
       "falsenullfalsenull7null"},
      {"class G { function get() { try { return later; } catch (e) { return '-'; } } } var g = new G(); "
       "var s = g.get() + g.get(); var later = 'L'; s = s + g.get(); result = s;",
       "--L"},
      // Every constant name in a method of a class two bases deep, each
      // shadowed by a global declared after the first calls.
      {"class C1 { } class C2 extends C1 { } class C3 extends C2 { function f() { "
       "return '' + true + false + null + undefined; } } var c = new C3(); var s = c.f() + c.f(); "
       "var true = 1; s = s + c.f(); var false = 2; var null = 3; s = s + c.f(); var undefined = 4; "
       "result = s + c.f();",
       "truefalsenullundefinedtruefalsenullundefined1falsenullundefined123undefined1234"},
      // The same through more classes than one answer keeps the tables of.
      {"class A1 { } class A2 extends A1 { } class A3 extends A2 { } class A4 extends A3 { } class A5 extends A4 { } "
       "class A6 extends A5 { } class A7 extends A6 { } class A8 extends A7 { function f() { return '' + false; } "
       "function g() { try { return late; } catch (e) { return '-'; } } } var a = new A8(); "
       "var s = a.f() + a.g() + a.f() + a.g(); var late = 'L'; s = s + a.g() + a.f(); result = s;",
       "false-false-Lfalse"},
      {"class W { function get(o) { with (o) { try { return tag; } catch (e) { return '-'; } } } } var w = new W(); "
       "var s = w.get({}) + w.get({tag: 't'}) + w.get({}); result = s;",
       "-t-"},
      // A closure's captured variable set by another closure of the same
      // scope, and one declared in that scope after the first call.
      {"function mk() { var c = 1; return [function() { return c; }, function(v) { c = v; }]; } var p = mk(); "
       "var s = ''; var i = 0; while (i < 3) { s = s + p[0](); p[1](i + 5); i = i + 1; } result = s;",
       "156"},
      {"function mk() { var f = function() { try { return late; } catch (e) { return '-'; } }; var s = f() + f(); "
       "var late = 'x'; return s + f(); } result = mk();",
       "--x"},
      // A global a method increments (its operand the variable the
      // statement found), and one set from another.
      {"var moves = 0; var other = 10; class M { function on() { moves = moves + 1; other = moves + other; return moves; } } "
       "var m = new M(); var i = 0; while (i < 3) { m.on(); i = i + 1; } result = '' + moves + ',' + other;",
       "3,16"},
      // A global Integer a method stores into from the answer it keeps:
      // made a String, an Integer again, copied into another variable (which
      // keeps the value it took); a
      // member of the object's of that name, and a local of the method's
      // hiding it in one call.
      {"var moves = 0; class M { function on() { moves = moves + 1; return moves; } } var m = new M(); "
       "var s = ''; var i = 0; while (i < 3) { s = s + m.on(); i = i + 1; } moves = 'x'; s = s + m.on(); "
       "moves = 7; s = s + m.on(); var kept = moves; s = s + m.on() + kept; result = s + ',' + moves;",
       "123x1898,9"},
      {"var n = 0; class D { var n = 50; function on() { n = n + 1; return n; } } var d = new D(); "
       "var s = '' + d.on() + d.on(); result = s + ',' + n;",
       "5152,0"},
      {"var g = 1; class H { function on(boolean hide) { if (hide) { var g = 100; g = g + 1; return g; } g = g + 1; "
       "return g; } } var h = new H(); result = '' + h.on(false) + h.on(true) + h.on(false) + ',' + g;",
       "21013,3"},
      // The constants a method returns (`undefined` as null), read at every
      // call until a global of the name is declared, and converted to a
      // declared return class.
      {"class R { function t() { return true; } function f() { return false; } function n() { return null; } "
       "function u() { return undefined; } function all() { return '' + t() + f() + n() + u(); } } var r = new R(); "
       "var s = r.all() + r.all(); var false = 3; var null = 4; s = s + r.all(); result = s;",
       "truefalsenullnulltruefalsenullnulltrue34null"},
      {"class B { boolean f() { return false; } int g() { return true; } } var b = new B(); "
       "result = '' + b.f() + b.g() + b.f() + b.g();",
       "false-1false-1"},
  };
  RunBothWays(rows, std::size(rows));
}

// Globals a loop reads again and again (an operand, a call's argument, a
// method's receiver and argument), each changed between two rounds by what
// the body runs: a function storing into it, an evaluated text replacing
// its object, a script method the loop's calls run, a call whose parameter
// of the same name hides it, a closure reading it. Each round sees the
// change.
// With the geometry classes and "System", whose eval runs code in the
// caller's scopes.
class PLNameAnswerLibraryTest : public PLNameAnswerTest {
 protected:
  void SetUp() override { SetUpMachine(0x1 | 0x10 | 0x20); }
};

TEST_F(PLNameAnswerLibraryTest, GlobalsReadInLoopsFollowWhatTheBodyChanges) {
  const Row rows[] = {
      {"var g = 'a'; function step() { g = g + 'b'; } function id(v) { return v; } "
       "function f() { var s = ''; for (var i = 0; i < 3; i++) { s = s + g + id(g) + ','; step(); } return s; } "
       "result = f();",
       "aa,abab,abbabb,"},
      {"var v = new Vector3D4(1, 2, 3, 1); var m = new Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); "
       "function f() { var s = ''; "
       "for (var i = 0; i < 3; i++) { var w = m.mul(v); s = s + w.x + ','; "
       "System.eval('v = new Vector3D4(' + (i + 5) + ', 0, 0, 1)'); } return s; } result = f();",
       "1.,5.,6.,"},
      {"var v = new Vector3D4(1, 2, 3, 1); var u = new Vector3D4(7, 0, 0, 1); "
       "var m = new Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); var w; "
       "class Swap { function go() { v = u; u = new Vector3D4(u.x + 1, 0, 0, 1); } } var k = new Swap(); "
       "function f() { var i = 0; while (i < 3) { w = m.mul(v); k.go(); i = i + 1; } return '' + w.x; } "
       "result = f() + ',' + v.x;",
       "8.,9."},
      {"var g = 1; function h(g) { return g * 10; } "
       "function f() { var s = ''; for (var i = 0; i < 3; i++) { s = s + g + h(i) + ','; } return s; } "
       "result = f();",
       "10,110,120,"},
      {"function mk() { return function() { return g; }; } var c = mk(); var g = 'a'; "
       "function f() { var s = ''; for (var i = 0; i < 3; i++) { s = s + c(); g = g + 'b'; } return s; } "
       "result = f();",
       "aababb"},
      {"var x = 'g'; var o = {x: 'o'}; "
       "function f() { var s = ''; for (var i = 0; i < 2; i++) { s = s + x; with (o) { s = s + x; } x = x + i; } "
       "return s; } result = f();",
       "gog0o"},
  };
  RunBothWays(rows, std::size(rows));
}

// A for loop's step of the store form (`i += d`, `i = i * d + 1`) reads
// its names again each round, from the loop's kept names or from their
// own answers: an operand stored into by a called function, by a closure
// and by an evaluated text, a step name that a call stores into, an
// operand that turns from an Integer into a Number and then a String, and
// an operand that a with-scope's object gives.
TEST_F(PLNameAnswerLibraryTest, ForStepsReadWhatTheBodyChanges) {
  const Row rows[] = {
      {"var d = 1; var t; function bump() { d = d + 1; return d; } "
       "function f() { var s = 0; for (var i = 0; i < 30; i += d) { s = s + i; t = bump(); } "
       "return '' + s + ',' + d; } "
       "result = f();",
       "77,8"},
      {"var d = 1; var bump = function() { d = d * 2; return 0; }; "
       "function f() { var s = ''; for (var i = 0; i < 40; i += d) { s = s + i + ','; bump(); } return s; } "
       "result = f();",
       "0,2,6,14,30,"},
      {"function f() { var d = 1; var n = 0; for (var i = 0; i < 20; i += d) { n = n + i; System.eval('d = d + 2'); } "
       "return '' + n + ',' + d; } result = f();",
       "26,9"},
      {"var i = 0; var n = 0; function skip() { i = i + 10; return 0; } var t; "
       "function f() { for (i = 1; i < 100; i = i * 2 + 1) { n = n + i; t = skip(); } return '' + n + ',' + i; } "
       "result = f();",
       "91,155"},
      {"var d = 2; var n = 0; var m = 0; var h = 0.5; "
       "function f() { for (var i = 0; i < 9; i += d) { n = n + 1; m = i * 2; d = d + h; } return '' + n + ',' + m; } "
       "result = f();",
       "3,11."},
      {"var d = 2; var s = ''; "
       "function f() { var n = 0; for (var i = 0; i < 9 && n < 5; i += d) { n++; s = s + i + ';'; "
       "if (n == 3) d = 'x'; } "
       "return s; } result = f();",
       "0;2;4;4x;4xx;"},
      {"var o = {d: 3}; var d = 1; "
       "function f() { var n = 0; with (o) { for (var i = 0; i < 10; i += d) { n = n + i; } } "
       "return n; } result = f();",
       "18"},
  };
  RunBothWays(rows, std::size(rows));
}

// Tables of the frames changed by the host while the frames stay: a name
// defined in a frame above the one that answered shadows it, a name removed
// from the answering frame is gone, and defined again it is found anew.
// An answer holds while its symbol, frame stamp and class stamp are what it
// kept and every table it noted keeps its version: a change of any one of
// them (the first, one between or the last) refuses it.
TEST_F(PLNameAnswerTest, AnAnswerHoldsWhileEveryTableItNotedKeepsItsVersion) {
  const Palimor::PLCodeSymbol symbol(0, SSystem::SString(u"x"));
  const Palimor::PLCodeSymbol other(0, SSystem::SString(u"y"));
  constexpr int kTables = 4;
  Palimor::PLMemberTable tables[kTables];
  for (int count = 0; count <= kTables; ++count) {
    for (int changed = -1; changed < count; ++changed) {
      Palimor::PLNameAnswer answer;
      answer.nSymbol = symbol.GetSerial();
      answer.nFrameStamp = 7;
      answer.nClassStamp = Palimor::PLVirtualMachine::GetClassStamp();
      answer.nTables = count;
      for (int i = 0; i < count; ++i) {
        answer.tables[i] = {&tables[i], tables[i].GetVersion()};
      }
      if (changed >= 0) {
        tables[changed].NoteChange();
      }
      EXPECT_EQ(answer.Holds(&symbol, 7), changed < 0) << count << " tables, table " << changed << " changed";
      EXPECT_FALSE(answer.Holds(&symbol, 8)) << count << " tables";
      EXPECT_FALSE(answer.Holds(&other, 7)) << count << " tables";
    }
  }
}

TEST_F(PLNameAnswerTest, TablesChangedUnderTheSameFrames) {
  const Palimor::PLCodeSymbol symbol(0, SSystem::SString(u"x"));
  Palimor::PLObject* outer = context->NewNamespace();
  context->ReleaseObject(outer->CreateMember(context, u"x", context->NewString(u"outer")));
  context->PushFrame(nullptr, outer, Palimor::accessPrivate, true, nullptr);
  Palimor::PLObject* inner = context->NewNamespace();
  context->ReleaseObject(inner->CreateMember(context, u"y", context->NewString(u"y")));
  context->PushFrame(nullptr, inner, Palimor::accessPrivate, false, nullptr);
  context->PushBlockFrame();
  auto peek = [&]() {
    Palimor::PLObject* value = context->PeekVariable(&symbol);
    return value != nullptr ? TextOf(value, false) : "<none>";
  };
  EXPECT_EQ("outer", peek());
  EXPECT_EQ("outer", peek());
  context->ReleaseObject(inner->CreateMember(context, u"x", context->NewString(u"inner")));
  EXPECT_EQ("inner", peek());
  context->ReleaseObject(inner->DeleteMember(context, u"x"));
  EXPECT_EQ("outer", peek());
  context->ReleaseObject(outer->DeleteMember(context, u"x"));
  EXPECT_EQ("<none>", peek());
  EXPECT_EQ("<none>", peek());
  context->ReleaseObject(outer->CreateMember(context, u"x", context->NewString(u"again")));
  EXPECT_EQ("again", peek());
  context->PopFrame();
  context->PopFrame();
  context->PopFrame();
}

// The host removes a global and defines it again between runs of one
// prepared program on one context.
TEST_F(PLNameAnswerTest, GlobalRemovedAndDefinedAgainBetweenRuns) {
  Run("var gv = 'a';");
  Palimor::PLPreparedScript prepared;
  ASSERT_EQ(0, prepared.Prepare(machine, u"var s = \"\"; var i = 0; while (i < 3) { s = s + gv; i = i + 1; } "
                                         u"result = s;"));
  auto runOnce = [&]() {
    prepared.GetCode().SetCursor(0);
    context->RunCode(prepared.GetCode(), nullptr);
    return context->HasException() ? "!" + TakeMessage() : TextOf(machine->GetMember(context, u"result"));
  };
  Run("var result;", false);
  EXPECT_EQ("aaa", runOnce());
  context->ReleaseObject(machine->DeleteMember(context, u"gv"));
  EXPECT_EQ("!未定義シンボル 'gv'", runOnce());
  context->ReleaseObject(machine->CreateMember(context, u"gv", context->NewString(u"b")));
  EXPECT_EQ("bbb", runOnce());
}

// An error raised by a statement whose names were found from kept answers
// names the statement's own line.
TEST_F(PLNameAnswerTest, ErrorPositionOfAStatementRunAgain) {
  machine->RunScriptText(context,
                         u"function f() {\n  var w = 1; var t = 0; var k = 0;\n  while (k < 5) {\n    t = t + w;\n"
                         u"    k = k + 1; if (k == 3) { w = null; }\n  }\n}\nf();",
                         u"position.txt");
  ASSERT_TRUE(context->HasException());
  SSystem::SString name;
  SSystem::SString line;
  int32_t offset = 0;
  int32_t number = 0;
  ASSERT_EQ(0, context->FormatExceptionPosition(name, line, offset, number));
  EXPECT_EQ(4, number);
  EXPECT_EQ("    t = t + w;", ZorvikTest::Utf8(line));
  EXPECT_EQ("+ 演算子は評価されませんでした", TakeMessage());
}

// Threads call one function at once, each on its own context with its own
// argument: each answer is its own argument's.
TEST_F(PLNameAnswerTest, OneFunctionRunByThreadsAtOnce) {
  ASSERT_EQ("null",
            Run("function work(n) { var s = 0; var i = 0; while (i < 500) { var k = n; s = s + k; i = i + 1; } "
                "return s; }"));
  auto* callable = GlobalFunction(u"work");
  ASSERT_NE(callable, nullptr);
  const auto argument = [](int t, int round) { return t * 1000 + round; };
  const auto times500 = [](int64_t n) { return std::to_string(500 * n); };
  for (const std::string& failure : CallOnThreads(callable, 4, 40, argument, times500)) {
    EXPECT_EQ("", failure);
  }
}

// Each call depth keeps answers of its own so that a recursion's depths do
// not push out one another's; a depth holds room for the names its calls
// use, not a full cache each (a sprite's hooks called 60 deep held 60 full
// caches of 16 KB). A depth whose calls use many names grows until they fit.
TEST_F(PLNameAnswerTest, CallDepthsHoldRoomForTheNamesTheyUse) {
  ASSERT_EQ("60", Run("function down(n) { if (n > 0) { return down(n - 1) + 1; } return 0; } "
                      "result = down(60); result = down(60);"));
  constexpr unsigned kDepths = 60;
  const unsigned recursion = context->GetNameAnswerSlotCount();
  EXPECT_LE(recursion, Palimor::PLNameAnswerCache::kMostSlots + kDepths * 8);

  // Forty names read in one function called again and again at depth 1.
  std::string body = "function wide() { var s = 0; ";
  std::string sum = "s = 0";
  for (int i = 0; i < 40; ++i) {
    body += "var v" + std::to_string(i) + " = " + std::to_string(i) + "; ";
    sum += " + v" + std::to_string(i);
  }
  body += sum + "; return s; } function rounds() { var last = 0; var round = 0; "
                "while (round < 20) { last = wide(); round = round + 1; } return last; } result = rounds();";
  ASSERT_EQ("780", Run(body, false));
  EXPECT_GE(context->GetNameAnswerSlotCount(), recursion + Palimor::PLNameAnswerCache::kMostSlots / 2);
}

}  // namespace
