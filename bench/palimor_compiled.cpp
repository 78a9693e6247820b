// Palimor functions compiled to script VM code, run by the VM's interpreter
// and translated to machine code, against the same programs in Lua 5.4 in
// the same process: fib(27) (a compiled function calling its direct entry,
// which answers an unboxed integer), a loop of 10 M additions on typed
// locals, a million method calls on an instance of a script class (the
// method compiled too) and a string of 10,000 numbers built by
// concatenation. The functions are declared once and compiled on their
// first call; the call is run per iteration. Five runs each on the engine
// heap; the medians go to docs/benchmarks.md as ratios.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <iterator>

#include "allocator_scope.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"
#include "lua_chunk_peer.h"
#include "palimor_bench_support.h"

namespace {

struct Program {
  const char* declaration;
  const char16_t* function;
  const char16_t* type;    // a class whose method must compile too, or null
  const char16_t* method;
  const char* call;
  const char* lua;
};

constexpr Program kPrograms[] = {
    {"function fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }", u"fib", nullptr, nullptr,
     "var r = fib(27);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(27)"},
    {"function loop(int n) { long s = 0; for (int i = 0; i < n; i++) s = s + i; return s; }", u"loop", nullptr,
     nullptr, "var r = loop(10000000);",
     "local s, i = 0, 0 while i < 10000000 do s = s + i; i = i + 1 end return s"},
    {"class Counter { var n = 0; function add(k) { n = n + k; return n; } } "
     "function calls(int count) { Counter c = new Counter(); for (int i = 0; i < count; i++) c.add(1); return c.n; }",
     u"calls", u"Counter", u"add", "var r = calls(1000000);",
     "local Counter = {} Counter.__index = Counter "
     "function Counter.add(self, k) self.n = self.n + k return self.n end "
     "local c = setmetatable({n = 0}, Counter) "
     "local i = 0 while i < 1000000 do c:add(1) i = i + 1 end return c.n"},
    {"function build(int count) { var s = \"\"; for (int i = 0; i < count; i++) s = s + i + \",\"; return s; }",
     u"build", nullptr, nullptr, "var r = build(10000);",
     "local s, i = '', 0 while i < 10000 do s = s .. i .. ',' i = i + 1 end return s"},
};

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  for (int i = 0; i < static_cast<int>(std::size(kPrograms)); ++i) {
    benchmark->Args({1, i});
  }
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->Iterations(1);
}

// Whether the prototype has a compiled entry.
bool IsCompiled(Palimor::PLObject* function) {
  if (function == nullptr || function->GetTypeCode() != Palimor::typeFunction) {
    return false;
  }
  const uint64_t entry = static_cast<Palimor::PLFunctionObject*>(function)->GetPrototype(0)->m_nCompiledEntry;
  return entry != Palimor::PLFunctionPrototype::kNoCompiledEntry && entry != Palimor::PLCompiler::kRefusedEntry;
}

void RunCompiled(benchmark::State& state, uint32_t options) {
  QYSZorvik2Processor::Initialize();
  {
    BenchAllocatorScope allocator(state);
    QYSZorvik2::StandardVM vm;
    vm.Initialize();
    Palimor::InstallRuntime(&vm);
    const Program& run = kPrograms[state.range(1)];
    PalimorBench::RunPalimorProgram(
        state, run.call, run.declaration, 0, [&](Palimor::PLVirtualMachine* machine, Palimor::PLContext* context) {
          machine->AttachCompiledMachine(&vm);
          machine->SetCompileOptions(options);
          // The first call compiles what it calls; each must compile.
          std::u16string call(run.call, run.call + std::char_traits<char>::length(run.call));
          machine->RunScriptText(context, call.c_str(), u"warm.txt");
          Palimor::PLObject* function = machine->GetMember(context, run.function);
          Palimor::PLClass* type = run.type != nullptr ? context->FindClass(run.type) : nullptr;
          if (context->HasException() || !IsCompiled(function) ||
              (run.type != nullptr && (type == nullptr || !IsCompiled(type->FindFunction(run.method))))) {
            state.SkipWithError("the functions did not compile");
          }
          context->ReleaseObject(function);
        });
  }
  QYSZorvik2Processor::Finalize();
}

void CompiledOnVM(benchmark::State& state) { RunCompiled(state, Palimor::PLVirtualMachine::compileFunctions); }
BENCHMARK(CompiledOnVM)->Apply(ApplyRuns);

void CompiledTranslated(benchmark::State& state) {
  RunCompiled(state, Palimor::PLVirtualMachine::compileFunctions | Palimor::PLVirtualMachine::compileTranslate);
}
BENCHMARK(CompiledTranslated)->Apply(ApplyRuns);

void LuaProgram(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  RunLuaChunk(state, lua, kPrograms[state.range(1)].lua);
}
BENCHMARK(LuaProgram)->Apply(ApplyRuns);

}  // namespace
