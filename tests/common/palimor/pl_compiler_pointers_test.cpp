// Compiled functions that use typed pointers and structures against the
// interpreter: the same results, and the same errors where it raises.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLFunctionPrototype;
using Palimor::PLVirtualMachine;

class PLCompilerPointersTest : public PalimorTest::ScriptTest {
 protected:
  void FreshMachine(uint32_t compileOptions, uint32_t contextOptions) {
    TearDown();
    SetUpMachine(0);
    machine->SetCompileOptions(compileOptions);
    context->SetOptions(contextOptions);
  }

  // A view over memory its owner detaches, given to f as the global g: before
  // the detach f answers `attached` in every mode; after it, the compiled
  // function raises what the interpreter raises, which does not begin with
  // `stale` (what a read of the old memory would give).
  void ExpectDetachedViewsAnswerAsInterpreted(
      const char* declaration, void* memory, size_t bytes, const char* attached, const char* stale,
      const std::function<Palimor::PLObject*(Palimor::PLContext*, Palimor::PLArrayBuffer*)>& makeView) {
    std::string interpreted;
    for (uint32_t mode : {0u, uint32_t{PLVirtualMachine::compileFunctions},
                          uint32_t{PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate}}) {
      SCOPED_TRACE(mode);
      FreshMachine(mode, 0);
      ASSERT_EQ(Run(declaration), "null");
      auto* external = new Palimor::PLExternalMemory(memory, bytes);
      Palimor::PLArrayBuffer* buffer = Palimor::NewExternalArrayBuffer(context, external);
      Palimor::PLObject* view = makeView(context, buffer);
      ASSERT_NE(view, nullptr);
      machine->SetMember(context, u"g", view);
      context->ReleaseObject(view);
      EXPECT_EQ(Run("result = f(g);", false), attached);
      external->Detach();
      external->Release();
      const std::string detached = Run("result = f(g);", false);
      if (mode == 0) {
        interpreted = detached;
        EXPECT_NE(interpreted.substr(0, std::strlen(stale)), stale);
      }
      EXPECT_EQ(detached, interpreted);
      PLFunctionPrototype* prototype = PrototypeOfF();
      ASSERT_NE(prototype, nullptr);
      EXPECT_EQ(prototype->m_nCompiledEntry != PLFunctionPrototype::kNoCompiledEntry, mode != 0);
    }
  }

  PLFunctionPrototype* PrototypeOfF() {
    Palimor::PLObject* value = machine->GetMember(context, u"f");
    PLFunctionPrototype* prototype = nullptr;
    if (value != nullptr && value->GetTypeCode() == Palimor::typeFunction) {
      prototype = static_cast<Palimor::PLFunctionObject*>(value)->GetPrototype(0);
    }
    context->ReleaseObject(value);
    return prototype;
  }

  struct Case {
    const char* declaration;  // declares f (and what it uses)
    const char* use;          // sets result
    bool compiles;
  };

  // Interpreted, then with f compiled on its first call (on the VM's
  // interpreter and translated): the same answer. A context whose integers
  // are Numbers keeps f interpreted.
  void Check(const Case& row) {
    const uint32_t modes[] = {PLVirtualMachine::compileFunctions,
                              PLVirtualMachine::compileFunctions | PLVirtualMachine::compileTranslate};
    const std::string source = std::string(row.declaration) + "\n" + row.use;
    for (uint32_t integers : {0u, uint32_t{Palimor::PLContext::optionIntegerAsNumber}}) {
      SCOPED_TRACE(source + (integers != 0 ? " (Numbers)" : ""));
      FreshMachine(0, integers);
      const std::string interpreted = Run(source);
      for (uint32_t mode : modes) {
        FreshMachine(mode, integers);
        EXPECT_EQ(Run(source), interpreted) << "mode " << mode;
        PLFunctionPrototype* prototype = PrototypeOfF();
        ASSERT_NE(prototype, nullptr);
        const bool compiled = prototype->m_nCompiledEntry != PLFunctionPrototype::kNoCompiledEntry &&
                              prototype->m_nCompiledEntry != Palimor::PLCompiler::kRefusedEntry;
        EXPECT_EQ(compiled, integers == 0 && row.compiles) << "mode " << mode;
      }
    }
  }
};

