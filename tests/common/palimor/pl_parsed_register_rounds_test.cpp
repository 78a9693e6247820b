// Loops whose body declares names from Integer arithmetic run their rounds
// on copies of the names' values, each declared name one more copy, and
// make no frame for the body: the answers are those of the statement list,
// which makes the body's frame and its names every round. The rounds on
// copies run while the process has one thread, so the cases run in a child
// that has one, on both readings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/palimor/pl_parsed_statement.h"
#include "linux/platform/pf_single_threaded.h"
#include "pl_script_support.h"
#include "support/engine_heap_child.h"

namespace RegisterRoundsTest {

class PLRegisterRoundsTest : public PalimorTest::ScriptTest {
 protected:
  struct Case {
    const char* source;  // declares function `name` and what it reads
    const char* name;
    const char* answer;
  };

  // Each case's answer on both readings, called three times (its parses
  // published and its names kept after the first), in a child that has one
  // thread; the child ends on the first difference.
  void ExpectOnOneThread(std::initializer_list<Case> cases) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          CHILD_CHECK(ZPlatform::IsSingleThreaded());
          ExpectInChild(cases);
          CHILD_CHECK(ZPlatform::IsSingleThreaded());
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }

 private:
  void ExpectInChild(std::initializer_list<Case> cases) {
    bool first = true;
    for (const Case& c : cases) {
      CHILD_CHECK(Run(c.source, first).rfind('!', 0) != 0);
      first = false;
      for (bool parsed : {true, false, true}) {
        Palimor::PLParsedStatement::SetEnabled(parsed);
        for (int call = 0; call < 3; ++call) {
          const std::string answer = Run(std::string("result = ") + c.name + "();", false);
          if (answer != c.answer) {
            std::fprintf(stderr, "%s (parsed %d, call %d): %s, not %s\n", c.name, parsed, call, answer.c_str(),
                         c.answer);
            std::_Exit(1);
          }
        }
      }
      Palimor::PLParsedStatement::SetEnabled(true);
    }
  }
};

TEST_F(PLRegisterRoundsTest, DeclaringBodiesAnswerAsTheStatementListDoes) {
  ExpectOnOneThread({
      // An else-if chain of the declared name.
      {"function chain() { var s = 0; var i = 0; while (i < 100) { var r = i % 7; if (r == 0) s += 1; "
       "else if (r == 1) s += 3; else if (r == 2) s -= 2; else if (r < 5) s += r; else s -= 1; i++; } "
       "return s; }",
       "chain", "102"},
      // A store after the declaration turns its name Number on one
      // round: that round is left from the declaration, whose name the
      // statements after it read.
      {"function turn() { var h = 0.5; var s = 0; var t = 0; var i = 0; while (i < 20) { var r = i % 5; "
       "s += r; if (i == 7) s = s + h; t = t * 2 + r; i++; } return '' + s + ',' + t; }",
       "turn", "40.5,879450"},
      // The same with a division by zero there, raised by the statement
      // list after the round is left from its declaration.
      {"function raise() { var s = 0; var t = 0; var e = ''; try { for (var i = 0; i < 20; i++) { "
       "var r = i % 5; s += r; if (i == 7) s = s / (r - 2); t = t * 2 + r; } } catch (x) { e = 'c'; } "
       "return e + s + ',' + t; }",
       "raise", "c13,105"},
      // The declared name shadows an outer one, is stored and stepped.
      {"function shadow() { var r = 100; var s = 0; for (var i = 0; i < 15; i++) { var r = i % 7; "
       "r = r * 3; r++; if (r > 9) s += r; else s -= 1; } return '' + s + ',' + r; }",
       "shadow", "109,100"},
      // A store before the declaration, and a declaration of another.
      {"function two() { var s = 0; var u = 1; var i = 0; while (i < 25) { u = u * 3 % 101; "
       "var a = (u ^ i) & 7; var b = a * 2 + 1; if (b < 6) s += b; else if (a == 3) s -= 2; else s += 1; "
       "i++; } return '' + s + ',' + u; }",
       "two", "42,10"},
      // A declaration that divides by a name reaching zero.
      {"function zero() { var d = 3; var s = 0; var r = ''; try { for (var i = 0; i < 9; i++) { "
       "var q = 60 / d; s += q; d--; } } catch (e) { r = 'c'; } return r + s + ',' + d; }",
       "zero", "c110,0"},
      // A name read before the body declares it is the outer one.
      {"function before() { var x = 7; var t = 0; var j = 0; while (j < 5) { if (j > 0) t += x; var x = j * 2; "
       "j++; } return '' + t + ',' + x; }",
       "before", "28,7"},
      // Declared names of a class, a function and a global: the body's own.
      {"class Named { var n = 1; } function named() { return 3; } var global = 9; function names() { "
       "var s = 0; for (var i = 0; i < 6; i++) { var Named = i % 3; var named = Named * 2; var global = named + "
       "1; s += global; } return '' + s + named() + global + new Named().n; }",
       "names", "18391"},
      // A do loop's body, and a declaration whose names turn Number.
      {"function steps() { var total = 0; for (var k = 1; k < 30; k++) { var m = k; do { var h = m & 1; "
       "if (h == 0) m = m >> 1; else m = 3 * m + 1; total++; } while (m > 1); } var x = 0; var z = 0; "
       "for (var i = 0; i < 10; i++) { var y = x * 2 + i; z = z + y; if (i == 4) x = x + 0.5; } "
       "return '' + total + ',' + z; }",
       "steps", "426,50."},
  });
}

