// Compiles arbitrary text as the body of a Palimor function with typed
// and untyped parameters (an object of a script class whose subclass
// overrides a method, with a method whose calls a loop may run on its
// members held, an array and a typed pointer), and again as the body of one
// with typed numbers only, and as a method of a class derived from
// them (its `this` an instance), beside a global function, a global
// variable and those classes into script VM code and, when the compiler
// takes it, runs the compiled function within a step budget. Wrong source
// must end in a compile error, text outside the compiled subset in an
// interpreted function, and compiled code in a result, a script exception
// or the end of its budget: never a crash, a refused module or a leak. A
// compiled call that ends by itself must answer what the interpreter
// answers for the same call (its result or its exception's message) and
// leave what it was given and the global variable as the interpreter
// leaves them.
//
//   scripts/fuzz.sh palimor_compile -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_script_policy.h"
#include "palimor_fuzz_support.h"
#include "script_fuzz_support.h"

namespace {

constexpr int kCompileStepBudget = 20000;
// The first library group, for the compiled calls of "Math".
constexpr uint32_t kMathLibrary = 0x1;
// The body is compiled twice: as `fuzzed`, with typed and untyped
// parameters, and as `typed`, with typed numbers only (its calls of itself
// renamed), whose direct calls may answer numbers unboxed.
// It is compiled a third time as `method` of the class R, whose `this` is
// an R.
struct FuzzedFunction {
  const char16_t* type;  // the class of a method, or null
  const char16_t* name;
  const char16_t* call;
  const char16_t* result;
};
constexpr FuzzedFunction kFuzzedFunctions[] = {
    {nullptr, u"fuzzed", u"var result = fuzzed(7, -3, 0.5, given, list, bytes, recs);", u"result"},
    {nullptr, u"typed", u"var typedResult = typed(7, -3, 0.5);", u"typedResult"},
    {u"R", u"method", u"var methodResult = new R().method(7, -3, 0.5, given, list, bytes, recs);", u"methodResult"},
};
// What the call was given, made before it, and read after it.
constexpr const char16_t* kGiven =
    u"var given = new Q(); var list = [1, 'two', 3.5]; var bytes = new Int32Pointer(4); var recs = new T(2);";
constexpr const char16_t* kEffects =
    u"var effects = '' + given.x + ',' + given.y + ',' + list + ',' + bytes[0] + ',' + bytes[1] + ',' + bytes[2] + ','"
    u" + bytes[3] + ',' + bytes.length() + ',' + shared + ',' + recs[0].a + ',' + recs[1].b + ',' + recs[1].v[2] + ','"
    u" + recs[0].u.k + ',' + recs.length();";

// The pooled thread the top-level compiled call takes counts its steps;
// compiled calls made from it (the function calling itself) run nested on
// the same thread and count theirs there.
void CountPooledSteps(QYSZorvik2::StandardVM& vm) {
  QYSZorvik2::ThreadObject* thread = vm.AcquireThread();
  if (thread != nullptr) {
    thread->entryOpcode.Fill(ZorvikFuzz::CountScriptStep);
  }
  vm.ReleaseThread(thread);
}

Palimor::PLFunctionPrototype* FuzzedPrototype(Palimor::PLVirtualMachine* machine, Palimor::PLContext& context,
                                              const FuzzedFunction& fuzzed) {
  Palimor::PLObject* value = nullptr;
  if (fuzzed.type == nullptr) {
    value = machine->GetMember(&context, fuzzed.name);
  } else if (Palimor::PLClass* type = context.FindClass(fuzzed.type)) {
    value = Palimor::PLObject::Retain(type->FindFunction(fuzzed.name));
  }
  Palimor::PLFunctionPrototype* prototype = nullptr;
  if (value != nullptr && value->GetTypeCode() == Palimor::typeFunction) {
    auto* function = static_cast<Palimor::PLFunctionObject*>(value);
    prototype = function->GetPrototypeCount() > 0 ? function->GetPrototype(0) : nullptr;
  }
  context.ReleaseObject(value);
  return prototype;
}

// A call of the function and its answer: the result's text, or "!" and the
// exception's message; cut when it did not end by itself within its time
// (or, compiled, its steps).
struct CallAnswer {
  std::string text;
  bool cut = false;
};

std::string TextOf(Palimor::PLContext& context, Palimor::PLObject* value) {
  SSystem::SString text;
  const bool converted = value != nullptr && value->ToString(text);
  context.ReleaseObject(value);
  if (!converted) {
    return "<none>";
  }
  std::string utf8;
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    utf8 += std::to_string(static_cast<unsigned>(text[i])) + ",";
    // A buffer's text shows its block's address ("#" and hex digits),
    // which differs between the two machines' runs: left out of both.
    if (text[i] == u'#') {
      while (i + 1 < text.GetLength() && text[i + 1] < 0x80 &&
             std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0) {
        ++i;
      }
    }
  }
  return utf8;
}

