// A host call of a three-argument script function through the machine's
// main thread (the engine-wide lock, the pushes, the run to the return and
// the result) against Lua 5.4's lua_pcall of the same function, both in
// this process, and the engine-wide lock alone. Each benchmark runs five
// times and reports the median.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdint>
#include <vector>

#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_sharable_mutex.h"
#include "support/qys_script_program.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::ScriptProgram;

void ApplyCallRepetitions(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
}

// sum(a, b, c) as a compiler would emit it: the arguments read from the
// stack, the result in acc.
std::vector<uint8_t> SumModule() {
  ScriptProgram p;
  ZorvikTest::WriteThreeArgumentSum(p, u"sum");
  return p.Build();
}

void ScriptCall(benchmark::State& state) {
  QYSZorvik2Processor::Initialize();
  {
    std::vector<uint8_t> bytes = SumModule();
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    QYSZorvik2::ExecutableModule module;
    QYSZorvik2::StandardVM machine;
    if (module.Load(&file) != 0) {
      state.SkipWithError("module refused");
    }
    machine.Initialize();
    machine.AttachModule(&module, -1);
    const uint64_t address = machine.FindModuleFunction(u"sum", nullptr);
    uint64_t arguments[3] = {1, 2, 3};
    for (auto _ : state) {
      const uint64_t result = machine.CallFunction(address, arguments, 3);
      if (result != arguments[0] + 5) {
        state.SkipWithError("wrong result");
        break;
      }
      arguments[0] = result & 0xFFFF;
    }
  }
  QYSZorvik2Processor::Finalize();
}
BENCHMARK(ScriptCall)->Apply(ApplyCallRepetitions);

// The engine-wide lock that every host call through the main thread takes
// and releases, alone: the part of ScriptCall that is no script's.
void EngineLockAlone(benchmark::State& state) {
  QYSZorvik2Processor::Initialize();
  for (auto _ : state) {
    SSystem::g_mutexGlobal->Wait(SSystem::WAIT_INFINITE);
    SSystem::g_mutexGlobal->Release();
  }
  QYSZorvik2Processor::Finalize();
}
BENCHMARK(EngineLockAlone)->Apply(ApplyCallRepetitions);

void LuaCall(benchmark::State& state) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_dostring(lua, "function sum(a, b, c) return a + b + c end") != LUA_OK) {
    state.SkipWithError("chunk refused");
  }
  int64_t first = 1;
  for (auto _ : state) {
    lua_getglobal(lua, "sum");
    lua_pushinteger(lua, first);
    lua_pushinteger(lua, 2);
    lua_pushinteger(lua, 3);
    if (lua_pcall(lua, 3, 1, 0) != LUA_OK) {
      state.SkipWithError("call failed");
      break;
    }
    const int64_t result = lua_tointeger(lua, -1);
    lua_pop(lua, 1);
    if (result != first + 5) {
      state.SkipWithError("wrong result");
      break;
    }
    first = result & 0xFFFF;
  }
  lua_close(lua);
}
BENCHMARK(LuaCall)->Apply(ApplyCallRepetitions);

}  // namespace