TEST_F(PLCompilerPointersTest, TypedPointersAnswerAsInterpreted) {
  const Case cases[] = {
      // Elements of every kind, written and read back through the view.
      {"function f(int n) { var p = new Int32Pointer(n); for (int i = 0; i < n; i++) p[i] = i * i; "
       "long s = 0; for (int i = 0; i < n; i++) s += p[i]; return s + ',' + p[n - 1]; }",
       "result = f(5) + ';' + f(1);", true},
      {"function f(int v) { Int8Pointer a = new Int8Pointer(1); Uint8Pointer b = new Uint8Pointer(1); "
       "Int16Pointer c = new Int16Pointer(1); Uint16Pointer d = new Uint16Pointer(1); "
       "Int32Pointer e = new Int32Pointer(1); Uint32Pointer g = new Uint32Pointer(1); "
       "a[0] = v; b[0] = v; c[0] = v; d[0] = v; e[0] = v; g[0] = v; "
       "return a[0] + ',' + b[0] + ',' + c[0] + ',' + d[0] + ',' + e[0] + ',' + g[0]; }",
       "result = f(200) + ';' + f(-1) + ';' + f(40000) + ';' + f(-70000);", true},
      {"function f(double x) { Float32Pointer a = new Float32Pointer(2); Float64Pointer b = new Float64Pointer(2); "
       "a[1] = x; b[1] = x; a[0] = 2.5; return a[1] + ',' + b[1] + ',' + (a[0] << 1) + ',' + (7 % b[1]); }",
       "result = f(3.7);", true},
      {"function f(long v) { Int64Pointer p = new Int64Pointer(1); p[0] = v; p[0]++; return p[0]; }",
       "result = f(9223372036854775807) + ',' + f(-2);", true},
      {"function f(int n) { var p = new Uint8Pointer(1); p[0] = 255; var r = p[0]++; p[0] += n; "
       "return '' + r + ',' + p[0]; }",
       "result = f(3);", true},
      // A view over an array buffer of the caller's, and a view at an offset.
      {"function f(b, int k) { var p = new Uint8Pointer(b, k); for (int i = 0; i < 4; i++) p[i] = i + 1; "
       "var q = new Uint32Pointer(b); return q[0] + ',' + q[1]; }",
       "var b = new ArrayBuffer(8); result = f(b, 0) + ';' + f(b, 4);", true},
      // Pointer arithmetic moves the view along its buffer, never out of it.
      {"function f(int n) { var p = new Int16Pointer(4); for (int i = 0; i < 4; i++) p[i] = 10 * i; "
       "var q = p + n; var r = q - 1; p++; return q[0] + ',' + r[0] + ',' + p[0] + ',' + p.length(); }",
       "result = f(2) + ';' + f(1);", true},
      {"function f(int n) { var p = new Int16Pointer(2); var q = p + n; return q; }",
       "result = f(1) + ';' + f(5) + ';' + f(-1);", true},
      {"function f(int n) { var p = new Uint8Pointer(3); for (int i = 0; i < n; i++) p++; return p.length(); }",
       "result = f(2) + ';' + f(9);", true},
      {"function f(int n) { var p = new Int32Pointer(3); p[1] = n; p[2] = 5; var q = ++p; var r = p--; "
       "var t = '' + q[0] + ',' + r[0] + ',' + p.length() + ','; --p; return t + p.length() + ',' + (p--).length(); }",
       "result = f(4);", true},
      // ++ and -- of other objects: the interpreter's operation, its copy
      // for the postfix form, and its errors.
      {"function f(int n) { var x = n; var y = x++; ++x; var z = --x; return '' + x + y + z + (x--) + x; }",
       "result = f(5);", true},
      {"function f(a) { a++; return a; }", "var g = 2.5; result = f(g) + ',' + g;", true},
      {"function f(a) { var s = 'a' + a; s++; return s; }", "result = f(1);", true},
      {"function f(a) { var z = null; z--; return z; }", "result = f(1);", true},
      {"function f(a) { var p = new Int8Pointer(2); p[1] = 127; p[1]++; return (p[1]--) + ',' + p[1]; }",
       "result = f(0);", true},
      // Comparisons of views.
      {"function f(p, q) { return '' + (p == q) + (p != q) + (p == null) + (p === q); }",
       "var b = new ArrayBuffer(8); var p = new Uint8Pointer(b); "
       "result = f(p, new Uint8Pointer(b)) + ',' + f(p, p + 1) + ',' + f(p, null) + ',' + f(null, null);",
       true},
      // Typed parameters: a variable of the class that views the
      // argument's bytes; moving it leaves the caller's view.
      {"function f(Int32Pointer p) { p++; p[0] = 7; return p[0] + ',' + p.length(); }",
       "var q = new Int32Pointer(3); result = f(q) + ',' + q[0] + q[1] + ',' + q.length();", true},
      {"function f(Int32Pointer p, int k) { return p[k]; }",
       "var q = new Int32Pointer(2); q[1] = 9; result = f(q, 1) + ',' + f(q, 0);", true},
      {"function f(Uint8Pointer p) { return p; }", "result = f(null) + ',' + f(new Uint8Pointer(2));", true},
      {"function f(Int32Pointer p) { return p; }", "result = f(new Int32Pointer(1)) + ',' + f(new Int16Pointer(2));",
       true},
      {"function f(Int32Pointer p) { return p[0]; }", "result = f(new Int32Pointer(1)) + ',' + f(5);", true},
      // Errors the interpreter raises: out of the view, of a null pointer.
      {"function f(p, int k) { return p[k]; }", "var q = new Int32Pointer(2); result = f(q, 2);", true},
      {"function f(p, int k) { return p[k]; }", "var q = new Int32Pointer(2); result = f(q, -1);", true},
      {"function f(p, int k) { p[k] = 1; return p; }", "result = f(new Uint8Pointer(1), 1);", true},
      {"function f(Int32Pointer p) { return p[0]; }", "result = f(null);", true},
      {"function f(p) { p[0] = 3; return p; }", "result = f(null);", true},
      {"function f(int n) { var p = new Int32Pointer(n); return p; }", "result = f(-1);", true},
      // Elements of typed locals and parameters in the machine's memory:
      // every kind, compound assignments and ++ / -- of elements, the
      // value an assignment answers (what the element holds), and indexes
      // outside the view (negative, past its end, past any view, past 32
      // bits) raising the interpreter's error before the value runs.
      {"function f(int v) { Int8Pointer a = new Int8Pointer(2); Int16Pointer c = new Int16Pointer(2); "
       "Uint16Pointer d = new Uint16Pointer(2); Uint32Pointer g = new Uint32Pointer(2); "
       "Int64Pointer h = new Int64Pointer(2); Float64Pointer x = new Float64Pointer(2); "
       "Float32Pointer y = new Float32Pointer(2); "
       "var t = '' + (a[1] = v) + ',' + (c[1] = v) + ',' + (d[1] = v) + ',' + (g[1] = v) + ',' + (h[1] = v); "
       "x[0] = v; y[0] = v / 3.0; x[1] = x[0] / 7; return t + ',' + x[1] + ',' + y[0] + ',' + a[0] + h[0]; }",
       "result = f(300) + ';' + f(-70000) + ';' + f(5000000000);", true},
      {"function f(int k) { Int32Pointer p = new Int32Pointer(3); for (int i = 0; i < 3; i++) p[i] = i + k; "
       "p[0] += 5; p[1] *= p[2]; p[2] <<= 3; p[0]--; var r = p[1]++; ++p[2]; "
       "return '' + r + ',' + p[0] + ',' + p[1] + ',' + p[2] + ',' + (p[0] > p[1]) + ',' + (p[2] - p[0]); }",
       "result = f(2) + ';' + f(-9);", true},
      {"function f(Int16Pointer p, int k) { p[k] = (p[0] = p[0] + 1) * 2; return p[k]; }",
       "var q = new Int16Pointer(2); var t = ''; for (var k = -1; k < 3; k++) { try { t += f(q, k); } "
       "catch (e) { t += '[' + e + ']'; } t += q[0]; } result = t;",
       true},
      {"function f(Int32Pointer p, long k) { return p[k]; }",
       "var q = new Int32Pointer(2); q[0] = 4; var ks = [0, 2, 268435456, 4294967296, -1, 1]; var t = ''; "
       "for (var i = 0; i < 6; i++) { try { t += f(q, ks[i]); } catch (e) { t += '[' + e + ']'; } } result = t;",
       true},
      {"function f(Int32Pointer p) { Int32Pointer q = new Int32Pointer(1); q[0] = 7; p[0] = q[0]; "
       "return '' + p[0] + (p == q) + (p != q) + (p == p); }",
       "var q = new Int32Pointer(1); result = f(q) + ',' + f(new Int32Pointer(q)) + ',' + q[0];", true},
      {"function f(Int32Pointer p, Int32Pointer q) { return '' + (p == q) + (p != q); }",
       "var b = new ArrayBuffer(8); var p = new Int32Pointer(b); "
       "result = f(p, new Int32Pointer(b)) + f(p, new Int32Pointer(b, 4)) + f(null, p) + f(null, null) + f(p, null);",
       true},
      {"function f(Float32Pointer p, int k) { p[k] = 1.5; p[k] += 1; return p[k] + ',' + p.length(); }",
       "result = f(new Float32Pointer(2), 1);", true},
      {"function f(Int32Pointer p) { p[0] = 2.5; return p[0]; }", "result = f(new Int32Pointer(1));", false},
      // Views that move or change buffers in the middle of an element loop:
      // each element after goes where the view is then.
      {"function g(x) { x++; } function f(int n) { Int32Pointer p = new Int32Pointer(n + 2); var all = new Int32Pointer(p); "
       "for (int i = 0; i < n; i++) { p[0] = i + 1; p[1] += 10; if (i % 3 == 1) g(p); } "
       "var t = ''; for (int i = 0; i < n + 2; i++) t += all[i] + ','; return t + p.length(); }",
       "result = f(5) + ';' + f(2);", true},
      {"function f(int n) { Int32Pointer p = new Int32Pointer(2); var first = p; Int32Pointer q = p; "
       "for (int i = 0; i < n; i++) { q[i & 1] = i; if (i == 2) q = new Int32Pointer(3); if (i == 3) q = first; } "
       "return first[0] + ',' + first[1] + ',' + q[0] + ',' + q.length(); }",
       "result = f(6);", true},
      // An element handed on as an object reads and writes the view, as
      // the interpreter's does.
      {"function g(x) { return x; } function f(Int32Pointer p) { var x = p[0]; var y = g(p[1]); var z = (p[1] = 4); "
       "p[0] = 3; p[1] = 5; x = x + 1; return x + ',' + y + ',' + z + ',' + p[0]; }",
       "var q = new Int32Pointer(2); result = f(q) + ',' + q[0] + q[1];", true},
      {"function f(Int32Pointer p) { var x = p[0]; p[0] = 3; return x; }",
       "var q = new Int32Pointer(2); result = f(q);", true},
      {"function f(Uint8Pointer p, Int16Pointer q) { var x = q[0]; x++; var y = p; y[0] = 7; return x + ',' + q[0]; }",
       "result = f(new Uint8Pointer(1), new Int16Pointer(1));", true},
      // new of a typed pointer class: a length (checked as the
      // constructor checks it), or the constructor's other arguments.
      {"function f(long n) { Int16Pointer p = new Int16Pointer(n); var q = new Uint8Pointer(n); "
       "return p.length() + ',' + q.length() + ',' + p[0]; }",
       "var t = ''; var ns = [3, 0, -1, 134217729, 4294967298]; for (var i = 0; i < 5; i++) "
       "{ try { t += f(ns[i]) + ';'; } catch (e) { t += '[' + e + '];'; } } result = t;",
       true},
      {"function f(b, int k) { Int32Pointer p = new Int32Pointer(b, k); Int32Pointer q = new Int32Pointer(b, k, 4); "
       "var r = new Uint8Pointer(p); p[0] = 9; return p.length() + ',' + q.length() + ',' + q[0] + ',' + r[0] + ',' "
       "+ r.length() + ',' + (new Int32Pointer(b))[1]; }",
       "var b = new ArrayBuffer(12); result = f(b, 4) + ';' + f(b, 0) + ';' + f(b, 20) + ';' + f(null, 0);", true},
      {"function f(int n) { var p = new Int8Pointer(n, 1); return p; }", "result = f(1);", true},
  };
  for (const Case& row : cases) {
    Check(row);
  }
}

