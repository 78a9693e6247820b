// Compiled Palimor functions against the interpreter: each case is a script
// that declares `f` and sets `result` from calls of it, run once
// interpreted and once with `f` compiled to VM code; the results (or the
// exception messages) must be the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_executable_module_maker.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLFunctionPrototype;

constexpr uint32_t kMathLibrary = 0x1;

class PLCompilerTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    QYSZorvik2Processor::Initialize();
    ScriptTest::SetUp();
  }
  void TearDown() override {
    ScriptTest::TearDown();
    vm.reset();
    QYSZorvik2Processor::Finalize();
  }

  // A fresh Palimor machine (with the first library group, "Math" among
  // it) with a compiled-code VM attached.
  void FreshMachine(bool withVM) {
    ScriptTest::TearDown();
    vm.reset();
    SetUpMachine(kMathLibrary);
    if (withVM) {
      vm = std::make_unique<QYSZorvik2::StandardVM>();
      vm->Initialize();
      Palimor::InstallRuntime(vm.get());
      machine->AttachCompiledMachine(vm.get());
    }
  }

  // The first prototype of the global function `f`.
  PLFunctionPrototype* PrototypeOfF() {
    Palimor::PLObject* value = machine->GetMember(context, u"f");
    if (value == nullptr || value->GetTypeCode() != Palimor::typeFunction) {
      context->ReleaseObject(value);
      return nullptr;
    }
    PLFunctionPrototype* prototype = static_cast<Palimor::PLFunctionObject*>(value)->GetPrototype(0);
    context->ReleaseObject(value);
    return prototype;
  }

  // A fresh machine with a compiled-code VM that ran declaration; the
  // first prototype of its `f`, or null.
  PLFunctionPrototype* DeclareF(const std::string& declaration) {
    FreshMachine(true);
    EXPECT_EQ(Run(declaration), "null");
    return PrototypeOfF();
  }

  struct Case {
    const char* declaration;  // declares f
    const char* use;          // sets result
    bool compiles;
  };

  // Interpreted, then compiled: the same answer; a function outside the
  // compiled subset stays interpreted without an exception.
  void Check(const Case& row, uint32_t options) {
    SCOPED_TRACE(std::string(row.declaration) + " | " + row.use);
    FreshMachine(false);
    const std::string interpreted = Run(std::string(row.declaration) + "\n" + row.use);
    PLFunctionPrototype* prototype = DeclareF(row.declaration);
    ASSERT_NE(prototype, nullptr);
    const int compiled = Palimor::PLCompiler::CompilePrototype(context, prototype, options);
    EXPECT_FALSE(context->HasException()) << TakeMessage();
    EXPECT_EQ(compiled == 0, row.compiles);
    EXPECT_EQ(prototype->m_nCompiledEntry != PLFunctionPrototype::kNoCompiledEntry, row.compiles);
    EXPECT_EQ(Run(row.use, false), interpreted);
  }

  std::unique_ptr<QYSZorvik2::StandardVM> vm;
};

