// Structure results of native methods written in place between calls: a
// result a script (or another context) still holds, whose bytes another
// view reads, or that was changed after it was made is never handed out
// again; every product is right whether or not its result was reused.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pl_script_support.h"

namespace ResultPoolTest {

class PLNativeResultPoolTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x10 | 0x20));
    context = new Palimor::PLContext(machine);
  }
  void RunWithSetup(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      TearDown();
      SetUp();
      EXPECT_EQ(Run(std::string(kSetup) + rows[i].source), rows[i].expected) << rows[i].source;
    }
  }

  // m doubles x, triples y and adds 1 to w: products are easy to read.
  static constexpr const char* kSetup =
      "var m = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
      "var v = new Vector3D4(1, 1, 1, 1); var w = new Vector3D4(5, 6, 7, 8);"
      "function text(p) { return '' + p.x + ',' + p.y + ',' + p.z + ',' + p.w; }";
};

TEST_F(PLNativeResultPoolTest, ResultsOthersHoldAreNeverRewritten) {
  const Row rows[] = {
      // A result the script keeps in a variable past the next call.
      {"var a = m.mul(v); var b = m.mul(w); result = text(a) + ' ' + text(b) + ' ' + (a === b);",
       "2.,3.,1.,1. 10.,18.,7.,8. false"},
      // A typed variable views the result's bytes, not the result itself.
      {"Vector3D4 r = m.mul(v); m.mul(w); m.mul(w); result = text(r);", "2.,3.,1.,1."},
      // A view of the result's buffer outlives the result.
      {"var r = m.mul(v); var p = new Float32Pointer(r); r = null; m.mul(w);"
       "result = '' + p[0] + ',' + p[1];",
       "2.,3."},
      // A result that is the argument of the next call of the same method.
      {"result = text(m.mul(m.mul(w)));", "20.,54.,7.,8."},
      // Results kept by an array, one per call.
      {"var list = []; var i = 0; while (i < 3) { list.push(m.mul(new Vector3D4(i, i, i, i))); i = i + 1; }"
       "result = text(list[0]) + ' ' + text(list[1]) + ' ' + text(list[2]);",
       "0.,0.,0.,0. 2.,3.,1.,1. 4.,6.,2.,2."},
      // Each call's result assigned to a variable that held the one before,
      // the one before that still held by another: neither is rewritten.
      {"var a = m.mul(w); var b = null; var s = ''; var i = 0;"
       "while (i < 4) { b = a; if (i % 2 == 0) { a = m.mul(v); } else { a = m.mul(w); } s = s + text(b) + '|'; "
       "i = i + 1; } result = s + text(a);",
       "10.,18.,7.,8.|2.,3.,1.,1.|10.,18.,7.,8.|2.,3.,1.,1.|10.,18.,7.,8."},
      // A result changed by the script and let go of: the next one is whole.
      {"var a = m.mul(v); a.x = 99; a.w = -1; a = null; result = text(m.mul(v));", "2.,3.,1.,1."},
      // Results let go of at once, many times over.
      {"var s = 0; var i = 0; while (i < 100) { s = s + m.mul(new Vector3D4(i, 0, 0, 0)).x; i = i + 1; }"
       "result = s;",
       "9900."},
      // Results of several classes in turn.
      {"var m3 = new Matrix3D(1, 0, 0, 0, 2, 0, 0, 0, 3); var u = m3.mul(new Vector3D(1, 1, 1));"
       "var c = m.mul(v); var d = v.clone(); var e = m3.mul(new Vector3D(2, 2, 2));"
       "result = '' + u.x + u.y + u.z + ' ' + text(c) + ' ' + text(d) + ' ' + e.x + e.y + e.z;",
       "1.2.3. 2.,3.,1.,1. 1.,1.,1.,1. 2.4.6."},
  };
  RunWithSetup(rows, std::size(rows));
}

// One call site whose arguments change kind from pass to pass: each pass
// takes the overload its argument chooses, and results before a scaling of
// the matrix keep their values.
TEST_F(PLNativeResultPoolTest, OverloadsFollowTheArgumentAtOneCallSite) {
  const Row rows[] = {
      {"var xs = [v, 2, w, 0.5, v]; var s = ''; var kept = []; var i = 0;"
       "while (i < 5) { var r = m.mul(xs[i]); kept.push(r); s = s + r.getClass().getName() + ' '; i = i + 1; }"
       "result = s + text(kept[0]) + ' ' + text(kept[2]) + ' ' + text(kept[4]) + ' ' + (kept[1] === m);",
       "Vector3D4 Matrix4D Vector3D4 Matrix4D Vector3D4 2.,3.,1.,1. 20.,36.,14.,16. 2.,3.,1.,1. true"},
      {"var xs = [v, null, w]; var s = ''; var i = 0;"
       "while (i < 3) { try { s = s + text(m.mul(xs[i])) + ';'; } catch (e) { s = s + 'raised;'; } i = i + 1; }"
       "result = s;",
       "2.,3.,1.,1.;raised;10.,18.,7.,8.;"},
  };
  RunWithSetup(rows, std::size(rows));
}

