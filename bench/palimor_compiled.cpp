// Palimor functions compiled to script VM code, run by the VM's interpreter
// and translated to machine code, against the same programs in Lua 5.4 in
// the same process: fib(27) (a compiled function calling its direct entry,
// which answers an unboxed integer) and a loop of 10 M additions on typed
// locals. The function is
// declared and compiled once; the call is run per iteration. Five runs each
// on the engine heap; the medians go to docs/benchmarks.md as ratios.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <iterator>

#include "allocator_scope.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"
#include "lua_chunk_peer.h"
#include "palimor_bench_support.h"

namespace {

struct Program {
  const char* declaration;
  const char16_t* function;
  const char* call;
  const char* lua;
};

constexpr Program kPrograms[] = {
    {"function fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }", u"fib", "var r = fib(27);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(27)"},
    {"function loop(int n) { long s = 0; for (int i = 0; i < n; i++) s = s + i; return s; }", u"loop",
     "var r = loop(10000000);",
     "local s, i = 0, 0 while i < 10000000 do s = s + i; i = i + 1 end return s"},
};

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  for (int i = 0; i < static_cast<int>(std::size(kPrograms)); ++i) {
    benchmark->Args({1, i});
  }
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->Iterations(1);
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
          Palimor::PLObject* function = machine->GetMember(context, run.function);
          if (function == nullptr || function->GetTypeCode() != Palimor::typeFunction ||
              Palimor::PLCompiler::CompilePrototype(
                  context, static_cast<Palimor::PLFunctionObject*>(function)->GetPrototype(0), options) != 0) {
            state.SkipWithError("the function did not compile");
          }
          context->ReleaseObject(function);
        });
  }
  QYSZorvik2Processor::Finalize();
}

void CompiledOnVM(benchmark::State& state) { RunCompiled(state, 0); }
BENCHMARK(CompiledOnVM)->Apply(ApplyRuns);

void CompiledTranslated(benchmark::State& state) { RunCompiled(state, Palimor::PLCompiler::optionTranslate); }
BENCHMARK(CompiledTranslated)->Apply(ApplyRuns);

void LuaProgram(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  RunLuaChunk(state, lua, kPrograms[state.range(1)].lua);
}
BENCHMARK(LuaProgram)->Apply(ApplyRuns);

}  // namespace
