// The script interpreter against Lua 5.4 and plain C++ on the same work:
// recursive fib(30), and a loop summing a 1 M-element array of 64-bit
// integers. The script programs are written with the test assembler as a
// simple compiler would emit them; each benchmark runs five times and
// reports the median.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "support/qys_benchmark_programs.h"
#include "support/qys_script_assembler.h"
#include "support/qys_test_machine.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::AtIndex;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptTestMachine;
using ZorvikTest::ScriptTestShell;

constexpr int kFibArgument = 30;
constexpr int64_t kFibResult = 832040;
constexpr uint32_t kArrayLength = 1 << 20;

std::vector<uint8_t> FibProgram() { return ZorvikTest::ScriptFibProgram(kFibArgument); }
std::vector<uint8_t> SumProgram() { return ZorvikTest::ScriptArraySumProgram(); }

void ApplyRepetitions(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

void ScriptFib(benchmark::State& state) {
  ScriptTestMachine machine;
  ScriptTestShell shell(machine, false);
  shell.SetStack(4096);
  machine.AddCode(ScriptTestMachine::kCodeId, FibProgram());
  for (auto _ : state) {
    shell.SetIp(0);
    if (shell.Execute() != FLAG_BREAK || shell.regs[REG_ACC] != kFibResult) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(ScriptFib)->Apply(ApplyRepetitions);

void ScriptArraySum(benchmark::State& state) {
  ScriptTestMachine machine;
  ScriptTestShell shell(machine, false);
  shell.SetStack(256);
  uint8_t* array = machine.AddBlock(ScriptTestMachine::kDataId, kArrayLength * 8);
  for (uint32_t i = 0; i < kArrayLength; ++i) {
    const uint64_t value = i;
    std::memcpy(array + 8 * i, &value, 8);
  }
  machine.AddCode(ScriptTestMachine::kCodeId, SumProgram());
  for (auto _ : state) {
    shell.SetIp(0);
    shell.regs[1] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, 0);
    shell.regs[3] = kArrayLength;
    if (shell.Execute() != FLAG_BREAK ||
        shell.regs[REG_ACC] != uint64_t{kArrayLength} * (kArrayLength - 1) / 2) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(ScriptArraySum)->Apply(ApplyRepetitions);

// ---- Lua 5.4 in this process ----

class LuaState {
 public:
  explicit LuaState(const char* chunk) : m_state(luaL_newstate()) {
    luaL_openlibs(m_state);
    m_ok = luaL_dostring(m_state, chunk) == LUA_OK;
  }
  ~LuaState() { lua_close(m_state); }
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  bool ok() const { return m_ok; }
  // Calls the global function with one integer and returns its integer.
  int64_t Call(const char* function, int64_t argument) {
    lua_getglobal(m_state, function);
    lua_pushinteger(m_state, argument);
    if (lua_pcall(m_state, 1, 1, 0) != LUA_OK) {
      lua_pop(m_state, 1);
      return -1;
    }
    const int64_t result = lua_tointeger(m_state, -1);
    lua_pop(m_state, 1);
    return result;
  }

 private:
  lua_State* m_state;
  bool m_ok = false;
};

void LuaFib(benchmark::State& state) {
  LuaState lua(
      "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end");
  for (auto _ : state) {
    if (!lua.ok() || lua.Call("fib", kFibArgument) != kFibResult) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(LuaFib)->Apply(ApplyRepetitions);

void LuaArraySum(benchmark::State& state) {
  LuaState lua(
      "local t = {}\n"
      "function fill(n) for i = 1, n do t[i] = i - 1 end return n end\n"
      "function sum(n) local s = 0 for i = 1, n do s = s + t[i] end return s end");
  lua.Call("fill", kArrayLength);
  for (auto _ : state) {
    if (!lua.ok() ||
        lua.Call("sum", kArrayLength) != int64_t{kArrayLength} * (kArrayLength - 1) / 2) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(LuaArraySum)->Apply(ApplyRepetitions);

// ---- plain C++ ----

__attribute__((noinline)) int64_t NativeFib(int64_t n) {
  return n < 2 ? n : NativeFib(n - 1) + NativeFib(n - 2);
}

void NativeFibBenchmark(benchmark::State& state) {
  int64_t n = kFibArgument;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    if (NativeFib(n) != kFibResult) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(NativeFibBenchmark)->Name("NativeFib")->Apply(ApplyRepetitions);

void NativeArraySum(benchmark::State& state) {
  std::vector<int64_t> array(kArrayLength);
  for (uint32_t i = 0; i < kArrayLength; ++i) {
    array[i] = i;
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (int64_t value : array) {
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(NativeArraySum)->Apply(ApplyRepetitions);

}  // namespace