TEST_F(PLCompilerTest, CompiledFunctionsAnswerAsInterpreted) {
  const Case cases[] = {
      {"function f(int a, int b) { return a + b * 2 - 1; }", "result = f(3, 4);", true},
      {"function f(long a) { return a / 1.5; }", "result = f(9);", true},
      {"function f(double x) { return x * x - 0.5; }", "result = f(1.25);", true},
      {"function f(int n) { long s = 0; for (int i = 1; i <= n; i++) s += i; return s; }", "result = f(100);",
       true},
      {"function f(int n) { int k = 0; while (n > 1) { if (n % 2 == 0) n = n / 2; else n = 3 * n + 1; k++; } return k; }",
       "result = f(27);", true},
      {"function f(int n) { int k = 0; do { k += 2; if (k > 7) break; } while (k < n); return k; }",
       "result = f(100) + ',' + f(3);", true},
      {"function f(int n) { int s = 0; for (int i = 0; i < n; ++i) { if (i % 3 == 0) continue; s = s + i; } return s; }",
       "result = f(10);", true},
      {"function f(int a, int b) { if (a < b && b < 10 || a == 42) return 1; return 0; }",
       "result = '' + f(1, 2) + f(2, 1) + f(42, 0) + f(1, 20);", true},
      {"function f(int a) { return -a + ~a + (a << 3) + (a >> 1) + (a & 6) + (a | 1) + (a ^ 5); }",
       "result = f(13) + ',' + f(-7);", true},
      {"function f(double x, double y) { if (x >= y) return x - y; return y / x; }",
       "result = f(2.0, 5.0) + ',' + f(5.0, 2.0);", true},
      {"function f(int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }", "result = f(15);", true},
      // Calls of the function itself: directly with numbers of the
      // parameters' kinds, through the runtime with others; a runaway
      // recursion ends with the same error.
      {"function f(double x, int n) { if (n == 0) return x; return f(x * 1.5, n - 1); }", "result = f(2.0, 5);",
       true},
      {"function f(int n, long k) { if (k == 0) return n; return f(n * 65536 * 65536 + 5, k - 1) + 1; }",
       "result = f(3, 2);", true},
      {"function f(int n) { if (n <= 0) return 'end'; return f(n / 2.0); }", "result = f(9);", true},
      {"function f(int n) { if (n <= 0) return 0; if (n % 2 == 0) return f(n - 1) + 1; return f(n - 1, 2); }",
       "result = f(4);", true},
      {"function f(int n) { return f(n + 1); }", "result = f(0);", true},
      // Direct calls answering numbers unboxed: integers wrap at 64 bits,
      // doubles stay doubles, an exception deep down reaches the caller
      // with what the levels above hold given back, and a body whose
      // returns are of mixed kinds (or whose end can be reached) answers
      // objects as before.
      {"function f(long n) { if (n == 0) return 9223372036854775807; return f(n - 1) + n; }",
       "result = f(3) + ',' + f(0);", true},
      {"function f(int n) { if (n == 0) return 2147483647; return f(n - 1) * 3 + 1; }", "result = f(2);", true},
      {"function f(long n) { if (n <= 0) return 10 / n; return f(n - 1) * 2; }", "result = f(5);", true},
      {"function f(int n) { var s = 'x' + n; if (n == 0) return 1 / n; return f(n - 1) + 1; }", "result = f(4);",
       true},
      {"function f(int n) { if (n == 0) return 1; String s = '' + f(n - 1); return s.length() + f(n - 1); }",
       "result = f(6);", true},
      {"function f(double x, int n) { if (n == 0) return x; return f(x / 3, n - 1) * 3 + 0.1; }",
       "result = f(1.0, 4);", true},
      {"function f(int n) { if (n == 0) return 1.5; return f(n - 1) + 1; }", "result = f(3);", true},
      {"function f(int n) { if (n == 0) return 1; return f(n - 1) + 0.5; }", "result = f(0) + ',' + f(3);", true},
      {"function f(int n) { if (n > 0) { return f(n - 1) + 1; } }", "result = f(3);", true},
      {"function f(int n) { if (n > 0) { return f(n - 1) + 1; } return; }", "result = f(2);", true},
      {"function f(int n) { if (n < 1) return n < 0; return f(n - 1); }", "result = f(2);", true},
      {"function f(int n) { if (n < 1) return 'end'; return f(n - 1); }", "result = f(2);", true},
      {"function f(int n) { int k = 0; while (k < n) { if (k == 3) return f(k - 1) + 10; k++; } return k; }",
       "result = f(2) + ',' + f(9);", true},
      {"function f(int n, double d) { if (n == 0) return d; return f(n - 1, d * 2) + f(n - 1, d); }",
       "result = f(5, 0.25);", true},
      {"function f(int n) { if (n <= 2) return n; return f(f(n - 1) - 1) + 1; }", "result = f(8);", true},
      {"function f(int n) { if (n >= 0) return f(n + 1) + 1; return 0; }", "result = f(0);", true},
      // An error raised deep down (a division by zero, the depth) ends
      // every level above it at once: a caller that went on would see 0
      // and call again for ever.
      {"function f(int n) { if (n == 0) return 1 / n; long k = f(n - 1); while (k == 0) k = f(n - 1); return k; }",
       "result = f(3);", true},
      {"function f(int n) { long k = f(n + 1); while (k == 0) k = f(n + 1); return k; }", "result = f(0);", true},
      // What a direct call answered goes on from acc into an operation that
      // does not care for its operands' order, and straight back out of a
      // return; the others take it from its temporary.
      {"function f(int n) { if (n < 2) return n; return f(n - 1) - f(n - 2) * 3; }", "result = f(12);", true},
      {"function f(int n) { if (n < 2) return n + 1; return (n * 5) + f(n - 1) ^ (n | f(n - 2)); }",
       "result = f(10);", true},
      {"function f(int n) { if (n < 1) return 3; if (n % 3 == 0) return f(n - 1); return (n & 6) * f(n - 1) & 4095; }",
       "result = f(9);", true},
      {"function f(long n) { if (n < 1) return 1; long s = 0; for (long k = 0; k < n; k++) s = (s * 2) + f(k); "
       "return s | f(n - 1); }",
       "result = f(6);", true},
      {"function f(int n) { if (n <= 0) return 2; int k = 0; while (k < n) { k = (k + 1) + f(k - 3); } return k; }",
       "result = f(4);", true},
      // A failure deep in a direct entry with a frame goes straight back to
      // the host's call, through a call of the host's entry in between,
      // and leaves the machine fit for the next call.
      {"function f(int n, int z) { long k = n * 2; if (n == 0) return 10 / z; return f(n - 1, z) + k; }",
       "try { f(5, 0); } catch (e) { } result = f(5, 1) + ',' + f(3, 2);", true},
      {"function f(int n, int m) { long k = n; if (n == m) return k; return f(n + 1, m) + 1; }",
       "var r = ''; try { f(0, 5000); } catch (e) { r = 'deep'; } result = r + ',' + f(0, 10) + ',' + f(2, 2);",
       true},
      {"function g(int n) { return f(n); } "
       "function f(int n) { if (n <= 0) return 10 / n; long k = 0; if (n % 2 == 0) k = g(n - 1); return f(n - 1) + k; }",
       "var r = ''; try { f(4); } catch (e) { r = 'caught'; } result = r + ',' + g(1);", true},
      {"function g(int n) { return f(n); } "
       "function f(int n) { if (n <= 0) return 7; long k = 0; if (n % 2 == 0) k = g(n - 1); return f(n - 1) + k; }",
       "result = f(6) + ',' + g(3);", true},
      // An int variable's value (and a cast to int) is handed on as an
      // Integer of the class "int", which wraps at 32 bits when the caller
      // increments it; what arithmetic makes is a 64-bit Integer.
      {"function f(int a) { int k = 2147483647; return k; }", "var r = f(0); r++; result = r;", true},
      {"function f(int a) { return a; }", "var r = f(2147483647); r++; result = r + ',' + f(5);", true},
      {"function f(int a) { return a + 0; }", "var r = f(2147483647); r++; result = r;", true},
      {"function f(double x) { return (int)x; }", "var r = f(2147483647.0); r++; result = r;", true},
      {"function f(long a) { int k = a; return k = 2147483647; }", "var r = f(1); r++; result = r;", true},
      {"function f(int a) { return a++; }", "var r = f(2147483647); r++; result = r;", true},
      {"function f(int n, int m) { if (n == 0) return m; return f(n - 1, m); }",
       "var r = f(3, 2147483647); r++; result = r;", true},
      {"function f(int n, int m) { if (n == 0) return m; return f(n - 1, m) + 0; }",
       "var r = f(3, 2147483647); r++; result = r;", true},
      {"function f(int n, int m) { if (n == 0) return m; return f(f(n - 1, m) - m, m); }",
       "var r = f(3, 2147483647); r++; result = r;", true},
      {"function f(int n) { if (n == 0) return 1; return f(n - 1) + ('' + f(n - 1)).length(); }", "result = f(5);",
       true},
      // byte, short and char locals keep their values reduced as the
      // interpreter's variables of those classes do, and hand them on as
      // Integers of their classes.
      {"function f(int a) { byte b = a; short s = a; char c = a; return b + ',' + s + ',' + c; }",
       "result = f(300) + ';' + f(-70000) + ';' + f(65) + ';' + f(-1);", true},
      {"function f(int a) { byte b = 127; b++; char c = 0; c--; short s = 32767; s += a; return b + ',' + c + ',' + s; }",
       "result = f(1) + ';' + f(-40000);", true},
      {"function f(int a) { byte b = a; return b; }", "var r = f(127); r++; result = r + ',' + f(200);", true},
      {"function f(int a) { char c = a; c = c * 2 + 1; return c; }", "var r = f(40000); r++; result = r;", true},
      {"function f(int a) { short s = a; int k = s * s; return k + ',' + (s++) + ',' + (--s) + ',' + s; }",
       "result = f(32767) + ';' + f(-3);", true},
      {"function f(int n) { byte b = n * 100; if (n == 0) return b; return f(n - 1) + b; }", "result = f(3);", true},
      {"function f(int a) { char c = a; for (byte i = 120; i > 0; i++) c += i; return c; }", "result = f(1);", true},
      // byte, short and char parameters take their arguments reduced, as
      // the interpreter's variables of their classes do, directly called
      // too.
      {"function f(byte b, short s, char c) { return b + ',' + s + ',' + c; }",
       "result = f(300, -70000, -1) + ';' + f(-129, 32768, 65536) + ';' + f(127, -32768, 65535);", true},
      {"function f(byte b, short s, char c) { return b + ',' + s + ',' + c; }", "result = f(2.5, 3.5, 65.7);", true},
      {"function f(byte b, short s, char c) { return b + ',' + s + ',' + c; }", "result = f(1, 'x', 66);", true},
      {"function f(byte b) { return b; }", "var r = f(127); r++; result = r + ',' + f(255);", true},
      {"function f(char c, int n) { if (n == 0) return c; return f(c * 3 + 1, n - 1); }",
       "var r = f(40000, 2); r++; result = r + ',' + f(7, 5);", true},
      {"function f(short s, long n) { if (n <= 0) return s + 0; return f(s * 181, n - 1) + s; }",
       "result = f(3, 4) + ',' + f(-32768, 3);", true},
      {"function f(double x) { byte b = x; return b; }", "result = f(1.5);", false},
      {"function f(int a) { float g = a; return g; }", "result = f(1);", false},
      // float variables are numbers as double ones are: no narrower
      // precision.
      {"function f(double x) { float g = x / 3; float h; h = g * 3; return g + ',' + h + ',' + (h == x); }",
       "result = f(1.0) + ';' + f(0.1);", true},
      {"function f(float x, int n) { if (n == 0) return x; return f(x / 3, n - 1) * 3; }",
       "result = f(0.1, 4) + ',' + f(2.5, 1);", true},
      {"function f(float x) { return x; }", "result = f(3);", true},
      {"function f(double x) { return x; }", "result = f(3) + ',' + f(2147483648);", true},
      {"function f(long a) { return (double)a; }", "result = f(4294967297) + ',' + f(3);", true},
      {"function f(double x) { return (float)x + (float)(x * 2); }", "result = f(0.1);", true},
      {"function f(int n) { int k = 1; if (n > 0) k = f(n - 1) * 2 + k; return k; }", "result = f(20);", true},
      {"function f(int a) { int b = a++; int c = --a; return b * 100 + c * 10 + a; }", "result = f(5);", true},
      {"function f(long a) { boolean p = a > 3; if (!p) return 1; return 2; }", "result = '' + f(1) + f(9);", true},
      {"function f(int a) { return a % 7; }", "result = f(-23);", true},
      {"function f(int n) { int k = 0; for (;;) { k++; if (k >= n) break; } return k; }", "result = f(6);", true},
      {"function f(int a) { if (a > 0) { int b = a * 2; return b; } else { double b = a / 2.0; return b; } }",
       "result = f(3) + ',' + f(-3);", true},
      // Integer constants against the ones the machine keeps in registers,
      // and comparisons with their neighbours.
      {"function f(long n) { int k = 0; if (n < 2) k += 1; if (n <= -2) k += 2; if (n > 254) k += 4; "
       "if (n >= 65536) k += 8; if (n < 4294967296) k += 16; if (n > -2) k += 32; if (n >= 2) k += 64; "
       "if (n <= 0) k += 128; if (n == -1) k += 256; if (n != 255) k += 512; if (n > 65534) k += 1024; "
       "if (n <= 4294967294) k += 2048; return k; }",
       "result = f(-3) + ',' + f(-2) + ',' + f(-1) + ',' + f(0) + ',' + f(1) + ',' + f(2) + ',' + f(254) + ',' + "
       "f(255) + ',' + f(65535) + ',' + f(65536) + ',' + f(4294967295) + ',' + f(4294967296) + ',' + "
       "f(-9223372036854775807 - 1) + ',' + f(9223372036854775807);",
       true},
      {"function f(long n) { return (n & 255) + ',' + (n | 65535) + ',' + (n ^ 4294967295) + ',' + (n * -1) + ',' + "
       "(n / -1) + ',' + (n % 1) + ',' + (n << 1) + ',' + (n >> 1) + ',' + (n >>> 1); }",
       "result = f(-70000) + ';' + f(123456789012) + ';' + f(-9223372036854775807 - 1);", true},
      {"function f(long n) { return n / 0; }", "result = f(3);", true},
      {"function f(long n) { return n % 0; }", "result = f(3);", true},
      // Division by zero raises the script's error, not the machine's fault.
      {"function f(int a, int b) { return a / b; }", "result = f(7, 0);", true},
      {"function f(int a, int b) { int k = 1; k = a % b; return k; }", "result = f(7, 0);", true},
      {"function f(long a) { return (a / -1) + (a % -1); }", "result = f(-9223372036854775807 - 1);", true},
      // Shifts by counts past 63, and by counts only known at run time.
      {"function f(long a, int n) { return (a << n) * 3 + (a >> n) * 5 + (a >>> n) * 7; }",
       "result = f(-5, 3) + ';' + f(-5, 64) + ';' + f(-5, 257);", true},
      {"function f(long a) { return (a << 70) + (a >> 65) + (a >>> 260) + (a << 2); }", "result = f(-5);", true},
      {"function f(double x, int n) { return x % n; }", "result = f(7.5, 2);", true},
      {"function f(double x, long n) { return x / n + n / x; }", "result = f(0.0, 0);", true},
      // Casts to byte, short and char keep the low bits, of doubles after
      // the rounding, and make Integers of their classes.
      {"function f(long a, double x) { return (byte)a + ',' + (short)a + ',' + (char)a + ',' + (byte)x + ',' + "
       "(short)x + ',' + (char)x + ',' + ((byte)a + 1) + ',' + (char)(a * 3); }",
       "result = f(300, 2.5) + ';' + f(-70000, -129.5) + ';' + f(-1, 65535.7) + ';' + f(32768, 3.5) + ';' + "
       "f(65536, -0.5);",
       true},
      {"function f(long a) { return (byte)a; }", "var r = f(127); r++; result = r + ',' + f(-129);", true},
      {"function f(long a) { return (char)a; }", "var r = f(65535); r++; result = r + ',' + f(-2);", true},
      {"function f(double x) { return (short)x; }", "var r = f(32767.2); r++; result = r + ',' + f(-32768.6);", true},
      // Casts: doubles round to the nearest integer, ties to even.
      {"function f(double x) { return (int)x; }",
       "result = f(2.5) + ',' + f(3.5) + ',' + f(2.7) + ',' + f(-2.5) + ',' + f(-0.5) + ',' + f(1.5);", true},
      {"function f(double x) { long a = (long)x; return a; }", "result = f(1e10) + ',' + f(-7.5);", true},
      {"function f(long a) { return (int)a; }", "result = f(4294967297) + ',' + f(2147483648) + ',' + f(-1);", true},
      {"function f(int a) { return (double)a / 2; }", "result = f(7);", true},
      {"function f(double x) { boolean b = (boolean)x; if (b) return 1; return 0; }", "result = '' + f(0.0) + f(0.25);",
       true},
      {"function f(double x) { return (int)x * 2 + (long)(x * 2); }", "result = f(2.5);", true},
      {"function f(int a) { return (int)(a * 65536 * 65536) + (int)(long)a; }", "result = f(3);", true},
      {"function f(double x) { return (long)x; }", "result = f(1e300) + ',' + f(-1e300) + ',' + f(0.0 / 0.0);", true},
      // Math in machine instructions, folded for constants.
      {"function f(double x) { return Math.sqrt(x) + Math.abs(-x) + Math.sin(x) * Math.cos(x) - Math.tan(x / 4); }",
       "result = f(2.0) + ',' + f(0.5);", true},
      {"function f(double x) { return Math.asin(x / 2) + Math.acos(x / 3) + Math.log(x) + Math.pow(x, 1.5) + "
       "Math.atan2(x, 3); }",
       "result = f(1.25);", true},
      {"function f(double x) { return Math.round(x) + ',' + Math.rint(x); }", "result = f(2.5) + ';' + f(3.5);",
       true},
      {"function f(double x) { long r = Math.round(x); double q = Math.rint(x); return r * 1000 + q; }",
       "result = f(2.5) + ',' + f(3.5) + ',' + f(-2.5) + ',' + f(1e300) + ',' + f(2.7);", true},
      {"function f(double x, double y) { return Math.max(x, y) * 10 + Math.min(x, y); }",
       "result = f(1.5, 2.5) + ',' + f(4.0, -1.0) + ',' + f(0.0 / 0.0, 1.0) + ',' + f(1.0, 0.0 / 0.0);", true},
      {"function f(int a) { return Math.sqrt(a) + Math.max(a, 3); }", "result = f(16);", true},
      {"function f(int a) { return Math.sqrt(2.0) * a + Math.pow(2, 10) + Math.round(2.5) + Math.rint(-3.5) + "
       "Math.max(-1, 2); }",
       "result = f(3);", true},
      // Functions whose instruction would differ at the edges stay
      // interpreted, and so do calls the native would take differently.
      {"function f(double x) { return Math.floor(x); }", "result = f(2.5);", false},
      {"function f(double x) { return Math.log10(x); }", "result = f(1000.0);", false},
      {"function f(double x) { return Math.sqrt(); }", "result = f(1.0);", false},
      {"function f(int a) { var Math = 3; return Math + a; }", "result = f(1);", true},
      // switch: the first matching case, falling through until break;
      // default wherever it stands; no match and no default runs nothing.
      {"function f(int a) { int r = 0; switch (a) { case 1: r += 1; case 2: r += 10; break; default: r = 7; "
       "case 3: r += 100; } return r; }",
       "result = f(1) + ',' + f(2) + ',' + f(3) + ',' + f(9);", true},
      {"function f(int a) { int r = 5; switch (a * 2) { case 2: r = 1; break; case 1 + 3: r = 2; } return r; }",
       "result = f(1) + ',' + f(2) + ',' + f(3);", true},
      {"function f(double x) { switch (x) { case 1: return 10; case 2.5: return 20; } return 0; }",
       "result = f(1.0) + ',' + f(2.5) + ',' + f(3.0);", true},
      {"function f(int n) { int s = 0; for (int i = 0; i < n; i++) { switch (i % 3) { case 0: s += 1; break; "
       "default: s += 100; } } return s; }",
       "result = f(7);", true},
      {"function f(int a, int b) { switch (a) { case b: return 1; case b + 1: return 2; } return 3; }",
       "result = '' + f(4, 4) + f(5, 4) + f(6, 4);", true},
      {"function f(int a) { switch (a) { } switch (a) { default: a++; } return a; }", "result = f(1);", true},
      // Truths become Booleans where an object is needed.
      {"function f(int a, int b) { return a > b; }", "result = '' + f(1, 2) + f(2, 1);", true},
      {"function f(int a) { boolean p = a > 3; return p; }", "result = '' + f(1) + f(9);", true},
      {"function f(int a) { return 'v' + (a == 2) + !(a == 2) + (a > 0 && a < 5); }", "result = f(2) + f(7);", true},
      {"function g(x) { return x; } function f(double a) { return g(a < 0) + ',' + g(true); }", "result = f(-1.0);",
       true},
      // Global functions, looked up at every call.
      {"function g(int x) { return x * 3; } function f(int a) { return g(a) + g(a + 1); }", "result = f(2);", true},
      {"function g(int x) { return x * 3; } function f(int a) { return g(a); }",
       "result = f(1); g = function(x) { return x + 100; }; result = result + ',' + f(1);", true},
      {"function g(x) { return x + '!'; } function f(int a) { return g(a) + g('q'); }", "result = f(7);", true},
      {"function g(int x) { return 10 / x; } function f(int a) { return g(a) + 1; }", "result = f(0);", true},
      {"function g() { return 4; } function f(int a) { return g() * a; }", "result = f(3);", true},
      {"var g = 5; function f(int a) { return g(a); }", "result = f(1);", false},
      {"function f(int a) { return h(a); }", "result = f(1);", false},
      // Names that are no locals are read when the code runs, as the
      // interpreter reads them: a global assigned later, a class, the
      // undefined symbol's error.
      {"var g = 5; function f(int a) { return (g = g + a) * 2 + g; }", "result = f(1) + ',' + f(2) + ',' + g;", true},
      {"function f(int a) { return g + a; }", "var g = 'x'; result = f(1); g = 3; result = result + f(1);", true},
      {"function f(int a) { return zz + a; }", "result = f(1);", true},
      {"function f(int a) { var k = Math; return a; }", "result = f(1);", false},
      // A statement that begins with such a name and assigns to it: the
      // interpreter's declaration error when the name stands for a class.
      {"function f(int a) { g = a; return g; }", "var g = 1; result = f(4);", true},
      {"var total = 0; function f(n) { total = total + n; total += 1; total++; return total; }",
       "f(2); result = f(3) + ',' + total;", true},
      {"function f(int a) { g = a; return g; }", "var g = String; result = f(4) + ',' + g;", true},
      {"function f(int a) { P = a; return 0; }", "class P { } result = f(4);", true},
      {"function f(int a) { g++; return g; }", "var g = Math; result = f(4);", true},
      // Outside the subset: the function stays interpreted.
      {"function f(int a) { var g = function(x) { return x; }; return g(a); }", "result = f(1);", false},
      {"function f(int a) { var s = [a]; return s[0]; }", "result = f(1);", false},
      {"function f(int a) { try { a = 10 / a; } catch (e) { a = -1; } return a; }", "result = f(0) + ',' + f(5);",
       false},
      {"function f(int a) { if (a > 1) throw 'big'; return a; }", "var t = ''; try { f(2); } catch (e) { t = e; } "
       "result = f(1) + t;", false},
      {"function f(h) { with (h) { x = x + 1; } return h.x; }", "var h = new HashMap(); h.x = 2; result = f(h);",
       false},
      {"function f(h) { synchronized (h) { h.x = 3; } return h.x; }", "var h = new HashMap(); result = f(h);", false},
      {"function f(h) { var n = 0; for (k in h) n++; return n; }", "var h = new HashMap(); h.a = 1; h.b = 2; "
       "result = f(h);", false},
      {"function f(int a) { function g(x) { return x * 2; } return g(a); }", "result = f(4);", false},
      // String literals: a fresh String each time, through the runtime.
      {"function f(int a) { return 'n=' + a + ';' + (a * 1.5); }", "result = f(3) + f(-2);", true},
      {"function f(int a) { if (a > 2) return 'big'; return 'small' + ''; }", "result = f(3) + f(1);", true},
      {"function f(int n) { if (n == 0) return ''; return f(n - 1) + 'ab'; }", "result = f(4);", true},
      {"function f(int a) { if ('x' + a == 'x5') return 1; return 0; }", "result = '' + f(5) + f(4);", true},
      {"function f(int a) { int k = '12' + a; return k; }", "result = f(3);", true},
      {"function f(int a) { if ('' < 'a' && 'b' != 'c' + a) return 1; return 0; }", "result = f(0);", true},
      {"function f(int a) { try { return a; } finally { } }", "result = f(4);", false},
      {"function f(int a) { var o = {x: a}; var t = 0; for (k in o) t++; return t; }", "result = f(4);", false},
  };
  // Run by the VM's interpreter, then translated to machine code.
  for (uint32_t options : {0u, uint32_t{Palimor::PLCompiler::optionTranslate}}) {
    for (const Case& row : cases) {
      Check(row, options);
    }
  }
}

