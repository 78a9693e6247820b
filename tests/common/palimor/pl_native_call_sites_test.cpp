// Native overloads kept per call site, and statements that start with a
// member path: whatever a site chose before, each call takes the overload its
// arguments choose now, a method replaced or added after the first call is
// the one called, and a path that once ended at nothing may end at a class
// (a declaration) later.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_native_call_sites.h"
#include "common/palimor/pl_native_class.h"
#include "pl_script_support.h"

namespace CallSitesTest {

using Palimor::PLNativeMethod;
using Palimor::PLNativeMethodKind;

class PLNativeCallSitesTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x10 | 0x20));
    context = new Palimor::PLContext(machine);
    ASSERT_EQ(Run(kSetup), "null");
  }
  void RunCases(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(Run(rows[i].source, false), rows[i].expected) << rows[i].source;
    }
  }
  // Defines row on the class named className (replacing an overload of the
  // same arguments).
  void Define(const char16_t* className, const PLNativeMethod& row) {
    Palimor::PLClass* type = machine->FindClass(className);
    ASSERT_NE(type, nullptr);
    Palimor::DefineNativeMethods(context, type, &row, 1);
  }

  // m doubles x and triples y, id is the identity; every product below goes
  // through call(), so its call site is one parsed node for all of them.
  static constexpr const char* kSetup =
      "var m = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
      "var id = new Matrix4D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
      "var v = new Vector3D4(1, 1, 1, 1); var w = new Vector3D4(5, 6, 7, 8);"
      "function text(p) { return '' + p.x + ',' + p.y + ',' + p.z + ',' + p.w; }"
      "function call(p, x) { return p.mul(x); }"
      "function kind(p, x) { try { return call(p, x).getClass().getName(); }"
      "  catch (e) { return 'raised'; } }";
};

Palimor::PLObject* AnswerSeven(Palimor::PLContext* context, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const*,
                               int) {
  return context->NewInteger(7, Palimor::integerInt64);
}

Palimor::PLObject* AnswerEight(Palimor::PLContext* context, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const*,
                               int) {
  return context->NewInteger(8, Palimor::integerInt64);
}

// One site whose argument changes class, value kind and null-ness from call
// to call: each call takes the overload its own argument chooses (the
// matrix and scaling arguments leave m as it was).
TEST_F(PLNativeCallSitesTest, EachCallTakesTheOverloadItsArgumentChooses) {
  const Row rows[] = {
      {"result = kind(m, v) + ' ' + kind(m, id) + ' ' + kind(m, v) + ' ' + kind(m, 1) + ' ' + kind(m, v);",
       "Vector3D4 Matrix4D Vector3D4 Matrix4D Vector3D4"},
      // null is accepted by the first overload (a matrix), which refuses it.
      {"result = kind(m, v) + ' ' + kind(m, null) + ' ' + kind(m, v) + ' ' + kind(m, null);",
       "Vector3D4 raised Vector3D4 raised"},
      // A text is read as a number by the scaling overload.
      {"result = kind(m, v) + ' ' + kind(m, '1') + ' ' + kind(m, v);", "Vector3D4 Matrix4D Vector3D4"},
      // A structure of another class matches no overload.
      {"result = kind(m, v) + ' ' + kind(m, new Vector3D(1, 2, 3)) + ' ' + kind(m, v);",
       "Vector3D4 raised Vector3D4"},
      // Another matrix as `this` at the same site.
      {"result = text(call(id, w)) + ' ' + text(call(m, w)) + ' ' + text(call(id, v));",
       "5.,6.,7.,8. 10.,18.,7.,8. 1.,1.,1.,1."},
      {"var a = call(m, v); var b = call(m, w); result = text(a) + ' ' + text(b);", "2.,3.,1.,1. 10.,18.,7.,8."},
  };
  RunCases(rows, std::size(rows));
  // A scaling through the site changed m: later products see the new matrix.
  EXPECT_EQ(Run("call(m, v); var s = call(m, 0.5); result = text(call(m, v)) + ' ' + (s === m);", false),
            "1.,1.5,0.5,0.5 true");
}

// A method replaced or given a new overload after the site's first calls is
// the one its next call takes.
TEST_F(PLNativeCallSitesTest, AReplacedOrAddedMethodIsCalled) {
  EXPECT_EQ(Run("result = text(call(m, v)) + ' ' + text(call(m, w));", false), "2.,3.,1.,1. 10.,18.,7.,8.");
  Define(u"Matrix4D", {u"mul", u"long", u"Vector3D4 v", &AnswerSeven, PLNativeMethodKind::constMethod, nullptr});
  EXPECT_EQ(Run("result = '' + call(m, v) + ' ' + call(m, w) + ' ' + kind(m, id);", false), "7 7 Matrix4D");
  // A new overload for a Vector3D is chosen where no overload was before.
  EXPECT_EQ(Run("result = kind(m, new Vector3D(1, 2, 3));", false), "raised");
  Define(u"Matrix4D", {u"mul", u"long", u"Vector3D u", &AnswerSeven, PLNativeMethodKind::constMethod, nullptr});
  EXPECT_EQ(Run("result = '' + call(m, new Vector3D(1, 2, 3)) + ' ' + call(m, v);", false), "7 7");
}