// The Integer an Array's push answers: one the script keeps (in a variable,
// an array, a typed variable, as a monitor, changed in place) keeps its
// value past later pushes, and every answer is the length it was.
TEST_F(PLNativeResultPoolTest, PushLengthsTheScriptKeepsStay) {
  const Row rows[] = {
      {"var a = []; var n = a.push(1); a.push(2); var k = a.push(3); result = '' + n + k + a.push(4);", "134"},
      // A kept length counted on in place: the next push answers its own.
      {"var a = []; var n = a.push(1); a.push(2); n = n + 10; var k = a.push(3); n = n + 1; a.push(4);"
       "result = '' + n + ' ' + k;",
       "12 3"},
      {"var a = []; int t = a.push(7); a.push(8); a.push(9); result = '' + t;", "1"},
      {"var a = []; var kept = []; var i = 0; while (i < 4) { kept.push(a.push(i)); i = i + 1; }"
       "result = '' + kept;",
       "[1,2,3,4]"},
      // Answers dropped at once, then one kept and the rest dropped.
      {"var a = []; var i = 0; while (i < 50) { a.push(i); i = i + 1; } var n = a.push(0); a.push(0); a.push(0);"
       "result = '' + n + ' ' + a.length() + ' ' + a.push(1);",
       "51 53 54"},
      {"var a = []; var n = a.push(1); synchronized (n) { a.push(2); a.push(3); } result = '' + n + a.push(4);",
       "14"},
  };
  RunWithSetup(rows, std::size(rows));
}

// A result one context keeps while a script on another context holds it
// through a global: it is rewritten only once that holder let go of it.
TEST_F(PLNativeResultPoolTest, AResultHeldFromAnotherContextStays) {
  EXPECT_EQ(Run(std::string(kSetup) + "var g = m.mul(v); result = text(g);"), "2.,3.,1.,1.");
  auto* other = new Palimor::PLContext(machine);
  machine->RunScriptText(other, u"var held = g; var h = m.mul(w);", u"other.txt");
  ASSERT_FALSE(other->HasException());
  EXPECT_EQ(Run("var z = m.mul(w); result = text(held) + ' ' + text(z) + ' ' + text(g);", false),
            "2.,3.,1.,1. 10.,18.,7.,8. 2.,3.,1.,1.");
  machine->RunScriptText(other, u"var k = m.mul(v);", u"other.txt");
  EXPECT_EQ(Run("result = text(h) + ' ' + text(k);", false), "10.,18.,7.,8. 2.,3.,1.,1.");
  delete other;
  EXPECT_EQ(Run("result = text(h) + ' ' + text(k) + ' ' + text(m.mul(v));", false),
            "10.,18.,7.,8. 2.,3.,1.,1. 2.,3.,1.,1.");
}

// The class a result was kept for is looked up again when the classes
// change: a kept result of the old class is not handed out as the new one.
TEST_F(PLNativeResultPoolTest, AReplacedResultClassIsLookedUpAgain) {
  EXPECT_EQ(Run(std::string(kSetup) + "var a = m.mul(v); a = null; result = text(m.mul(w));"), "10.,18.,7.,8.");
  const std::string replaced = Run("class Vector3D4 { var x; } result = '' + m.mul(v);", false);
  EXPECT_EQ(replaced.rfind("!", 0), 0u) << replaced;
  EXPECT_NE(replaced.find("Vector3D4"), std::string::npos) << replaced;
}

// Contexts on several threads share the matrix and keep their own results.
TEST_F(PLNativeResultPoolTest, ThreadsKeepTheirOwnResults) {
  ASSERT_EQ(Run(std::string(kSetup) + "result = 0;"), "0");
  constexpr int kThreads = 4;
  for (int t = 0; t < kThreads; ++t) {
    Run("var r" + std::to_string(t) + ";", false);
  }
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &results] {
      Palimor::PLContext own(machine);
      // Everything but the one result global is the function's own.
      const std::string n = std::to_string(t);
      const std::string source =
          "function run" + n + "(k) { var kept = m.mul(new Vector3D4(k, k, k, k)); var s = 0; var i = 0;"
          "  while (i < 2000) { s = s + m.mul(new Vector3D4(i, k, 0, 0)).y; i = i + 1; }"
          "  return \"\" + s + \" \" + text(kept); }"
          "r" + n + " = run" + n + "(" + std::to_string(t + 1) + ");";
      SSystem::SString text = ZorvikTest::Utf16(source);
      machine->RunScriptText(&own, text.GetString(), u"thread.txt");
      results[t] = own.HasException() ? "raised" : "ran";
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    const int k = t + 1;
    const std::string expected = std::to_string(2000 * 3 * k) + ". " + std::to_string(2 * k) + ".," +
                                 std::to_string(3 * k) + ".," + std::to_string(k) + ".," + std::to_string(k) + ".";
    EXPECT_EQ(results[t], "ran") << t;
    EXPECT_EQ(Run("result = r" + std::to_string(t) + ";", false), expected) << t;
  }
}

}  // namespace ResultPoolTest