// Objects of top-level functions: untyped parameters and `var` locals,
// members read, written and called (overrides included), elements by index
// and key, `new` with arguments; every answer and every error as the
// interpreter gives it.
TEST_F(PLCompilerTest, ObjectsAnswerAsInterpreted) {
  const char* classes =
      "class P { var x = 1; var y = 2; private var k = 3; function sum() { return x + y; } } "
      "class A { function v() { return 1; } function w(int k) { return v() + k; } } "
      "class B extends A { function v() { return 10; } } "
      "class C { var n; function C(a, b) { n = a * b; } function get() { return n; } } ";
  const std::string prefix = classes;
  const Case cases[] = {
      {"function f(a) { return a + 1; }", "result = f(1) + ',' + f('q');", true},
      {"function f(int a) { var s = 'x'; return s + a; }", "result = f(1);", true},
      {"function f(a, b) { var t = a; t += b; return t + ',' + a + ',' + b; }", "result = f(1, 2) + f('u', 'v');", true},
      {"function f(int n) { var s = ''; for (int i = 0; i < n; i++) { var c = 'ab'; s = s + c + i; } return s; }",
       "result = f(3);", true},
      // A `+` whose left side is a result the code owns adds in place only
      // to a String nothing else holds: a member's, a callee's answer that
      // is also its argument, a String kept in a variable or a map stay as
      // they were.
      {"function f(int n) { var s = ''; for (int i = 0; i < n; i++) s = s + i + ','; return s; }", "result = f(4);",
       true},
      {"function f(a) { var p = new P(); p.x = a; var r = p.x + 'b'; return p.x + r; }", "result = f('a');", true},
      {"function h(x) { return x; } function f(a) { var r = h(a) + '!'; return r + a; }", "result = f('q');",
       true},
      {"function f(a) { var h = new HashMap(); h['k'] = a + 'x'; var w = h['k'] + 'y'; return h['k'] + w; }",
       "result = f('q');", true},
      {"function f(a) { var t = a + 'x'; var u = t; return (u + 'y') + t + ((a + 1) + 2); }",
       "result = f('q') + f(5);", true},
      {"function f(int a) { var x; var y = x; return '' + (x == null) + (y == null); }", "result = f(0);", true},
      {"function f(a) { var b = a; b = 7; return a + ',' + b; }", "var q = 3; result = f(q) + ',' + q;", true},
      {"function f(int a) { var p = new P(); p.x = a; p.y += 5; return p.x * 10 + p.y + p.sum(); }",
       "result = f(4);", true},
      {"function f(int a) { var o; if (a > 0) o = new B(); else o = new A(); return o.w(a) + ',' + o.v(); }",
       "result = f(1) + ';' + f(-1);", true},
      {"function f(a, b) { var c = new C(a, b); return c.get() + c.n; }", "result = f(6, 7);", true},
      {"function f(a) { var s = 'hello' + a; return s.length() + ',' + s.substring(1, 3) + ',' + s.indexOf('l'); }",
       "result = f(42);", true},
      {"function f(a) { return a.zz; }", "result = f(new P());", true},
      {"function f(a) { return a.x; }", "result = f(null);", true},
      {"function f(a) { return a.k; }", "result = f(new P());", true},
      {"function f(a) { return a.nothing(1); }", "result = f(new P());", true},
      {"function f(a) { return a.x(1); }", "result = f(new P());", true},
      {"function f(a) { var m = a.sum; return m == null; }", "result = f(new P());", true},
      // Calls of function values: the callee is taken and checked before
      // the arguments run; a class makes an instance.
      {"function f(a) { return a(2) + 1; }", "function g(x) { return x * 3; } result = f(g);", true},
      {"function f(a) { var v = a; return v(v = 4) + ',' + v; }", "function g(x) { return x * 3; } result = f(g);",
       true},
      {"function f(a, b) { return a(b, 3).get(); }", "result = f(C, 2);", true},
      {"function f(a) { return a(1 / 0); }", "result = f(null);", true},
      {"function f(a) { return a(1); }", "result = f(3) + f(null);", true},
      {"function f(a) { return a(1 / 0); }", "function g(x) { return x; } result = f(g);", true},
      {"function f(a) { return a() + 1; }", "function g() { } result = f(g);", true},
      {"function f(a) { return a(1, 2); }", "result = f(function(x, y) { return x - y; });", true},
      {"function f(a) { var m = a.sum; return m(); }", "result = f(new P());", true},
      {"function f(a) { return a.sum(); }", "result = f(new P()) + ',' + f(null);", true},
      {"function f(a, int i) { return a[i] + a[0]; }", "result = f([5, 6, 7], 2);", true},
      {"function f(a, int i) { return a[i]; }", "result = f([5], 1);", true},
      {"function f(a, int i) { return a[i]; }", "result = f([5], -1);", true},
      {"function f(a, i) { return a[i]; }", "result = f([5], null);", true},
      {"function f(a, i) { return a[i]; }", "result = f(null, 0);", true},
      // The value is checked before the index runs: a null one raises
      // before the index's side effect, an array after it.
      {"function f(a, p) { return a[p.x = 5]; }",
       "var p = new P(); var t = ''; try { f(null, p); } catch (e) { t = '' + e; } result = t + ',' + p.x;",
       true},
      {"function f(a, p) { return a[p.x = 5]; }",
       "var p = new P(); var t = ''; try { f([3, 4], p); } catch (e) { t = '' + e; } result = t + ',' + p.x;",
       true},
      {"function f(a, p) { return a[p.x++][p.y = 7]; }",
       "var p = new P(); var t = ''; try { f([null], p); } catch (e) { t = '' + e; } "
       "result = t + ',' + p.x + ',' + p.y;",
       true},
      {"function f(a) { a[1] = 'z'; a[0] += 4; return a; }", "result = f([1, 2]);", true},
      {"function f(h) { h['x'] = 4; return h['x'] + h.y + h['y']; }",
       "var h = new HashMap(); h.y = 2; result = f(h);", true},
      {"function f(a) { var n = 0; for (int i = 0; i < a.length(); i++) n += a[i]; return n; }",
       "result = f([1, 2, 3, 4]);", true},
      // A double variable keeps an integer as an integer in the interpreter:
      // such stores stay interpreted.
      {"function f(int a) { var p = new P(); int k = p.x + a; double d = p.y; return k + d; }", "result = f(2);",
       false},
      {"function f(a) { if (a) return 'yes'; return 'no'; }", "result = f(1) + f(0) + f('') + f(null);", true},
      // Unary operators on objects: the object's own operation.
      {"function f(a) { return '' + -a + ',' + +a + ',' + ~a + ',' + !a; }",
       "result = f(5) + ';' + f(2.5) + ';' + f(0) + ';' + f('');", true},
      {"function f(a) { return -a; }", "result = f(null);", true},
      {"function f(a) { return ~a; }", "result = f(new P());", true},
      {"function f(a) { return !a + ',' + !(!a); }", "result = f(null) + f(new P());", true},
      {"function f(a) { var p = new P(); return p; }", "result = f(0).x;", true},
      {"function f(a) { return g(a).y; } function g(x) { var p = new P(); p.y = x; return p; }", "result = f(9);",
       true},
      {"function f(int a) { int k = 3; double d = 2; return k + d; }", "result = f(2);", false},
      {"function f(int a) { int k = 3; double d = 2.0; return k + d; }", "result = f(2);", true},
      {"function f(a) { return '' + (a instanceof A) + (a instanceof B) + (a instanceof P) + (null instanceof A); }",
       "result = f(new B()) + f(new A()) + f(3);", true},
      {"function f(a) { return a instanceof Nothing; }", "result = f(1);", true},
      {"function f(a) { return a instanceof g; }", "var g = 4; result = f(1);", true},
      {"function f(a) { return a instanceof K; }", "var K = A; result = f(new B()) + ',' + f(2);", true},
      {"function f(a) { return a instanceof null; }", "result = f(1);", true},
      {"function f(a) { var b = a; return '' + (a === b) + (a !== b) + (a === new P()) + (null === null); }",
       "result = f(new P()) + f(null);", true},
      {"function f(int a) { return a === a; }", "result = f(1);", false},
      // A right side that is more than a name of no local: evaluated after
      // the left side, a class or the interpreter's error. Brackets there
      // begin a cast, which stays interpreted.
      {"function f(a) { return '' + (a instanceof (A)) + (new B() instanceof (A)); }", "result = f(1);", false},
      {"function g() { return A; } "
       "function f(a, h) { var k = B; return '' + (a instanceof k) + (a instanceof g()) + (a instanceof h.kind); }",
       "var h = new HashMap(); h.kind = P; result = f(new B(), h) + f(new P(), h);", true},
      {"function f(a) { var k = 3; return a instanceof k; }", "result = f(new A());", true},
      {"function f(a, h) { return a instanceof h.kind; }", "result = f(new A(), new HashMap());", true},
      // Variables of a class: made as the interpreter makes them, assigned
      // with their own assignment (a String variable takes a copy).
      {"function f(a) { String s = 'ab'; String t = s; t += a; return s + ',' + t; }", "result = f(1);", true},
      {"function f(a) { P p; P q = p; q.x = a; return p.x + ',' + q.x; }", "result = f(9);", true},
      {"function f(int n) { String s; for (int i = 0; i < n; i++) { String c = 'x'; s += c + i; } return s; }",
       "result = f(3);", true},
      {"function f(a) { Nothing n = a; return n; }", "result = f(1);", false},
      {"function f(a) { P p = a; return p.x; }", "result = f(new B());", true},
      {"function f(a) { P p = a; return p.x; }", "result = f(new P());", true},
      {"function f(a) { return new Nothing(); }", "result = f(0);", false},
      {"function f(int n) { var a = new P[n]; a[0] = new B(); return a.length() + ',' + a[0].v() + ',' + a; }",
       "result = f(2) + ';' + f(0);", true},
      {"function f(int n) { var a = new int[n]; a.push(n); a.push(n * 2); return a; }",
       "result = f(1) + ';' + f(3);", true},
      {"function f(int n) { var a = new String[]; a.push('s' + n); return a[0] + a.length(); }", "result = f(4);",
       true},
      {"function f(long n) { return new P[n]; }", "result = f(20000000);", true},
      {"function f(int n) { return new int[n]; }", "result = f(-1);", true},
      {"function f(a) { return new P[a]; }", "result = f(2);", false},
      // More pairs of brackets name dimensions only: the first pair's length
      // makes an array of the array class one dimension less.
      {"function f(a) { return new P[2][3]; }", "result = f(0);", true},
      {"function f(int n) { var a = new int[n][5]; return a.length() + ',' + a; }", "result = f(2) + ';' + f(0);",
       true},
      {"function f(int n) { var a = new int[n][]; a[0] = new int[3]; a[0][1] = n; return a[0][1] + ',' + a; }",
       "result = f(4);", true},
      {"function f(int n) { var a = new P[2][n][n + 1]; a[1] = 5; return a; }", "result = f(1);", true},
      {"function f(int n) { var a = new P[2][]; a[1] = new B[1]; a[0] = new P[n]; return a; }", "result = f(1);",
       true},
      {"function f(int n) { var k = 0; var a = new int[n][k = 9]; return k + ',' + a.length(); }", "result = f(3);",
       true},
      {"function f(int n) { return new String[n][][]; }", "result = f(1);", true},
      {"function f(int n) { return new int[n][2](n); }", "result = f(1);", false},
      // Casts of objects, of truths to numbers and of integers to double go
      // through the class's own cast (a double keeps an integer as a 32-bit
      // one); a class named in brackets is read when the code runs.
      {"function f(a) { return (int)a + ',' + (double)a + ',' + (boolean)a + ',' + (long)a; }",
       "result = f('12') + ';' + f(2.5) + ';' + f(true);", true},
      {"function f(a) { return (int)a; }", "result = f('abc');", true},
      {"function f(a) { return (double)a; }", "result = f(null);", true},
      {"function f(long a) { return (double)a * 2 + ',' + (float)a + ',' + (double)(a > 2); }",
       "result = f(3) + ';' + f(4294967297);", true},
      {"function f(a) { var p = (P)a; return p.x; }", "result = f(new P());", true},
      {"function f(a) { return (P)a; }", "result = f(new A());", true},
      {"function f(a) { return (String)a + 1; }", "result = f(12);", true},
      {"function f(a) { return (K)a; }", "var K = P; result = f(new P()).y;", true},
      {"function f(a) { return (K)a; }", "var K = 4; result = f(1);", true},
      {"function f(a) { return (Nothing)a; }", "result = f(1);", true},
      {"function f(a) { return (int)a; }", "result = f({a: 5});", true},
      {"function f(a) { return (P)(a); }", "result = f(new P());", false},
      {"function f(a) { return new P[2](a); }", "result = f(0);", false},
  };
  for (uint32_t options : {0u, uint32_t{Palimor::PLCompiler::optionTranslate}}) {
    for (const Case& row : cases) {
      const std::string declaration = prefix + row.declaration;
      Check({declaration.c_str(), row.use, row.compiles}, options);
    }
  }
}

