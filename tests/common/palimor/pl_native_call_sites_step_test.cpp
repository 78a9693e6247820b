// Native method statements (`name.member(arguments);`) run from their parse
// with the receiver and the named arguments borrowed, the member and the
// overload kept per site and no call-state save: every case goes through one
// statement (a function's body) so that its site is one parsed node, and
// checks what a kept member, overload or borrowed value could get wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_native_class.h"
#include "linux/platform/pf_single_threaded.h"
#include "pl_script_support.h"
#include "support/engine_heap_child.h"
#include "support/scoped_env.h"

namespace CallSitesStepTest {

using Palimor::PLNativeMethod;
using Palimor::PLNativeMethodKind;

class PLNativeMethodStepTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x10 | 0x20));
    context = new Palimor::PLContext(machine);
    ASSERT_EQ(Run(kSetup), "null");
  }
  // Each row on a fresh machine, so that the values of one never meet
  // another's.
  void RunFresh(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      TearDown();
      SetUp();
      EXPECT_EQ(Run(rows[i].source, false), rows[i].expected) << rows[i].source;
    }
  }
  void RunCases(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(Run(rows[i].source, false), rows[i].expected) << rows[i].source;
    }
  }
  void Define(const char16_t* className, const PLNativeMethod& row) {
    Palimor::PLClass* type = machine->FindClass(className);
    ASSERT_NE(type, nullptr);
    Palimor::DefineNativeMethods(context, type, &row, 1);
  }

  // m doubles x and triples y; step(p, x) and push(a, x) are the statements
  // under test, each one site for all calls; two(p) is p.mul(2) with a
  // literal argument.
  static constexpr const char* kSetup =
      "var m = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
      "var id = new Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
      "var v = new Vector3D4(1, 1, 1, 1); var w = new Vector3D4(5, 6, 7, 8);"
      "function text(p) { return '' + p.x + ',' + p.y + ',' + p.z + ',' + p.w; }"
      "function diag(p) { return '' + p.m[0] + ',' + p.m[5] + ',' + p.m[10] + ',' + p.m[15]; }"
      "function step(p, x) { p.mul(x); return p; }"
      "function two(p) { p.mul(2); return p; }"
      "function push(a, x) { a.push(x); return a; }"
      "function tried(p, x) { try { step(p, x); return 'ran'; } catch (e) { return '' + e; } }";
};

Palimor::PLObject* RaiseReplaced(Palimor::PLContext* context, uintptr_t, Palimor::PLObject*,
                                 Palimor::PLObject* const*, int) {
  context->RaiseException(u"replaced");
  return nullptr;
}

// One statement whose argument changes kind from call to call: each call
// takes the overload its own argument chooses (a vector leaves p as it was,
// a matrix and a number change it in place), null and a structure of no
// overload raise, and a literal argument is a copy of its own each time.
TEST_F(PLNativeMethodStepTest, EachStatementTakesTheOverloadItsArgumentChooses) {
  const Row rows[] = {
      {"var p = id.clone(); step(p, v); step(p, v); result = diag(p);", "1.,1.,1.,1."},
      {"var p = id.clone(); step(p, v); step(p, m); step(p, v); step(p, m); result = diag(p);", "4.,9.,1.,1."},
      {"var p = id.clone(); step(p, v); step(p, 0.5); step(p, v); step(p, m); result = diag(p);",
       "1.,1.5,0.5,0.5"},
      {"var p = id.clone(); result = tried(p, v) + ' ' + tried(p, null) + ' ' + tried(p, v) + ' ' +"
       " tried(p, new Vector3D(1, 2, 3)) + ' ' + tried(p, m) + ' ' + diag(p);",
       "ran Matrix4D.mul 関数の引数が不正です ran 関数の呼び出しで引数がプロトタイプに一致しません ran 2.,3.,1.,1."},
      {"var p = id.clone(); two(p); two(p); two(p); result = diag(p);", "8.,8.,8.,8."},
  };
  RunFresh(rows, std::size(rows));
}

