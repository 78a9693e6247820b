// Structure kernels run by native method statements: a statement whose site
// keeps a native with a kernel runs the kernel on the bytes of `this` and
// the arguments as they are at that call, and calls the native instead
// whenever a view is short, an argument is no typed pointer or the choice
// is not kept. A probe method of Matrix4D counts the native's calls and the
// kernel's runs and notes the bytes the kernel read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_native_call_sites_kernels.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "pl_script_support.h"

namespace CallSitesKernelsTest {

using Palimor::PLNativeMethod;
using Palimor::PLNativeMethodKind;
using Palimor::PLStructureKernel;

std::atomic<int> g_nativeCalls{0};
std::atomic<int> g_kernelRuns{0};
float g_seenThis = 0.0f;
float g_seenArgument = 0.0f;

Palimor::PLObject* ProbeNative(Palimor::PLContext*, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const*, int) {
  ++g_nativeCalls;
  return nullptr;
}

Palimor::PLObject* OtherNative(Palimor::PLContext*, uintptr_t, Palimor::PLObject*, Palimor::PLObject* const*, int) {
  return nullptr;
}

void ProbeBytes(const uint8_t* self, const uint8_t* const* args, uint8_t* result) {
  std::memcpy(&g_seenThis, self, sizeof(float));
  std::memcpy(&g_seenArgument, args[0], sizeof(float));
  const float product[4] = {g_seenThis * g_seenArgument, 0.0f, 0.0f, 0.0f};
  std::memcpy(result, product, sizeof product);
  ++g_kernelRuns;
}

constexpr PLStructureKernel kProbeKernel = {&ProbeNative, 64, 1, {16, 0}, u"Vector3D4", 16, &ProbeBytes};

// Vector3D4's resize(n): its buffer's length set to n bytes, the view left
// as it was made (16 bytes from offset 0). One method, so that the test's
// native sites are two, which the sites' cache never lets evict each other.
Palimor::PLObject* ResizeNative(Palimor::PLContext*, uintptr_t, Palimor::PLObject* self,
                                Palimor::PLObject* const* args, int count) {
  Palimor::PLTypedArrayPointer* pointer = Palimor::AsTypedArrayPointer(self);
  if (pointer != nullptr && pointer->GetBuffer() != nullptr) {
    pointer->GetBuffer()->Resize(static_cast<uint32_t>(Palimor::PLArguments(args, count).GetLong(0)));
  }
  return nullptr;
}

class PLStructureKernelTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x10 | 0x20));
    context = new Palimor::PLContext(machine);
    Palimor::PLClass* type = machine->FindClass(u"Matrix4D");
    ASSERT_NE(type, nullptr);
    const PLNativeMethod probe = {u"probe", u"Vector3D4", u"Vector3D4 v", &ProbeNative,
                                  PLNativeMethodKind::constMethod, nullptr};
    Palimor::DefineNativeMethods(context, type, &probe, 1);
    Palimor::PLClass* vector = machine->FindClass(u"Vector3D4");
    ASSERT_NE(vector, nullptr);
    const PLNativeMethod resize = {u"resize", nullptr, u"int n", &ResizeNative, PLNativeMethodKind::method, nullptr};
    Palimor::DefineNativeMethods(context, vector, &resize, 1);
    Palimor::RegisterStructureKernel(&kProbeKernel);
    g_nativeCalls = 0;
    g_kernelRuns = 0;
    ASSERT_EQ(Run(kSetup), "null");
  }

  // probe(p, x) and step(p, x) are the statements under test, each one
  // site for all its calls.
  static constexpr const char* kSetup =
      "var m = new Matrix4D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
      "var v = new Vector3D4(1, 1, 1, 1); var w = new Vector3D4(5, 6, 7, 8);"
      "function text(p) { return '' + p.x + ',' + p.y + ',' + p.z + ',' + p.w; }"
      "function probe(p, x) { p.probe(x); return 'ran'; }"
      "function step(p, x) { p.mul(x); return p; }"
      "function tried(p, x) { try { step(p, x); return 'ran'; } catch (e) { return '' + e; } }"
      "function sized(p, n) { p.resize(n); }";
};

TEST(PLStructureKernelRegistry, FindsTheKernelOfItsNativeOnly) {
  Palimor::RegisterStructureKernel(&kProbeKernel);
  constexpr PLStructureKernel kAgain = {&ProbeNative, 16, 0, {0, 0}, u"Vector3D4", 16, &ProbeBytes};
  Palimor::RegisterStructureKernel(&kAgain);
  EXPECT_EQ(Palimor::FindStructureKernel(&ProbeNative), &kProbeKernel);
  EXPECT_EQ(Palimor::FindStructureKernel(&OtherNative), nullptr);
}

