// Plain values (numbers, truths, Strings) are copied when a place takes
// them: an untyped variable, a parameter, an element of an untyped array, a
// map's member, a member of an instance. Objects are shared. Each row runs
// interpreted, then with its functions compiled (on the VM's interpreter and
// translated): every mode gives the row's answer, and the function a row
// names runs compiled in the compiled modes.
#include <gtest/gtest.h>

#include <string>

#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_virtual_machine.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLFunctionPrototype;
using Palimor::PLVirtualMachine;

class PLValueSemanticsTest : public PalimorTest::ScriptTest {
 protected:
  struct Case {
    const char* source;
    const char* expected;
    // A global function that runs compiled in the compiled modes (null: the
    // row uses what the compiler leaves to the interpreter, globals or
    // literals of arrays and objects inside a function).
    const char16_t* compiled;
  };

  // With the library groups of "Math" and "Size".
  void FreshMachine(uint32_t options) {
    TearDown();
    SetUpMachine(0x11);
    machine->SetCompileOptions(options);
  }

  bool IsCompiled(const char16_t* name) {
    Palimor::PLObject* value = machine->GetMember(context, name);
    bool compiled = false;
    if (value != nullptr && value->GetTypeCode() == Palimor::typeFunction) {
      const uint64_t entry = static_cast<Palimor::PLFunctionObject*>(value)->GetPrototype(0)->m_nCompiledEntry;
      compiled = entry != PLFunctionPrototype::kNoCompiledEntry && entry != Palimor::PLCompiler::kRefusedEntry;
    }
    context->ReleaseObject(value);
    return compiled;
  }