// The kind a direct entry answers in, tried as the compile tries them,
// and the runtime calls of the code: a function whose returns all give
// numbers of one kind adds the answers of its calls of itself with the
// machine's instructions.
TEST_F(PLCompilerTest, DirectEntriesAnswerNumbersOfTheirReturns) {
  using Palimor::PLCompiler;
  const struct {
    const char* declaration;
    int32_t kind;
  } rows[] = {
      {"function f(int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }", PLCompiler::valueInt64},
      {"function f(double x, int n) { if (n == 0) return x; return f(x * 0.5, n - 1) - x; }", PLCompiler::valueReal},
      {"function f(int n) { if (n == 0) return 1.5; return f(n - 1) + 1; }", PLCompiler::valueReal},
      {"function f(int n) { if (n == 0) return 1; return f(n - 1) + 0.5; }", PLCompiler::valueObject},
      {"function f(int n) { if (n > 0) { return f(n - 1) + 1; } }", PLCompiler::valueObject},
      {"function f(int n) { if (n > 0) { return f(n - 1) + 1; } return; }", PLCompiler::valueObject},
      {"function f(int n) { if (n < 1) return n < 0; return f(n - 1); }", PLCompiler::valueObject},
      {"function f(int n) { if (n <= 0) return 0; return f(n / 2.0); }", PLCompiler::valueObject},
      {"function f(n) { if (n <= 0) return 0; return f(n - 1); }", PLCompiler::valueObject},
      {"function f(int n) { long s = 0; for (int i = 0; i < n; i++) s += i; return s; }", PLCompiler::valueInt64},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.declaration);
    PLFunctionPrototype* prototype = DeclareF(row.declaration);
    ASSERT_NE(prototype, nullptr);
    int32_t kind = -2;
    std::vector<std::u16string> calls;
    for (int32_t tried : {PLCompiler::valueInt64, PLCompiler::valueReal, PLCompiler::valueObject}) {
      QYSZorvik2::ExecutableModuleMaker maker;
      PLCompiler compiler(context, &maker, prototype);
      compiler.SetNumberReturn(tried);
      if (compiler.CompileFunction()) {
        kind = tried;
        for (unsigned i = 0; i < maker.syscall_names.GetLength(); ++i) {
          calls.emplace_back(maker.syscall_names.GetString(i).GetString());
        }
        break;
      }
      ASSERT_TRUE(compiler.ReturnMismatch());
      EXPECT_FALSE(context->HasException());
    }
    EXPECT_EQ(kind, row.kind);
    if (kind != PLCompiler::valueObject) {
      for (const std::u16string& call : calls) {
        EXPECT_TRUE(call.rfind(u"__vpz_operator_", 0) != 0 && call != u"__vpz_call_function_obj");
      }
    }
  }
}

