// Every native of the compiled code's runtime is reached from compiled
// code: scripts whose functions compile on their first call run on a
// machine whose compiled-code VM binds a counting copy of the runtime's
// export table, and each entry must have been called by the end.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"
#include "pl_script_support.h"
#include "support/string_conversions.h"

namespace {

using Native = const char16_t* (*)(QYSZorvik2Processor::Context*, uint64_t*);

constexpr size_t kMaxNatives = 128;
std::array<Native, kMaxNatives> g_natives{};
std::array<uint64_t, kMaxNatives> g_calls{};

template <size_t I>
const char16_t* Counted(QYSZorvik2Processor::Context* processor, uint64_t* args) {
  ++g_calls[I];
  return g_natives[I](processor, args);
}

template <size_t... I>
constexpr std::array<Native, kMaxNatives> MakeCounters(std::index_sequence<I...>) {
  return {&Counted<I>...};
}
constexpr std::array<Native, kMaxNatives> kCounters = MakeCounters(std::make_index_sequence<kMaxNatives>());

// The runtime's table with each entry counting its calls.
std::vector<QYSZorvik2::EXPORT_ENTRY> CountingExports() {
  uint32_t count = 0;
  const QYSZorvik2::EXPORT_ENTRY* exports = Palimor::GetRuntimeExports(count);
  std::vector<QYSZorvik2::EXPORT_ENTRY> table(exports, exports + count);
  for (uint32_t i = 0; i < count && i < kMaxNatives; ++i) {
    g_natives[i] = reinterpret_cast<Native>(exports[i].function);
    table[i].function = reinterpret_cast<void*>(kCounters[i]);
  }
  return table;
}

class PLRuntimeReachTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    QYSZorvik2Processor::Initialize();
    ScriptTest::SetUp();
  }
  void TearDown() override {
    ScriptTest::TearDown();
    QYSZorvik2Processor::Finalize();
  }
};

// Scripts that together call every native: each runs on a fresh machine
// that compiles its functions (the integers of the first library group,
// "Math" among them), and must answer as it does interpreted.
const char* const kScripts[] = {
    // A loop's method statement run inline on the receiver's members, held
    // from the loop's start to its end.
    "class C { var n = 0; function add(k) { n = n + k; return n; } }"
    " function f(int count) { C c = new C(); c.add(1); for (int i = 0; i < count; i++) c.add(2); return c.n; }"
    " result = f(5);",
    // Numbers boxed, realized and answered; the function's own call of
    // one prototype; exceptions raised and positioned.
    "function f(a, int n) { if (n == 0) return a; return f(a + 1, n - 1); } result = f(1, 3);",
    "function f(double x, int n) { var s = x; s = s + n; double y = s; return y + n; } result = f(1.5, 2);",
    "function f(int a) { return 10 / a; } var t = ''; try { f(0); } catch (e) { t = '' + e; } result = t;",
    "function f(a) { var b = a; var c = +a; var d = -a; var e = ~a; var g = !a; b++; b--; ++b; --b; "
    "return '' + c + d + e + g + b + (a && 0) + (a || 0) + (a < 2) + (a > 2) + (a <= 2) + (a >= 2) + (a == 2) "
    "+ (a != 2) + (a + 1) + (a - 1) + (a * 2) + (a / 2) + (a % 2) + (a & 1) + (a | 4) + (a ^ 3) + (a << 1) "
    "+ (a >> 1) + (a >>> 1) + (a === b) + (a !== b); } result = f(5);",
    "function f(a) { var b = a; b += 1; b -= 1; b *= 3; b /= 3; b %= 4; b &= 7; b |= 8; b ^= 1; b <<= 2; "
    "b >>= 1; b >>>= 1; return b + ',' + !a; } result = f(6);",
    "function f(a) { if (a) return 1; var k = (int)'42'; return k; } result = f(0) + ',' + f(1);",
    "function f(long a) { var x = (int)a; var y = (byte)x; return '' + x + y + (a > 3); } result = f(300);",
    // Members, elements, instances, calls.
    "class P { var x = 1; function get() { return x; } } "
    "function f(a) { var p = new P(); p.x = a; var h = new HashMap(); h['k'] = p.get(); "
    "var v = [1, 2]; return p.x + h['k'] + v[1] + a.length(); } result = f('ab');",
    "class A { function v() { return 1; } function w(int a) { A x = this; return x.v() + this.v() + a; } } "
    "class B extends A { var n = 3; function v() { return super.v() + 10; } function u() { return super.w(1) + v(); }"
    " function t() { return super.n; } } "
    "result = new B().w(2) + ',' + new B().u() + ',' + new B().t();",
    "class D { var m = 0; D(int a) { m = a; } } class E extends D { E(int a) { super(a * 2); } } "
    "result = new E(3).m;",
    "function g(x) { return x * 2; } function f(a, int i) { var h = a[i]; return h(3) + a[i](4) + g(1); } "
    "result = f([g], 0);",
    "function f(int n) { var a = new int[n]; a.push(1); return a.length(); } result = f(2);",
    "class A { } function f(a) { var k = A; return (a instanceof A) + ',' + (a instanceof k); } result = f(new A());",
    "function f(double x) { return x * 2; } result = f(1.5);",
    "class A { var n = 0; function add(k) { n = n + k; return n; } function kind(o) { return o instanceof A; } } "
    "result = new A().add(2) + ',' + new A().kind(1);",
    "var total = 0; function f(n) { total = total + n; return total; } f(1); result = f(2);",
    "function f(a) { var s = 'x' + a; String t = s; t += 'y'; return t; } result = f(1);",
    "function f(int n) { var s = ''; for (int i = 0; i < n; i++) s = s + i + ','; return s; } result = f(3);",
    "function f(a) { return (String)a + (P)null; } class P { } result = f(3);",
    "function f(a) { return a(1); } result = f(function(x) { return x + 1; });",
    // Typed pointers and structures.
    "function f(int n) { var p = new Int32Pointer(n); p[0] = 7; var q = p; var r = p + 1; r--; "
    "return p[0] + ',' + (p == q) + ',' + (p != r) + ',' + p.length(); } result = f(3);",
    "function f(b) { var p = new Uint8Pointer(b, 2); p[0] = 9; var q = new Uint8Pointer(b); return q[2]; } "
    "result = f(new ArrayBuffer(4));",
    "struct S { int a; double b; } function f(int k) { var s = new S(); s.a = k; s.b = 2.5; S t = s; "
    "return t.a + t.b; } result = f(4);",
    "struct V { byte k; int v[3]; } struct Q { V w[2]; } function f(Q q, int k) { q[0].w[1].v[k] = 5; "
    "return q[0].w[1].v[k] + q.w[0].k; } result = f(new Q(1), 2);",
    "function f(Int32Pointer p, int k) { p[0] = k; return p[0]; } result = f(new Int32Pointer(1), 5);",
    "function f(p) { var q = p; q++; return q.length(); } result = f(new Int16Pointer(4));",
    "function f(Int32Pointer p, int k) { Int32Pointer q = new Int32Pointer(2); q[1] = k; p[k] = q[1] + 1; "
    "return '' + p[k] + (p == q) + (p != q); } result = f(new Int32Pointer(3), 1);",
    "function f(b, int n) { var p = new Int16Pointer(n); var q = new Int16Pointer(b, 2); return p.length() + q.length(); }"
    " result = f(new ArrayBuffer(8), 3);",
    "function f(a, int k) { var b = k > 0 ? a : 'n'; return b + (k > 1 ? 1 : 2); } result = f('x', 1);",
    "class K { static var s = 2; static function t(x) { return x * 3; } } "
    "function f(int a) { return (a, K::s) + K::t(a); } result = f(4);",
    // meth15: a method's statement that calls a method of its class by name
    // (the name tested first), and one that steps a member of `this`.
    "class C { var n = 0; function inc() { n++; } function two() { inc(); inc(); return n; } } "
    "result = new C().two();",
};