CallAnswer CallFuzzed(Palimor::PLVirtualMachine* machine, Palimor::PLContext& context,
                      const FuzzedFunction& function) {
  CallAnswer answer;
  machine->RunScriptText(&context, kGiven, u"given.txt");
  context.ClearException();
  ZorvikFuzz::g_scriptStepsLeft = kCompileStepBudget;
  const auto start = std::chrono::steady_clock::now();
  {
    PalimorFuzz::Watchdog watchdog(&context, std::chrono::milliseconds(100));
    machine->RunScriptText(&context, function.call, u"call.txt");
  }
  answer.cut = ZorvikFuzz::g_scriptStepsLeft < 0 ||
               std::chrono::steady_clock::now() - start > std::chrono::milliseconds(50);
  if (context.HasException()) {
    answer.text = "!" + TextOf(context, context.TakeException());
  } else {
    answer.text = TextOf(context, machine->GetMember(&context, function.result));
  }
  context.ClearException();
  context.SetControlState(Palimor::controlNone);
  machine->RunScriptText(&context, kEffects, u"effects.txt");
  answer.text += context.HasException() ? std::string(" effects !") + TextOf(context, context.TakeException())
                                        : " effects " + TextOf(context, machine->GetMember(&context, u"effects"));
  context.ClearException();
  return answer;
}

Palimor::PLVirtualMachine* NewFuzzMachine() {
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(kMathLibrary);
  machine->SetPolicy(SSystem::SScriptPolicy::Nothing());
  return machine;
}

// The declarations; a body that closes the function early leaves the rest
// to run at the top level, where a loop must end too. False when they were
// cut (the two machines may then hold different globals).
bool RunDeclarations(Palimor::PLVirtualMachine* machine, Palimor::PLContext& context, const SSystem::SString& text) {
  const auto start = std::chrono::steady_clock::now();
  {
    PalimorFuzz::Watchdog watchdog(&context, std::chrono::milliseconds(100));
    machine->RunScriptText(&context, text.GetString(), u"input.txt");
  }
  const bool ended = std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(50);
  context.ClearException();
  context.SetControlState(Palimor::controlNone);
  return ended;
}

// The function run by the interpreter alone, as the reference the compiled
// run must answer alike.
CallAnswer InterpretedAnswer(const SSystem::SString& text, const FuzzedFunction& function) {
  Palimor::PLVirtualMachine* machine = NewFuzzMachine();
  CallAnswer answer;
  {
    Palimor::PLContext context(machine);
    const bool declared = RunDeclarations(machine, context, text);
    answer = CallFuzzed(machine, context, function);
    answer.cut = answer.cut || !declared;
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  return answer;
}

// The body's calls of `fuzzed` call `typed` instead.
SSystem::SString RenamedCalls(const SSystem::SString& body) {
  SSystem::SString renamed;
  const SSystem::SString from(u"fuzzed");
  for (unsigned i = 0; i < body.GetLength(); ++i) {
    if (body.Middle(i, static_cast<int>(from.GetLength())) == from) {
      renamed += u"typed";
      i += from.GetLength() - 1;
      continue;
    }
    renamed += body.Middle(i, 1);
  }
  return renamed;
}

// The function compiled on a machine of its own (what the other one's call
// did stays out of it) and called, against the interpreter's answer.
void CheckCompiledCall(const SSystem::SString& text, const FuzzedFunction& function) {
  QYSZorvik2Processor::Initialize();
  {
    QYSZorvik2::StandardVM vm;
    vm.Initialize();
    Palimor::InstallRuntime(&vm);
    CountPooledSteps(vm);
    Palimor::PLVirtualMachine* machine = NewFuzzMachine();
    machine->AttachCompiledMachine(&vm);
    {
      Palimor::PLContext context(machine);
      const bool declared = RunDeclarations(machine, context, text);
      Palimor::PLFunctionPrototype* prototype = FuzzedPrototype(machine, context, function);
      if (prototype != nullptr && Palimor::PLCompiler::CompilePrototype(&context, prototype) == 0) {
        const CallAnswer compiled = CallFuzzed(machine, context, function);
        const CallAnswer interpreted = InterpretedAnswer(text, function);
        if (declared && !compiled.cut && !interpreted.cut && compiled.text != interpreted.text) {
          std::fprintf(stderr, "compiled: %s\ninterpreted: %s\n", compiled.text.c_str(), interpreted.text.c_str());
          __builtin_trap();
        }
      }
      context.ClearException();
    }
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
  }
  QYSZorvik2Processor::Finalize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PalimorFuzz::Start();
  if (size > 1 << 12) {
    return 0;
  }
  SSystem::SString body = PalimorFuzz::InputText(data, size);
  // A global function and classes beside it for the body to use.
  SSystem::SString text(
      u"var shared = 0; function helper(x) { shared++; return x + 1; }\n"
      u"class P { var x = 1; var y = 'p'; private var k = 3; function m(v) { return x + v; } function n() { return 1; }"
      u" function add(v, w) { x = x * w + v; k -= w; return x; } }\n"
      u"class Q extends P { function n() { return 2; } function Q() { x = 5; } }\n"
      u"struct U { byte k; int w[2]; }; struct T { int a; double b; short v[3]; U u; const int z = 9; };\n"
      u"function fuzzed(int a, long b, double c, o, arr, Int32Pointer ptr, T st) {\n");
  text += body;
  text += u"\n}\nfunction typed(int a, long b, double c) {\n";
  text += RenamedCalls(body);
  text += u"\n}\nclass R extends Q { var r = 4; private var s = 6; function n() { return 3; }\n"
          u"function method(int a, long b, double c, o, arr, Int32Pointer ptr, T st) {\n";
  text += body;
  text += u"\n} }";
  for (const FuzzedFunction& function : kFuzzedFunctions) {
    CheckCompiledCall(text, function);
  }
  return 0;
}