// The first call at the site makes the choice through the native; the kept
// choice then runs the kernel, which reads the bytes as they are now.
TEST_F(PLStructureKernelTest, TheKeptChoiceRunsTheKernelOnTheBytesOfEachCall) {
  EXPECT_EQ(Run("probe(m, v); probe(m, v); result = probe(m, v);", false), "ran");
  EXPECT_EQ(g_nativeCalls, 1);
  EXPECT_EQ(g_kernelRuns, 2);
  EXPECT_EQ(g_seenThis, 2.0f);
  EXPECT_EQ(g_seenArgument, 1.0f);
  EXPECT_EQ(Run("m.m[0] = 7; w.x = 3; result = probe(m, w);", false), "ran");
  EXPECT_EQ(g_kernelRuns, 3);
  EXPECT_EQ(g_seenThis, 7.0f);
  EXPECT_EQ(g_seenArgument, 3.0f);
}

// Views too short for the kernel's bytes, buffers shorter than their views,
// a view moved along its buffer and a null argument: each such call goes
// to the native, and a view that holds the bytes again is read by the
// kernel.
TEST_F(PLStructureKernelTest, ShortViewsAndNullGoToTheNative) {
  struct Case {
    const char* source;
    int nativeCalls;
    int kernelRuns;
  };
  const Case cases[] = {
      {"probe(m, v); probe(m, v); probe(m, new Vector3D4(new ArrayBuffer(8))); probe(m, v);", 2, 2},
      {"probe(m, v); probe(m, v); probe(new Matrix4D(new ArrayBuffer(32)), v); probe(m, v);", 2, 2},
      // A null argument's class is none: the site chooses again, twice.
      {"probe(m, v); probe(m, v); probe(m, null); probe(m, v); probe(m, v);", 3, 2},
      // A buffer holding fewer bytes than its view was made for: the view
      // reads as clipped to the buffer, in each shape of call (a statement,
      // a loop's statement, a loop's assignment of the value), and the
      // buffer grown back is read by the kernel again.
      {"probe(m, v); probe(m, v); sized(v, 8); probe(m, v); probe(m, v); sized(v, 16); probe(m, v);", 3, 2},
      {"function loop(p, x) { var i = 0; while (i < 3) { p.probe(x); i = i + 1; } }"
       " loop(m, v); sized(v, 8); loop(m, v); sized(v, 16); loop(m, v);",
       4, 5},
      {"function loop(p, x) { var r; var i = 0; while (i < 3) { r = p.probe(x); i = i + 1; } }"
       " loop(m, v); sized(v, 8); loop(m, v); sized(v, 16); loop(m, v);",
       4, 5},
      // Two elements: the pointer moves to the second, then past both.
      {"var b = new Vector3D4(new ArrayBuffer(32)); b.x = 4; probe(m, b); probe(m, b); b++; b.x = 5; probe(m, b);"
       " b++; probe(m, b);",
       2, 2},
  };
  for (const Case& row : cases) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(std::string(row.source) + " result = 'done';", false), "done") << row.source;
    EXPECT_EQ(g_nativeCalls, row.nativeCalls) << row.source;
    EXPECT_EQ(g_kernelRuns, row.kernelRuns) << row.source;
  }
  // The moved view's second element is what the kernel read last.
  EXPECT_EQ(g_seenArgument, 5.0f);
}

// The product's statement run by its kernel changes neither operand, a
// product the script keeps stays as it was, a short argument raises the
// method's own text, and results made afterwards are right.
TEST_F(PLStructureKernelTest, TheProductStatementKeepsEveryValue) {
  const Row rows[] = {
      {"var r = m.mul(v); step(m, w); step(m, w); step(m, v); result = text(r) + ' ' + text(v) + ' ' + text(w);",
       "2.,3.,1.,1. 1.,1.,1.,1. 5.,6.,7.,8."},
      {"step(m, w); step(m, w); var r = m.mul(w); step(m, v); var s = m.mul(v); result = text(r) + ' ' + text(s);",
       "10.,18.,7.,8. 2.,3.,1.,1."},
      {"result = tried(m, v) + ' ' + tried(m, v) + ' ' + tried(m, new Vector3D4(new ArrayBuffer(12))) + ' ' +"
       " tried(new Matrix4D(new ArrayBuffer(60)), v) + ' ' + tried(m, v);",
       "ran ran Matrix4D.mul 関数の引数が不正です Matrix4D の this ポインタが有効ではありません ran"},
      // A result used as the statement's own argument.
      {"var r = m.mul(v); step(m, r); step(m, r); var s = m.mul(r); result = text(r) + ' ' + text(s);",
       "2.,3.,1.,1. 4.,9.,1.,1."},
  };
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(row.source, false), row.expected) << row.source;
  }
}