// The names of the runtime calls the compiled code of f makes.
TEST_F(PLCompilerTest, SelfCallsOfNumbersNeedNoRuntimeCall) {
  const struct {
    const char* declaration;
    bool direct;
  } rows[] = {
      {"function f(int n) { if (n < 2) return n; return f(n - 1) + f(n - 2); }", true},
      {"function f(int n) { if (n <= 0) return 0; return f(n / 2.0); }", false},
      {"function f(int n, long m) { if (n <= 0) return m; return f(n - 1, m * 2); }", true},
      {"function f(n) { if (n <= 0) return 0; return f(n - 1); }", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.declaration);
    PLFunctionPrototype* prototype = DeclareF(row.declaration);
    ASSERT_NE(prototype, nullptr);
    QYSZorvik2::ExecutableModuleMaker maker;
    Palimor::PLCompiler compiler(context, &maker, prototype);
    ASSERT_TRUE(compiler.CompileFunction());
    bool runtimeCall = false;
    for (unsigned i = 0; i < maker.syscall_names.GetLength(); ++i) {
      const SSystem::SString name = maker.syscall_names.GetString(i);
      runtimeCall = runtimeCall || name == u"__vpz_call_function_obj" || name == u"__vpz_call_function_proto";
    }
    EXPECT_EQ(runtimeCall, !row.direct);
  }
}