Palimor::PLObject* RaiseInt(Palimor::PLContext* context, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const*,
                            int) {
  context->RaiseException(u"int");
  return nullptr;
}

Palimor::PLObject* RaiseDouble(Palimor::PLContext* context, uintptr_t, Palimor::PLObject*,
                               Palimor::PLObject* const*, int) {
  context->RaiseException(u"double");
  return nullptr;
}

// One statement whose argument is evaluated (an operation), run again and
// again once its site keeps a choice: each call takes the overload of its
// own argument's kind of number, runs on the object the receiver named
// before the argument re-pointed it, and a structure argument still takes
// its own overload.
TEST_F(PLNativeMethodStepTest, StatementsOfEvaluatedArgumentsKeepTheirMeaning) {
  Define(u"Matrix4D", {u"pick", nullptr, u"int i", &RaiseInt, PLNativeMethodKind::constMethod, nullptr});
  Define(u"Matrix4D", {u"pick", nullptr, u"double d", &RaiseDouble, PLNativeMethodKind::constMethod, nullptr});
  ASSERT_EQ(Run("function pick(x) { try { m.pick(x + 0); } catch (e) { return '' + e; } return 'ran'; }"
                "function scale(p, k) { p.mul(k * 1); return p; }"
                "function apply(p, u) { p.mul(u.clone()); return p; }"
                "var a0 = id.clone(); var a = a0; var b = id.clone();"
                "function repoint() { a.mul((a = b) == null ? 1 : 3); }",
                false),
            "null");
  const Row rows[] = {
      {"result = pick(1) + pick(1) + pick(1.5) + pick(1) + pick((Number) 2) + pick(2.5) + pick('3');",
       "intintdoubleintintdoubledouble"},
      {"var p = id.clone(); scale(p, 2); scale(p, 2); apply(p, m); scale(p, 0.5); apply(p, m); result = diag(p);",
       "8.,18.,2.,2."},
      {"repoint(); repoint(); repoint(); result = diag(a0) + ' ' + diag(b) + ' ' + (a === b);",
       "3.,3.,3.,3. 9.,9.,9.,9. true"},
  };
  RunCases(rows, std::size(rows));
}

// A map's put and get, one site each, the key changing every round: each
// key reads what was stored under it (keys of one length and of shared
// first units, a prefix and the empty key in a small map; a map past the
// size that keeps a hash index), a missing key reads null, and put stores
// the value its argument holds (an Integer a variable still holds is not
// written in place; the variable's later value is not the map's).
TEST_F(PLNativeMethodStepTest, MapCallsReadWhatEachKeyWasGiven) {
  ASSERT_EQ(Run("function count(m, keys, n, rounds) { for (var i = 0; i < rounds; i++) {"
                " var k = keys[(i * 3) % n]; m.put(k, m.get(k) + i % 7); } return m; }"
                "function all(m, keys, n) { var t = ''; for (var i = 0; i < n; i++) { t = t + m.get(keys[i]) + ','; }"
                " return t; }",
                false),
            "null");
  const Row rows[] = {
      {"var keys = ['abcd', 'abce', 'abdd', 'bbcd', 'abc', 'abcde', '', 'a']; var h = new HashMap();"
       "for (var i = 0; i < 8; i++) { h.put(keys[i], i); } count(h, keys, 8, 40);"
       "result = all(h, keys, 8) + h.get('abcf') + ',' + h.get('ab') + ',' + h.size();",
       "10,19,14,18,20,15,26,21,null,null,8"},
      {"var g = new HashMap(); for (var i = 0; i < 20; i++) { g.put('n' + i, i); }"
       "for (var i = 0; i < 60; i++) { var k = 'n' + (i * 7) % 20; g.put(k, g.get(k) * 2 + 1); }"
       "result = '' + g.get('n3') + ',' + g.get('n19') + ',' + g.get('n20') + ',' + g.size();",
       "31,159,null,20"},
      {"var f = new HashMap(); var one = 1; f.put('a', one); f.put('b', 'x'); var n = 5; f.put('n', n); n = 6;"
       "for (var i = 0; i < 6; i++) { f.put('a', f.get('a') + 1); f.put('b', f.get('b') + i); }"
       "result = '' + one + ',' + f.get('a') + ',' + f.get('b') + ',' + f.get('n') + ',' + n;",
       "1,7,x012345,5,6"},
  };
  RunCases(rows, std::size(rows));
}