// A class's static function (a member of the class object, outside its
// function table) given its overloads after a site's first calls: nothing
// notes a class change for it, and still each next call from the site takes
// the overload that is there now, replaced or removed.
TEST_F(PLNativeCallSitesTest, AStaticFunctionsNewOverloadsAreCalled) {
  Palimor::PLClass* type = machine->FindClass(u"Matrix4D");
  ASSERT_NE(type, nullptr);
  SSystem::SParserErrorInterface* tracer = Palimor::GetNativeDefinitionTracer();
  auto define = [&](Palimor::PLFunctionPrototype::NativeCallback callback) {
    ASSERT_NE(nullptr, type->DefineNativeFunction(context, tracer, u"probe", u"long", u"Vector3D4 v", nullptr, callback,
                                                  0, nullptr));
  };
  define(&AnswerSeven);
  ASSERT_EQ(Run("function probe(x) { try { return Matrix4D.probe(x); } catch (e) { return 'raised'; } }", false),
            "null");
  const char* calls = "result = '' + probe(v) + ' ' + probe(w) + ' ' + probe(v);";
  EXPECT_EQ(Run(calls, false), "7 7 7");
  // The same parameters: the new overload takes the place of the chosen one.
  define(&AnswerEight);
  EXPECT_EQ(Run(calls, false), "8 8 8");
  define(&AnswerSeven);
  EXPECT_EQ(Run(calls, false), "7 7 7");
  // Its overloads let go of (the function's own reset): nothing is called.
  Palimor::PLObject* probe = type->GetMember(context, u"probe");
  ASSERT_NE(nullptr, probe);
  probe->Reset(context);
  context->ReleaseObject(probe);
  EXPECT_EQ(Run(calls, false), "raised raised raised");
}

// One site whose `this` takes turns between a matrix (native overloads,
// whose choice the site keeps) and script objects whose method of the same
// name has one prototype or several: each call runs its own object's method,
// and the native choice kept before a script call still serves after it.
TEST_F(PLNativeCallSitesTest, ScriptMethodsAndNativeOverloadsShareASite) {
  ASSERT_EQ(Run("class One { function mul(x) { return 'one' + x; } }"
                "class Two { function mul(int x) { return 'int' + x; } function mul(String x) { return 'text' + x; } }"
                "var one = new One(); var two = new Two();",
                false),
            "null");
  const Row rows[] = {
      {"result = kind(m, v) + ' ' + call(one, 1) + ' ' + kind(m, v) + ' ' + call(one, 2) + ' ' + kind(m, id);",
       "Vector3D4 one1 Vector3D4 one2 Matrix4D"},
      {"result = call(two, 3) + ' ' + kind(m, v) + ' ' + call(two, 'x') + ' ' + call(one, 4) + ' ' + call(two, 5);",
       "int3 Vector3D4 textx one4 int5"},
      // A script method that takes no such argument raises at the site.
      {"result = call(two, v);", "!関数の呼び出しで引数がプロトタイプに一致しません"},
      {"result = text(call(m, w)) + ' ' + call(one, 'y');", "10.,18.,7.,8. oney"},
  };
  RunCases(rows, std::size(rows));
}

// Contexts on several threads call through one site at once, each with
// arguments of its own kinds in its own order and a matrix of its own.
TEST_F(PLNativeCallSitesTest, ThreadsChooseForTheirOwnArguments) {
  constexpr int kThreads = 4;
  ASSERT_EQ(Run("function pick(n) { var own = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
                "  var s = ''; var i = 0;"
                "  while (i < 300) { var c = (i + n) % 3; var x = c == 0 ? v : (c == 1 ? id : null);"
                "    var k = kind(own, x); var want = c == 0 ? 'Vector3D4' : (c == 1 ? 'Matrix4D' : 'raised');"
                "    if (k != want) { return 'wrong ' + i + ' ' + k; }"
                "    if (i < 3) { s = s + k + ' '; } i = i + 1; }"
                "  return s + text(own.mul(v)); }",
                false),
            "null");
  const std::vector<std::string> results = RunOnThreads("pick", kThreads);
  const char* const firsts[] = {"Vector3D4 Matrix4D raised ", "Matrix4D raised Vector3D4 ",
                                "raised Vector3D4 Matrix4D ", "Vector3D4 Matrix4D raised "};
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[t], std::string(firsts[t]) + "2.,3.,1.,1.") << t;
  }
}

