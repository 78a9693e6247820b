// Compiled Palimor functions against the interpreter: each case is a script
// that declares `f` and sets `result` from calls of it, run once
// interpreted and once with `f` compiled to VM code; the results (or the
// exception messages) must be the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"
#include "pl_script_support.h"

namespace {

using Palimor::PLFunctionPrototype;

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

  // A fresh Palimor machine with a compiled-code VM attached.
  void FreshMachine(bool withVM) {
    ScriptTest::TearDown();
    vm.reset();
    ScriptTest::SetUp();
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
    FreshMachine(true);
    ASSERT_EQ(Run(row.declaration), "null");
    PLFunctionPrototype* prototype = PrototypeOfF();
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
      {"function f(int a) { int b = a++; int c = --a; return b * 100 + c * 10 + a; }", "result = f(5);", true},
      {"function f(long a) { boolean p = a > 3; if (!p) return 1; return 2; }", "result = '' + f(1) + f(9);", true},
      {"function f(int a) { return a % 7; }", "result = f(-23);", true},
      {"function f(int n) { int k = 0; for (;;) { k++; if (k >= n) break; } return k; }", "result = f(6);", true},
      {"function f(int a) { if (a > 0) { int b = a * 2; return b; } else { double b = a / 2.0; return b; } }",
       "result = f(3) + ',' + f(-3);", true},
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
      // Outside the subset: the function stays interpreted.
      {"function f(a) { return a + 1; }", "result = f(1);", false},
      {"function f(int a) { var s = 'x'; return s + a; }", "result = f(1);", false},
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
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.declaration);
    FreshMachine(true);
    ASSERT_EQ(Run(row.declaration), "null");
    PLFunctionPrototype* prototype = PrototypeOfF();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(Palimor::PLCompiler::CompilePrototype(context, prototype), 1);
    EXPECT_EQ(TakeMessage(), row.message);
    EXPECT_EQ(prototype->m_nCompiledEntry, PLFunctionPrototype::kNoCompiledEntry);
  }
}

}  // namespace