// One variable holds a new map, script object or map literal each outer
// round, the last one freed as the next is made: each call at the same two
// sites finds the member of its own receiver's class. In this process, and
// in a child that has one thread (where a map's key is borrowed) on the
// engine heap, which hands a freed block out again at once: there the 60
// receivers lie at three addresses, a map literal where a freed HashMap
// was. Each HashMap and literal ends at j + 3, each G at 11230.
constexpr const char* kRemadeReceivers =
    "class G { var n = 0; function get(k) { n = n + 1; return n * 10; } function put(k, v) { n = v; } }"
    "var s = 0; for (var j = 0; j < 60; j++) { var m; if (j % 3 == 1) { m = new G(); } else if (j % 3 == 0) {"
    " m = new HashMap(); m.put('a', j); } else { m = {a: j}; }"
    " for (var i = 0; i < 3; i++) { m.put('a', m.get('a') + i); } s = s + m.get('a'); } result = s;";

TEST_F(PLNativeMethodStepTest, ReceiversMadeWhereFreedOnesWereFindTheirOwnMembers) {
  EXPECT_EQ(Run(kRemadeReceivers, false), "225900");
  ZorvikTest::ScopedEnv heap("ZORVIK_ENGINE_HEAP", "1");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CHILD_CHECK(ZPlatform::IsSingleThreaded());
        for (int round = 0; round < 4; ++round) {
          TearDown();
          SetUp();
          const std::string answer = Run(kRemadeReceivers, false);
          if (answer != "225900") {
            std::fprintf(stderr, "round %d: %s\n", round, answer.c_str());
            std::_Exit(1);
          }
        }
        CHILD_CHECK(ZPlatform::IsSingleThreaded());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The receiver changes class and value kind at one statement: each call
// finds the member of its own receiver's class, a null receiver raises.
TEST_F(PLNativeMethodStepTest, EachReceiverFindsItsOwnMember) {
  const Row rows[] = {
      {"var p = id.clone(); var q = new Quaternion(1, 2, 3, 4); var r = [];"
       "step(p, 2); step(q, 2); push(r, 5); step(p, 2); step(q, 2); push(r, 6);"
       "result = diag(p) + ' ' + q.q0 + ',' + q.q3 + ' ' + r;",
       "4.,4.,4.,4. 4.,16. [5,6]"},
      {"var n = null; result = tried(id.clone(), v) + ' ' + tried(n, v);",
       "ran null ポインタに対して mul メンバを参照しています"},
      {"var s = 'text'; result = tried(id.clone(), v) + ' ' + tried(s, v);", "ran mul メンバが見つかりません"},
      {"var t = [1]; push(t, 2); t = new Vector3D4(0, 0, 0, 1); result = tried(t, v) + ' ' + push([], 3);",
       "関数の呼び出しで引数がプロトタイプに一致しません [3]"},
  };
  RunFresh(rows, std::size(rows));
}

// A method replaced, given another overload or a class changed after the
// statement's first calls is the one its next call takes.
TEST_F(PLNativeMethodStepTest, AReplacedMethodIsTheOneCalled) {
  EXPECT_EQ(Run("var p = id.clone(); step(p, m); step(p, m); result = diag(p) + ' ' + tried(p, v);", false),
            "4.,9.,1.,1. ran");
  Define(u"Matrix4D", {u"mul", u"Vector3D4", u"Vector3D4 v", &RaiseReplaced, PLNativeMethodKind::constMethod, nullptr});
  EXPECT_EQ(Run("result = tried(id.clone(), v) + ' ' + tried(id.clone(), v) + ' ' + diag(step(id.clone(), m));",
                false),
            "replaced replaced 2.,3.,1.,1.");
  // An overload for Vector3D where none was: the statement that raised
  // takes it.
  EXPECT_EQ(Run("result = tried(id.clone(), new Vector3D(1, 2, 3));", false),
            "関数の呼び出しで引数がプロトタイプに一致しません");
  Define(u"Matrix4D", {u"mul", u"long", u"Vector3D u", &RaiseReplaced, PLNativeMethodKind::constMethod, nullptr});
  EXPECT_EQ(Run("result = tried(id.clone(), new Vector3D(1, 2, 3)) + ' ' + diag(step(id.clone(), m));", false),
            "replaced 2.,3.,1.,1.");
  // Array's push replaced: the same statement that stored now raises.
  EXPECT_EQ(Run("var a = []; push(a, 1); push(a, 2); result = '' + a;", false), "[1,2]");
  Define(u"Array", {u"push", u"int", u"Object o", &RaiseReplaced, PLNativeMethodKind::method, nullptr});
  EXPECT_EQ(Run("try { push(a, 3); result = 'ran'; } catch (e) { result = '' + e + ' ' + a; }", false),
            "replaced [1,2]");
}

// Statements of the same form the step leaves to the general reading, or
// takes with names found otherwise, keep their meaning: a class's function,
// a map's method, a name a `with` map answers, a structure argument that
// the method changes in place, a global receiver.
TEST_F(PLNativeMethodStepTest, NeighbouringFormsKeepTheirMeaning) {
  const Row rows[] = {
      {"Math.abs(1); result = 'ran';", "ran"},
      {"var h = new HashMap(); h.put('k', 4); h.put('k', 5); result = '' + h.get('k');", "5"},
      // Entries named as the methods, put between the statement's calls.
      {"var h = new HashMap(); for (var i = 0; i < 6; i++) { h.put('k', i); if (i == 1) { h.put('put', 7); } "
       "if (i == 3) { h.put('get', 8); } h.put('n', h.get('k') + i); } "
       "result = '' + h.get('k') + ',' + h.get('n') + ',' + h.get('put') + ',' + h.get('get') + ',' + h.size();",
       "5,10,7,8,4"},
      {"var a = []; var box = {a: []}; with (box) { a.push(1); a.push(2); } result = '' + a + box.a;", "[][1,2]"},
      {"var u = new Vector3D4(1, 2, 3, 4); u.add(w); u.add(w); result = text(u);", "11.,14.,17.,20."},
      {"function g() { m.mul(2); return diag(m); } result = g() + ' ' + g();", "4.,6.,2.,2. 8.,12.,4.,4."},
  };
  RunFresh(rows, std::size(rows));
}

// Pooled results: a product kept by the script stays as it was past the
// products of later statements, and a receiver or argument that is the
// statement's own receiver sees its own change.
TEST_F(PLNativeMethodStepTest, KeptResultsAndSelfArguments) {
  const Row rows[] = {
      {"var r = m.mul(v); step(m, w); step(m, v); result = text(r);", "2.,3.,1.,1."},
      {"step(m, w); var r = m.mul(w); step(m, v); step(m, w); var s = m.mul(v); result = text(r) + ' ' + text(s);",
       "10.,18.,7.,8. 2.,3.,1.,1."},
      // A result used as the statement's argument and then kept.
      {"var r = m.mul(v); step(m, r); var s = m.mul(r); step(m, s); result = text(r) + ' ' + text(s);",
       "2.,3.,1.,1. 4.,9.,1.,1."},
      {"var p = m.clone(); step(p, p); step(p, p); result = diag(p);", "16.,81.,1.,1."},
      {"var a = []; push(a, 1); push(a, a); push(a, a); result = '' + a.length() + ' ' + (a[2] === a) + ' ' + a;"
       " a.clear();",
       "3 true [1,...,...]"},
      // An int[] converts what it stores: the array itself it cannot.
      {"var a = [1]; push(a, a); result = '' + a;", "!Integer へ型変換できません"},
  };
  RunFresh(rows, std::size(rows));
}

// A native object's method statement, with arguments the statement reads
// itself and ones it evaluates (a member, an operation, a call): the class's
// native is called on the object the receiver named when the statement
// started, a method replaced after the first calls is the one the next
// call takes, and a receiver of another kind at the same statement finds
// its own member.
TEST_F(PLNativeMethodStepTest, NativeObjectStatementsCallTheObjectsClassMethod) {
  ASSERT_EQ(Run("var mat = new Material(); var pos = new Vector3D4(new ArrayBuffer(48));"
                "var ix = new Uint32Pointer(new ArrayBuffer(12)); ix[1] = 1; ix[2] = 2;"
                "function add(b, n) { b.addPrimitiveList(mat, 0, RenderBuffer.primitiveTriangle, n * 3, 3, pos, null,"
                "  null, null, ix); return b; }"
                "function clear(b) { b.clearBuffer(); return b; }",
                false),
            "null");
  EXPECT_EQ(Run("var vb = new VertexBuffer(); var other = new VertexBuffer(); add(vb, 1); add(vb, 1); add(other, 1);"
                "result = '' + vb.countOfTotalPolygons() + other.countOfTotalPolygons();",
                false),
            "21");
  // The receiver's variable re-pointed by a later argument: the call goes
  // to the object the statement started with.
  EXPECT_EQ(Run("var b = new VertexBuffer(); var first = b; var second = new VertexBuffer();"
                "b.addPrimitiveList(mat, 0, RenderBuffer.primitiveTriangle, 3, 3, pos, null, null, null,"
                "  (b = second) == null ? null : ix);"
                "result = '' + first.countOfTotalPolygons() + second.countOfTotalPolygons() + (b === second);",
                false),
            "10true");
  EXPECT_EQ(Run("clear(vb); result = '' + vb.countOfTotalPolygons() + other.countOfTotalPolygons();", false), "01");
  Define(u"VertexBuffer", {u"clearBuffer", nullptr, u"", &RaiseReplaced, PLNativeMethodKind::method, nullptr});
  Define(u"VertexBuffer", {u"addPrimitiveList", u"boolean",
                           u"Material material, int nFlags, int typePrimitive, int countIndex, int countVertex, "
                           u"Vector3D4 vVertex, Vector3D4 vNormal, Vector2D vUV, Color3D color, Uint32Pointer pIndex",
                           &RaiseReplaced, PLNativeMethodKind::method, nullptr});
  EXPECT_EQ(Run("try { clear(other); result = 'ran'; } catch (e) { result = '' + e + other.countOfTotalPolygons(); }",
                false),
            "replaced1");
  EXPECT_EQ(Run("try { add(other, 1); result = 'ran'; } catch (e) { result = '' + e + other.countOfTotalPolygons(); }",
                false),
            "replaced1");
  // The same statements on an array and on null.
  EXPECT_EQ(Run("var a = [3, 1]; var s = ''; try { clear(a); } catch (e) { s = s + e; } try { clear(null); }"
                "catch (e) { s = s + ' ' + e; } result = s;",
                false),
            "clearBuffer メンバが見つかりません null ポインタに対して clearBuffer メンバを参照しています");
}

// Script methods called as statements (`c.add(1);`), each at one site
// call after call: the method is found anew where anything it was found
// under moved (a member of the method's name given to the object, the
// receiver another object or of another class, a subclass's method), and
// the call keeps every end of a body (its value let go of at once, a
// raise, `this` kept by the body, members the body adds).
TEST_F(PLNativeMethodStepTest, ScriptMethodStatementsFindTheirReceiversMethod) {
  const Row rows[] = {
      // The value each call returns is let go of at the statement's end.
      {"var log = ''; class P { var v = 0; function finalize() { log = log + 'f' + v + ','; } }"
       "class M { var k = 0; function make() { k = k + 1; var p = new P(); p.v = k; return p; } }"
       "var maker = new M(); for (var i = 0; i < 3; i++) { maker.make(); log = log + 'i' + i + ','; } result = log;",
       "f1,i0,f2,i1,f3,i2,"},
      // Objects with a member of the method's name and without, in turn.
      {"class A { var n = 0; function add(k) { n = n + k; return n; } } class H { var add = 7; var n = 0; }"
       "var s = ''; var c = null; for (var i = 0; i < 6; i++) { c = i % 3 == 1 ? new H() : new A();"
       " try { c.add(2); s = s + c.n + ','; } catch (e) { s = s + e + ','; } } result = s;",
       "2,関数ではないオブジェクトの関数の呼び出しです,2,2,関数ではないオブジェクトの関数の呼び出しです,2,"},
      // A map whose method the method replaces, and which gains a member.
      {"var o = {n: 0}; o.add = function(k) { n = n + k; if (n > 2) { this.add = function(k) { n = n - k; }; this.extra = n; } };"
       "var s = ''; for (var i = 0; i < 6; i++) { o.add(1); s = s + o.n + ','; } result = s + o.extra;",
       "1,2,3,2,1,0,3"},
      // The receiver replaced by an object of another class, of a subclass
      // calling its base's method, and by a map.
      {"class A { var n = 0; function add(k) { n = n + k; return n; } }"
       "class B extends A { function add(k) { super.add(k * 10); return n; } }"
       "class D { var n = 5; var m = 1; function add(k) { m = m * 2; n = n + m; return n; } }"
       "var c = new A(); var s = '';"
       "for (var i = 0; i < 8; i++) { c.add(1); s = s + c.n + ','; if (i == 1) c = new B(); if (i == 3) c = new D();"
       " if (i == 5) c = {n: 0, add: function(k) { n = n + 100; }}; } result = s;",
       "1,2,10,20,7,11,100,200,"},
      // The body adds a member to its object, keeps `this`, and raises.
      {"var saved = null; class C { var n = 0; function add(k) { n = n + k; saved = this; "
       " if (n > 3) throw 'big' + n; return n; } }"
       "var c = new C(); var s = ''; for (var i = 0; i < 6; i++) { try { c.add(1); s = s + c.n; } catch (e) {"
       " s = s + e; } s = s + (saved == c) + ','; if (i == 3) c = new C(); } result = s + saved.n;",
       "1true,2true,3true,big4true,1true,2true,2"},
  };
  RunFresh(rows, std::size(rows));
}

// A native overload given to a script method between calls of one
// statement: the next call chooses among both, as the general call does.
TEST_F(PLNativeMethodStepTest, AScriptMethodGivenAnOverloadChoosesAmongBoth) {
  EXPECT_EQ(Run("class C { var n = 0; function add(int k) { n = n + k; return n; } } var c = new C();"
                "function tick(o, a) { try { o.add(a); return '' + o.n + ','; } catch (e) { return '' + e + ','; } }"
                "result = tick(c, 1) + tick(c, 1) + tick(c, 'x');",
                false),
            "1,2,関数の呼び出しで引数がプロトタイプに一致しません,");
  Define(u"C", {u"add", u"int", u"String s", &RaiseReplaced, PLNativeMethodKind::method, nullptr});
  EXPECT_EQ(Run("result = tick(c, 'x') + tick(c, 1) + tick(new C(), 'x') + tick(new C(), 2);", false),
            "replaced,3,replaced,2,");
}

// Members of the method's name that the host gives an object between two
// calls of one statement: a number leaves the class's function the one
// called; a class makes the statement's first member a type, which the
// general reading reads as it reads any such statement. Another object of
// the class still calls the method.
TEST_F(PLNativeMethodStepTest, AMemberTheHostGivesAnObjectIsReadAsTheGeneralCallReadsIt) {
  ASSERT_EQ(Run("class C { var n = 0; function add(k) { n = n + k; return n; } } class K { } var c = new C();"
                "var d = new C();"
                "function tick(o) { try { o.add(1); return '' + o.n + ','; } catch (e) { return '' + e + ','; } }"
                "result = tick(c) + tick(c) + tick(d);",
                false),
            "1,2,1,");
  Palimor::PLObject* variable = machine->GetMember(context, u"c");
  ASSERT_NE(variable, nullptr);
  auto* object = static_cast<Palimor::PLGenericObject*>(variable->Dereference());
  ASSERT_EQ(object->GetRuntimeClass(), &Palimor::PLGenericObject::m_RuntimeClass);
  context->ReleaseObject(object->GetMembers().Set(context, u"add", context->NewInteger64(7)));
  EXPECT_EQ(Run("result = tick(c) + tick(d) + tick(c) + tick(d);", false), "3,2,4,3,");
  Palimor::PLObject* type = machine->FindClass(u"K");
  ASSERT_NE(type, nullptr);
  context->ReleaseObject(object->GetMembers().Set(context, u"add", Palimor::PLObject::Retain(type)));
  EXPECT_EQ(Run("result = tick(c) + tick(d) + tick(c) + tick(d);", false),
            "定義名が記述されていません,4,定義名が記述されていません,5,");
  context->ReleaseObject(variable);
}

// One statement called on objects of a class with the method and of one
// without it, in turn: each call of the second raises, however often the
// first was called; a subclass given a method of its own between calls
// takes it from then on.
TEST_F(PLNativeMethodStepTest, EachObjectsClassAnswersForItsMethod) {
  ASSERT_EQ(Run("class A { var n = 0; function add(k) { n = n + k; return n; } } class X { var n = 0; }"
                "class B extends A { } var a = new A(); var x = new X(); var b = new B();"
                "function tick(o) { try { o.add(1); return '' + o.n + ','; } catch (e) { return '' + e + ','; } }"
                "result = tick(a) + tick(x) + tick(x) + tick(a) + tick(x);",
                false),
            "1,add メンバが見つかりません,add メンバが見つかりません,2,add メンバが見つかりません,");
  EXPECT_EQ(Run("result = tick(b) + tick(b);", false), "1,2,");
  Define(u"B", {u"add", u"int", u"int k", &RaiseReplaced, PLNativeMethodKind::method, nullptr});
  EXPECT_EQ(Run("result = tick(b) + tick(a) + tick(b) + tick(new B());", false), "replaced,3,replaced,replaced,");
}

// Contexts on several threads run one statement at once, each with
// receivers and arguments of its own kinds in its own order.
TEST_F(PLNativeMethodStepTest, ThreadsRunTheStatementWithTheirOwnValues) {
  constexpr int kThreads = 4;
  ASSERT_EQ(Run("function work(n) { var p = id.clone(); var a = []; var q = new Quaternion(0, 0, 0, 1);"
                "  var i = 0;"
                "  while (i < 300) { var c = (i + n) % 3;"
                "    if (c == 0) { step(p, v); } else if (c == 1) { step(q, 1); } else { push(a, i); }"
                "    i = i + 1; }"
                "  step(p, m); return diag(p) + ' ' + a.length() + ' ' + a[0]; }",
                false),
            "null");
  const std::vector<std::string> results = RunOnThreads("work", kThreads);
  // The first i with (i + n) % 3 == 2.
  const char* const firsts[] = {"2", "1", "0", "2"};
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[t], std::string("2.,3.,1.,1. 100 ") + firsts[t]) << t;
  }
}

}  // namespace CallSitesStepTest