  void RunCases(const Case* cases, size_t count) {
    const uint32_t modes[] = {0, PLVirtualMachine::compileFunctions,
                              PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
    for (size_t i = 0; i < count; ++i) {
      const Case& c = cases[i];
      for (uint32_t mode : modes) {
        FreshMachine(mode);
        EXPECT_EQ(Run(c.source), c.expected) << c.source << " (compile mode " << mode << ")";
        if (mode != 0 && c.compiled != nullptr) {
          EXPECT_TRUE(IsCompiled(c.compiled)) << c.source << " (compile mode " << mode << ")";
        }
      }
    }
  }
};

// `var y = x` and then either one changed, by each assignment operator; the
// copy keeps the value's kind, integer type and mode.
TEST_F(PLValueSemanticsTest, AVariableMadeFromAnotherKeepsItsOwnValue) {
  const Case cases[] = {
      {"var x = 5; var y = x; x = x + 1; result = '' + x + ',' + y;", "6,5", nullptr},
      {"var x = 5; var y = x; x += 1; result = '' + x + ',' + y;", "6,5", nullptr},
      {"var x = 5; var y = x; x++; result = '' + x + ',' + y;", "6,5", nullptr},
      {"var x = 5; var y = x; ++x; result = '' + x + ',' + y;", "6,5", nullptr},
      {"var x = 5; var y = x; x = 7; result = '' + x + ',' + y;", "7,5", nullptr},
      {"var x = 5; var y = x; y++; result = '' + x + ',' + y;", "5,6", nullptr},
      {"var x = 5; var y; y = x; x++; result = '' + x + ',' + y;", "6,5", nullptr},
      {"var x = 5; var y = x; var z = y; x++; y++; result = '' + x + ',' + y + ',' + z;", "6,6,5", nullptr},
      {"var x = 1.5; var y = x; x += 1; result = '' + x + ',' + y;", "2.5,1.5", nullptr},
      {"var x = true; var y = x; x = false; result = '' + x + ',' + y;", "false,true", nullptr},
      {"var x = 'ab'; var y = x; x += 'c'; result = x + ',' + y;", "abc,ab", nullptr},
      {"int k = 5; var y = k; k++; result = '' + k + ',' + y;", "6,5", nullptr},
      {"byte b = 127; var c = b; c++; result = '' + b + ',' + c;", "127,-128", nullptr},
      // A Number in integer mode stays one in its copy (printed as "2").
      {"Number n = 2; var m = n; n = 3; result = '' + m + ',' + n;", "2,3", nullptr},
      // A global changed inside a function that took a copy of it.
      {"var g = 1; function t() { var c = g; g++; return '' + g + ',' + c; } result = t();", "2,1", nullptr},
      {"var g = 1; function t() { var c = g; g = g + 1; return '' + g + ',' + c; } result = t();", "2,1", nullptr},
      // The same inside functions that compile.
      {"function t() { var x = 5; var y = x; x++; return '' + x + ',' + y; } result = t();", "6,5", u"t"},
      {"function t() { var x = 5; var y = x; x += 1; return '' + x + ',' + y; } result = t();", "6,5", u"t"},
      {"function t() { var x = 5; var y = x; x = x + 1; x++; x += 1; return '' + x + ',' + y; } result = t();",
       "8,5", u"t"},
      {"function t() { var x = 5; var y; y = x; x = 9; return '' + x + ',' + y; } result = t();", "9,5", u"t"},
      {"function t() { var x = 'ab'; var y = x; x += 'c'; return x + ',' + y; } result = t();", "abc,ab", u"t"},
      {"function t() { var x = 1.5; var y = x; x = x + 1; return '' + x + ',' + y; } result = t();", "2.5,1.5",
       u"t"},
      {"function t() { var x = true; var y = x; x = false; return '' + x + ',' + y; } result = t();", "false,true",
       u"t"},
      {"function t(s) { var u = s; s += 'y'; return s + u; } result = t('x');", "xyx", u"t"},
      // A variable no longer follows the one it was made from, whatever
      // that one holds next: an object it took stays, and so does null.
      {"var a = {n: 1}; var b = a; a = {n: 5}; result = '' + a.n + ',' + b.n;", "5,1", nullptr},
      {"var x = null; var y = x; x = 5; result = '' + y;", "null", nullptr},
      {"function t() { var a = {n: 1}; var b = a; a = {n: 5}; return '' + a.n + ',' + b.n; } result = t();", "5,1",
       nullptr},
      {"function t(a) { var b = a; a = null; return '' + b.n; } result = t({n: 3});", "3", u"t"},
      // A value thrown from a variable is caught as a copy of its own.
      {"var x = 5; try { throw x; } catch (e) { e++; } result = x;", "5", nullptr},
  };
  RunCases(cases, std::size(cases));
}

// Values that go into an array: pushed in a loop, written over one another,
// held by a literal.
TEST_F(PLValueSemanticsTest, ArraysKeepTheValuesTheyWereGiven) {
  const Case cases[] = {
      {"var a = []; for (var i = 0; i < 3; i++) a.push(i); result = a;", "[0,1,2]", nullptr},
      {"var a = []; for (int i = 0; i < 3; i++) a.push(i); result = a;", "[0,1,2]", nullptr},
      {"var a = []; var i = 0; while (i < 3) { a.push(i); i++; } result = a;", "[0,1,2]", nullptr},
      {"var a = []; var i; for (i = 0; i < 3; i++) a.add(i); a.unshift(i); i = 9; result = a;", "[3,0,1,2]",
       nullptr},
      {"var a = []; for (var i = 0; i < 3; i++) a[i] = i; result = a;", "[0,1,2]", nullptr},
      {"var a = [1, 2, 3]; var i = 0; var j = 2; var t = a[i]; a[i] = a[j]; a[j] = t; result = a;", "[3,2,1]",
       nullptr},
      {"var a = [1, 2, 3]; var t = a[0]; t++; result = '' + a + ',' + t;", "[1,2,3],2", nullptr},
      {"var a = [1, 2, 3]; var t = a[0]; a[0]++; result = '' + a + ',' + t;", "[2,2,3],1", nullptr},
      {"var k = 1; var l = [k, 's']; l[0] = 5; result = '' + k + ',' + l;", "1,[5,\"s\"]", nullptr},
      {"var k = 1; var l = [k, 's']; k++; result = '' + k + ',' + l;", "2,[1,\"s\"]", nullptr},
      {"var s = 'x'; var l = [s]; l[0] += 'y'; result = s + ',' + l;", "x,[\"xy\"]", nullptr},
      {"var a = []; var x = 4; a[2] = x; x++; result = '' + a + ',' + x;", "[,,4],5", nullptr},
      // Typed arrays keep their conversions; a String is their own as well.
      {"var a = new String[]; var s = 'p'; a.push(s); a[0] += 'q'; result = s + ',' + a;", "p,[\"pq\"]", nullptr},
      {"function t() { var k = 1; var l = [k]; k++; return '' + k + ',' + l; } result = t();", "2,[1]", nullptr},
      {"function t(a) { var i = 0; while (i < 3) { a.push(i); i++; } return a; } result = t([]);", "[0,1,2]",
       u"t"},
      {"function t(a, i, j) { var x = a[i]; a[i] = a[j]; a[j] = x; return a; } result = t([1, 2, 3], 0, 2);",
       "[3,2,1]", u"t"},
      {"function t(a) { var k = 1; a[0] = k; k++; return '' + a + k; } result = t([]);", "[1]2", u"t"},
  };
  RunCases(cases, std::size(cases));
}

// Parameters without a type take their own copy: a change in the callee
// stays there, and a default value stays what it was declared.
TEST_F(PLValueSemanticsTest, UntypedParametersTakeCopies) {
  const Case cases[] = {
      {"function inc(n) { n++; return n; } var x = 5; var r = inc(x); result = '' + x + ',' + r;", "5,6", u"inc"},
      {"function f(n = 1) { n++; return n; } result = '' + f() + ',' + f() + ',' + f();", "2,2,2", nullptr},
      {"function f(a, b) { a++; b++; return a + b; } var x = 1; var r = f(x, x); result = '' + x + ',' + r;",
       "1,4", u"f"},
      {"function t(n) { var c = n; n++; return '' + c + ',' + n; } var x = 5; result = t(x) + ',' + x;", "5,6,5",
       u"t"},
      // The same function called again with another variable (its kept
      // call scope) and with the same one.
      {"function inc(n) { n++; return n; } var x = 1; var y = 10; for (var i = 0; i < 3; i++) { inc(x); inc(y); }"
       " result = '' + x + ',' + y;",
       "1,10", u"inc"},
      // A global given to a function that changes the global.
      {"var g = 1; function f(n) { g = 50; return n; } result = f(g) + ',' + g;", "1,50", nullptr},
  };
  RunCases(cases, std::size(cases));
}

// Members of instances and maps: constructor arguments, map values and the
// members a literal makes.
TEST_F(PLValueSemanticsTest, MembersKeepTheirOwnValues) {
  const Case cases[] = {
      {"class P { var v; P(n) { v = n; } } var ps = []; for (var i = 0; i < 3; i++) ps.push(new P(i));"
       " result = '' + ps[0].v + ps[1].v + ps[2].v;",
       "012", nullptr},
      {"class P { var v; P(n) { this.v = n; } } var i = 4; var p = new P(i); i++; result = '' + p.v + ',' + i;",
       "4,5", nullptr},
      {"class P { var v = 0; } var a = new P(); var x = 3; a.v = x; x++; result = '' + a.v + ',' + x;", "3,4",
       nullptr},
      {"var m = new HashMap(); var x = 1; m.put('a', x); x++; result = '' + m.get('a') + ',' + x;", "1,2", nullptr},
      {"var m = {}; var x = 1; m.a = x; x++; result = '' + m.a + ',' + x;", "1,2", nullptr},
      {"var m = {}; var x = 1; m['a'] = x; x++; result = '' + m.a + ',' + x;", "1,2", nullptr},
      {"var x = 1; var m = {a: x}; x++; result = '' + m.a + ',' + x;", "1,2", nullptr},
      {"var m = {a: 1}; var y = m.a; m.a++; result = '' + m.a + ',' + y;", "2,1", nullptr},
      {"var m = {a: 1}; var y = m.get('a'); m.a = 5; result = '' + m.a + ',' + y;", "5,1", nullptr},
      {"var m = {a: 1}; for (var i = 0; i < 3; i++) m.a = i; var y = m.a; y++; result = '' + m.a + ',' + y;",
       "2,3", nullptr},
      {"class P { var v; P(n) { v = n; } } function t(a) { var i = 0; while (i < 3) { a.push(new P(i)); i++; }"
       " return '' + a[0].v + a[1].v + a[2].v; } result = t([]);",
       "012", u"t"},
      {"class P { var v = 0; } function t(p) { var x = 3; p.v = x; x++; return '' + p.v + ',' + x; }"
       " result = t(new P());",
       "3,4", u"t"},
      {"function t(m) { var x = 1; m.a = x; x++; return '' + m.a + ',' + x; } result = t({});", "1,2", u"t"},
      {"function t(m) { var x = 1; m['a'] = x; x++; return '' + m.a + ',' + x; } result = t({});", "1,2", u"t"},
      {"function t(m) { var x = 1; m.put('a', x); x++; return '' + m.get('a') + ',' + x; }"
       " result = t(new HashMap());",
       "1,2", u"t"},
  };
  RunCases(cases, std::size(cases));
}

// What stays as it was: objects are shared whichever place holds them, a
// value nothing else holds is taken as it is, and assignments that make a
// new value leave the other place.
TEST_F(PLValueSemanticsTest, ObjectsStaySharedAndNewValuesStayWhereTheyGo) {
  const Case cases[] = {
      {"var a = {n: 1}; var b = a; b.n = 2; result = a.n;", "2", nullptr},
      {"var a = [1]; var b = a; b.push(2); result = a;", "[1,2]", nullptr},
      {"function f(o) { o.n++; } var a = {n: 1}; f(a); result = a.n;", "2", u"f"},
      {"function f(o) { o.push(3); } var a = [1]; f(a); result = a;", "[1,3]", u"f"},
      {"var o = {n: 0}; var l = []; for (var i = 0; i < 3; i++) l.push(o); o.n = 7; result = '' + l[0].n + l[2].n;",
       "77", nullptr},
      {"class P { var v = 0; } var p = new P(); var m = new HashMap(); m.put('p', p); p.v = 4;"
       " result = m.get('p').v;",
       "4", nullptr},
      {"var a = {n: 1}; var b = a; result = a === b;", "true", nullptr},
      {"var u = undefined; var v = u; result = '' + v;", "undefined", nullptr},
      {"var x = 5; var y = x + 1; x++; result = '' + x + ',' + y;", "6,6", nullptr},
      {"function inc(n) { n += 2; return n; } var x = 5; inc(x); inc(x); result = x;", "5", u"inc"},
      {"function set(n) { n = 9; } var x = 5; set(x); result = x;", "5", u"set"},
      {"function app(s) { s += '!'; return s; } var x = 'a'; var r = app(x); result = x + ',' + r;", "a,a!",
       u"app"},
      {"var a = [0]; var x = 4; a.add(0, x); x++; result = '' + a + ',' + x;", "[4,0],5", nullptr},
      {"var a = new int[2]; var x = 4; a[0] = x; x++; result = '' + a + ',' + x;", "[4],5", nullptr},
      {"class P { var v = 0; function inc() { v++; } } var a = new P(); a.inc(); var b = new P(); result = b.v;",
       "0", nullptr},
      // A structure's member read into a variable views the structure's
      // bytes: it reads the member's later value and `++` writes the member;
      // an assignment gives the variable a number of its own.
      {"var s = new Size(3, 4); var w = s.w; s.w = 9; var seen = '' + w; w++; seen += ',' + s.w; w = 1;"
       " result = seen + ',' + s.w + ',' + w;",
       "9,10,10,1", nullptr},
      // A result is what the return expression stood for: a variable takes
      // a copy of it, an operator that changes in place changes it.
      {"var g = 1; function f() { return g; } var r = f(); r++; f()++; result = '' + g + ',' + r;", "2,2", nullptr},
  };
  RunCases(cases, std::size(cases));
}

}  // namespace