// A failure deep in the direct entries ends the VM's call of the host's
// entry as a return: no machine error, the stack and ip back where the host
// left them, the registers the entry borrows as they were, and the
// script's error pending.
TEST_F(PLCompilerTest, FailingDirectEntriesReturnToTheHost) {
  const struct {
    const char* declaration;
    int64_t argument;
    const char* message;
  } rows[] = {
      {"function f(long n) { if (n <= 0) return 10 / n; return f(n - 1) * 2; }", 5, "零除算エラー"},
      {"function f(int n) { long k = n * 2; if (n == 0) return 10 / n; return f(n - 1) + k; }", 4, "零除算エラー"},
      {"function f(long n) { return f(n + 1) + 1; }", 0, "関数の呼び出しが深すぎます"},
      {"function f(int n) { long k = n; return f(n + 1) + k; }", 0, "関数の呼び出しが深すぎます"},
      {"function f(int n) { var s = 'x' + n; if (n == 0) return 1 / n; return f(n - 1) + 1; }", 3, "零除算エラー"},
      {"function f(double x) { return f(x + 1) * 0.5; }", 1, "関数の呼び出しが深すぎます"},
  };
  for (uint32_t options : {0u, uint32_t{Palimor::PLCompiler::optionTranslate}}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.declaration);
      PLFunctionPrototype* prototype = DeclareF(row.declaration);
      ASSERT_NE(prototype, nullptr);
      ASSERT_EQ(Palimor::PLCompiler::CompilePrototype(context, prototype, options), 0);
      Palimor::PLObject* argument = context->NewInteger(row.argument, Palimor::integerInt64);
      QYSZorvik2::ThreadObject* thread = vm->AcquireThread();
      ASSERT_NE(thread, nullptr);
      const uint64_t sp = thread->regs[QYSZorvik2Processor::REG_SP];
      const uint64_t borrowed[] = {0x1234, 0x5678, 0x9ABC};
      for (int r = 0; r < 3; ++r) {
        thread->regs[3 + r] = borrowed[r];
      }
      uint64_t slots[] = {0, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(argument))};
      const char16_t* error = nullptr;
      {
        Palimor::PLRunningContext running(context);
        running.AdmitSlots(slots, 2);
        ASSERT_TRUE(running.Enter(thread));
        error = thread->CallFunction(prototype->m_nCompiledEntry, slots, 2);
      }
      EXPECT_EQ(error, nullptr);
      EXPECT_EQ(thread->ip, QYSZorvik2Processor::kReturnToHost);
      EXPECT_EQ(thread->regs[QYSZorvik2Processor::REG_SP], sp);
      EXPECT_EQ(thread->regs[QYSZorvik2Processor::REG_ACC], 0u);
      for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(thread->regs[3 + r], borrowed[r]) << "r" << 3 + r;
      }
      ASSERT_TRUE(context->HasException());
      EXPECT_EQ(TakeMessage(), row.message);
      vm->ReleaseThread(thread);
      context->ReleaseObject(argument);
    }
  }
}