// A call whose value is kept runs the kept choice's kernel too, from the
// second call at its site on, and a short view or a `this` that is no
// structure goes to the native there as well.
TEST_F(PLStructureKernelTest, AValueCallRunsTheKernelOfItsKeptChoice) {
  ASSERT_EQ(Run("function kept(p, x) { var r = p.probe(x); return 'ran'; }", false), "null");
  EXPECT_EQ(Run("kept(m, v); kept(m, v); m.m[0] = 4; result = kept(m, w);", false), "ran");
  EXPECT_EQ(g_nativeCalls, 1);
  EXPECT_EQ(g_kernelRuns, 2);
  EXPECT_EQ(g_seenThis, 4.0f);
  EXPECT_EQ(g_seenArgument, 5.0f);
  EXPECT_EQ(Run("kept(m, new Vector3D4(new ArrayBuffer(8))); kept(new Matrix4D(new ArrayBuffer(32)), v);"
                " result = kept(m, v);",
                false),
            "ran");
  EXPECT_EQ(g_nativeCalls, 3);
  EXPECT_EQ(g_kernelRuns, 3);
}

// Products whose values the script keeps, assigns over and passes on: each
// result is a structure of its own that no later product changes, read
// from the argument as it is at that call, whichever frame names it.
TEST_F(PLStructureKernelTest, KeptProductValuesStayTheirOwn) {
  const Row rows[] = {
      {"var all = []; var i = 0; while (i < 4) { all.push(m.mul(v)); v.x = i + 2; i = i + 1; }"
       " result = text(all[0]) + ' ' + text(all[1]) + ' ' + text(all[3]);",
       "2.,3.,1.,1. 4.,3.,1.,1. 8.,3.,1.,1."},
      {"var r; var s; var i = 0; while (i < 3) { s = r; r = m.mul(w); w.y = w.y + 1; i = i + 1; }"
       " r.x = 100; result = text(s) + ' ' + text(r) + ' ' + text(m.mul(v));",
       "10.,21.,7.,8. 100.,24.,7.,8. 2.,3.,1.,1."},
      // The result fed back as the next call's argument.
      {"var r = v; var i = 0; while (i < 3) { r = m.mul(r); i = i + 1; } result = text(r) + ' ' + text(v);",
       "8.,27.,1.,1. 1.,1.,1.,1."},
      {"function call(p, x) { return text(p.mul(x)); }"
       " var d = new Matrix4D(1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4);"
       " result = call(m, v) + ' ' + call(m, w) + ' ' + call(d, w) + ' ' + call(m, v);",
       "2.,3.,1.,1. 10.,18.,7.,8. 5.,12.,21.,32. 2.,3.,1.,1."},
      // The same argument's token in two frames of one function.
      {"function rec(n, x) { if (n == 0) { return text(m.mul(x)); } var s = rec(n - 1, w);"
       " return s + ' ' + text(m.mul(x)); } result = rec(1, v) + ' ' + rec(2, v);",
       "10.,18.,7.,8. 2.,3.,1.,1. 10.,18.,7.,8. 10.,18.,7.,8. 2.,3.,1.,1."},
      {"function shadowed() { var v = w; return text(m.mul(v)); }"
       " result = text(m.mul(v)) + ' ' + shadowed() + ' ' + text(m.mul(v));",
       "2.,3.,1.,1. 10.,18.,7.,8. 2.,3.,1.,1."},
      {"function valued(p, x) { try { return text(p.mul(x)); } catch (e) { return '' + e; } }"
       " result = valued(m, v) + ' ' + valued(m, v) + ' ' + valued(m, new Vector3D4(new ArrayBuffer(12))) + ' ' +"
       " valued(new Matrix4D(new ArrayBuffer(60)), v) + ' ' + valued(m, w);",
       "2.,3.,1.,1. 2.,3.,1.,1. Matrix4D.mul 関数の引数が不正です Matrix4D の this ポインタが有効ではありません "
       "10.,18.,7.,8."},
  };
  for (const Row& row : rows) {
    TearDown();
    SetUp();
    EXPECT_EQ(Run(row.source, false), row.expected) << row.source;
  }
}

// Contexts on several threads run the product's statement at once, each
// with its own matrix, and then the product of their own values; twenty
// rounds.
TEST_F(PLStructureKernelTest, ThreadsRunTheProductStatementWithTheirOwnValues) {
  constexpr int kThreads = 4;
  ASSERT_EQ(Run("function work(n) { var p = new Matrix4D(n + 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);"
                "  var x = new Vector3D4(1, n, 0, 1); var i = 0;"
                "  while (i < 200) { step(p, x); step(p, v); i = i + 1; }"
                "  return text(p.mul(x)); }",
                false),
            "null");
  for (int round = 0; round < 20; ++round) {
    const std::vector<std::string> results = RunOnThreads("work", kThreads);
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(results[t], std::to_string(t + 1) + ".," + std::to_string(t) + ".,0.,1.") << round << " " << t;
    }
  }
}

}  // namespace CallSitesKernelsTest
