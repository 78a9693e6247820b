// Whole Palimor scripts run through the machine: statements, declarations,
// calls and overload resolution, each case a small script whose global
// `result` (or pending exception) is compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLObject;

using PLStatementTest = PalimorTest::ScriptTest;

TEST_F(PLStatementTest, LoopsAndBranches) {
  const Row rows[] = {
      // An empty for condition counts as true; the first break ends it.
      {"var n = 0; for (;;) { n = n + 1; if (n == 3) break; } result = n;", "3"},
      {"var s = ''; for (var i = 0; i < 4; i = i + 1) { if (i == 1) continue; s = s + i; } result = s;", "023"},
      {"var s = ''; for (var i = 0; i < 3; i = i + 1) s = s + i; result = s;", "012"},
      // for-in: member names as Strings in member order; none: no run.
      {"var o = {b: 1, a: 2, c: 3}; var s = ''; for (k in o) { s = s + k; } result = s;", "abc"},
      {"var o = {}; var c = 0; for (k in o) c = c + 1; result = c;", "0"},
      {"for (5 in x) {}", "!for in 文の反復変数名が不正です"},
      {"var n = 0; while (n < 5) n = n + 2; result = n;", "6"},
      {"var n = 10; do { n = n + 1; } while (false); result = n;", "11"},
      {"var n = 0; do { n = n + 1; if (n < 3) continue; break; } while (true); result = n;", "3"},
      {"var n = 0; do n = 1; while (true)", "!do ～ while 文末のセミコロンがありません"},
      {"do { } 5;", "!do ～ while 文の構文エラーです"},
      // if runs exactly one part; a raising condition runs neither.
      {"if (1 < 2) result = 'then'; else result = 'else';", "then"},
      {"if (1 > 2) result = 'then'; else if (false) result = 'x'; else result = 'last';", "last"},
      // A skipped or unbraced try takes its finally part with it.
      {"var n = 0; if (false) try { n = 1; } finally { n = 2; } result = n;", "0"},
      {"var s = ''; for (var i = 0; i < 2; i = i + 1) try { s = s + i; } finally { s = s + 'f'; } result = s;",
       "0f1f"},
      {"var n = 0; if (false) try { n = 1; } catch (e) { } finally { n = 2; } else n = 3; result = n;", "3"},
      {"result = 0; if (missing) result = 1; else result = 2;", "!未定義シンボル 'missing'"},
      {"if result = 1;", "!if 文の条件式がありません"},
      {"for x;", "!for 文の構文エラーです"},
      {"while x;", "!while 文の構文エラーです"},
      // A statement that starts with '{' is an object literal, not a block.
      {"{ result = 1; }", "!連想配列キーが ':' で値と区切られていません"},
      {"else result = 1;", "!予約語が無効です"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLStatementTest, Switch) {
  const Row rows[] = {
      // Statements before the first case never run; a match falls through.
      {"var s = ''; switch (2) { s = s + 'x'; case 1: s = s + '1'; case 2: s = s + '2'; case 3: s = s + '3'; break; "
       "case 4: s = s + '4'; } result = s;",
       "23"},
      {"var s = ''; switch (9) { case 1: s = '1'; default: s = s + 'd'; case 2: s = s + '2'; } result = s;", "d2"},
      {"var s = 'none'; switch ('b') { case 'a': s = 'a'; } result = s;", "none"},
      {"switch (1) 5;", "!switch 文ブロックがありません"},
      {"switch { }", "!switch 文評価式がありません"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLStatementTest, TryCatchFinally) {
  const Row rows[] = {
      // Any value can be thrown; an untyped clause binds it.
      {"try { throw 5; } catch (e) { result = e + 1; }", "6"},
      // A typed clause whose cast fails lets the next one try.
      {"try { throw 5; } catch (Exception e) { result = 'exc'; } catch (e) { result = 'any ' + e; }", "any 5"},
      {"var log = ''; try { try { throw 5; } catch (Exception e) { log = 'x'; } finally { log = log + 'f'; } } "
       "catch (e) { log = log + 'outer' + e; } result = log;",
       "fouter5"},
      {"try { missing(); } catch (Exception e) { result = e; }", "未定義シンボル 'missing'"},
      {"try { throw null; result = 'went on'; } catch (e) { result = 'caught'; }", "went on"},
      // return inside try survives a finally that only assigns; a break in
      // the finally part is discarded.
      {"function f() { var a = 1; try { return a; } finally { a = 2; } } result = f();", "1"},
      {"function g() { for (var i = 0; i < 3; i = i + 1) { try { return i + 10; } finally { break; } } return -1; } "
       "result = g();",
       "10"},
      {"try { throw 1; } catch { }", "!catch 文が不正です"},
      // An exception from a catch part propagates through finally.
      {"var log = ''; try { try { throw 1; } catch (e) { throw 2; } finally { log = 'f'; } } catch (e) "
       "{ result = log + e; }",
       "2"},
      {"throw 'plain';", "!plain"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLStatementTest, WithAndSynchronized) {
  const Row rows[] = {
      {"var o = {x: 1}; with (o) { x = 5; } result = o.x;", "5"},
      // Inside with, the map's own members are visible by name; any other
      // name is looked up below it (globals, true, classes), never created
      // in the map.
      {"var o = {x: 1}; with (o) { y = x + 1; } result = o.y;", "!未定義シンボル 'y'"},
      {"var o = {x: 1}; with (o) { result = x + 1; }", "2"},
      {"var o = {x: 1}; with (o) { x = true; } result = o.x;", "true"},
      {"class P { } var o = {}; with (o) { result = new P() instanceof P; }", "true"},
      // A function literal made inside with sees the map's members through
      // its captured scope, and only those.
      {"var o = {x: 3}; var f; with (o) { f = function() { return x + 1; }; } result = f();", "4"},
      // A function called on a map sees the map's members by name and
      // everything else below it.
      {"var o = {x: 3, f: function() { return x * 2; }}; result = o.f();", "6"},
      {"var o = {f: function() { result = 'global'; }}; o.f(); result = result + (o.result == null);", "globaltrue"},
      {"with 5;", "!with 文が不正です"},
      {"var o = {n: 1}; synchronized (o) { o.n = 2; } result = o.n;", "2"},
      {"synchronized (null) { result = 1; }", "!synchronized 文に null が指定されています"},
      // The body gives the variable another object: the one whose monitor
      // is held stays until the monitor is left, and the new one is free.
      {"var o = {n: 1}; synchronized (o) { o = {n: 5}; } synchronized (o) { o.wait(1); result = o.n; }", "5"},
      {"var o = {n: 1}; synchronized (o) { with (o) { o = {n: 5}; n = 7; } } result = o.n;", "5"},
  };
  RunRows(rows, std::size(rows));
}

// with and synchronized hold their object while the body runs, and let go
// of it however the body ends: once the script drops its variable, every
// probe it made has been finalized. The body replaces the variable's object,
// so the statement's own hold is the last one. A body that raises lets go
// while the exception is pending, when no finalizer runs: those rows are
// for the leak check at exit (the expected text is then the exception's).
TEST_F(PLStatementTest, WithAndSynchronizedLetGoHoweverTheBodyEnds) {
  const Row rows[] = {
      {"synchronized (o) { with (o) { o = {p: new Probe()}; } } o = null; result = freed;", "2"},
      {"with (o) { synchronized (o) { o = {p: new Probe()}; with (o) { o = {p: new Probe()}; } } } o = null; "
       "result = freed;",
       "3"},
      {"synchronized (o) { synchronized (o) { o.wait(1); o = {p: new Probe()}; } } o = null; result = freed;", "2"},
      // Rounds of a loop, a break, a continue and a return out of the body.
      {"for (var i = 0; i < 3; i = i + 1) { synchronized (o) { with (o) { o = {p: new Probe()}; } } } o = null; "
       "result = freed;",
       "4"},
      {"while (true) { with (o) { synchronized (o) { o = {p: new Probe()}; break; } } } o = null; result = freed;",
       "2"},
      {"for (var i = 0; i < 2; i = i + 1) { synchronized (o) { o = {p: new Probe()}; continue; } } o = null; "
       "result = freed;",
       "3"},
      {"function f() { synchronized (o) { with (o) { o = {p: new Probe()}; return 1; } } } f(); o = null; "
       "result = freed;",
       "2"},
      // The body raises, or the head does.
      {"synchronized (o) { o = {p: new Probe()}; throw 'a'; }", "!a"},
      {"synchronized (o) { with (o) { o = {p: new Probe()}; missing(); } }", "!未定義シンボル 'missing'"},
      {"with (o) { with (o.p.missing()) { } }", "!missing メンバが見つかりません"},
      {"synchronized (o) { synchronized (o.q) { } }", "!synchronized 文に null が指定されています"},
  };
  const std::string prelude = "var freed = 0; class Probe { function finalize() { freed = freed + 1; } } "
                              "var o = {p: new Probe()}; ";
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(prelude + row.source), row.expected) << row.source;
  }
}

TEST_F(PLStatementTest, DeclarationsAndCalls) {
  const Row rows[] = {
      {"var a = 1, b = 2; result = a + b;", "3"},
      {"var a = 1,;", "!変数定義で、',' の後に変数名がありません"},
      {"var a = 1 -> 2;", "!変数の初期値と次の変数が ',' で区切られていません"},
      {"void v;", "!void 変数は定義できません"},
      {"static var s = 1;", "!static は不正な修飾です"},
      {"private public;", "!アクセス修飾子が無効です"},
      // Defaults fill missing arguments; without one the call does not match.
      {"function f(a, b = 2) { return a + b; } result = f(1);", "3"},
      {"function g(a, b) { return 1; } g(1);", "!関数の呼び出しで引数がプロトタイプに一致しません"},
      // Untyped parameters share the caller's object.
      {"function f(o) { o.x = 7; } var p = {x: 1}; f(p); result = p.x;", "7"},
      {"function f() { break; } f();", "!break 文が反復文の内側にありません"},
      {"function f() { continue; } f();", "!continue 文が反復文の内側にありません"},
      // A break left by a call raises in the caller's loop instead of ending it.
      {"function f() { break; } var i = 0; while (i < 3) { i = i + 1; f(); } result = i;",
       "!break 文が反復文の内側にありません"},
      {"function f() { } result = f();", "null"},
      // A plain function called from a method has no `this` of its caller.
      {"function f() { return this; } class P { function m() { return f(); } } new P().m();", "!this は存在しません"},
      {"class P { var v = 6; function m() { return this.v; } } result = new P().m();", "6"},
      {"function fact(n) { if (n <= 1) return 1; return n * fact(n - 1); } result = fact(10);", "3628800"},
      // An unbraced return, throw or break body takes its expression with
      // it: a skipped one calls nothing.
      {"function g(int n) { if (n > 0) return g(n - 1); return 7; } result = g(3);", "7"},
      {"var n = 0; function f() { n = n + 1; return n; } function g(b) { if (b) return f(); return 0; } "
       "result = g(false) + g(true) + n;",
       "2"},
      {"var n = 0; function f() { n = n + 1; } for (var i = 0; i < 3; i = i + 1) if (i > 5) throw f(); result = n;",
       "0"},
      {"function k(b) { if (b) return 'a' + 'b'; else return 'c' + 'd'; } result = k(false) + k(true);", "cdab"},
      {"var n = 0; while (n < 3) if (n > 5) break; else n = n + 1; result = n;", "3"},
      {"var add = function(a, b) { return a + b; }; result = add(2, 3);", "5"},
      {"function;", "!関数の評価型が不正です"},
      {"function void;", "!関数名がありません"},
      {"function f(a) result = 1;", "!関数の実装がありません"},
  };
  RunRows(rows, std::size(rows));
}

// A concatenation grows an operator's own result in place; no String that a
// variable, a parameter, a return or another value holds changes with it.
TEST_F(PLStatementTest, ConcatenationsLeaveHeldStringsAlone) {
  const Row rows[] = {
      {"var a = 'x'; var b = a + 'y' + 'z'; result = a + '|' + b;", "x|xyz"},
      {"String t = 'p'; var u = t + 1 + 2; result = t + '|' + u;", "p|p12"},
      {"var g = 'g'; function f() { return g; } var h = f() + '!' + '?'; result = g + '|' + h;", "g|g!?"},
      {"String g = 'g'; function f() { return g; } var h = f() + '!'; result = g + '|' + h;", "g|g!"},
      {"function f(s) { var r = s + 1; return s; } var k = 'k'; result = f(k + 'm') + '|' + k;", "km|k"},
      {"var l = ['e']; var m = l[0] + 'f' + 'g'; result = l[0] + '|' + m;", "e|efg"},
      {"var s = ''; var i = 0; while (i < 3) { s = s + i + ','; i = i + 1; } result = s;", "0,1,2,"},
      // Copies of literals and results end at their first 0 unit.
      {"result = ('x' + 'a\\0b') + 'c';", "xac"},
      {"var z = 'a\\0b'; result = z + 'c' + 'd';", "acd"},
  };
  RunRows(rows, std::size(rows));
}

// A variable or literal alone on each side of an operator is applied without
// the general reading of its operands; every such form answers what the same
// operands in parentheses (which take the general reading) answer, leaves
// the variables as they were and never lets a literal be changed, with and
// without integers made as Numbers, at the top level, in a call, in a block
// and in a method whose `this` holds the names.
TEST_F(PLStatementTest, PlainOperandsAnswerWhatTheGeneralReadingAnswers) {
  const char* const operators[] = {"+", "-", "*", "/", "%", "<<", ">>", ">>>", "&", "|", "^", "==",
                                   "!=", "<", "<=", ">", ">=", "===", "!==", "instanceof", ","};
  const char* const lefts[] = {"a", "s", "r"};
  const char* const rights[] = {"a", "s", "2", "'q'", "0.5", "Integer"};
  const std::string declarations = "var a = 7; String s = 'p'; var r = 2.5; var v; ";
  const std::string assignments = "a = 7; s = 'p'; r = 2.5; ";
  // Each place: its set-up script and its template; the first and the last
  // assign names they declared in the set-up.
  struct Place {
    const char* setUp;
    const char* text;
  };
  const Place places[] = {
      {"var a; String s; var r; var v;", "%s"},
      {"", "result = (function() { %s })();"},
      {"", "result = (function() { var k = 0; while (k < 1) { k = k + 1; %s } return result; })();"},
      {"class P { var a; String s; var r; var v; var g; } var o = new P();",
       "o.g = function() { %s }; result = o.g();"},
  };
  auto fill = [](std::string place, const std::string& body) { return place.replace(place.find("%s"), 2, body); };
  for (uint32_t options : {0u, uint32_t{Palimor::PLContext::optionIntegerAsNumber}}) {
    for (const Place& place : places) {
      // One machine per place: its scripts declare the same names again.
      TearDown();
      SetUp();
      context->SetOptions(options);
      Run(place.setUp);
      const bool declared = *place.setUp != 0;
      int answered = 0;
      for (const char* op : operators) {
        for (const char* left : lefts) {
          for (const char* right : rights) {
            std::string plain = std::string(left) + " " + op + " " + right;
            // A class in parentheses would be a cast: a class name alone
            // after a group takes the general reading.
            const bool type = std::string(right) == "Integer";
            std::string general = std::string("(") + left + ") " + op + (type ? " " : " (") + right + (type ? "" : ")");
            std::string answers[2];
            for (int k = 0; k < 2; ++k) {
              // A variable takes the value, then the global result.
              std::string body = (declared ? assignments : declarations) + "v = " + (k == 0 ? plain : general) +
                                 "; result = '' + v + '|' + a + '|' + s + '|' + r; return result;";
              const bool topLevel = &place == places;
              answers[k] = Run(fill(place.text, topLevel ? body.substr(0, body.rfind(" return")) : body), false);
            }
            EXPECT_EQ(answers[1], answers[0]) << plain << " in " << place.text << " options " << options;
            if (answers[0][0] != '!') {
              EXPECT_EQ("|7|p|2.5", answers[0].substr(answers[0].size() - 8)) << plain;
              ++answered;
            }
          }
        }
      }
      EXPECT_LT(100, answered) << place.text;
    }
  }
  // Literals shared by every run of a statement stay what they were.
  const Row rows[] = {
      {"function f() { var c = (1, 7); c++; return c; } f(); result = f();", "8"},
      {"var o = {}; function f() { o.k = 3; o.k++; return o.k; } f(); result = f() * 10 + 3;", "43"},
      {"function f(v) { var w = v + 0; w++; return w; } f(1); result = f(1) + (1 + 0);", "3"},
      {"function f() { String t = 'x'; var u = t + 'y'; u = u + 'z'; return t + u; } f(); result = f();", "xxyz"},
      // Names of a method: parameters before members, members before
      // globals, the functions of `this`'s class before globals.
      {"class C { var n = 1; function f(n) { var x = n + 1; return x; } } result = new C().f(5);", "6"},
      {"var n = 9; class C { var n = 1; function f() { var x = n + 1; return x; } } result = new C().f();", "2"},
      {"var t = 1; class C { static var t = 4; var n = 1; function f() { var x = n + t; return x; } } "
       "result = new C().f();",
       "5"},
      {"var t = 1; class C { var n = 1; var g; function t() { return 4; } } var o = new C(); "
       "o.g = function() { var x = n + t; return x; }; result = o.g();",
       "!+ 演算子は評価されませんでした"},
      {"class C { var n = 1; function f(k) { n = n + k; return n; } } var c = new C(); c.f(2); result = c.f(3);", "6"},
      {"function f() { const var c = 1; c = c + 1; return c; } result = f();", "!const オブジェクトへの代入です"},
      {"function f() { String w = 'z'; w = w + 1; var x = 2; x = x * x; return w + x; } f(); result = f();", "z14"},
      {"function f(String p, q) { var u = p + 'y'; var v = q + 'w'; return p + q + u + v; } result = f('x', 'v');",
       "xvxyvw"},
      {"var h = {m: 'x'}; var u; with (h) { u = m + 'y'; } result = h.m + u;", "xxy"},
      {"try { throw 'x'; } catch (e) { var u = e + 'y'; result = e + u; }", "xxy"},
  };
  RunRows(rows, std::size(rows));
}

// A closure kept in a local variable captures the scope that holds it: once
// the frame ends and nothing else holds the closure, both are freed (the
// probes count their finalizations); a closure that escaped keeps its scope.
TEST_F(PLStatementTest, LocalClosuresAreFreedWithTheirScope) {
  const std::string probe = "var freed = 0; class Probe { function finalize() { freed = freed + 1; } } ";
  const Row rows[] = {
      {"function local() { var p = new Probe(); var g = function() { return p; }; } local(); local(); "
       "result = freed;",
       "2"},
      {"function local() { var p = new Probe(); function g() { return p; } g(); } local(); result = freed;", "1"},
      {"function local() { var p = new Probe(); var a = function(n) { return n == 0 ? p : b(n - 1); }; "
       "var b = function(n) { return a(n); }; a(3); } local(); result = freed;",
       "1"},
      {"for (var i = 0; i < 3; i = i + 1) { var q = new Probe(); var h = function() { return q; }; } "
       "result = freed;",
       "3"},
      // Held from outside: the scope stays while the closure can still run.
      {"function make() { var p = new Probe(); var g = function() { return p; }; return g; } var kept = make(); "
       "result = '' + freed + ' ' + (kept() != null);",
       "0 true"},
      {"var kept; function local() { var p = new Probe(); var g = function() { return p; }; kept = g; } local(); "
       "result = '' + freed + ' ' + (kept() != null);",
       "0 true"},
  };
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(probe + row.source), row.expected) << row.source;
  }
}

// A missing member or element read into a variable, a member or an element
// reads "undefined" there as it did where it was read, but keeps nothing of
// the object it was missing from: an object that stores its own missing
// member is freed with its frame, and a later assignment to the element
// writes the element, not the member it was read from.
TEST_F(PLStatementTest, StoredMissingMembersHoldNothing) {
  const std::string probe = "var freed = 0; class Probe { function finalize() { freed = freed + 1; } } ";
  const Row rows[] = {
      {"function l() { var o = {x: 1, p: new Probe()}; o.x = o.yz; } l(); result = freed;", "1"},
      {"function l() { var o = {p: new Probe()}; o.n = o.yz; } l(); result = freed;", "1"},
      {"function l() { var o = {x: 1, p: new Probe()}; o.w = [o.yz]; } l(); result = freed;", "1"},
      {"function l() { var o = {p: new Probe()}; o.w = []; o.w[2] = o.yz; } l(); result = freed;", "1"},
      {"function l() { var o = {p: new Probe()}; o.q = {r: o.yz}; } l(); result = freed;", "1"},
      {"var o = {x: 1}; o.x = o.yz; result = '' + o.x + (o.x == null) + (o.x ? 1 : 0);", "undefinedtrue0"},
      {"var o = {}; var u; u = o.yz; result = '' + u + (u == null) + (u ? 1 : 0);", "undefinedtrue0"},
      {"var o = {}; o.x = o.a; o.x = 5; result = '' + o.a + o.x;", "undefined5"},
      {"var o = {}; var p; p = o.a; p = 5; result = '' + o.a + p;", "undefined5"},
      {"var o = {}; var a = [o.a]; result = '' + a[0] + (a[0] == null) + a.length();", "undefinedtrue1"},
      {"var o = {}; var a = [o.a]; a[0] = 5; result = '' + o.a + a[0];", "undefined5"},
  };
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(probe + row.source), row.expected) << row.source;
  }
}

