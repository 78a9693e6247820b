// The machine's compile option: whole scripts run interpreted, then with
// their functions compiled on first call (on the VM's interpreter and
// translated); the answers must be the same, functions the compiler refuses
// stay interpreted without a trace, a stop request ends compiled loops, and
// a fault of compiled code is raised at the statement that met it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_parser_error.h"
#include "pl_script_support.h"
#include "support/string_conversions.h"

namespace {

using Palimor::PLFunctionPrototype;
using Palimor::PLVirtualMachine;

class PLCompileOptionTest : public PalimorTest::ScriptTest {
 protected:
  // The compiled modes: on the VM's interpreter, and translated.
  static constexpr uint32_t kCompiledModes[] = {PLVirtualMachine::compileFunctions,
                                                PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
  // A fresh machine of the mode that holds the declarations.
  void DeclareIn(uint32_t mode, const char* declarations) {
    FreshMachine(mode);
    ASSERT_EQ(Run(declarations), "null");
  }

  // With the first library group ("Math" among it).
  void FreshMachine(uint32_t options) {
    TearDown();
    SetUpMachine(0x1);
    machine->SetCompileOptions(options);
  }

  // The first prototype of the global function name, or null.
  PLFunctionPrototype* PrototypeOf(const char16_t* name) {
    Palimor::PLObject* value = machine->GetMember(context, name);
    PLFunctionPrototype* prototype = nullptr;
    if (value != nullptr && value->GetTypeCode() == Palimor::typeFunction) {
      prototype = static_cast<Palimor::PLFunctionObject*>(value)->GetPrototype(0);
    }
    context->ReleaseObject(value);
    return prototype;
  }

  // The script's answer with its functions compiled (on the VM's
  // interpreter and translated) is the interpreter's.
  void ExpectAsInterpreted(const std::string& source) {
    FreshMachine(0);
    const std::string interpreted = Run(source);
    const uint32_t modes[] = {PLVirtualMachine::compileFunctions,
                              PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
    for (uint32_t mode : modes) {
      FreshMachine(mode);
      EXPECT_EQ(Run(source), interpreted) << "mode " << mode;
    }
  }

  // Whether the global function name compiled (else the compiler refused
  // it), as expected.
  void ExpectCompiled(const char16_t* name, bool expected) { ExpectEntry(PrototypeOf(name), expected); }

  // Whether the method name of the class type compiled.
  void ExpectMethodCompiled(const char16_t* type, const char16_t* name) { ExpectEntry(MethodOf(type, name), true); }

  void ExpectEntry(PLFunctionPrototype* prototype, bool expected) {
    ASSERT_NE(prototype, nullptr);
    const uint64_t entry = prototype->m_nCompiledEntry;
    if (expected) {
      EXPECT_NE(entry, PLFunctionPrototype::kNoCompiledEntry);
      EXPECT_NE(entry, Palimor::PLCompiler::kRefusedEntry);
    } else {
      EXPECT_EQ(entry, Palimor::PLCompiler::kRefusedEntry);
    }
  }

  // Runs the statement while another thread asks the context to stop after
  // a while, then lets the context run again.
  void RunStoppedMeanwhile(const std::string& statement, int milliseconds = 50) {
    std::thread stopper([this, milliseconds] {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      context->RequestStop();
    });
    Run(statement, false);
    stopper.join();
    context->ClearControlState();
  }

  // The first prototype of the method name of the class type, or null.
  PLFunctionPrototype* MethodOf(const char16_t* type, const char16_t* name) {
    Palimor::PLClass* found = context->FindClass(type);
    Palimor::PLObject* value = found != nullptr ? found->FindFunction(name) : nullptr;
    if (value == nullptr || value->GetTypeCode() != Palimor::typeFunction) {
      return nullptr;
    }
    return static_cast<Palimor::PLFunctionObject*>(value)->GetPrototype(0);
  }
};

TEST_F(PLCompileOptionTest, ScriptsAnswerAsInterpreted) {
  enum Expect { compiled, refused, any };
  const struct {
    const char* source;
    const char16_t* function;
    Expect expect;
  } rows[] = {
      {"function fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(18);", u"fib",
       compiled},
      {"function sum(int n) { long s = 0; for (int i = 1; i <= n; i++) s += i; return s; }"
       " result = sum(1000) + ',' + sum(0);",
       u"sum", compiled},
      {"function sq(double x) { return x * x; } var t = 0.0; for (var i = 0; i < 50; i++) t += sq(i * 0.5);"
       " result = t;",
       u"sq", compiled},
      {"function d(int a, int b) { return a / b; } result = d(7, 2);", u"d", compiled},
      {"function d(int a, int b) { return a / b; } result = d(7, 0);", u"d", compiled},
      {"function ov(int a) { int b = a * 65536; return b * 65536; } result = ov(40000);", u"ov", compiled},
      {"function w(long a) { return a * a * a; } result = w(3037000500);", u"w", compiled},
      // Arguments of other types reach the typed parameters as the
      // interpreter converts them.
      {"function k(int a) { return a * 2; } result = k(2.7) + ',' + k(-2.5);", u"k", any},
      {"function k(int a) { return a * 2; } result = k('5');", u"k", any},
      {"function k(double a) { return a / 4; } result = k(3);", u"k", any},
      {"function k(int a) { return a + 1; } result = k(null);", u"k", any},
      // Defaults: the full call runs compiled, the short one interpreted.
      {"function dp(int a, int b = 3) { return a + b; } result = dp(1) + ',' + dp(1, 1);", u"dp", any},
      // Wrong source that never runs: the compiler refuses, the interpreter
      // never meets it.
      {"function g(int a) { if (a > 100) { return a a; } return a + 1; } result = g(1);", u"g", refused},
      {"function g(int a) { if (a > 100) { break; } return a + 1; } result = g(1) + ',' + g(200);", u"g",
       refused},
      {"function c(double x) { return (int)x + (long)(x * 3); } result = c(2.5) + ',' + c(3.5) + ',' + c(-0.5);",
       u"c", compiled},
      {"function s(int a) { switch (a) { case 1: return 10; case 2: a = 5; default: a++; } return a; }"
       " result = s(1) + ',' + s(2) + ',' + s(3);",
       u"s", compiled},
      {"function s(int a) { while (a < 5) { switch (a) { case 1: a += 2; continue; } a++; } return a; }"
       " result = s(0) + ',' + s(1);",
       u"s", refused},
      {"function m(double x, double y) { return Math.sqrt(x) + Math.pow(x, y) + Math.max(x, y) + Math.round(y); }"
       " result = m(2.0, 2.5) + ',' + m(9.0, 0.0 / 0.0);",
       u"m", compiled},
      {"function m(double x) { return Math.floor(x); } result = m(-2.5);", u"m", refused},
      // Outside the compiled subset.
      {"function h(a) { return a + 1; } result = h('x');", u"h", compiled},
      {"function h(int a) { var s = 'x'; return s + a; } result = h(1);", u"h", compiled},
      {"function h(a) { var s = [a]; return s[0]; } result = h(1);", u"h", refused},
      {"function h(int a) { try { return a; } finally { } } result = h(4);", u"h", refused},
      {"function h(int a) { var o = {x: a}; var t = 0; for (k in o) t++; return t; } result = h(4);", u"h",
       refused},
      {"var g = 10; function h(int a) { return a + g; } result = h(4);", u"h", compiled},
      {"var g = 10; function h(int a) { g = a; return g; } result = h(4) + ',' + g;", u"h", compiled},
      // Compiled and interpreted functions calling each other.
      {"function inner(int a) { return a * 3; } function outer(a) { return inner(a) + 1; }"
       " result = outer(4) + outer(5);",
       u"inner", compiled},
      {"function inner(int a) { return a * 3; } function outer(int a) { return inner(a) + inner(a * 2); }"
       " result = outer(4); inner = function(a) { return 'x' + a; }; result = result + outer(1);",
       u"outer", compiled},
      {"class P { function m(int a) { return a + 1; } } var p = new P(); result = p.m(4);", nullptr, any},
      {"function d(int a, int b) { return a / b; }"
       " function mid(int a) { try { return d(a, 0); } catch (e) { return -1; } }"
       " function outer(int a) { return mid(a) + 1; } result = outer(3);",
       u"outer", compiled},
      // Prefix operators in a row, on numbers and on objects; written
      // without a blank between them they are one name, which the
      // interpreter raises as undefined when it meets it.
      {"function nn(int a, b) { return '' + ! !a + ! !b + - -a + ~ ~a + !(!(a > 1)); } result = nn(3, null) + nn(0, 'x');",
       u"nn", compiled},
      {"function nn(int a) { if (a > 5) return !!a; return a; } result = nn(3) + ',' + nn(6);", u"nn", refused},
      // The conditional operator: numbers and truths of one kind in a
      // register, anything else as objects each part gives a reference of
      // its own; only the part chosen runs; parts of different kinds stay
      // interpreted.
      {"var n = 0; function side(v) { n++; return v; } function q(int a, b) { var s = 'x'; "
       "return '' + (a > 1 ? a * 2 : a - 1) + (a > 1 ? 0.5 : 1.5) + (a > 1 ? a == 2 : false) + (a > 1 ? b : s) "
       "+ (b ? side(a) : side(-a)) + (a > 2 ? 'big' : a > 1 ? 'two' : 'small') + n; }"
       " result = q(2, null) + ',' + q(3, 'y') + ',' + q(0, 1);",
       u"q", compiled},
      {"function q(int a) { return a > 1 ? 0.5 : a; } result = q(2) + ',' + q(0);", u"q", refused},
      {"function q(int a) { return a > 1 ? a : ; } result = q(2);", u"q", refused},
      // The comma operator: both sides run in order and the right one is
      // the answer, in expressions and in a for statement's parts; an
      // error of the left side is raised before the right side runs.
      {"var n = 0; function side(v) { n++; return v; } function cm(int a, b) { int k = 0; "
       "var r = (k++, k += a, side(b), k * 2); return '' + r + ',' + k + ',' + (side(a), b) + n; }"
       " result = cm(3, 'x') + ';' + cm(-1, null);",
       u"cm", compiled},
      {"function fc(int n) { int s = 0; int i; int j; for (i = 0, j = n; i < j; i++, j--) s = s * 3 + j - i; "
       "return s + ',' + i + ',' + j; } result = fc(7) + ';' + fc(0);",
       u"fc", compiled},
      {"var n = 0; function side(v) { n++; return v; } function ce(a) { return (a.zz, side(1)); }"
       " result = ce(1); result = n;",
       u"ce", compiled},
      {"function cl(int a) { int b = 0; (a, b) = 5; return '' + a + ',' + b; } result = cl(2);", u"cl", compiled},
      // `.*` answers its right side.
      {"var n = 0; function side(v) { n++; return v; } function bt(int a, b) { return '' + (side(b) .* (a + 1)) + n; }"
       " result = bt(3, 'x');",
       u"bt", compiled},
      // The interpreter calls a value that follows a `.*` on the `.*`'s left
      // side: such calls stay interpreted.
      {"class K { var v = 7; function get(x) { return v + x; } } var k = new K(); var g = k.get;"
       " function bc(a, f) { return (a .* f)(2); } result = bc(k, g);",
       u"bc", refused},
      // `::` of a class: its functions (called on the class) and static
      // members, read and assigned; a statement that begins with a class
      // name is read as a declaration and stays interpreted.
      {"var n = 0; function side(v) { n++; return v; }"
       " class K { static var s = 4; static function twice(x) { return x * 2 + n; } }"
       " function sc(a) { var t = (K::s = K::s + a); return K::twice(side(a)) + ',' + K::s + ',' + t; }"
       " result = sc(3) + ';' + sc(1);",
       u"sc", compiled},
      {"class K { static var s = 4; } function ss(a) { K::s = K::s + a; return K::s; } result = ss(3) + ';' + ss(1);",
       u"ss", refused},
      {"class K { static function f() { return 1; } } function sf(a) { return K::f(a.zz); } result = sf(1);", u"sf",
       compiled},
      {"class K { static var s = 4; } function sv(a) { return K::s(a); } result = sv(1);", u"sv", compiled},
      {"function su(a) { return a::length; } result = su('abc');", u"su", compiled},
      {"function si(int a) { return a::x; } result = si(3);", u"si", compiled},
      {"function bn(int a) { double d = (a .* 2.5) + (a, 1.5); return d + (1, a); } result = bn(3);", u"bn", compiled},
      {"function su(a) { return a::length; } result = su(null);", u"su", compiled},
      {"class P { var v = 5; function m(x) { return v + x; } } function so(a) { return a::v + ',' + a::m(1); }"
       " result = so(new P());",
       u"so", compiled},
      {"class K { static var s = 4; } function sn(a) { return a::s; } result = sn(K) + ';' + sn(1);", u"sn", compiled},
      {"class K { static var s = 4; } function sm(a) { return K::zz; } result = sm(1);", u"sm", compiled},
      // A class indexed as any value: by number past its elements, by the
      // name of a static member.
      {"class P { static var x = 3; } function f(a) { return P[a]; } result = f('x');", u"f", compiled},
      {"class P { static var x = 3; } function f(a) { return P[a]; } result = f(5);", u"f", compiled},
      // `o.x(arguments)` on a value of no known class: the member is taken,
      // and refused when it is no function, before the arguments run; the
      // member taken is the one called, whatever the arguments store in it.
      {"class P { var x = 1; } function f(o) { return o.x(o instanceof 'P'); } result = f(new P());", u"f",
       compiled},
      {"var n = 0; function side(v) { n++; return v; } class P { var x = 1; }"
       " function f(o) { return o.x(side(1)); } var t = ''; try { f(new P()); } catch (e) { t = '' + e; }"
       " result = t + ',' + n;",
       u"f", compiled},
      {"var n = 0; function side(v) { n++; return v; } class P { var x = 1; }"
       " function f(o) { return o.zz(side(1)); } var t = ''; try { f(new P()); } catch (e) { t = '' + e; }"
       " result = t + ',' + n;",
       u"f", compiled},
      {"var n = 0; function side(v) { n++; return v; } function f(o) { return o.x(side(1)); }"
       " var t = ''; try { f(null); } catch (e) { t = '' + e; } result = t + ',' + n;",
       u"f", compiled},
      {"class P { var x = 1; } function g(o) { o.x = function(a) { return a + 1; }; return 5; }"
       " function f(o) { return o.x(g(o)); } var p = new P(); var t = ''; try { f(p); } catch (e) { t = '' + e; }"
       " result = t + ',' + f(p);",
       u"f", compiled},
      {"class P { var x; function m(a) { return a * 2; } } function g(o) { o.x = 3; return 5; }"
       " function f(o) { return o.x(g(o)); } var p = new P(); p.x = p.m; var t = f(p); var u = '';"
       " try { f(p); } catch (e) { u = '' + e; } result = t + ',' + u;",
       u"f", compiled},
      // A class name in brackets casts what follows it: with no operand
      // there (the statement's end, an operator) the interpreter raises, so
      // a bracketed name that is no local stays interpreted; a local in
      // brackets is its value.
      {"class P { var x = 1; } function f(o) { var s = (int) (P); return s; } var t = '';"
       " try { t = '' + f(1); } catch (e) { t = '' + e; } result = t;",
       u"f", refused},
      {"class P { var x = 1; } function f(o) { return (P).x; } var t = ''; try { t = '' + f(1); } catch (e) { t = '' + e; }"
       " result = t;",
       u"f", refused},
      {"var G = 4; function f(o) { return (G) * 2 + o; } result = f(1);", u"f", refused},
      {"class P { var x = 1; } function f(o) { var c = P; var n = 3; return '' + (n) * 2 + (c) + (o).x; }"
       " result = f(new P());",
       u"f", compiled},
      // meth15: a statement that begins with a global name tests it and
      // reads its target in one look-up (a class there raises, as the
      // interpreter's declaration does, before the value runs); operands and
      // arguments given back together; an owned value returned and given
      // back in the same call, as the value changes kind between calls.
      {"class A { } var n = 0; function side() { n++; return 1; } function f(o) { A = side(); return o; }"
       " var t = ''; try { f(2); } catch (e) { t = '' + e; } result = t + ',' + n;",
       u"f", compiled},
      {"var total = 0; function f(v) { total = total + v; total += v; total++; return total; }"
       " var r = '' + f(1) + ',' + f(2.5) + ',' + f('x'); result = r + ',' + total;",
       u"f", compiled},
      {"var G = 1; function g(a, b) { return '' + a + b; } function f(v) { G = g(v + 1, v + 2) + g(G, v * 2);"
       " return g(G + 1, v) + v; } result = f(1) + ',' + f('y') + ',' + G;",
       u"f", compiled},
      {"class P { var x = 1; } function f(o, int k) { if (k == 0) return o.x + 1; if (k == 1) return o.x;"
       " var a = o; return a.x; } var p = new P(); var r = f(p, 0) + ',' + f(p, 1) + ',' + f(p, 2);"
       " p.x = 'q'; result = r + ',' + f(p, 0) + ',' + f(p, 1) + ',' + f(p, 2);",
       u"f", compiled},
      {"class C { var n = 0; function inc(k) { n = n + k; n++; return n; } function two() { inc(1); inc(2.5);"
       " return inc('s'); } } function f() { var c = new C(); return c.two() + ',' + c.n; } result = f();",
       u"f", compiled},
      // The value's first name read again as the target's object: a null
      // member, a missing name, and values whose kind changes.
      {"var G = 6; function f(v) { G = G - v; var a = G; G = G * v + G; var b = G; G = G == 8; var c = G;"
       " G = G + v; return '' + a + ',' + b + ',' + c + ',' + G; } result = f(2) + ';' + f(1.5) + ';' + f('z');",
       u"f", compiled},
      {"class C { var m; function f(k) { m = m + k; return m; } } function g() { var c = new C(); c.f(1);"
       " return c.f('w'); } var t = ''; try { t = '' + g(); } catch (e) { t = '' + e; } result = t;",
       u"g", compiled},
      {"function f(k) { u = u + k; return k; } var t = ''; try { t = '' + f(1); } catch (e) { t = '' + e; }"
       " result = t;",
       u"f", any},
      {"var G = 1; var H = 10; function f(v) { G = H - v; H = G + H; return G + ',' + H; } result = f(2);",
       u"f", compiled},
      // meth16: a method's statement whose target is a member of a plain
      // `this` finds it in one look-up: a member holding a class raises
      // before the value runs, one removed (or never there) falls to the
      // scopes and globals, one whose kind changes is the same variable.
      {"class A { } var n = 0; function side() { n++; return 1; } class C { var m = A; function f() { m = side(); return m; } }"
       " function g(c) { return c.f(); } var c = new C(); var t = ''; try { t = '' + g(c); } catch (e) { t = '' + e; }"
       " c.m = 2; result = t + ',' + g(c) + ',' + n;",
       u"g", compiled},
      {"var m = 'g'; class C { var m = 1; function f(k) { m = m + k; return m; } } function g(c, k) { return c.f(k); }"
       " var c = new C(); var a = g(c, 1); c.m = 'x'; var b = g(c, 2); c.m = 1.5; var d = g(c, 3); c.m = null;"
       " var e = ''; try { e = '' + g(c, 4); } catch (x) { e = '' + x; } result = a + ',' + b + ',' + d + ',' + e + ';' + m;",
       u"g", compiled},
      {"var m = 10; class C { function f(k) { m = m + k; return m; } } function g() { var c = new C(); var a = c.f(1);"
       " c.m = 5; var b = c.f(1); return a + ',' + b + ',' + m + ',' + c.m; } result = g();",
       u"g", compiled},
      {"class B { var m = 1; } class D extends B { function f(k) { m = m + k; return m; } }"
       " function g() { var d = new D(); return d.f(2) + ',' + d.f(3) + ',' + d.m; } result = g();",
       u"g", compiled},
      // Compiled calls nested in compiled calls, each holding its own
      // temporaries, the deepest raising; the calls after it hold as many.
      {"class N { var v = 1; function down(int k) { if (k == 0) return v + zz; return '' + this.down(k - 1) + k + v; }"
       " function up(int k) { if (k == 0) return v; return '' + this.up(k - 1) + k + v; } }"
       " function g(n, int k) { return n.up(k) + n.up(k + 2); } function h(n, int k) { return n.down(k); }"
       " var n = new N(); var t = ''; try { t = '' + h(n, 3); } catch (e) { t = '' + e; }"
       " result = t + ';' + g(n, 2) + ';' + g(n, 4);",
       u"g", compiled},
  };
  const uint32_t modes[] = {PLVirtualMachine::compileFunctions,
                            PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    FreshMachine(0);
    const std::string interpreted = Run(row.source);
    for (uint32_t mode : modes) {
      FreshMachine(mode);
      EXPECT_EQ(Run(row.source), interpreted) << "mode " << mode;
      if (row.expect != any) {
        ASSERT_NE(row.function, nullptr);
        ExpectCompiled(row.function, row.expect == compiled);
      }
    }
  }
}

// Values stored into typed number variables (locals and parameters, by
// `=`, by `+=` and `-=`, by a declaration, by a call's binding, from the
// host or from compiled code (of a function or a method), and by the cast
// of a typed function's result)
// convert as the interpreter's variables convert them: Strings holding a
// number (blanks around it too), truths, null and Numbers cut to the
// variable's width are taken; a String without a number (empty or blank
// among them) is refused with the variable's own class named, a compound
// assignment's failure with its own operator. Every value goes through each
// form in one script, each call's answer or message after the other.
TEST_F(PLCompileOptionTest, TypedNumbersTakeValuesAsInterpreted) {
  const char* types[] = {"int", "short", "byte", "char", "long", "double", "float"};
  const struct {
    const char* function;  // T stands for the type
    // v stands for the value, n for a number the parameter takes (an
    // integer one refuses anything but an Integer; a double one given an
    // Integer stays interpreted)
    const char* call;
    bool realCompiles;     // a double variable given an object stays interpreted
  } forms[] = {
      {"function f(v) { T b = 1; b = v; return b; }", "f(v)", false},
      {"function f(v) { T b = v; return b; }", "f(v)", false},
      {"function f(v) { T b = 1; b += v; return b; }", "f(v)", false},
      {"function f(v) { T b = 5; b -= v; return b; }", "f(v)", false},
      {"function f(T a) { return a; }", "f(v)", true},
      {"function f(T a, v) { a = v; return a; }", "f(n, v)", false},
      {"function f(T a, v) { a += v; return a; }", "f(n, v)", false},
      {"T f(v) { return v; }", "f(v)", true},
      {"function g(T a) { return a; } function f(v) { return g(v); }", "f(v)", true},
      {"class K { function m(T a) { return a; } } function f(v) { var k = new K(); return k.m(v); }", "f(v)", true},
  };
  const char* values[] = {"'x'",  "'12'", "' 7 '", "''",  "' '", "'0'", "'-35x'", "'x1'",
                          "true", "null", "2.7",   "70000", "'1e3'"};
  const uint32_t modes[] = {PLVirtualMachine::compileFunctions,
                            PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
  for (const char* type : types) {
    const bool real = std::string(type) == "double" || std::string(type) == "float";
    for (const auto& form : forms) {
      std::string source = form.function;
      for (size_t at; (at = source.find('T')) != std::string::npos;) {
        source.replace(at, 1, type);
      }
      source += " var t = '';";
      for (const char* value : values) {
        std::string call = form.call;
        if (const size_t n = call.find('n'); n != std::string::npos) {
          call.replace(n, 1, real ? "0.5" : "1");
        }
        call.replace(call.find('v'), 1, value);
        source += " try { t = t + " + call + "; } catch (e) { t = t + '!' + e; } t = t + ';';";
      }
      source += " result = t;";
      SCOPED_TRACE(source);
      FreshMachine(0);
      const std::string interpreted = Run(source);
      for (uint32_t mode : modes) {
        FreshMachine(mode);
        EXPECT_EQ(Run(source), interpreted) << "mode " << mode;
        ExpectCompiled(u"f", !real || form.realCompiles);
        if (source.find("function g") != std::string::npos) {
          ExpectCompiled(u"g", true);
        }
        if (source.find("class K") != std::string::npos) {
          ExpectMethodCompiled(u"K", u"m");
        }
      }
    }
  }
}

// Methods of script classes: `this` and its members read, written and
// called (overrides reached as the interpreter reaches them), members that
// are not public used from the class's own methods and those of derived
// classes, and every error as the interpreter raises it. Names that are no
// locals stay interpreted: in a method they may be members of `this`.
TEST_F(PLCompileOptionTest, MethodsAnswerAsInterpreted) {
  enum Expect { compiled, refused };
  const char* classes =
      "class A { var n = 2; private var k = 5; function v() { return 1; }"
      " function w(int a) { return this.v() + a * this.n; }"
      " function put(int a) { this.n = a; this.n += 1; return this.n; }"
      " function own(b) { return this.k + b.k; }"
      " function self() { return this; }"
      " function count(int a) { int s = 0; for (int i = 0; i < a; i++) s += this.v(); return s; }"
      " function bare(int a) { return n + a; }"
      " function missing() { return this.zz; }"
      " function twice(int a) { return v() * 2 + w(a) + n; }"
      " function shadow(int n) { return n + k + this.n; }"
      " function store(int a) { this.n = n + a; return n; }"
      " function outer() { return g + G(3) + (this.n + 1); }"
      " function unknown() { return zz + 1; }"
      " function nocall() { return n(1); }"
      " function early(int a) { return missingfn(1 / a); }"
      " function rec(int a) { if (a <= 0) return 0; return rec(a - 1) + v(); }"
      " function mk() { return O().k; }"
      " function kind(o) { return '' + (o instanceof A) + (this instanceof B) + (o instanceof O); }"
      " function notype(o) { return o instanceof g; }"
      " function tally(int a) { n = n + a; n += 1; n++; return n; }"
      " function reclass() { n = A; return 1; }"
      " function calls(int a) { bump(a); G(a); bump(n).n; return n; } function bump(int a) { n += a; return this; }"
      " function callclass() { O(1); return 1; } function callnone() { zz(1); return 1; }"
      " function callfield() { n(1); return 1; }"
      " function thisfield() { return this.n(G(g++)); }"
      " function pick(o) { return (o != null ? o : this).v() + (n > 1 ? this : o).n; }"
      " function typed(int a) { A x = new B(); A y = this; return x.v() + y.v() + x.w(a) + this.v(); }"
      " function typednull() { A x; return x.v(); }"
      " function typedargs() { A x = this; return x.v(1); }"
      " function typedfield(o) { A x = o; return x.v(); }"
      " private function hidden() { return 7; }"
      " function scoped() { return '' + A::v() + B::v() + this::n + A::hidden(); }"
      " function scopedprivate() { return O::ps; }"
      " function values(fs, int a) { return fs[0](a) + ',' + fs[1](a, 1) + ',' + self().w(a) + ',' + fs[2](a); } }\n"
      "class B extends A { function v() { return 10; } function peek(b) { return b.k; }"
      " function up(int a) { return super.v() + this.v() + super.w(a); }"
      " function upvalue() { var f = super.v; return f() + ',' + (super.n == null); }"
      " function upmissing() { return super.zz(1 / 0); }"
      " function upnull() { return super.n(1); } }\n"
      "class C extends B { function v() { return 100; } function up2(int a) { return super.v() + super.up(a); } }\n"
      "class D { var m = 0; D(int a) { this.m = a; } }\n"
      "class E extends D { E(int a) { super(a * 2); this.m += 1; } function put(int a) { super(a); return m; }"
      " function twice(int a) { super(super(a)); return m; } function none() { return super(1 / 0); } }\n"

      "class O { private var k = 9; private static var ps = 3; function O() { }"
      " function callhidden() { A x = new A(); return x.hidden(); } function ownps() { return O::ps; } }\n"
      "class H extends O { function put() { super(); return 1; } }\n"
      "class F extends O { function k2() { return super.k; } function nobase() { return super.O(); } }\n"
      "var g = 40; function G(x) { return x * 7; }\n";
  const struct {
    const char* use;
    const char16_t* type;
    const char16_t* method;
    Expect expect;
  } rows[] = {
      {"result = new A().w(3) + ',' + new B().w(3);", u"A", u"w", compiled},
      // `::` in methods: functions called on the class, members that are
      // not public used from the class's own methods only.
      {"result = new A().scoped() + ',' + new B().scoped();", u"A", u"scoped", compiled},
      {"result = new A().scopedprivate();", u"A", u"scopedprivate", compiled},
      {"result = new O().ownps();", u"O", u"ownps", compiled},
      {"var a = new A(); result = a.put(6) + ',' + a.n;", u"A", u"put", compiled},
      {"result = new A().own(new B()) + ',' + new B().own(new A());", u"A", u"own", compiled},
      {"result = new A().own(new O());", u"A", u"own", compiled},
      {"result = new A().own(null);", u"A", u"own", compiled},
      {"result = new B().peek(new B());", u"B", u"peek", compiled},
      {"var a = new A(); result = a.self() === a;", u"A", u"self", compiled},
      {"result = new B().count(4) + ',' + new A().count(3);", u"A", u"count", compiled},
      {"var b = new B(); result = b.w(2) + ',' + b.put(1) + ',' + b.n + ',' + b.count(2);", u"B", u"w", compiled},
      {"result = new A().missing();", u"A", u"missing", compiled},
      {"result = new A().bare(1);", u"A", u"bare", compiled},
      // Names that are no locals: members of `this` and functions of its
      // class (overrides reached), the scope the class was defined in, and
      // the interpreter's errors, the look-up's before the arguments'.
      {"result = new A().twice(2) + ',' + new B().twice(2);", u"A", u"twice", compiled},
      {"result = new A().shadow(7);", u"A", u"shadow", compiled},
      {"var a = new A(); result = a.store(5) + ',' + a.n;", u"A", u"store", compiled},
      {"result = new A().outer();", u"A", u"outer", compiled},
      {"result = new A().unknown();", u"A", u"unknown", compiled},
      {"result = new A().nocall();", u"A", u"nocall", compiled},
      {"result = new A().early(0);", u"A", u"early", compiled},
      {"result = new A().rec(3) + ',' + new B().rec(2);", u"A", u"rec", compiled},
      {"result = new A().mk();", u"A", u"mk", compiled},
      {"result = new A().kind(new B()) + ',' + new B().kind(new O()) + ',' + new A().kind(null);", u"A", u"kind",
       compiled},
      {"result = new A().notype(1);", u"A", u"notype", compiled},
      // A statement that begins with a member's name and assigns to it; a
      // name that stands for a class begins a declaration there, which has
      // no name after it.
      {"var a = new A(); result = a.tally(3) + ',' + a.tally(1) + ',' + a.n;", u"A", u"tally", compiled},
      {"var a = new A(); a.reclass(); var t = ''; try { a.reclass(); } catch (e) { t = '' + e; } result = t;",
       u"A", u"reclass", compiled},
      // A statement that begins with such a name and goes on with a call:
      // methods of `this` and functions of the scope the class was defined
      // in are called; a class begins a declaration with no name after it.
      {"var a = new A(); result = a.calls(2) + ',' + a.n + ',' + new B().calls(1);", u"A", u"calls", compiled},
      {"result = new A().callclass();", u"A", u"callclass", compiled},
      {"result = new A().callnone();", u"A", u"callnone", compiled},
      {"result = new A().callfield();", u"A", u"callfield", compiled},
      {"var t = ''; try { new A().thisfield(); } catch (e) { t = '' + e; } result = t + ',' + g;", u"A",
       u"thisfield", compiled},
      {"result = new A().pick(new B()) + ',' + new B().pick(null);", u"A", u"pick", compiled},
      // Calls on objects of a known class: dispatched on the class the
      // object has as the code runs; no object, a member that is no
      // function, arguments of no prototype and private functions fail as
      // the interpreter fails them.
      {"result = new A().typed(2) + ',' + new B().typed(2);", u"A", u"typed", compiled},
      {"result = new A().typednull();", u"A", u"typednull", compiled},
      {"result = new A().typedargs();", u"A", u"typedargs", compiled},
      {"result = new A().typedfield(new O());", u"A", u"typedfield", compiled},
      {"result = new O().callhidden();", u"O", u"callhidden", compiled},
      // Calls of values that expressions answer.
      {"var fs = [G, function(x, y) { return x - y; }, A]; result = new A().values(fs, 3) + ';' + new B().values(fs, 1);",
       u"A", u"values", compiled},
      {"result = new A().values([G, null], 3);", u"A", u"values", compiled},
      {"result = new A().values([G, 5], 3);", u"A", u"values", compiled},
      // super: the base class's member, looked up when the code runs, called
      // on `this` (not virtual), before the arguments run.
      {"result = new B().up(3) + ',' + new C().up(3);", u"B", u"up", compiled},
      {"result = new C().up2(1);", u"C", u"up2", compiled},
      {"result = new B().upvalue();", u"B", u"upvalue", compiled},
      {"result = new B().upmissing();", u"B", u"upmissing", compiled},
      {"result = new B().upnull();", u"B", u"upnull", compiled},
      {"result = new F().k2();", u"F", u"k2", compiled},
      {"result = new F().nobase();", u"F", u"nobase", compiled},
      // A constructor that returns nothing leaves `new` its instance.
      {"var d = new D(5); result = d.m + ',' + new D(6).m;", u"D", u"<init>", compiled},
      // super() outside a constructor is a compile error: such methods run
      // interpreted.
      {"var e = new E(4); result = e.m + ',' + e.put(9);", u"E", u"put", refused},
      {"var e = new E(4); result = e.twice(3);", u"E", u"twice", refused},
      {"result = new E(4).none();", u"E", u"none", refused},
      {"result = new H().put();", u"H", u"put", refused},
  };
  const uint32_t modes[] = {PLVirtualMachine::compileFunctions,
                            PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
  // A context whose integers are Numbers keeps every call interpreted.
  for (uint32_t integers : {0u, uint32_t{Palimor::PLContext::optionIntegerAsNumber}}) {
    for (const auto& row : rows) {
      const std::string source = std::string(classes) + row.use;
      SCOPED_TRACE(std::string(row.use) + (integers != 0 ? " (Numbers)" : ""));
      FreshMachine(0);
      context->SetOptions(integers);
      const std::string interpreted = Run(source);
      for (uint32_t mode : modes) {
        FreshMachine(mode);
        context->SetOptions(integers);
        EXPECT_EQ(Run(source), interpreted) << "mode " << mode;
        PLFunctionPrototype* prototype = MethodOf(row.type, row.method);
        ASSERT_NE(prototype, nullptr);
        if (integers != 0) {
          EXPECT_EQ(prototype->m_nCompiledEntry, PLFunctionPrototype::kNoCompiledEntry);
        } else if (row.expect == compiled) {
          EXPECT_NE(prototype->m_nCompiledEntry, PLFunctionPrototype::kNoCompiledEntry);
          EXPECT_NE(prototype->m_nCompiledEntry, Palimor::PLCompiler::kRefusedEntry);
        } else {
          EXPECT_EQ(prototype->m_nCompiledEntry, Palimor::PLCompiler::kRefusedEntry);
        }
      }
    }
  }
}

// Method calls of compiled code whose callee is compiled too: the receiver's
// class and the method are resolved once per site and kept while no class
// changes; a site that meets a receiver of another class, a class
// redefined, a method that is not public or arguments its parameters refuse
// takes the general path. Each site is called many times, so that it runs
// both before and after the callee compiles.
TEST_F(PLCompileOptionTest, CompiledMethodsCallEachOtherAsInterpreted) {
  const char* classes =
      "class K { var n = 0; function m(a) { n = n + a; return n; }"
      " function loop(int a) { var s = 0; for (int i = 0; i < a; i++) s = s + this.m(i); return s; }"
      " function down(int d) { if (d <= 0) return n; return this.down(d - 1) + 1; }"
      " function half(int a) { return 12 / a + n; }"
      " function halves(int a) { var s = 0; for (int i = a; i >= 0; i--) s = s + this.half(i); return s; }"
      " function bad(int a) { return this.zz + a; }"
      " function bads(int a) { var s = 0; for (int i = 0; i < a; i++) s = s + this.bad(i); return s; }"
      " function typed(int a) { return a * 2; }"
      " function mixed(b) { var s = ''; for (int i = 0; i < 3; i++) s = s + this.typed(i) + ','; return s + this.typed(b); }"
      " private function hidden(a) { return a * 3; }"
      " function usehidden(int a) { var s = 0; for (int i = 0; i < a; i++) s = s + this.hidden(i); return s; }"
      " function badm(int a) { return this.bad(a) + this.m(a); } }\n"
      "class L extends K { function m(a) { n = n - a; return n * 100; } }\n"
      "function onnull(int a) { K k = null; var s = ''; for (int i = 0; i < a; i++) s = s + k.m(i); return s; }\n"
      "function onnumber(a) { var x = 5; return x.m(a); }\n"
      "function run(K k, int a) { var s = ''; for (int i = 0; i < a; i++) s = s + k.m(i) + ','; return s; }\n"
      "function across(int a) { var s = ''; var k = new K(); var l = new L();"
      " for (int i = 0; i < a; i++) s = s + run(i % 2 == 0 ? k : l, 2) + ';'; return s; }\n";
  const char* uses[] = {
      "var k = new K(); result = k.loop(6) + ',' + k.n + ',' + new L().loop(4);",
      // A receiver of another class at the same site, each call.
      "result = across(6);",
      "var k = new K(); var l = new L(); result = run(k, 3) + run(l, 3) + run(k, 2) + ',' + k.n + ',' + l.n;",
      // Recursion through methods, within the depth and past it.
      "result = new K().down(40);",
      "var t = ''; try { new K().down(5000); } catch (e) { t = '' + e; } result = t;",
      // A callee that raises after answering: the caller's loop ends with
      // it, and what ran before stays done.
      "var k = new K(); var t = ''; try { k.halves(4); } catch (e) { t = '' + e; } result = t + ',' + k.n;",
      "var t = ''; try { new K().bads(3); } catch (e) { t = '' + e; } result = t;",
      // Arguments the callee's parameters refuse, after ones they take.
      "var t = ''; try { new K().mixed('q'); } catch (e) { t = '' + e; } result = t;",
      "result = new K().mixed(5);",
      "result = new K().usehidden(5);",
      // A call that raises ends the expression: the call after it never runs.
      "var k = new K(); var t = ''; try { k.badm(2); } catch (e) { t = '' + e; } result = t + ',' + k.n;",
      // A method called on null and on a number.
      "var t = ''; try { onnull(2); } catch (e) { t = '' + e; } result = t;",
      "var t = ''; try { onnumber(2); } catch (e) { t = '' + e; } result = t;",
  };
  const uint32_t modes[] = {PLVirtualMachine::compileFunctions,
                            PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
  for (const char* use : uses) {
    SCOPED_TRACE(use);
    ExpectAsInterpreted(std::string(classes) + use);
  }
  // A class whose method changes between the calls of a site (the host
  // gives it another class's function): receivers of it and of a class
  // derived from it.
  const std::string before = std::string(classes) +
                             "class M { var n = 1; function m(a) { n = n * 10 + a; return 'm' + n; } }\n"
                             "var k = new K(); var l = new L(); var a = run(k, 3) + run(l, 2) + new K().loop(3);";
  const char* after = "result = a + '|' + run(k, 3) + run(l, 2) + run(new K(), 2) + new K().loop(3) + ',' + k.n;";
  std::string changed[3];
  for (int i = 0; i < 3; ++i) {
    FreshMachine(i == 0 ? 0u : modes[i - 1]);
    ASSERT_EQ(Run(before), "null");
    Palimor::PLClass* type = context->FindClass(u"K");
    Palimor::PLObject* other = context->FindClass(u"M")->FindFunction(u"m");
    ASSERT_NE(type, nullptr);
    ASSERT_NE(other, nullptr);
    type->SetFunction(context, u"m", static_cast<Palimor::PLFunctionObject*>(Palimor::PLObject::Retain(other)));
    changed[i] = Run(after, false);
  }
  EXPECT_EQ(changed[1], changed[0]);
  EXPECT_EQ(changed[2], changed[0]);
  // The callers and their callees compiled.
  const std::string calls = std::string(classes) + "result = new K().loop(3) + ',' + new K().down(2) + ',' + new K().half(3);";
  FreshMachine(PLVirtualMachine::compileFunctions);
  EXPECT_EQ(Run(calls), "4,2,4");
  for (const char16_t* method : {u"loop", u"m", u"down", u"half"}) {
    SCOPED_TRACE(ZorvikTest::Utf8(method));
    ExpectMethodCompiled(u"K", method);
  }
  FreshMachine(PLVirtualMachine::compileFunctions);
  Run(std::string(classes) + "try { new K().badm(1); } catch (e) {} try { onnull(1); } catch (e) {}"
                             " try { onnumber(1); } catch (e) {} result = 1;");
  ExpectMethodCompiled(u"K", u"badm");
  ExpectCompiled(u"onnull", true);
  ExpectCompiled(u"onnumber", true);
}

// A method's names found in the own table of its `this` answer as the
// interpreter's look-up answers them: before a global of the same name, a
// member declared without a value, a member given another value (of
// another class, or null) between calls, the fields of a derived class's
// instance; a name that is no member of `this` goes on to the rest of the
// look-up.
TEST_F(PLCompileOptionTest, MembersOfThisAnswerAsTheInterpretersLookUp) {
  const char* classes =
      "var g = 'global'; var late = 'global';\n"
      "class A { var n = 1; var u; var g = 'own'; function get() { return '' + n + ',' + u + ',' + g; }"
      " function add(k) { n = n + k; return n; } function setu(v) { u = v; return u; }"
      " function run(int a) { var s = ''; for (int i = 0; i < a; i++) s = s + this.add(i) + ','; return s; }"
      " function outside() { return late; } }\n"
      "class B extends A { var m = 'b'; function get() { return '' + n + m + g; } }\n";
  const char* uses[] = {
      "var a = new A(); result = a.get() + '|' + a.run(3) + '|' + a.get();",
      "var a = new A(); var t = a.get(); a.setu(5); result = t + '|' + a.get() + '|' + a.setu('x') + a.get();",
      "var a = new A(); var t = a.run(2); a.n = 'x'; result = t + '|' + a.run(2) + '|' + a.n;",
      "var b = new B(); result = b.get() + '|' + b.run(2) + '|' + b.get();",
      "var a = new A(); var t = a.run(1); a.n = null; try { a.run(2); } catch (e) { t = t + e; } result = t + '|' + a.n;",
      "var a = new A(); var t = a.outside(); late = 'changed'; result = t + '|' + a.outside();",
  };
  for (const char* use : uses) {
    SCOPED_TRACE(use);
    ExpectAsInterpreted(std::string(classes) + use);
  }
  FreshMachine(PLVirtualMachine::compileFunctions);
  EXPECT_EQ(Run(std::string(classes) + "result = new A().run(3);"), "1,2,4,");
  for (const char16_t* method : {u"add", u"run"}) {
    SCOPED_TRACE(ZorvikTest::Utf8(method));
    ExpectMethodCompiled(u"A", method);
  }
}

// What the host's native Keep.hold was last given (its own reference).
Palimor::PLObject* g_pKept = nullptr;

Palimor::PLObject* HoldArgument(Palimor::PLContext* context, uintptr_t, Palimor::PLObject*,
                                Palimor::PLObject* const* args, int count) {
  context->ReleaseObject(g_pKept);
  g_pKept = count > 0 && args[0] != nullptr ? Palimor::PLObject::Retain(args[0]->Dereference()) : nullptr;
  return nullptr;
}

Palimor::PLObject* HeldArgument(Palimor::PLContext*, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const*, int) {
  return Palimor::PLObject::Retain(g_pKept);
}

// `v = v + pieces...` on a local: appended in place only to a String that
// nothing but the variable holds; a String a native keeps, one another
// variable or an element was given, a variable that is no String, a piece
// that is the variable itself, a sum past the length limit and the
// assignment's own answer all as interpreted.
TEST_F(PLCompileOptionTest, AppendsToALocalStringAsInterpreted) {
  enum Expect { compiled, refused };
  const struct {
    const char* source;
    Expect expect;
  } rows[] = {
      {"function b(int n) { var s = ''; for (int i = 0; i < n; i++) s = s + i + ','; return s; } result = b(12);",
       compiled},
      {"function b(int n) { String s = 'a'; for (int i = 0; i < n; i++) s = s + i + '-' + 0.5 + n; return s; }"
       " result = b(4);",
       compiled},
      {"function b(int n) { var s = 'a'; var t = s; s = s + n; var u = s; s = s + n + 'x'; return s + '|' + t + '|' + u; }"
       " result = b(3);",
       compiled},
      {"function b(int n) { var s = 'a'; var a = new Array(); a.push(s); s = s + n; a.push(s); s = s + n + n;"
       " return s + '|' + a[0] + a[1]; } result = b(3);",
       compiled},
      // The native keeps the String the variable holds: it stays as it was.
      {"function b(int n) { var s = 'a'; var h = Keep.hold(s); s = s + n + '!'; return s + '|' + Keep.held(); }"
       " result = b(7);",
       compiled},
      {"function b(int n) { String s = 'a'; var h = Keep.hold(s); s = s + n; s = s + n; return s + '|' + Keep.held(); }"
       " result = b(7);",
       compiled},
      {"function b(int n) { var s = 'q'; var g = function() { return s; }; s = s + n; return s + g(); }"
       " result = b(2);",
       refused},
      {"function b(int n) { var s = 5; s = s + n + 'x'; s = s + 1.5; return s; } result = b(2);", compiled},
      {"function b(int n) { var s; s = s + n; return s; } result = b(2);", compiled},
      {"function b(int n) { var s = 'ab'; for (int i = 0; i < n; i++) s = s + i + s; return s; } result = b(3);",
       compiled},
      {"function b(int n) { var s = 'a'; var t = (s = s + n); s = s + 'z'; return t + '|' + s; } result = b(1);",
       compiled},
      {"function b(x, int n) { for (int i = 0; i < n; i++) x = x + i; return x; } var s = 'p'; result = b(s, 3) + s;",
       compiled},
      {"class P { } function b(int n) { var s = 'a'; var p = new P(); s = s + p + n; return s; } result = b(1);",
       compiled},
      {"function b(int n) { var s = ''; for (int i = 0; i < n; i++) s = s + 'ab' + i; return s; }"
       " var t = ''; try { b(50); } catch (e) { t = '' + e; } result = t;",
       compiled},
  };
  const uint32_t modes[] = {0, PLVirtualMachine::compileFunctions,
                            PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
  const uint32_t limit = Palimor::PLString::GetLengthLimit();
  Palimor::PLString::SetLengthLimit(60);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    std::string answers[3];
    for (int m = 0; m < 3; ++m) {
      FreshMachine(modes[m]);
      ASSERT_EQ(Run("class Keep { }", false), "<no result>");
      Palimor::PLClass* keep = context->FindClass(u"Keep");
      SSystem::SParserErrorLogger logger;
      ASSERT_NE(keep->DefineNativeFunction(context, &logger, u"hold", nullptr, u"x", nullptr, &HoldArgument, 0,
                                           nullptr),
                nullptr);
      ASSERT_NE(keep->DefineNativeFunction(context, &logger, u"held", nullptr, u"", nullptr, &HeldArgument, 0,
                                           nullptr),
                nullptr);
      answers[m] = Run(row.source);
      context->ReleaseObject(g_pKept);
      g_pKept = nullptr;
      if (m == 0) {
        continue;
      }
      EXPECT_EQ(answers[m], answers[0]) << "mode " << modes[m];
      ExpectCompiled(u"b", row.expect == compiled);
    }
  }
  Palimor::PLString::SetLengthLimit(limit);
}

// `this` in a function called without one raises the interpreter's error.
TEST_F(PLCompileOptionTest, ThisWithoutAnObjectRaises) {
  const char* source = "function loose(int a) { return this; } result = loose(1);";
  FreshMachine(0);
  const std::string interpreted = Run(source);
  EXPECT_NE(interpreted.find("this は存在しません"), std::string::npos) << interpreted;
  for (uint32_t mode : {uint32_t{PLVirtualMachine::compileFunctions},
                        PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate}) {
    FreshMachine(mode);
    EXPECT_EQ(Run(source), interpreted) << "mode " << mode;
    PLFunctionPrototype* prototype = PrototypeOf(u"loose");
    ASSERT_NE(prototype, nullptr);
    EXPECT_NE(prototype->m_nCompiledEntry, Palimor::PLCompiler::kRefusedEntry);
  }
}

// Without the option nothing compiles.
TEST_F(PLCompileOptionTest, WithoutTheOptionFunctionsStayInterpreted) {
  EXPECT_EQ(Run("function fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(10);"),
            "55");
  PLFunctionPrototype* prototype = PrototypeOf(u"fib");
  ASSERT_NE(prototype, nullptr);
  EXPECT_EQ(prototype->m_nCompiledEntry, PLFunctionPrototype::kNoCompiledEntry);
  EXPECT_EQ(machine->GetCompiledMachine(), nullptr);
}

// A compiled loop that never ends stops when the context is asked to, and
// the machine runs compiled code again afterwards.
TEST_F(PLCompileOptionTest, AStopRequestEndsACompiledLoop) {
  FreshMachine(PLVirtualMachine::compileFunctions);
  ASSERT_EQ(Run("function spin(int n) { long k = 0; while (n > 0) k++; return k; }"), "null");
  std::thread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    context->RequestStop();
  });
  Run("result = spin(1);", false);
  stopper.join();
  PLFunctionPrototype* prototype = PrototypeOf(u"spin");
  ASSERT_NE(prototype, nullptr);
  EXPECT_NE(prototype->m_nCompiledEntry, PLFunctionPrototype::kNoCompiledEntry);
  context->ClearControlState();
  EXPECT_EQ(Run("result = spin(0) + 1;", false), "1");
}

// Calls from compiled code run nested on the caller's VM thread: a stop
// that meets the innermost of them ends every level, and the thread runs
// compiled code again afterwards, at every depth.
TEST_F(PLCompileOptionTest, AStopRequestEndsNestedCompiledCalls) {
  FreshMachine(PLVirtualMachine::compileFunctions);
  ASSERT_EQ(Run("function spin(int n, int d) { if (d > 0) return spin(n, d - 1) + 1; long k = 0;"
                " while (n > 0) k++; return k; }"),
            "null");
  RunStoppedMeanwhile("result = spin(1, 5);");
  EXPECT_EQ(Run("result = spin(0, 7) + ',' + spin(0, 0);", false), "7,0");
}

// meth14: a caller's code goes on in place after the nested run of a
// compiled callee. The callee's run grows the VM thread's stack (deep
// recursion, many locals), and a stop ends every level in both compiled
// modes, on methods as on functions.
TEST_F(PLCompileOptionTest, CallersGoOnAfterNestedRunsAsInterpreted) {
  const char* classes =
      "class D { var n = 0; function deep(int d, int a, int b) { int x = a * 3 + b; int y = x - d;"
      " if (d <= 0) { n = n + 1; return x + y; } return this.deep(d - 1, y % 1009, x % 1013) + x - y; } }\n"
      "function deepf(int d, int a) { int x = a * 7 + d; if (d <= 0) return x; return deepf(d - 1, x % 997) - x; }\n"
      "function outer(int d) { int p = 7; int q = 11; long r = 13; var w = 'w'; D k = new D();"
      " var s = k.deep(d, p, q); s = s + k.deep(d / 2, q, p) + deepf(d, p);"
      " return s + ',' + p + ',' + q + ',' + r + ',' + w + ',' + k.n; }\n"
      "function rounds(int d) { var s = ''; for (int i = 0; i < 4; i++) s = s + outer(d + i * 50) + ';'; return s; }\n";
  const struct {
    const char* use;
    bool reachesDeepf;
  } uses[] = {
      {"result = outer(3);", true},
      {"result = outer(400);", true},
      {"result = rounds(100);", true},
      // Past the depth in the middle of the caller's expression.
      {"var t = ''; try { outer(2000); } catch (e) { t = '' + e; } result = t;", false},
  };
  for (const auto& row : uses) {
    SCOPED_TRACE(row.use);
    ExpectAsInterpreted(std::string(classes) + row.use);
    ExpectCompiled(u"outer", true);
    ExpectMethodCompiled(u"D", u"deep");
    if (row.reachesDeepf) {
      ExpectCompiled(u"deepf", true);
    }
  }
}

// meth18: the number variables a loop names live in registers while it
// runs. A call in the loop's body that runs compiled code which keeps its
// own loop's numbers in the same registers (another function, a method, the
// function itself), a loop left by break, return or an exception, nested
// loops of every kind, more numbers than registers: every value after the
// loop and every answer as interpreted.
TEST_F(PLCompileOptionTest, LoopNumbersKeepTheirValuesAcrossCallsAsInterpreted) {
  const char* functions =
      "function inner(int n) { int a = 0; int b = 1; int c = 2; long d = 3;"
      " for (int i = 0; i < n; i++) { a = a + i; b = b * 3 % 1000; c = c + b; d = d ^ a; } return a + b + c + d; }\n"
      "function outer(int n) { long s = 0; int j = 0; int k = 5; int m = 7;"
      " for (int i = 0; i < n; i++) { s = s + inner(i) + j * k; j = j + m; k = k - 1; } return s + ',' + j + ',' + k; }\n"
      "function walk(int n) { if (n <= 0) return 1; long s = 0; for (int i = 0; i < n; i++) s = s + walk(i / 2) + i;"
      " return s; }\n"
      "function nest(int n) { int t = 0; int i = 0; while (i < n) { int j = 0;"
      " do { if (j == 3) { j++; continue; } if (i * j > 20) break; t = t + i * j; j++; } while (j < n); i++; }"
      " return t + ',' + i; }\n"
      "function find(int n, int want) { int i = 0; for (i = 0; i < n; i++) { if (i * i >= want) return i; }"
      " return -1 - i; }\n"
      "function many(int n) { int a = 1; int b = 2; int c = 3; int d = 4; int e = 5; int g = 6;"
      " for (int i = 0; i < n; i++) { a = a + b; b = b + c; c = c + d; d = d + e; e = e + g; g = g + i; }"
      " return a + ',' + b + ',' + c + ',' + d + ',' + e + ',' + g; }\n"
      "function sw(int n) { int a = 0; int b = 0; for (int i = 0; i < n; i++) {"
      " switch (i % 3) { case 0: a++; break; case 1: b = b + a; break; default: a = a + b; } } return a + ',' + b; }\n"
      "function thr(int n) { int s = 0; int i = 0; for (i = 0; i < n; i++) s = s + 10 / (5 - i); return s; }\n"
      "function dd(int n) { double x = 0.5; int i = 0; while (i < n) { x = x * 1.5 + i; i++; } return x + ',' + i; }\n"
      "function text(int n) { var s = ''; int k = 3; for (int i = 0; i < n; i++) { s = s + (i * k); k = k + i; }"
      " return s + ',' + k; }\n"
      "class Counter { var n = 0; function add(k) { int t = 0; for (int i = 0; i < k; i++) t = t + i; n = n + t;"
      " return n; } }\n"
      "function wrap(int n) { int x = 1; long s = 0; short h = 7; for (int i = 0; i < n; i++) { x = x * 3 + 1;"
      " h = h * 5 + x; s = s + x + h; } int k = 0; for (int i = 2147483640; i > 0; i++) k++;"
      " return s + ',' + x + ',' + h + ',' + k; }\n"
      "function calls(int count) { Counter c = new Counter(); int x = 0; int y = 1;"
      " for (int i = 0; i < count; i++) { x = x + c.add(i); y = y * 2 % 1001; } return x + ',' + y + ',' + c.n; }\n";
  const struct {
    const char* use;
    const char16_t* function;
    // What the loop calls, compiled too: a function, or the class whose
    // method add it calls.
    const char16_t* callee;
  } uses[] = {
      {"result = outer(12);", u"outer", u"inner"},
      {"result = walk(9);", u"walk", nullptr},
      {"result = nest(8) + ';' + nest(2) + ';' + nest(0);", u"nest", nullptr},
      {"result = find(100, 50) + ',' + find(5, 50);", u"find", nullptr},
      {"result = many(9);", u"many", nullptr},
      {"result = sw(11);", u"sw", nullptr},
      {"var t = ''; try { t = '' + thr(9); } catch (e) { t = '' + e; } result = t + ',' + thr(4);", u"thr", nullptr},
      {"result = dd(7);", u"dd", nullptr},
      {"result = text(6);", u"text", nullptr},
      {"result = calls(7);", u"calls", u"Counter"},
      // Narrow numbers cut each round, through every range of their width.
      {"result = wrap(45) + ';' + wrap(3);", u"wrap", nullptr},
  };
  for (const auto& row : uses) {
    SCOPED_TRACE(row.use);
    ExpectAsInterpreted(std::string(functions) + row.use);
    ExpectCompiled(row.function, true);
    if (row.callee != nullptr && row.callee[0] == u'C') {
      ExpectMethodCompiled(row.callee, u"add");
    } else if (row.callee != nullptr) {
      ExpectCompiled(row.callee, true);
    }
  }
}

// meth18: a stop that meets a callee's loop while its caller's loop keeps
// numbers in registers ends both; the next run of the same loops starts
// from their own values.
TEST_F(PLCompileOptionTest, AStopInALoopsCalleeLeavesTheNextRunItsNumbers) {
  const char* functions =
      "function step(int m) { long k = 0; for (int i = 0; i < m; i++) k = k + i; while (m > 1000000) k++; return k; }\n"
      "function rounds(int n, int m) { long s = 0; int j = 3; for (int i = 0; i < n; i++) { s = s + step(m) + j;"
      " j = j + 1; } return s + ',' + j; }\n";
  const uint32_t modes[] = {PLVirtualMachine::compileFunctions,
                            PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
  for (uint32_t mode : modes) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    FreshMachine(mode);
    ASSERT_EQ(Run(functions), "null");
    for (int delay : {0, 5, 20}) {
      RunStoppedMeanwhile("result = rounds(4, 2000000);", delay);
      EXPECT_EQ(Run("result = rounds(5, 10);", false), "250,8");
    }
    ExpectCompiled(u"rounds", true);
    ExpectCompiled(u"step", true);
  }
}

TEST_F(PLCompileOptionTest, AStopRequestEndsNestedTranslatedMethodCalls) {
  const uint32_t modes[] = {PLVirtualMachine::compileFunctions,
                            PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
  for (uint32_t mode : modes) {
    SCOPED_TRACE(mode);
    FreshMachine(mode);
    // Each level loops on after its callee answers: only the run state
    // the stop left ends it.
    ASSERT_EQ(Run("class S { function spin(int n, int d) { long k = 0; if (d > 0) k = this.spin(n, d - 1) + 1;"
                  " while (n > 0) k++; return k; } }\n"
                  "function go(int n, int d) { S s = new S(); var t = s.spin(0, d); return t + s.spin(n, d); }"),
              "null");
    RunStoppedMeanwhile("result = go(1, 5);");
    EXPECT_EQ(Run("result = go(0, 7) + ',' + go(0, 0);", false), "14,0");
    ExpectCompiled(u"go", true);
    ExpectMethodCompiled(u"S", u"spin");
  }
}

// meth17: calls nested in a compiled method's run, on the same VM thread,
// end with that run however a stop meets them: while many short calls go in
// and out at several depths, inside a callee that spins, or between them.
// Every round ends (a stop lost to a nested call going back to its caller
// would leave the spin running), and the context answers as interpreted
// afterwards.
TEST_F(PLCompileOptionTest, AStopAtAnyMomentEndsNestedMethodCalls) {
  const char* classes =
      "class S { var n = 0; function one(k) { n = n + k; return n; }\n"
      "  function spin(int m, int d) { long k = 0; for (int i = 0; i < m; i++) this.one(1);"
      " if (d > 0) this.spin(m, d - 1); while (m > 0) k++; return k; } }\n"
      "function go(int m, int d) { S s = new S(); var k = s.spin(m, d); return k + ',' + s.n; }\n";
  const uint32_t modes[] = {PLVirtualMachine::compileFunctions,
                            PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
  // Short calls a level: many (the stop meets them), or few (it meets the
  // innermost spin, or the calls on the way to it).
  const int calls[] = {20000, 2000, 50};
  const int delays[] = {0, 1, 2, 3, 5, 8, 13, 30};
  for (uint32_t mode : modes) {
    FreshMachine(mode);
    ASSERT_EQ(Run(classes), "null");
    for (int count : calls) {
      for (int delay : delays) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << count << " calls, stop after " << delay << " ms");
        RunStoppedMeanwhile("result = go(" + std::to_string(count) + ", 3);", delay);
        EXPECT_EQ(Run("result = go(0, 3);", false), "0,0");
      }
    }
    ExpectCompiled(u"go", true);
    ExpectMethodCompiled(u"S", u"spin");
    ExpectMethodCompiled(u"S", u"one");
  }
  ExpectAsInterpreted(std::string(classes) + "result = go(0, 2) + ';' + go(0, 0);");
}

// Every instruction runs through this handler; the first floating division
// faults as an illegal instruction would.
void FaultAtFloatDivision(QYSZorvik2Processor::Context* processor) {
  const uint8_t opcode = processor->ptrCode[processor->IpLow()];
  if (opcode == QYSZorvik2Processor::OP_FDIV) {
    processor->RaiseFlags(QYSZorvik2Processor::FLAG_ILLEGAL);
    return;
  }
  QYSZorvik2Processor::initialOpcodeTable[opcode](processor);
}

TEST_F(PLCompileOptionTest, FaultsAreRaisedAtTheirStatement) {
  FreshMachine(PLVirtualMachine::compileFunctions);
  ASSERT_EQ(Run("function f(double x) {\n"
                "  double y = x + 1.0;\n"
                "  y = y * 2.0;\n"
                "  return y / 0.5;\n"
                "}\n"
                "result = f(1.0);"),
            "8.");
  // The call takes the pooled thread the first call gave back.
  QYSZorvik2::StandardVM* vm = machine->GetCompiledMachine();
  ASSERT_NE(vm, nullptr);
  QYSZorvik2::ThreadObject* thread = vm->AcquireThread();
  ASSERT_NE(thread, nullptr);
  thread->entryOpcode.Fill(FaultAtFloatDivision);
  vm->ReleaseThread(thread);
  machine->RunScriptText(context, u"result = f(2.0);", u"call.txt");
  ASSERT_TRUE(context->HasException());
  SSystem::SString script;
  SSystem::SString line;
  int32_t offset = 0;
  int32_t number = 0;
  ASSERT_EQ(context->FormatExceptionPosition(script, line, offset, number), 0);
  EXPECT_EQ(ZorvikTest::Utf8(script), "case.txt");
  EXPECT_EQ(number, 5);  // after the test's "var result;" line
  EXPECT_EQ(ZorvikTest::Utf8(line), "  return y / 0.5;");
  EXPECT_EQ(TakeMessage(), "不正な命令が実行されました");
  // Met in a nested call, the fault ends the calls above it as well, and
  // the thread keeps running compiled code.
  ASSERT_EQ(Run("function g(double x, int d) { if (d > 0) return g(x, d - 1) + 1; return f(x); } result = 0;", false), "0");
  machine->RunScriptText(context, u"result = g(2.0, 3);", u"call.txt");
  ASSERT_TRUE(context->HasException());
  EXPECT_EQ(TakeMessage(), "不正な命令が実行されました");
  ASSERT_EQ(Run("function h(int d) { if (d > 0) return h(d - 1) + 1; return 0; } result = 0;", false), "0");
  EXPECT_EQ(Run("result = h(4);", false), "4");
}

// An error the runtime raises in compiled code is raised at the compiled
// statement, as the interpreter raises it; one raised in a function it
// calls keeps that function's statement.
TEST_F(PLCompileOptionTest, RuntimeErrorsAreRaisedAtTheirStatement) {
  const char* declarations =
      "function inner(a) {\n"
      "  return a.yy(2);\n"
      "}\n"
      "function f(a, int k) {\n"
      "  var b = k;\n"
      "  if (k > 0) return inner(a);\n"
      "  return a.zz(1) + b;\n"
      "}\n"
      "result = 0;";
  const struct {
    const char16_t* call;
    int line;
    const char* text;
  } rows[] = {
      {u"var r = f(new Object(), 0);", 8, "  return a.zz(1) + b;"},
      {u"var r = f(new Object(), 1);", 3, "  return a.yy(2);"},
  };
  for (uint32_t mode : {0u, uint32_t{PLVirtualMachine::compileFunctions},
                        uint32_t{PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate}}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::to_string(mode) + ": " + ZorvikTest::Utf8(std::u16string(row.call)));
      FreshMachine(mode);
      ASSERT_EQ(Run(declarations), "0");
      machine->RunScriptText(context, row.call, u"call.txt");
      ASSERT_TRUE(context->HasException());
      SSystem::SString script;
      SSystem::SString line;
      int32_t offset = 0;
      int32_t number = 0;
      ASSERT_EQ(context->FormatExceptionPosition(script, line, offset, number), 0);
      EXPECT_EQ(number, row.line);  // after the test's "var result;" line
      EXPECT_EQ(ZorvikTest::Utf8(line), row.text);
      EXPECT_EQ(TakeMessage(), "null を関数として呼び出そうとしています");
      PLFunctionPrototype* prototype = PrototypeOf(u"f");
      ASSERT_NE(prototype, nullptr);
      EXPECT_EQ(prototype->m_nCompiledEntry != PLFunctionPrototype::kNoCompiledEntry &&
                    prototype->m_nCompiledEntry != Palimor::PLCompiler::kRefusedEntry,
                mode != 0);
    }
  }
}

// cm20: calls of a method on a receiver whose class the compiler knows (a
// typed parameter or local, `this`) answer as interpreted whatever class
// the receiver has at run time and whatever the method does: subclasses
// that override it, that do not, that call super; a method calling another
// of its class, recursion within the depth and past it, a callee that
// throws, a receiver of null, members given other values or added between
// calls.
TEST_F(PLCompileOptionTest, KnownMethodCallsAnswerAsInterpreted) {
  const char* classes =
      "class C { var n = 0; function add(k) { n = n + k; return n; }"
      " function twice(k) { this.add(k); return this.add(k) * 2; }"
      " function deep(int d) { if (d <= 0) return n; return this.deep(d - 1) + 1; }"
      " function boom(int k) { if (k > 2) throw new Exception('boom' + k); return this.add(k); }"
      " function named() { return extra; }"
      " function feed(o, int a) { C b = o; for (int i = 0; i < a; i++) b.add(5); return n; } }\n"
      "class D extends C { function add(k) { n = n + 10 * k; return n; } }\n"
      "class E extends C { var m = 5; }\n"
      "class F extends C { function add(k) { return super.add(k) + 1000; } }\n"
      "function calls(o, int count) { C c = o; var s = ''; for (int i = 0; i < count; i++) s = s + c.add(i) + ','; return s + c.n; }\n"
      "function typed(int count) { C c = new C(); for (int i = 0; i < count; i++) c.add(1); return c.n; }\n"
      "function pick(int i) { if (i % 4 == 0) return new C(); if (i % 4 == 1) return new D();"
      " if (i % 4 == 2) return new E(); return new F(); }\n"
      "function across(int a) { var s = ''; for (int i = 0; i < a; i++) s = s + calls(pick(i), 3) + ';'; return s; }\n"
      "function throws(o, int a) { C c = o; var s = 0; for (int i = 0; i < a; i++) s = s + c.boom(i); return s; }\n"
      "function onnull(int a) { C c = null; return c.add(a); }\n"
      "function twices(o, int a) { C c = o; var s = ''; for (int i = 0; i < a; i++) s = s + c.twice(i) + ','; return s; }\n";
  const char* uses[] = {
      "result = typed(1000);",
      "result = calls(new C(), 3) + '|' + calls(new D(), 3) + '|' + calls(new E(), 3) + '|' + calls(new F(), 3);",
      "result = across(9);",
      "result = twices(new C(), 4) + twices(new D(), 3) + twices(new F(), 2);",
      "result = new C().deep(300) + ',' + new D().deep(20);",
      "var t = ''; try { new C().deep(5000); } catch (e) { t = '' + e; } result = t + new C().deep(3);",
      "var c = new C(); var t = ''; try { throws(c, 6); } catch (e) { t = '' + e; } result = t + ',' + c.n;",
      "var t = ''; try { onnull(2); } catch (e) { t = '' + e; } result = t;",
      // A method's own members after it called another object's method.
      "var a = new C(); var b = new D(); a.add(1); result = a.feed(b, 3) + ',' + b.n + ',' + a.feed(new C(), 2);",
      "var c = new C(); var t = calls(c, 2); c.n = 'x'; result = t + '|' + calls(c, 2) + '|' + c.n;",
      "var c = new C(); var t = calls(c, 2); c.n = null; try { calls(c, 2); } catch (e) { t = t + e; } result = t;",
      "var c = new C(); var t = ''; try { t = c.named(); } catch (e) { t = '' + e; } c.extra = 4;"
      " try { t = t + c.named(); } catch (e) { t = t + e; } result = t + calls(c, 2);",
  };
  for (const char* use : uses) {
    SCOPED_TRACE(use);
    ExpectAsInterpreted(std::string(classes) + use);
  }
  FreshMachine(PLVirtualMachine::compileFunctions);
  EXPECT_EQ(Run(std::string(classes) + "result = typed(3) + ',' + calls(new F(), 2) + ',' + twices(new C(), 2);"),
            "3,1000,1001,1,0,4,");
  for (const char16_t* function : {u"typed", u"calls", u"twices"}) {
    SCOPED_TRACE(ZorvikTest::Utf8(function));
    ExpectCompiled(function, true);
  }
  for (const char16_t* method : {u"add", u"twice"}) {
    SCOPED_TRACE(ZorvikTest::Utf8(method));
    ExpectMethodCompiled(u"C", method);
  }
  SCOPED_TRACE("F.add");
  ExpectMethodCompiled(u"F", u"add");
}

// The runs a native of the host saw, in turn.
std::vector<Palimor::PLRunningContext*> g_runs;

Palimor::PLObject* NoteRun(Palimor::PLContext*, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const*, int) {
  g_runs.push_back(Palimor::runtime::CurrentRun());
  return nullptr;
}

// A compiled method called on a receiver whose class still finds it runs
// in its caller's run, with no run of its own; a receiver whose class finds
// another method (a subclass's, or one the host put in the method's place)
// runs that one the same way; the first call of each (not compiled yet)
// takes the general call.
TEST_F(PLCompileOptionTest, KnownMethodCallsRunInTheCallersRun) {
  const char* classes =
      "class Keep { }\n"
      "class C { var n = 0; function add(k) { var z = Keep.note(); n = n + k; return n; } }\n"
      "class D extends C { function add(k) { var z = Keep.note(); n = n + 10 * k; return n; } }\n"
      "class M { function add(k) { var z = Keep.note(); return 'm' + k; } }\n"
      "function calls(o, int count) { C c = o; var z = Keep.note(); var s = ''; for (int i = 0; i < count; i++) s = s + c.add(i) + ',';"
      " return s; }\n";
  for (uint32_t mode : kCompiledModes) {
    SCOPED_TRACE(mode);
    DeclareIn(mode, classes);
    SSystem::SParserErrorLogger logger;
    ASSERT_NE(context->FindClass(u"Keep")->DefineNativeFunction(context, &logger, u"note", nullptr, u"", nullptr,
                                                                  &NoteRun, 0, nullptr),
              nullptr);
    for (const char* receiver : {"C", "D"}) {
      SCOPED_TRACE(receiver);
      g_runs.clear();
      const std::string expected = receiver[0] == 'C' ? "0,1,3,6," : "0,10,30,60,";
      EXPECT_EQ(Run(std::string("result = calls(new ") + receiver + "(), 4);", false), expected);
      ExpectCompiled(u"calls", true);
      ASSERT_EQ(g_runs.size(), 5u);
      ASSERT_NE(g_runs[0], nullptr);
      // The method's first call compiled it.
      EXPECT_NE(g_runs[1], g_runs[0]);
      for (size_t i = 2; i < g_runs.size(); ++i) {
        EXPECT_EQ(g_runs[i], g_runs[0]) << "call " << i;
      }
    }
    ExpectMethodCompiled(u"C", u"add");
    ExpectMethodCompiled(u"D", u"add");
    // C's method replaced by another class's: the site finds the new one,
    // through the general call first (not compiled yet), then straight.
    Palimor::PLObject* other = context->FindClass(u"M")->FindFunction(u"add");
    ASSERT_NE(other, nullptr);
    context->FindClass(u"C")->SetFunction(context, u"add",
                                          static_cast<Palimor::PLFunctionObject*>(Palimor::PLObject::Retain(other)));
    g_runs.clear();
    EXPECT_EQ(Run("result = calls(new C(), 3) + calls(new D(), 1);", false), "m0,m1,m2,0,");
    ASSERT_EQ(g_runs.size(), 6u);
    EXPECT_NE(g_runs[1], g_runs[0]);
    EXPECT_EQ(g_runs[2], g_runs[0]);
    EXPECT_EQ(g_runs[3], g_runs[0]);
    EXPECT_EQ(g_runs[5], g_runs[4]);
  }
  g_runs.clear();
}

// Compiled method calls on another thread go in and out of the method's
// code while stops of the whole machine come and go: no context is inside
// while a stop holds, and the calls answer as if none had come.
TEST_F(PLCompileOptionTest, StopsOfTheMachineMeetKnownMethodCalls) {
  const char* classes =
      "class C { var n = 0; function add(k) { n = n + k; return n; } }\n"
      "function calls(int count) { C c = new C(); for (int i = 0; i < count; i++) c.add(1); return c.n; }\n";
  for (uint32_t mode : kCompiledModes) {
    SCOPED_TRACE(mode);
    DeclareIn(mode, classes);
    ASSERT_EQ(Run("result = calls(10);", false), "10");
    bool done = false;
    int stops = 0;
    int inside = 0;
    std::thread stopper([&] {
      while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE)) {
        QYSZorvik2Processor::AssertLock();
        inside += QYSZorvik2Processor::CountContextsInside() != 0 ? 1 : 0;
        ++stops;
        QYSZorvik2Processor::AssertUnlock();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    std::string answers;
    for (int i = 0; i < 4; ++i) {
      answers += Run("result = calls(20000);", false) + ",";
    }
    __atomic_store_n(&done, true, __ATOMIC_RELEASE);
    stopper.join();
    EXPECT_EQ(answers, "20000,20000,20000,20000,");
    EXPECT_GT(stops, 0);
    EXPECT_EQ(inside, 0);
    ExpectMethodCompiled(u"C", u"add");
  }
}


// cm21: a runtime call leaves the calling code's temporaries in their
// registers. A compiled callee that runs nested on the same thread uses the
// same registers and must give them back: a call of another function, a
// method of a class the caller does not know, a callee that fails half way,
// the caller's own function again, and callers and callees whose one
// expression takes more temporaries than a nested call keeps in place.
TEST_F(PLCompileOptionTest, TemporariesKeepTheirValuesAcrossNestedCallsAsInterpreted) {
  // `function name(int a)` answering 40 nested terms `(a * k + ...)` around
  // innermost: each level's temporary is live while the next one runs.
  const auto nested = [](const char* name, int first, const char* innermost) {
    std::string text = std::string("function ") + name + "(int a) { return ";
    for (int i = 0; i < 40; ++i) {
      text += "(a * " + std::to_string(first + i) + " + ";
    }
    return text + innermost + std::string(40, ')') + "; }\n";
  };
  const std::string wide = nested("wide", 2, "a");
  const std::string around = nested("around", 3, "wide(a + 1)");
  const std::string functions =
      wide + around +
      "function narrow(int a) { return (a + 1) * (a + 2) - (a + 3) * (a + 4); }\n"
      "function risky(int a) { return (a + 7) * (a + 8) / (5 - a); }\n"
      "class T { var n = 1; function twice(int x) { n = n + 1; return wide(x) * 2 + narrow(x) + n; } }\n"
      "function mix(int a) { return (a * 2) + '-' + ((a + 1) * 3) + '-' + wide(a) + '-' + ((a + 5) * narrow(a)) + '-'"
      " + (a - 1); }\n"
      "function viaVar(o, int a) { return (a * 3) + '/' + o.twice(a) + '/' + ((a * 5) + o.twice(a + 1)) + '/' + o.n; }\n"
      "function guarded(int a) { return (a * 11) + ':' + ((a + 2) * risky(a)) + ':' + (a * 13); }\n"
      "function down(int a) { if (a <= 0) return narrow(a) + wide(a); return (a * 3) + down(a - 1) * 2 + (a + 1); }\n";
  const struct {
    const char* use;
    const char16_t* function;
    const char16_t* callee;  // compiled too
  } uses[] = {
      {"result = mix(3) + ';' + mix(-4);", u"mix", u"wide"},
      {"var o = new T(); result = viaVar(o, 2) + ';' + viaVar(o, 9);", u"viaVar", u"wide"},
      {"var t = ''; try { t = guarded(5); } catch (e) { t = '' + e; } result = guarded(1) + ';' + t + ';' + guarded(2);",
       u"guarded", u"risky"},
      {"result = down(6);", u"down", u"wide"},
      {"result = around(3) + ';' + around(-7);", u"around", u"wide"},
  };
  for (const auto& row : uses) {
    SCOPED_TRACE(row.use);
    ExpectAsInterpreted(functions + row.use);
    ExpectCompiled(row.function, true);
    ExpectCompiled(row.callee, true);
  }
  EXPECT_GT(Palimor::PLCompiler::TemporaryPeak(), 40);
}

// A loop whose rounds call nothing but one method statement on a local of a
// known class holds the receiver's members in locals of its own: each form
// answers as interpreted, those the hold takes (the method called before the
// loop, so it is compiled) and those it leaves to the call: a subclass's
// method, a member that holds no Integer, a receiver of null, a method whose
// body divides, a receiver read elsewhere in the loop, two statements.
TEST_F(PLCompileOptionTest, HeldMembersAnswerAsInterpreted) {
  const char* classes =
      "class C { var n = 0; var m = 5;"
      " function add(k) { n = n + k; return n; }"
      " function mix(a, b) { n = n * a - b; m += a & 7; return n ^ m; }"
      " function bump() { n++; ++m; }"
      " function peek(k) { return n + k; }"
      " function div(k) { n = n / k; return n; }"
      " function feed(o, long a) { C b = o; for (long i = 0; i < a; i++) b.add(5); return n; } }\n"
      "class D extends C { function add(k) { n = n + 10 * k; return n; } }\n"
      "function forAdd(o, int count) { C c = o; c.add(1); for (long i = 0; i < count; i++) c.add(i); return c.n; }\n"
      "function whileAdd(o, int count) { C c = o; c.add(1); long i = 0; while (i < count) { c.add(i * 2 + 1); i++; }"
      " return c.n; }\n"
      "function doMix(o, int count) { C c = o; c.mix(1, 0); long i = 0; do { c.mix(3, i); i += 1; } while (i < count);"
      " return c.n + ',' + c.m; }\n"
      "function bumps(o, int count) { C c = o; c.bump(); long s = 0; for (int i = 0; i < count; i++) { s = s + i;"
      " c.bump(); } return s + ',' + c.n + ',' + c.m; }\n"
      "function peeks(o, int count) { C c = o; c.peek(1); for (int i = 0; i < count; i++) c.peek(7); return c.n; }\n"
      "function divs(o, int count) { C c = o; for (int i = 0; i < count; i++) c.div(2); return c.n; }\n"
      "function narrow(o, int count) { C c = o; c.add(1); for (int i = 0; i < count; i++) c.add(i); return c.n; }\n"
      "function readsToo(o, int count) { C c = o; c.add(1); long s = 0; for (int i = 0; i < count; i++)"
      " { c.add(1); s = s + 1; } return c.n + ',' + s; }\n"
      "function twice(o, int count) { C c = o; c.add(1); for (int i = 0; i < count; i++) { c.add(1); c.add(2); }"
      " return c.n; }\n"
      "function inExpression(o, int count) { C c = o; c.add(1); long s = 0; for (int i = 0; i < count; i++)"
      " s = s + c.add(1); return s; }\n";
  const char* uses[] = {
      "result = forAdd(new C(), 100) + ',' + forAdd(new C(), 0) + ',' + forAdd(new C(), 1);",
      "var c = new C(); forAdd(c, 3); result = forAdd(c, 50) + ',' + c.n + ',' + c.m;",
      "result = whileAdd(new C(), 40) + ',' + doMix(new C(), 9) + ',' + doMix(new C(), 1);",
      "result = bumps(new C(), 12) + '|' + peeks(new C(), 5) + '|' + forAdd(new D(), 6);",
      // The method compiled for C: a D's own add still takes the call.
      "result = forAdd(new C(), 2) + ',' + forAdd(new D(), 6) + ',' + forAdd(new C(), 3);",
      // An Integer of the class int wraps at 32 bits: no hold.
      "var c = new C(); int x = 2147483600; c.n = x; result = forAdd(c, 20) + ',' + c.n;",
      // 64-bit Integers wrap as the machine's do.
      "var c = new C(); c.n = 9223372036854775800; result = forAdd(c, 20) + ',' + doMix(c, 30);",
      // Members the hold cannot take: the call makes each round.
      "var c = new C(); c.n = 'x'; result = forAdd(c, 3);",
      "var c = new C(); c.n = 2.5; result = forAdd(c, 3) + ',' + bumps(new C(), 3);",
      "var c = new C(); c.n = true; var t = ''; try { t = forAdd(c, 3); } catch (e) { t = '' + e; } result = t + ',' + c.n;",
      "var c = new C(); c.m = null; var t = ''; try { doMix(c, 2); } catch (e) { t = '' + e; } result = t + c.n;",
      "var t = ''; try { forAdd(null, 2); } catch (e) { t = '' + e; } result = t;",
      "var c = new C(); c.n = 64; var t = divs(c, 3); c.n = 5; try { divs(c, 2); c.div(0); } catch (e) { t = t + e; }"
      " result = t + ',' + c.n;",
      "result = narrow(new C(), 10) + ',' + readsToo(new C(), 4) + ',' + twice(new C(), 3) + ',' + inExpression(new C(), 4);",
      // A loop in a method of the class on its own `this`, read after it.
      "var a = new C(); a.add(1); result = a.feed(a, 3) + ',' + a.feed(new C(), 2) + ',' + a.n;",
  };
  for (const char* use : uses) {
    SCOPED_TRACE(use);
    ExpectAsInterpreted(std::string(classes) + use);
  }
  FreshMachine(PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate);
  EXPECT_EQ(Run(std::string(classes) + uses[0]), "4951,1,1");
  for (const char* use : {uses[2], uses[3], uses[13]}) {
    EXPECT_EQ(Run(use, false).substr(0, 1) == "!", false) << use;
  }
  for (const char16_t* function : {u"forAdd", u"whileAdd", u"doMix", u"bumps", u"peeks", u"narrow", u"readsToo",
                                   u"twice", u"inExpression"}) {
    SCOPED_TRACE(ZorvikTest::Utf8(function));
    ExpectCompiled(function, true);
  }
}

// A stop inside a held loop ends the run with the members as the loop found
// them (nothing but the loop saw its locals: the stop stands for one before
// the loop), gives the hold back, and the next run holds again, on an
// instance of the class or of a subclass that keeps the method; a loop that
// could not hold (its member holds a Number) keeps each round's store, as
// the calls make them.
TEST_F(PLCompileOptionTest, AStopInAHeldLoopLeavesTheMembersAsTheLoopFoundThem) {
  const char* classes =
      "class C { var n = 0; function add(k) { n = n + k; return n; } }\n"
      "class E extends C { var m = 1; }\n"
      "function spin(o, int first) { C c = o; if (first > 0) c.add(first); for (long i = 0; i < 1000000000000; i++)"
      " c.add(1); return c.n; }\n"
      "function count(o, int rounds) { C c = o; c.add(1); for (int i = 0; i < rounds; i++) c.add(2); return c.n; }\n"
      "var held = new C(); var inherited = new E(); var unheld = new C(); unheld.n = 0.5;";
  for (uint32_t mode : kCompiledModes) {
    SCOPED_TRACE(mode);
    DeclareIn(mode, classes);
    RunStoppedMeanwhile("result = spin(held, 1);");
    EXPECT_EQ(Run("result = held.n;", false), "1");
    // A subclass that keeps the method holds too.
    RunStoppedMeanwhile("result = spin(inherited, 2);");
    EXPECT_EQ(Run("result = inherited.n;", false), "2");
    RunStoppedMeanwhile("result = spin(unheld, 0);");
    EXPECT_NE(Run("result = unheld.n;", false), "0.5");
    EXPECT_EQ(Run("result = count(held, 10);", false), "22");
  }
}

}  // namespace