// Sites whose addresses fall in one set of the table: four keep their
// choices side by side, whichever order they are called in (a loop's
// three or four native calls never take each other's choice away); a
// fifth takes the way kept least recently, and a site kept again keeps its
// own way.
TEST_F(PLNativeCallSitesTest, FourSitesOfOneSetKeepTheirChoicesSideBySide) {
  Palimor::PLClass* matrix = machine->FindClass(u"Matrix4D");
  ASSERT_NE(matrix, nullptr);
  auto* mul = vkl_cast<Palimor::PLFunctionObject>(matrix->FindFunction(u"mul"));
  ASSERT_NE(mul, nullptr);
  Palimor::PLObject* vector = machine->GetMember(context, u"v");
  Palimor::PLObject* other = machine->GetMember(context, u"id");
  ASSERT_NE(vector, nullptr);
  ASSERT_NE(other, nullptr);
  const int32_t byVector = Palimor::PLContext::ChooseOverload(mul, &vector, 1);
  const int32_t byMatrix = Palimor::PLContext::ChooseOverload(mul, &other, 1);
  ASSERT_GE(byVector, 0);
  ASSERT_GE(byMatrix, 0);
  ASSERT_NE(byVector, byMatrix);
  Palimor::PLNativeCallSites sites;
  // One set every 256 bytes of address.
  alignas(256) static char nodes[5][256];
  const auto found = [&](int node, Palimor::PLObject* argument) {
    bool anew = false;
    Palimor::PLFunctionPrototype* prototype = sites.Find(nodes[node], mul, &argument, 1, anew);
    EXPECT_FALSE(anew);
    return prototype == nullptr ? std::string("none")
                                : prototype == mul->GetPrototype(byVector) ? std::string("vector")
                                                                          : std::string("matrix");
  };
  // Each node's kept choice, "none" where none is kept: the vector's
  // overload for an even node, the matrix's for an odd one.
  const auto all = [&]() {
    std::string text;
    for (int node = 0; node < 5; ++node) {
      text += (node == 0 ? "" : " ") + found(node, node % 2 == 0 ? vector : other);
    }
    return text;
  };
  const auto keep = [&](int node) {
    sites.Keep(context, nodes[node], mul, node % 2 == 0 ? byVector : byMatrix, node % 2 == 0 ? &vector : &other, 1);
  };
  for (int node = 0; node < 4; ++node) {
    keep(node);
  }
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(all(), "vector matrix vector matrix none") << round;
    EXPECT_EQ(found(0, other), "none") << round;
  }
  // Kept again, a site takes its own way back: the least recently kept is
  // then the second.
  keep(0);
  EXPECT_EQ(all(), "vector matrix vector matrix none");
  keep(4);
  EXPECT_EQ(all(), "vector none vector matrix vector");
  keep(1);
  EXPECT_EQ(all(), "vector matrix none matrix vector");
  context->ReleaseObject(vector);
  context->ReleaseObject(other);
}

// One site calling a native with an "int" and a "double" overload, given
// numbers of every kind in turn: an Integer takes the first, a Number
// holding a real the second, a Number holding an integer the first again
// (its value is an integer) and a text the second (read as a number);
// every call takes the overload its own argument chooses,
// whatever the site kept from the call before, through a variable's cell
// as well as from a literal.
TEST_F(PLNativeCallSitesTest, NumberArgumentsOfEachKindTakeTheirOwnOverload) {
  Define(u"Matrix4D", {u"pick", u"long", u"int i", &AnswerSeven, PLNativeMethodKind::constMethod, nullptr});
  Define(u"Matrix4D", {u"pick", u"long", u"double d", &AnswerEight, PLNativeMethodKind::constMethod, nullptr});
  ASSERT_EQ(Run("function pick(p, x) { try { return '' + p.pick(x); } catch (e) { return 'raised'; } }"
                "function picks(list) { var s = ''; for (var i = 0; i < list.length(); i++) {"
                "  s = s + pick(m, list[i]); } return s; }"
                "var whole = (Number) 2; var half = 2.5;",
                false),
            "null");
  EXPECT_EQ(Run("result = (whole instanceof Number) + ' ' + whole;", false), "true 2");
  const Row rows[] = {
      {"result = pick(m, 1) + pick(m, 1) + pick(m, 1.5) + pick(m, 1.5) + pick(m, 1);", "77887"},
      {"result = pick(m, whole) + pick(m, half) + pick(m, whole) + pick(m, 3) + pick(m, half);", "78778"},
      {"result = pick(m, 1) + pick(m, '1') + pick(m, 1) + pick(m, 'x') + pick(m, 1.5) + pick(m, 'x');",
       "787888"},
      {"result = picks([1, 2.5, 3, 0.5, whole, half, 4]);", "7878787"},
      // A variable whose Number changes between two calls, and its sums.
      {"var n = whole; var s = pick(m, n); n = half; result = s + pick(m, n) + pick(m, n + 0.5) + pick(m, 1 + 1);",
       "7887"},
  };
  RunCases(rows, std::size(rows));
}