// Compiled code called with an object address the run never admitted (a
// live object of the machine or no object at all) fails with the runtime's
// error and uses nothing of it.
TEST_F(PLCompilerTest, ForgedArgumentsFailTheCompiledCall) {
  for (uint32_t options : {0u, uint32_t{Palimor::PLCompiler::optionTranslate}}) {
    PLFunctionPrototype* prototype = DeclareF("function f(a) { var b = a; return b + 1; }");
    ASSERT_NE(prototype, nullptr);
    ASSERT_EQ(Palimor::PLCompiler::CompilePrototype(context, prototype, options), 0);
    Palimor::PLObject* live = context->NewInteger(41, Palimor::integerInt64);
    for (uint64_t forged : {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(live)), uint64_t{0x10001234}}) {
      QYSZorvik2::ThreadObject* thread = vm->AcquireThread();
      ASSERT_NE(thread, nullptr);
      uint64_t slots[] = {0, forged};
      const char16_t* error = nullptr;
      {
        Palimor::PLRunningContext running(context);
        ASSERT_TRUE(running.Enter(thread));
        error = thread->CallFunction(prototype->m_nCompiledEntry, slots, 2);
      }
      EXPECT_EQ(error, nullptr);
      EXPECT_EQ(thread->regs[QYSZorvik2Processor::REG_ACC], 0u);
      ASSERT_TRUE(context->HasException());
      EXPECT_EQ(TakeMessage(), "不正なオブジェクトアドレスです");
      vm->ReleaseThread(thread);
    }
    EXPECT_EQ(TextOf(live, false), "41");
    context->ReleaseObject(live);
  }
}