// Switches of Integer values whose cases are stores, steps and ifs ending
// in breaks run in the same rounds: the first case of the value, else the
// default, fall-through labels, a case no round meets.
TEST_F(PLRegisterRoundsTest, SwitchesChooseAsTheStatementListDoes) {
  ExpectOnOneThread({
      {"function plain() { var s = 0; for (var i = 0; i < 50; i++) { switch (i % 6) { case 0: s += 1; "
       "break; case 1: s += 2; break; case 2: case 3: s -= 1; break; case 4: s += 5; break; "
       "default: s += 0; } } return s; }",
       "plain", "51"},
      // The default before other cases, a label given twice, a case of
      // nothing, one never met and one whose part is an if.
      {"function labels() { var s = 0; var t = 0; for (var i = 0; i < 40; i++) { switch (i % 7) { "
       "case 5: s += 4; break; default: t += 1; break; case 2: case 6: s -= 2; break; case 1: break; "
       "case 2: s += 100; break; case 99: s += 1000; break; case 0: if (i > 20) s += 7; else s -= 7; } } "
       "return '' + s + ',' + t; }",
       "labels", "-2,12"},
      // A case that falls into the next one's store: the statement list
      // runs that switch.
      {"function falls() { var s = 0; var t = 0; for (var i = 0; i < 30; i++) { switch (i % 5) { case 0: s += 1; "
       "case 1: s += 2; break; case 3: t += s; break; default: t--; } } return '' + s + ',' + t; }",
       "falls", "30,93"},
      // A default that falls through into a case, and a label of
      // arithmetic: the statement list runs them.
      {"function through() { var s = 0; var t = 0; for (var i = 0; i < 40; i++) { switch (i % 7 - 3) { "
       "case -3: s += 4; break; default: t += 1; case 2: s -= 2; break; case 1: break; case 2: s += 100; "
       "break; case 0: if (i > 20) s += 7; else s -= 7; } } return '' + s + ',' + t; }",
       "through", "-20,17"},
      // A switch of a declared name, x a Number from one round on (its
      // step then makes it an Integer again): the rounds where a case
      // refuses are left from the declaration.
      {"function turns() { var h = 0.5; var s = 0; var x = 0; for (var i = 0; i < 16; i++) { "
       "var r = i * 3 % 4; switch (r) { case 0: s = s + x; break; case 1: x++; break; case 2: s -= 1; "
       "break; } if (i == 9) x = x + h; } return '' + s + ',' + x; }",
       "turns", "2,4"},
  });
}

