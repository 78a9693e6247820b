// A loop's method statement `o.m(args);` on a script object whose method
// stores Integer arithmetic into the object's own members: the members
// read after the loop, the receiver replaced inside it (another class with
// a method of the same name, another instance), two receivers of one class
// and two names of one object called in turn, a member or an argument that
// turns Number inside a round, a method that reads a global, subclass
// receivers, members the host adds or changes between loops, and the
// method's value used by a store. Loops over names of a call's own scope
// may run their rounds on copies while the process has one thread, so the
// rows run in a child that has one, each on a fresh machine, on the parsed
// reading and on the token reading, against answers written out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/palimor/pl_parsed_statement.h"
#include "linux/platform/pf_single_threaded.h"
#include "pl_script_support.h"
#include "support/engine_heap_child.h"

namespace RegisterMethodsTest {

// The class most rows call: one Integer member, a method that adds to it.
#define COUNTER "class Counter { var n = 0; function add(k) { n = n + k; return n; } } "

class PLRegisterMethodsTest : public PalimorTest::ScriptTest {
 protected:
  // Runs body in a child with one thread (as it has when body ends), which
  // exits at the first answer that differs.
  static void OnOneThread(const std::function<void()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          CHILD_CHECK(ZPlatform::IsSingleThreaded());
          body();
          Palimor::PLParsedStatement::SetEnabled(true);
          CHILD_CHECK(ZPlatform::IsSingleThreaded());
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }

  // Each row's answer on both readings, each on a fresh machine.
  void ExpectOnOneThread(const Row* rows, size_t count) {
    OnOneThread([&] {
      for (size_t i = 0; i < count; ++i) {
        for (bool parsed : {true, false}) {
          Fresh(parsed);
          Expect(rows[i].source, rows[i].expected, parsed);
        }
      }
    });
  }

  void Fresh(bool parsed) {
    TearDown();
    SetUp();
    Palimor::PLParsedStatement::SetEnabled(parsed);
  }