// A Number keeps an Integer's value whatever its width: within 32 bits in
// its integer mode, past them as a real, whether it is declared, assigned,
// made by its class or bound as a parameter (the kept scope of the second
// call included), and a step past 32 bits goes on counting instead of
// wrapping round. A real steps from its nearest integer, as before.
TEST_F(PLStatementTest, NumbersKeepIntegersPastThirtyTwoBits) {
  const Row rows[] = {
      {"double d = 5000000000; result = d;", "5000000000."},
      {"var x = -5000000000; double d; d = x; result = d;", "-5000000000."},
      {"result = new double(4294967296) + ',' + new Number(2147483647);", "4294967296.,2147483647"},
      {"function f(double d) { return d; } result = f(5000000000) + ',' + f(5000000000) + ',' + f(7);",
       "5000000000.,5000000000.,7"},
      {"function f(double d, int n) { return '' + d + n; } result = f(3000000000, 1) + ',' + f(3000000000, 2);",
       "3000000000.1,3000000000.2"},
      {"double d = 2147483647; d++; var e = '' + d; d++; result = e + ',' + d;", "2147483648.,2147483649."},
      {"double d = -2147483647; d--; var e = '' + d; d++; result = e + ',' + d;", "-2147483648.,-2147483647"},
      {"double d = 2.5; d++; var e = '' + d; double f = 5000000000.5; f--; result = e + ',' + f;",
       "3,4999999999."},
  };
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(row.source), row.expected) << row.source;
  }
}