// Threads that read and run the same declaring, switching loop at once
// (the block's reading, its switch's parses and each run's kept names
// published and found concurrently) each answer their own.
TEST_F(PLRegisterRoundsTest, ThreadsRunOneDeclaringSwitchingLoop) {
  constexpr int kThreads = 4;
  ASSERT_EQ(Run("function work(t) { var s = 0; var i = 0; while (i < 300 + t) { var r = (i + t) % 7; "
                "switch (r) { case 0: s += 1; break; case 1: case 2: s -= 2; break; case 9: s += 100; break; "
                "default: s += r; } var q = s & 3; if (q == 1) s += 5; i++; } return s; }"),
            "null");
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    int64_t s = 0;
    for (int i = 0; i < 300 + t; ++i) {
      const int r = (i + t) % 7;
      s += r == 0 ? 1 : r <= 2 ? -2 : r;
      if ((s & 3) == 1) {
        s += 5;
      }
    }
    expected.push_back(std::to_string(s));
  }
  for (int round = 0; round < 4; ++round) {
    EXPECT_EQ(RunOnThreads("work", kThreads), expected) << "round " << round;
  }
}

// map20: bodies that declare a map's key from an element of an array and
// read and write the map with it, run in the rounds on copies (the key
// borrowed from the array, the map's natives called directly).
TEST_F(PLRegisterRoundsTest, MapBodiesAnswerAsTheStatementListDoes) {
  ExpectOnOneThread({
      // Eight keys counted up, each round's key another.
      {"function counts() { var keys = ['red', 'green', 'blue', 'cyan', 'magenta', 'yellow', 'black', 'white']; "
       "var m = new HashMap(); for (var i = 0; i < 8; i++) { m.put(keys[i], 0); } "
       "for (var i = 0; i < 1000; i++) { var k = keys[(i * 7) % 8]; m.put(k, m.get(k) + i % 3); } "
       "return m.get('blue') * 10 + m.get('white'); }",
       "counts", "1374"},
      // Each put adds a key (past the size of a table's hash index), the
      // value read by a literal key.
      {"function adds() { var keys = []; for (var i = 0; i < 20; i++) { keys.push('n' + i); } "
       "var m = new HashMap(); m.put('base', 1); "
       "for (var i = 0; i < 20; i++) { var k = keys[i]; m.put(k, m.get('base') + i * 2); } "
       "var t = 0; for (var i = 0; i < 20; i++) { t = t + m.get(keys[i]); } return '' + t + ',' + m.size(); }",
       "adds", "400,21"},
      // A Number value: its rounds give way to the statement list.
      {"function turns() { var keys = ['a', 'b', 'c']; var m = new HashMap(); m.put('a', 1); m.put('b', 0.5); "
       "m.put('c', 3); for (var i = 0; i < 30; i++) { var k = keys[i % 3]; m.put(k, m.get(k) + i % 4); } "
       "return '' + m.get('a') + ',' + m.get('b') + ',' + m.get('c'); }",
       "turns", "16,13.5,18"},
      // The same after a store the declaration's round wrote: the round
      // given way puts it back, and the statement list stores it again.
      {"function restores() { var keys = ['a', 'b']; var m = new HashMap(); m.put('a', 1); m.put('b', 0.5); "
       "var s = 0; for (var i = 0; i < 20; i++) { var k = keys[i % 2]; s = s + 1; m.put(k, m.get(k) + i % 3); } "
       "return '' + s + ',' + m.get('a') + ',' + m.get('b'); }",
       "restores", "20,10,10.5"},
      // A missing key raises at its round, the rounds before it done.
      {"function missing() { var keys = ['a', 'b', 'nope']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); "
       "var i = 0; try { for (i = 0; i < 6; i++) { var k = keys[i % 3]; m.put(k, m.get(k) + 1); } } "
       "catch (e) { return 'at ' + i + ' ' + m.get('a') + m.get('b'); } return 'none'; }",
       "missing", "at 2 23"},
      // A put adds an entry named as the map's method get: the rounds give
      // way to the statement list, whose call still finds the method.
      {"function named() { var keys = ['x', 'y', 'get', 'z']; var m = new HashMap(); m.put('base', 1); var i = 0; "
       "try { for (i = 0; i < 4; i++) { var k = keys[i]; m.put(k, m.get('base') + i); } } "
       "catch (e) { return 'caught ' + i + ' ' + m.size(); } return 'none ' + m.size(); }",
       "named", "none 5"},
      // A typed map's put takes no Integer value: the loop's rounds meet
      // that map after a plain one.
      {"function fill(t, m, keys) { var i = 0; try { for (i = 0; i < 4; i++) { var k = keys[i % 2]; "
       "t.put(k, m.get(k) + i); } } catch (e) { return 'caught ' + i; } return 'none'; } "
       "function typed() { var keys = ['a', 'b']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); "
       "var p = new HashMap(); var s = fill(p, m, keys) + p.get('a'); var t = new HashMap<String>(); t.put('a', 'x'); "
       "return s + ',' + fill(t, m, keys) + t.get('a'); }",
       "typed", "none3,caught 0x"},
      // A statement after the put gives way on one round.
      {"function after() { var keys = ['a', 'b']; var m = new HashMap(); m.put('a', 1); m.put('b', 2); var s = 0; "
       "var h = 0.5; for (var i = 0; i < 8; i++) { var k = keys[i % 2]; m.put(k, m.get(k) + 1); if (i == 3) s = s + h; } "
       "return '' + s + ',' + m.get('a') + ',' + m.get('b'); }",
       "after", "0.5,5,6"},
      // A put whose value is read from another map replaces an object of
      // a class with a finalizer, which reads a name the body stores.
      {"var flog = ''; var fi = 0; class F { function finalize() { flog = flog + fi + ';'; } } "
       "function fins() { flog = ''; var keys = ['a', 'b']; var m = new HashMap(); var n = new HashMap(); "
       "n.put('a', 1); n.put('b', 2); m.put('a', new F()); m.put('b', new F()); "
       "fi = 0; for (var i = 0; i < 6; i++) { fi = fi + 1; var k = keys[i % 2]; m.put(k, n.get(k) + i); } "
       "return flog + m.get('a') + ',' + m.get('b'); }",
       "fins", "1;2;5,7"},
      // The same finalizer replaces the key array the body reads.
      {"class F2 { var cb; function finalize() { cb(); } } "
       "function swaps() { var keys = ['a', 'b']; var m = new HashMap(); var n = new HashMap(); n.put('a', 1); "
       "n.put('b', 2); var t = new F2(); t.cb = function() { keys = ['b', 'b']; }; m.put('a', t); t = null; "
       "m.put('b', 0); for (var i = 0; i < 6; i++) { var k = keys[i % 2]; m.put(k, n.get(k) + i); } "
       "return '' + m.get('a') + ',' + m.get('b'); }",
       "swaps", "1,7"},
      // Keys that are Integers an append packed into the array: a map's
      // key parameter takes no Integer.
      {"function numbers() { var keys = []; keys.push(1); keys.push('a'); keys.push(2); var m = new HashMap(); "
       "m.put('1', 10); m.put('a', 20); m.put('2', 30); var i = 0; "
       "try { for (i = 0; i < 9; i++) { var k = keys[i % 3]; m.put(k, m.get(k) + i); } } "
       "catch (e) { return 'caught ' + i + ' ' + m.get('a'); } return '' + m.get('1') + ',' + m.get('a'); }",
       "numbers", "caught 0 20"},
  });
}

}  // namespace RegisterRoundsTest