TEST_F(PLCompilerPointersTest, StructuresAnswerAsInterpreted) {
  const char* structures =
      "struct S { int a; double b; short c = -1; }; struct V { byte k; int v[3]; }; "
      "struct Q { S s; V w; byte t = 1; }; ";
  const Case cases[] = {
      {"function f(int n) { var s = new S(); s.a = n; s.b = n / 2.0; return s.a + s.b + s.c; }",
       "result = f(5) + ',' + f(-3);", true},
      {"function f(int n) { S s = new S(); s.a = n * 65536 * 65536 + 1; s.c = 40000; return s.a + ',' + s.c; }",
       "result = f(3);", true},
      {"function f(int n) { var s = new S(n); for (int i = 0; i < n; i++) s[i].a = i + 1; "
       "long t = 0; for (int i = 0; i < n; i++) t += s[i].a; return t + ',' + s.length(); }",
       "result = f(4);", true},
      {"function f(int k) { var v = new V(); v.v[k] = 8; var u = new Uint8Pointer(v); return v.v[2] + ',' + u[12]; }",
       "result = f(2);", true},
      {"function f(int n) { var q = new Q(); q.s.a = n; q.w.v[1] = n * 2; return q.s.a + q.w.v[1] + q.t; }",
       "result = f(4);", true},
      // A class named in the body is read when the code runs.
      {"function f(int n) { var q = new Q(n); return Structure.sizeof(q) + ',' + q.length(); }", "result = f(2);",
       true},
      // Structure parameters view the caller's structure.
      {"function f(S s) { s.a += 1; return s.a; }", "var t = new S(); t.a = 4; result = f(t) + ',' + t.a;", true},
      {"function f(S s) { return s.c; }", "result = f(null) + ',' + f(new S());", true},
      {"function f(S s) { return s.a; }", "result = f(new S()) + ',' + f(new V());", true},
      // Paths from typed locals and parameters to a number, through the
      // machine's memory: members of every kind, embedded arrays and
      // structures, structure elements, compound assignments and ++ / --,
      // and what an assignment answers.
      {"function f(int n) { S s = new S(); s.a = n; s.b = n / 4.0; s.c += 3; var r = s.c++; ++s.a; "
       "return '' + (s.a = s.a * 2) + ',' + s.b + ',' + s.c + ',' + r + ',' + (s.b += s.a); }",
       "result = f(5) + ';' + f(-3);", true},
      {"function f(int n) { S s = new S(n); for (int i = 0; i < n; i++) s[i].a = i * i; "
       "long t = 0; for (int i = 0; i < n; i++) t += s[i].a + s[i].c; return t + ',' + s[n - 1].a; }",
       "result = f(4) + ';' + f(1);", true},
      {"function f(int k) { V v = new V(); v.k = 300; v.v[k] = 70000; v.v[0]--; "
       "return v.k + ',' + v.v[k] + ',' + v.v[0] + ',' + (new Uint8Pointer(v))[12]; }",
       "result = f(2) + ';' + f(1);", true},
      {"function f(int n) { Q q = new Q(n); q[n - 1].s.a = n; q[n - 1].w.v[1] = n * 2; q.s.b = 1.5; "
       "return q[n - 1].s.a + q[n - 1].w.v[1] + q[n - 1].t + q.s.b + q.s.c + q[0].w.v[1]; }",
       "result = f(3) + ';' + f(1);", true},
      {"struct F { float x; byte u; short h; char w; long l; boolean z; }; "
       "function f(double x) { F p = new F(); p.x = x; p.u = 513; p.h = -1; p.w = -1; p.l = 1 << 40; "
       "var t = '' + p.z; p.z = 1; return p.x + ',' + p.u + ',' + p.h + ',' + p.w + ',' + p.l + ',' + t + p.z; }",
       "result = f(1.1);", true},
      {"struct F { int a; const int k = 3; }; function f(F p) { p.a = p.k; return p.a + p.k; }",
       "result = f(new F());", true},
      {"struct F { int a; const int k = 3; }; function f(F p) { p.k = 4; return p.a; }",
       "var t = ''; try { t = f(new F()); } catch (e) { t = '' + e; } result = t;", true},
      {"function f(S s, int k) { s[k].a = 9; return s[k].a + s.a; }",
       "var t = new S(2); result = f(t, 1) + ',' + t[1].a + ',' + f(t, 0);", true},
      // A view moved in the middle of a loop: each member after is read
      // where the view is then.
      {"function g(x) { x++; } function f(S s, int n) { for (int i = 0; i < n; i++) { s.a = i; s[1].c = i; "
       "if (i == 1) g(s); } return s.a + ',' + s.length(); }",
       "var t = new S(4); result = f(t, 3) + ';' + t[0].a + t[1].a + t[2].a + ',' + t[1].c + t[2].c + t[3].c;", true},
      // The same errors as interpreted: an element outside the view (also
      // one cut at its end), a view shorter than the structure, a null
      // structure, a member hidden by a function, a number's member.
      {"function f(S s, long k) { return s[k].a; }",
       "var t = new S(2); var ks = [0, 1, 2, -1, 268435456, 4294967296]; var r = ''; "
       "for (var i = 0; i < 6; i++) { try { r += f(t, ks[i]); } catch (e) { r += '[' + e + ']'; } } result = r;",
       true},
      {"function f(S s, int k) { s[k].c = 1; return s[k].c; }",
       "var b = new ArrayBuffer(40); var t = ''; for (var k = 0; k < 3; k++) { try { t += f(new S(b), k); } "
       "catch (e) { t += '[' + e + ']'; } } result = t;",
       true},
      {"function f(S s) { return s.a; }",
       "var t = ''; var b = new ArrayBuffer(24); for (var n = 24; n > 0; n -= 8) { try { t += f(new S(b, 0, n)); } "
       "catch (e) { t += '[' + e + ']'; } } result = t;",
       true},
      {"function f(S s, int k) { var r = s.a; s.a = k; return r + ',' + s.a; }",
       "var t = ''; try { t = f(null, 1); } catch (e) { t = '' + e; } result = t;", true},
      {"function f(V v, int k) { return v.v[k]; }",
       "var v = new V(); var t = ''; for (var k = -1; k < 5; k++) { try { t += f(v, k); } catch (e) { t += '[' + e + ']'; } }"
       " result = t;",
       true},
      {"function f(S s) { return s.a.toString() + s.b; }", "result = f(new S());", true},
      {"function f(S s) { var p = s.b; s.b = 3; return p + ',' + s.b; }", "result = f(new S());", true},
      {"function f(V v) { var p = v.v; p[1] = 4; return v.v[1] + ',' + p.length(); }", "result = f(new V());", true},
      {"function f(S s) { s.a = 2.5; return s.a; }", "result = f(new S());", false},
      // Errors the interpreter raises.
      {"function f(int k) { var s = new S(2); return s[k]; }", "result = f(2);", true},
      {"function f(int k) { var v = new V(); return v.v[k]; }", "result = f(3);", true},
      {"function f(s) { return s.a; }", "result = f(null);", true},
      {"function f(int k) { var s = new S(); return s.missing; }", "result = f(0);", true},
  };
  for (const Case& row : cases) {
    const std::string declaration = std::string(structures) + row.declaration;
    Check({declaration.c_str(), row.use, row.compiles});
  }
}

// A buffer detached by the owner of its memory leaves the views empty.
TEST_F(PLCompilerPointersTest, DetachedBuffersReadAsEmpty) {
  uint8_t memory[4] = {5, 6, 7, 8};
  ExpectDetachedViewsAnswerAsInterpreted(
      "function f(Uint8Pointer p) { return p.length() + ',' + p[0]; }", memory, sizeof(memory), "4,5", "4",
      [](Palimor::PLContext* context, Palimor::PLArrayBuffer* buffer) {
        return context->NewTypedArrayPointer(buffer, Palimor::elementUint8, 0, -1);
      });
}

// A structure over memory its owner detaches: the compiled member reads
// raise what the interpreter raises.
TEST_F(PLCompilerPointersTest, DetachedStructuresReadAsEmpty) {
  int32_t memory[2] = {5, 6};
  ExpectDetachedViewsAnswerAsInterpreted(
      "struct S { int a; int b; }; function f(S s) { return s.b + s.a; }", memory, sizeof(memory), "11", "11",
      [&memory](Palimor::PLContext* context, Palimor::PLArrayBuffer* buffer) {
        return context->NewStructuredPointer(context->FindClass(u"S"), buffer, 0, sizeof(memory));
      });
}

}  // namespace