// One site calling a native with a "String" and an "int" overload, given
// texts, Integers, null and other objects in turn, from literals and
// through a variable whose value changes kind: the choice a text made is
// kept by its class, and every call still takes the overload its own
// argument chooses (null and texts the first, Integers the second, a
// structure neither).
TEST_F(PLNativeCallSitesTest, TextArgumentsKeepTheirChoiceByClass) {
  Define(u"Matrix4D", {u"pick", u"long", u"String s", &AnswerEight, PLNativeMethodKind::constMethod, nullptr});
  Define(u"Matrix4D", {u"pick", u"long", u"int i", &AnswerSeven, PLNativeMethodKind::constMethod, nullptr});
  ASSERT_EQ(Run("function pick(x) { try { return '' + m.pick(x); } catch (e) { return 'raised'; } }", false), "null");
  const Row rows[] = {
      {"result = pick('abc') + pick('abc') + pick(5) + pick('abc') + pick(null) + pick('12') + pick(6);", "8878887"},
      {"result = pick('a') + pick(v) + pick('a') + pick(id) + pick(3) + pick('');", "8raised8raised78"},
      {"var t = 'abc'; var s = pick(t); t = 5; s = s + pick(t); t = 'x' + t; s = s + pick(t); t = null; "
       "s = s + pick(t); t = 'y'; result = s + pick(t);",
       "87888"},
  };
  RunCases(rows, std::size(rows));
}

// One member token called on receivers of several kinds in turn: two
// script classes with a method of the name each, a map holding a function
// under it and a structure without it. Each call finds the receiver's own
// method (the class's function kept for the token is only ever its own
// class's), and a method replaced after the first calls is the one called.
TEST_F(PLNativeCallSitesTest, AMemberTokenFindsEachReceiversOwnMethod) {
  ASSERT_EQ(Run("class Open { function f() { return 'open'; } }"
                "class Other { function f() { return 'other'; } }"
                "function callF(o) { try { return o.f(); } catch (e) { return 'none'; } }"
                "var open = new Open(); var other = new Other(); var map = { f: function() { return 'map'; } };",
                false),
            "null");
  const Row rows[] = {
      {"result = callF(open) + callF(open) + callF(other) + callF(open) + callF(other);",
       "openopenotheropenother"},
      {"result = callF(map) + callF(open) + callF(map) + callF(m) + callF(other) + callF(m);",
       "mapopenmapnoneothernone"},
  };
  RunCases(rows, std::size(rows));
  Define(u"Matrix4D", {u"f", u"long", u"", &AnswerSeven, PLNativeMethodKind::constMethod, nullptr});
  EXPECT_EQ(Run("result = callF(m) + callF(open) + callF(m);", false), "7open7");
  Define(u"Matrix4D", {u"f", u"long", u"", &AnswerEight, PLNativeMethodKind::constMethod, nullptr});
  EXPECT_EQ(Run("result = callF(m) + callF(other) + callF(m);", false), "8other8");
}

// A statement that starts with a member path: with an array or a structure
// without such a member the path ends at nothing and the statement is an
// expression (which raises for the missing member); once the same statement
// finds a class at the path's end it declares a variable of it.
TEST_F(PLNativeCallSitesTest, AMemberPathThatLaterEndsAtAClassDeclares) {
  ASSERT_EQ(Run("function declare(holder) { holder.Kind made; made = new Vector3D4(4, 3, 2, 1);"
                "  return text(made); }"
                "var shapes = {}; shapes.Kind = Vector3D4;",
                false),
            "null");
  const Row rows[] = {
      {"result = declare([1, 2]);", "!Kind メンバが見つかりません"},
      {"result = declare(v);", "!Kind メンバが見つかりません"},
      {"result = declare(shapes);", "4.,3.,2.,1."},
      {"result = declare([]);", "!Kind メンバが見つかりません"},
      {"result = declare(shapes);", "4.,3.,2.,1."},
      // A structure member on the path is still read and written.
      {"v.x = 9; v.w = v.x + 1; result = text(v);", "9.,1.,1.,10."},
  };
  RunCases(rows, std::size(rows));
}

}  // namespace CallSitesTest