  void Expect(const std::string& source, const char* expected, bool parsed, bool declare = true) {
    const std::string answer = Run(source, declare);
    if (answer != expected) {
      Palimor::PLParsedStatement::SetEnabled(true);
      std::fprintf(stderr, "%s\n(parsed %d): %s, not %s\n", source.c_str(), parsed, answer.c_str(), expected);
      std::_Exit(1);
    }
  }
};

// The members the calls leave are read after the loop, by the loop's
// function and by a method; the receiver replaced inside the loop, by an
// object of another class whose method of the same name does otherwise and
// by another instance, is the one each later round calls.
TEST_F(PLRegisterMethodsTest, EachRoundCallsTheMethodOfTheObjectTheNameHolds) {
  const Row rows[] = {
      {COUNTER "function run() { var c = new Counter(); var i = 0; while (i < 1000) { c.add(i & 7); i = i + 1; } "
               "return '' + c.n + ',' + i; } result = run();",
       "3500,1000"},
      {"class Pair { var n = 1; var m = 0; function add(k) { n = n * 3 + k; m += n & 15; return m; } "
       "function sum() { return n + m; } } function run() { var p = new Pair(); "
       "for (var i = 0; i < 30; i++) { p.add(i); n = 0; } return '' + p.n + ',' + p.m + ',' + p.sum(); } "
       "var n = 5; result = run();",
       "257363915118296,233,257363915118529"},
      {COUNTER "class Down { var n = 100; function add(k) { n = n - k; return n; } } function run() { "
               "var a = new Counter(); var b = new Down(); var c = a; for (var i = 0; i < 20; i++) { c.add(i); "
               "if (i == 9) { c = b; } } return '' + a.n + ',' + b.n; } result = run();",
       "45,-45"},
      {COUNTER "function run() { var a = new Counter(); var c = a; for (var i = 0; i < 20; i++) { c.add(i); "
               "if (i == 9) { c = new Counter(); } } return '' + a.n + ',' + c.n; } result = run();",
       "45,145"},
      {COUNTER "class Other { var n = 7; function add(k) { return k; } } function run() { var c = new Counter(); "
               "for (var i = 0; i < 6; i++) { c.add(i); } var t = c.n; c = new Other(); for (var i = 0; i < 6; i++) "
               "{ c.add(i); } return '' + t + ',' + c.n; } result = run();",
       "15,7"},
      // Two receivers of one class, and one object under two names.
      {COUNTER "function run() { var a = new Counter(); var b = new Counter(); for (var i = 0; i < 10; i++) "
               "{ a.add(i); b.add(2); } return '' + a.n + ',' + b.n; } result = run();",
       "45,20"},
      {COUNTER "function run() { var a = new Counter(); var b = a; for (var i = 0; i < 10; i++) { a.add(i); "
               "b.add(1); } return '' + a.n + ',' + b.n; } result = run();",
       "55,55"},
      // A loop in a method of the class, whose names find the receiver's own
      // members.
      {"class Counter { var n = 0; function add(k) { n = n + k; return n; } function go() { var c = this; "
       "for (var i = 0; i < 10; i++) { c.add(i); n = n + 1; } return n; } } "
       "function run() { var c = new Counter(); return '' + c.go() + ',' + c.n; } result = run();",
       "55,55"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

// A value that is not an Integer in the middle of a call: the stores the
// body ran before it are the call's, once, and the member holds what the
// calls leave; a method that reads a global the loop changes; members and
// parameters that shadow each other; a division by zero in the body.
TEST_F(PLRegisterMethodsTest, AValueOfAnotherKindIsTheCallsOwn) {
  const Row rows[] = {
      {COUNTER "function run() { var a = new Counter(); var h = 1; for (var i = 0; i < 10; i++) { a.add(h); "
               "if (i == 4) { h = 0.5; } } return a.n; } result = run();",
       "7.5"},
      {"class Two { var n = 0; var m = 0; function add(k) { n = n + 1; m = m + k; return n; } } function run() "
       "{ var a = new Two(); var h = 1; for (var i = 0; i < 10; i++) { a.add(h); if (i == 4) { h = 0.5; } } "
       "return '' + a.n + ',' + a.m; } result = run();",
       "10,7.5"},
      {COUNTER "function run() { var a = new Counter(); for (var i = 0; i < 4; i++) { a.add(1); } a.n = 0.25; "
               "for (var i = 0; i < 4; i++) { a.add(1); } return a.n; } result = run();",
       "4.25"},
      {"var g = 3; class Scaled { var n = 0; function add(k) { n = n + k * g; return n; } } function run() "
       "{ var a = new Scaled(); for (var i = 0; i < 10; i++) { a.add(i); g = g + 1; } return '' + a.n + ',' + g; } "
       "result = run();",
       "420,13"},
      {"class Shadow { var n = 5; function add(n) { n = n + 1; return n; } } function run() { var a = new Shadow(); "
       "for (var i = 0; i < 10; i++) { a.add(i); } return a.n; } result = run();",
       "5"},
      {"class Local { var n = 5; function add(k) { var n = k; n = n + 1; return n; } } function run() "
       "{ var a = new Local(); for (var i = 0; i < 10; i++) { a.add(i); } return a.n; } result = run();",
       "5"},
      {"class Div { var n = 1000; var m = 0; function add(k) { m = m + 1; n = n / k; return n; } } function run() "
       "{ var a = new Div(); try { for (var i = 3; i > -3; i--) { a.add(i); } } catch (e) { } "
       "return '' + a.n + ',' + a.m; } result = run();",
       "166,4"},
      {"class Wide { int n = 2147483600; function add(k) { n = n + k; } } function run() { var a = new Wide(); "
       "for (var i = 0; i < 10; i++) { a.add(20); } return a.n; } result = run();",
       "-2147483496"},
      {"class Bump { var n = 0; function add(k) { n += k; n *= 3; n %= 1000003; } } function run() "
       "{ var a = new Bump(); for (var i = 0; i < 40; i++) { a.add(i); } return a.n; } result = run();",
       "477659"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

// Subclass receivers, with the method inherited and overridden, and the
// method's value used by a store.
TEST_F(PLRegisterMethodsTest, SubclassesAndValuesUsed) {
  const Row rows[] = {
      {COUNTER "class Sub extends Counter { } function run() { var b = new Sub(); for (var i = 0; i < 10; i++) "
               "{ b.add(i); } return b.n; } result = run();",
       "45"},
      {COUNTER "class Twice extends Counter { function add(k) { n = n + 2 * k; return n; } } function run() "
               "{ var a = new Counter(); var b = new Twice(); for (var i = 0; i < 10; i++) { a.add(i); b.add(i); } "
               "return '' + a.n + ',' + b.n; } result = run();",
       "45,90"},
      {COUNTER "function run() { var a = new Counter(); var s = 0; for (var i = 0; i < 10; i++) "
               "{ s = a.add(i) * 2; } return '' + s + ',' + a.n; } result = run();",
       "90,45"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

// The host gives an object's member an Integer of its own between two
// loops, and is refused a member named like the global the method reads.
TEST_F(PLRegisterMethodsTest, MembersTheHostGivesBetweenLoopsAreRead) {
  OnOneThread([this] {
    const std::string source =
        "var g = 2; class Scaled { var n = 0; function add(k) { n = n + k * g; return n; } } "
        "var c = new Scaled(); function run() { for (var i = 0; i < 10; i++) { c.add(i); } "
        "result = '' + c.n + ',' + g; } run();";
    for (bool parsed : {true, false}) {
      Fresh(parsed);
      Expect(source, "90,2", parsed);
      Palimor::PLObject* held = machine->GetMember(context, u"c");
      CHILD_CHECK(held != nullptr);
      CHILD_CHECK(context->SetMemberInteger(held->Dereference(), u"n", 1000) == 0);
      Expect("run();", "1090,2", parsed, false);
      // A script object takes no member its class does not declare.
      CHILD_CHECK(context->SetMemberInteger(held->Dereference(), u"g", 10) != 0);
      Expect("run();", "1180,2", parsed, false);
      context->ReleaseObject(held);
    }
  });
}

// What the rounds hold of a method statement themselves: a loop of program
// shape; the loop's own statements reading the member the calls store; a
// member stored twice by one call, and one read alone; literal and name
// arguments mixed; a return that divides by zero after the stores (and one
// of a method that stores nothing); one loop run on receivers of three
// classes in turn; members whose Integers other names also hold; a loop
// name like the member; a closure called inline in the same block; a
// member wrapping past 64 bits; a block that declares, and one with an if;
// calls the rounds leave to the statement list.
TEST_F(PLRegisterMethodsTest, ReceiversMembersAndArgumentsTheRoundsHold) {
  const Row rows[] = {
      {COUNTER "function run() { var c = new Counter(); var i = 0; while (i < 1000) { c.add(1); i = i + 1; } "
               "return '' + c.n + ',' + i; } result = run();",
       "1000,1000"},
      {COUNTER "function run() { var c = new Counter(); var s = 0; for (var i = 0; i < 20; i++) { c.add(i); "
               "s = s + c.n; } return '' + s + ',' + c.n; } result = run();",
       "1330,190"},
      {"class Twice { var n = 1; function add(k) { n = n * 2; n = n + k; return n; } } function run() "
       "{ var c = new Twice(); for (var i = 0; i < 10; i++) { c.add(i); } return c.n; } result = run();",
       "2037"},
      {"class Scale { var f = 3; var n = 0; function add(k) { n = n + k * f; } } function run() "
       "{ var c = new Scale(); for (var i = 0; i < 10; i++) { c.add(i); } return '' + c.n + ',' + c.f; } "
       "result = run();",
       "135,3"},
      {"class Mix { var n = 0; var m = 7; function add(a, b) { n = n + a * b; m = m - a + b; return m; } } "
       "function run() { var c = new Mix(); for (var i = 0; i < 10; i++) { c.add(i, 3); } var d = new Mix(); "
       "for (var i = 0; i < 10; i++) { d.add(2, i); } return '' + c.n + ',' + c.m + ',' + d.n + ',' + d.m; } "
       "result = run();",
       "135,-8,90,32"},
      {"class R { var n = 0; function add(k) { n = n + 1; return 100 / k; } } function run() { var c = new R(); "
       "try { for (var i = 3; i > -3; i--) { c.add(i); } } catch (e) { } return c.n; } result = run();",
       "4"},
      {"class R { var n = 0; function add(k) { n = n + 1; return 100 / k; } } function run() { var c = new R(); "
       "try { for (var i = 10; i >= 0; i--) { c.add(i); } } catch (e) { } return c.n; } result = run();",
       "11"},
      {"class Div { var n = 0; var m = 0; function add(k) { m = m + 1; n = n + 100 / k; } } function run() "
       "{ var c = new Div(); try { for (var i = 10; i >= 0; i--) { c.add(i); } } catch (e) { } "
       "return '' + c.n + ',' + c.m; } result = run();",
       "291,11"},
      {"class Q { var n = 5; function add(k) { return 10 / k; } } function run() { var c = new Q(); var i = 10; "
       "try { while (i >= 0) { c.add(i); i = i - 1; } } catch (e) { } return '' + i + ',' + c.n; } "
       "result = run();",
       "0,5"},
      {COUNTER "class Down { var n = 100; function add(k) { n = n - k; return n; } } function run(c) "
               "{ for (var i = 0; i < 10; i++) { c.add(i); } return c.n; } "
               "result = '' + run(new Counter()) + ',' + run(new Down()) + ',' + run(new Counter());",
       "45,55,45"},
      {COUNTER "class Twice extends Counter { function add(k) { n = n + 2 * k; return n; } } function run(c) "
               "{ for (var i = 0; i < 10; i++) { c.add(i); } return c.n; } "
               "result = '' + run(new Counter()) + ',' + run(new Twice()) + ',' + run(new Counter());",
       "45,90,45"},
      {COUNTER "function run() { var c = new Counter(); c.add(5); var t = c.n; var r = c.add(1); "
               "for (var i = 0; i < 10; i++) { c.add(1); } return '' + t + ',' + r + ',' + c.n; } result = run();",
       "5,6,16"},
      {COUNTER "function run() { var c = new Counter(); var n = 0; for (var i = 0; i < 10; i++) { c.add(i); "
               "n = n + 2; } return '' + c.n + ',' + n; } result = run();",
       "45,20"},
      {COUNTER "function run() { var k = 0; var next = function() { k += 1; return k; }; var c = new Counter(); "
               "var s = 0; for (var i = 0; i < 10; i++) { c.add(i); s = next() + s; } "
               "return '' + s + ',' + k + ',' + c.n; } result = run();",
       "55,10,45"},
      {"class Big { var n = 1; function add(k) { n = n * 1000003 + k; } } function run() { var c = new Big(); "
       "for (var i = 0; i < 40; i++) { c.add(i); } return c.n; } result = run();",
       "7982590359682866197"},
      {COUNTER "function run() { var c = new Counter(); for (var i = 0; i < 10; i++) { var t = i * 2; c.add(t); } "
               "return c.n; } result = run();",
       "90"},
      {COUNTER "function run() { var c = new Counter(); var s = 0; for (var i = 0; i < 10; i++) { c.add(i); "
               "if (i == 5) { s = s + 1; } } return '' + c.n + ',' + s; } result = run();",
       "45,1"},
      // A loop whose test the rounds cannot read (a Number), and a receiver
      // that turns null: each call runs the statement list's way, and the
      // round goes on after it.
      {COUNTER "function run() { var c = new Counter(); var t = 0.5; while (t < 10) { c.add(1); t = t + 1; } "
               "return '' + c.n + ',' + t; } result = run();",
       "10,10.5"},
      {COUNTER "function run() { var c = new Counter(); var r = 0; try { for (var i = 0; i < 10; i++) { c.add(i); "
               "r = r + 1; if (i == 3) { c = null; } } } catch (e) { r = -r; } return '' + r; } result = run();",
       "-4"},
  };
  ExpectOnOneThread(rows, std::size(rows));
}

#undef COUNTER

}  // namespace RegisterMethodsTest