TEST_F(PLRuntimeReachTest, EveryRuntimeCallIsReachedFromCompiledCode) {
  const std::vector<QYSZorvik2::EXPORT_ENTRY> table = CountingExports();
  ASSERT_LE(table.size(), kMaxNatives);
  g_calls.fill(0);
  for (const char* script : kScripts) {
    SCOPED_TRACE(script);
    ScriptTest::TearDown();
    SetUpMachine(0x1);
    const std::string interpreted = Run(script);
    ScriptTest::TearDown();
    SetUpMachine(0x1);
    machine->SetCompileOptions(Palimor::PLVirtualMachine::compileFunctions);
    QYSZorvik2::StandardVM* vm = machine->GetCompiledMachine();
    ASSERT_NE(vm, nullptr);
    vm->export_table = table.data();
    vm->export_count = static_cast<uint32_t>(table.size());
    EXPECT_EQ(Run(script), interpreted);
  }
  ScriptTest::TearDown();
  SetUpMachine(0x1);
  // What compiled code never calls: typed pointer variables stay the
  // interpreter's objects, mapped where an element or a structure path is
  // reached and given back there (no mapping has a second holder, so none
  // takes a second count), && and || compile only as jumps, whose right
  // side runs only when the left does not decide, and the exception test
  // after a call reads the register its native left the answer in.
  const std::string notCalled =
      "__vpz_add_ptr_ref __vpz_is_exception __vpz_operator_logical_and __vpz_operator_logical_or ";
  std::string unreached;
  for (size_t i = 0; i < table.size(); ++i) {
    if (g_calls[i] == 0) {
      unreached += ZorvikTest::Utf8(std::u16string(table[i].name)).substr(sizeof("qys_nakedcall_") - 1) + " ";
    }
  }
  EXPECT_EQ(unreached, notCalled);
  for (const char16_t* name : {u"qys_nakedcall___vpz_call_function_proto", u"qys_nakedcall___vpz_call_function_virtual"}) {
    bool present = false;
    for (const QYSZorvik2::EXPORT_ENTRY& entry : table) {
      present = present || std::u16string(entry.name) == name;
    }
    EXPECT_TRUE(present) << ZorvikTest::Utf8(std::u16string(name));
  }
}

}  // namespace