// Wrong source is a compile error with its text; the function stays
// interpreted.
TEST_F(PLCompilerTest, CompileErrorsRaiseTheirTexts) {
  std::string manyArguments = "function f(int a) { if (a > 0) return 0; return f(";
  for (int i = 0; i < 112; ++i) {
    manyArguments += "a, ";
  }
  manyArguments += "a); }";
  const struct {
    std::string declaration;
    const char* message;
  } rows[] = {
      {"function f(int a) { int a = 1; return a; }", "a は二重定義です"},
      {"function f(int a) { int = 3; return a; }", "定義名が記述されていません"},
      {"function f(int a) { break; }", "break 文に対応する反復文がありません"},
      {"function f(int a) { if (a) { continue; } }", "continue 文に対応する反復文がありません"},
      {"function f(int a) { return a + ; }", "数式の解釈中に文末に到達しました"},
      {"function f(int a) { return a a; }", "数式の書式エラー：項間に演算子がありません"},
      {"function f(int a) { return * a; }", "* 演算子には左辺が必要です"},
      {"function f(int a) { if a return 1; }", "if 文の条件式がありません"},
      {"function f(int a) { while a; }", "while 文の構文エラーです"},
      {"function f(int a) { for a; }", "for 文の構文エラーです"},
      {"function f(int a) { do a++; while (a < 3) }", "do ～ while 文末のセミコロンがありません"},
      {"function f(int a) { do a++; 5; }", "do ～ while 文の構文エラーです"},
      {manyArguments, "数式が複雑すぎます"},
      {"function f(int a) { while (a < 5) { switch (a) { case 1: a++; continue; } a++; } return a; }",
       "switch 文ブロックで continue 文は無効です"},
      {"function f(int a) { switch (a) { case 1: int b = 2; case 2: a = 3; } return a; }",
       "case 文で初期化されない変数があります"},
      {"function f(int a) { switch (a) { int b = 2; default: a = 3; } return a; }",
       "default 文で初期化されない変数があります"},
      {"function f(int a) { switch a; }", "switch 文評価式がありません"},
      {"function f(int a) { switch (a) a++; }", "switch 文ブロックがありません"},
      {"function f(int a) { return super.g(a); }", "super は存在しません"},
      {"function f(int a) { do a++; while a; }", "do ～ while 文の反復条件がありません"},
      {"function f(int a) { int b d; return a; }", "変数の初期値と次の変数が ',' で区切られていません"},
      {"function f(int a) { return f(a; a); }", "引数が ',' で区切られていません"},
      {"function f(a) { return a.; }", "数式の書式エラー：メンバが指定されていません"},
      {"function f(a) { return a.(1); }", "数式の書式エラー：メンバが指定されていません"},
      {"function f(int a) { return a !; }", "数式の書式エラー：単項演算子の用法が不正です"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.declaration);
    PLFunctionPrototype* prototype = DeclareF(row.declaration);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(Palimor::PLCompiler::CompilePrototype(context, prototype), 1);
    EXPECT_EQ(TakeMessage(), row.message);
    EXPECT_EQ(prototype->m_nCompiledEntry, PLFunctionPrototype::kNoCompiledEntry);
  }
}

// The compile errors of `super` in methods; the method stays interpreted.
TEST_F(PLCompilerTest, SuperCompileErrorsRaiseTheirTexts) {
  const struct {
    const char* method;
    const char* message;
    const char* base = "";  // more of the base class
  } rows[] = {
      {"function m() { return super; }", "super メンバが指定されていません"},
      {"function m() { return super.(1); }", "super メンバが指定されていません"},
      {"function m() { return super::x; }", "super メンバが指定されていません"},
      {"function m() { super(); }", "super クラスにコンストラクタは存在しません"},
      {"function m() { super(1); }", "super() がコンストラクタ外で呼び出されています", "Base(a) { }"},
      {"function m() { return super(1) + 1; }", "super() がコンストラクタ外で呼び出されています",
       "Base(a) { }"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    FreshMachine(true);
    ASSERT_EQ(Run(std::string("class Base { function x() { } ") + row.base + " } class K extends Base { " +
                  row.method + " }"),
              "null");
    Palimor::PLClass* type = context->FindClass(u"K");
    ASSERT_NE(type, nullptr);
    auto* function = static_cast<Palimor::PLFunctionObject*>(type->FindFunction(u"m"));
    ASSERT_NE(function, nullptr);
    PLFunctionPrototype* prototype = function->GetPrototype(0);
    EXPECT_EQ(Palimor::PLCompiler::CompilePrototype(context, prototype), 1);
    EXPECT_EQ(TakeMessage(), row.message);
    EXPECT_EQ(prototype->m_nCompiledEntry, PLFunctionPrototype::kNoCompiledEntry);
  }
}

}  // namespace