TEST_F(PLStatementTest, ClassesMethodsAndOverloads) {
  const Row rows[] = {
      {"class P { var v = 4; function get() { return v; } } var p = new P(); result = p.get();", "4"},
      // Instance members start from the template; statics live on the class.
      {"class P { var v = 1; static var count = 5; } var a = new P(); a.v = 9; var b = new P(); "
       "result = '' + b.v + P.count;",
       "15"},
      {"class P { var v; P(x) { v = x; } } var p = new P(8); result = p.v;", "8"},
      // Overloads are tried in order; the first whose types accept wins.
      {"class A {} class B {} class C { function f(A a) { return 'A'; } function f(B b) { return 'B'; } } "
       "var c = new C(); result = c.f(new B()) + c.f(new A());",
       "BA"},
      {"class A {} class B {} class C { function f(A a) { return 'A'; } function f(B b) { return 'B'; } } "
       "new C().f(5);",
       "!関数の呼び出しで引数がプロトタイプに一致しません"},
      {"class C { function f(a) { return 1; } function f(a, b) { return 2; } } var c = new C(); "
       "result = '' + c.f(0) + c.f(0, 0);",
       "12"},
      // A method without const through a const reference.
      {"class K { function get() { return 1; } } const var k = new K(); k.get();",
       "!const ポインタから非 const な関数を呼び出しています"},
      {"class K { const var get() { return 2; } } const var k = new K(); result = k.get();", "2"},
      // The return class casts the result.
      {"class A {} class B {} A f() { return new B(); } f();", "!B から A へキャストできません"},
      {"class A {} A g() { } result = g();", "null"},
      {"class D; class D { var v = 3; } result = new D().v;", "3"},
      {"class D { } class D { }", "!D クラスが二重定義されています"},
      {"class A { } class B extends A { function f() { return 'b'; } } var b = new B(); "
       "result = (b instanceof A) + b.f();",
       "trueb"},
      {"class { }", "!クラス名が指定されていません"},
      {"var v = 1; class v { }", "!v はクラスではありません"},
      {"class E { E(); }", "!関数の実装がありません"},
      // A class called at the start of a statement reads as a declaration.
      {"class F { } F();", "!定義名が記述されていません"},
  };
  RunRows(rows, std::size(rows));
}

}  // namespace
