// The script interpreter against Lua 5.4 and plain C++ on the same work:
// recursive fib(30), a loop summing a 1 M-element array of 64-bit integers,
// the naive product of two 128 x 128 matrices of doubles in flat arrays
// (loads and stores at computed indices in three nested loops; Lua also on
// nested tables with the rows in locals), eight
// running sums of powers over 1 M doubles (ten doubles live through one
// loop), and 1 M calls through a table of four functions. The script
// programs are written with the test assembler as a simple compiler would
// emit them; the Lua programs as a Lua programmer writes them (local
// functions and tables, nothing global in a loop), each called once through
// one global. Each benchmark runs five times and reports the median.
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

// fib(30) is 832040, the value the script, Lua and native runs below are each compared with.
// Changing the argument means changing the result with it.
constexpr int kFibArgument = 30;
constexpr int64_t kFibResult = 832040;
// 1048576 elements holding 0, 1, 2 and so on sum to 1048576 * 1048575 / 2 = 549755289600, which
// needs more than 32 bits.
constexpr uint32_t kArrayLength = 1 << 20;

std::vector<uint8_t> FibProgram() { return ZorvikTest::ScriptFibProgram(kFibArgument); }
std::vector<uint8_t> SumProgram() { return ZorvikTest::ScriptArraySumProgram(); }

void ApplyRepetitions(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

void ScriptFib(benchmark::State& state) {
  ScriptTestMachine machine;
  ScriptTestShell shell(machine, false);
  // fib(30) nests 30 calls deep on its way down to fib(1), hence a larger stack than the 256 given
  // to the loop programs.
  shell.SetStack(4096);
  machine.AddCode(ScriptTestMachine::kCodeId, FibProgram());
  for (auto _ : state) {
    // A run ends at the program's break, so the instruction pointer goes back to the start before
    // each one. Machine, stack and code are set up once, outside the measured loop.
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
    // The block is plain bytes, so the value is copied in by memcpy rather than stored through a
    // cast pointer.
    std::memcpy(array + 8 * i, &value, 8);
  }
  machine.AddCode(ScriptTestMachine::kCodeId, SumProgram());
  for (auto _ : state) {
    shell.SetIp(0);
    // Register 1 takes the array's address in the script machine, not the host pointer `array`.
    // Both registers are set again for each run, so no run depends on what the last one left in
    // them.
    shell.regs[1] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, 0);
    shell.regs[3] = kArrayLength;
    // The length is widened to 64 bits before the multiplication, because 1048576 * 1048575 would
    // wrap in 32.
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
  // Compiles and runs the chunk once, which defines the global functions the calls below look up.
  // A chunk that fails leaves m_ok false, and the benchmarks test that before they use a result.
  explicit LuaState(const char* chunk) : m_state(luaL_newstate()) {
    luaL_openlibs(m_state);
    m_ok = luaL_dostring(m_state, chunk) == LUA_OK;
  }
  ~LuaState() { lua_close(m_state); }
  // The object owns the Lua state, and a copy would close the same state a second time.
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  bool ok() const { return m_ok; }
  // Calls the global function without arguments and returns its number.
  double CallNumber(const char* function) {
    lua_getglobal(m_state, function);
    // lua_pcall removes the function and leaves one value, the result or an error message. The
    // single pop on either path therefore keeps the stack level over repeated calls.
    if (lua_pcall(m_state, 0, 1, 0) != LUA_OK) {
      lua_pop(m_state, 1);
      return -1;
    }
    const double result = lua_tonumber(m_state, -1);
    lua_pop(m_state, 1);
    return result;
  }
  // Calls the global function with one integer and returns its integer.
  int64_t Call(const char* function, int64_t argument) {
    lua_getglobal(m_state, function);
    // Pushed as a Lua integer, so the count and the sums made from it stay in 64-bit integer
    // arithmetic instead of doubles.
    lua_pushinteger(m_state, argument);
    if (lua_pcall(m_state, 1, 1, 0) != LUA_OK) {
      lua_pop(m_state, 1);
      // A failed call shows only as -1, so a caller has to compare the result with a value it
      // knows.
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
      "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
      "function run(n) return fib(n) end");
  for (auto _ : state) {
    if (!lua.ok() || lua.Call("run", kFibArgument) != kFibResult) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(LuaFib)->Apply(ApplyRepetitions);

void LuaArraySum(benchmark::State& state) {
  LuaState lua(
      "local t = {}\n"
      "function fill(n) for i = 1, n do t[i] = i - 1 end return n end\n"
      "function sum(n) local a = t local s = 0 for i = 1, n do s = s + a[i] end return s end");
  // Fills the table before timing starts. Lua indices begin at 1, so t[i] = i - 1 gives the same
  // values 0 to n - 1 as the script's array.
  lua.Call("fill", kArrayLength);
  for (auto _ : state) {
    if (!lua.ok() ||
        lua.Call("sum", kArrayLength) != int64_t{kArrayLength} * (kArrayLength - 1) / 2) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(LuaArraySum)->Apply(ApplyRepetitions);

// ---- work that the four programs do not cover, script and Lua side by side ----

constexpr int32_t kMatrixSize = 128;
// 16384 elements, or 131072 bytes for each matrix of doubles.
constexpr uint32_t kMatrixElements = kMatrixSize * kMatrixSize;
constexpr uint32_t kPowerSumsLength = 1 << 20;
constexpr int64_t kTableCalls = 1 << 20;

// The sum of the elements of the matrix product, computed as the script and
// the Lua program compute it.
double MatrixProductSum() {
  std::vector<uint8_t> a(kMatrixElements * 8);
  std::vector<uint8_t> b(kMatrixElements * 8);
  ZorvikTest::FillScriptMatrices(a.data(), b.data(), kMatrixElements);
  double sum = 0;
  for (int32_t i = 0; i < kMatrixSize; ++i) {
    for (int32_t j = 0; j < kMatrixSize; ++j) {
      double s = 0;
      for (int32_t k = 0; k < kMatrixSize; ++k) {
        double x, y;
        // Row-major index: i = 2, k = 3 is element 259, at byte 2072. In b, the next k lies a
        // whole row of 1024 bytes further on.
        std::memcpy(&x, &a[8 * (i * kMatrixSize + k)], 8);
        std::memcpy(&y, &b[8 * (k * kMatrixSize + j)], 8);
        // The order of the additions matters, since rounding depends on it and the results are
        // compared exactly. Each element is summed over k first, then the elements are added row
        // by row.
        s = s + x * y;
      }
      sum += s;
    }
  }
  return sum;
}

// Reads a register's 64 bits as a double. A numeric cast would convert the integer value instead:
// 0x3FF0000000000000 has to become 1.0.
double DoubleOf(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

void ScriptMatrixProduct(benchmark::State& state) {
  ScriptTestMachine machine;
  ScriptTestShell shell(machine, false);
  shell.SetStack(256);
  constexpr uint32_t kBytes = kMatrixElements * 8;
  // One block holds both factors and the product, one after another: a at byte 0, b at 131072, the
  // product at 262144. Registers 1 to 3 receive these three addresses.
  uint8_t* blocks = machine.AddBlock(ScriptTestMachine::kDataId, 3 * kBytes);
  ZorvikTest::FillScriptMatrices(blocks, blocks + kBytes, kMatrixElements);
  ScriptAssembler a;
  ZorvikTest::WriteScriptMatrixProduct(a, kMatrixSize);
  a.Break();
  machine.AddCode(ScriptTestMachine::kCodeId, a.Finish());
  const double expected = MatrixProductSum();
  for (auto _ : state) {
    shell.SetIp(0);
    for (uint8_t r = 1; r <= 3; ++r) {
      shell.regs[r] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, (r - 1) * kBytes);
    }
    // Inside the loop only the normal end of the run is checked. Adding up the product is left
    // until after the loop, so that it isn't timed, and it covers what the last run stored.
    if (shell.Execute() != FLAG_BREAK) {
      state.SkipWithError("did not finish");
    }
  }
  double sum = 0;
  for (uint32_t i = 0; i < kMatrixElements; ++i) {
    double value;
    std::memcpy(&value, blocks + 2 * kBytes + 8 * i, 8);
    sum += value;
  }
  // Compared without a tolerance, which works because this loop adds the elements in the same
  // order as MatrixProductSum.
  if (sum != expected) {
    state.SkipWithError("wrong result");
  }
}
BENCHMARK(ScriptMatrixProduct)->Apply(ApplyRepetitions);

void RunLuaMatrixProduct(benchmark::State& state, const char* chunk) {
  LuaState lua(chunk);
  // The expected sum is computed natively before the loop, and both table layouts must reproduce
  // it exactly.
  const double expected = MatrixProductSum();
  for (auto _ : state) {
    if (!lua.ok() || lua.CallNumber("run") != expected) {
      state.SkipWithError("wrong result");
    }
  }
}

void LuaMatrixProduct(benchmark::State& state) { RunLuaMatrixProduct(state, ZorvikTest::kLuaMatrixChunk); }
BENCHMARK(LuaMatrixProduct)->Apply(ApplyRepetitions);

// The same product on nested Lua tables with the rows in locals, against the
// same script program.
void LuaNestedMatrixProduct(benchmark::State& state) {
  RunLuaMatrixProduct(state, ZorvikTest::kLuaNestedMatrixChunk);
}
BENCHMARK(LuaNestedMatrixProduct)->Apply(ApplyRepetitions);

double PowerSums() {
  double sums[8] = {};
  for (uint32_t i = 0; i < kPowerSumsLength; ++i) {
    const double x = ZorvikTest::ScriptPowerSumsInput(i);
    double power = x;
    for (int k = 0; k < 8; ++k) {
      // power already holds x for the first sum, so sums[k] collects x to the power k + 1. With x
      // = 2 the eight terms are 2, 4, 8 and so on up to 256.
      if (k > 0) {
        power = power * x;
      }
      sums[k] = sums[k] + power;
    }
  }
  // The eight sums are added from left to right. Another order could round differently and fail
  // the exact comparisons.
  double total = sums[0];
  for (int k = 1; k < 8; ++k) {
    total = total + sums[k];
  }
  return total;
}

void ScriptPowerSums(benchmark::State& state) {
  ScriptTestMachine machine;
  ScriptTestShell shell(machine, false);
  shell.SetStack(256);
  uint8_t* xs = machine.AddBlock(ScriptTestMachine::kDataId, kPowerSumsLength * 8);
  for (uint32_t i = 0; i < kPowerSumsLength; ++i) {
    const double x = ZorvikTest::ScriptPowerSumsInput(i);
    std::memcpy(xs + 8 * i, &x, 8);
  }
  ScriptAssembler a;
  ZorvikTest::WriteScriptPowerSums(a);
  a.Break();
  machine.AddCode(ScriptTestMachine::kCodeId, a.Finish());
  const double expected = PowerSums();
  for (auto _ : state) {
    shell.SetIp(0);
    shell.regs[1] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, 0);
    shell.regs[3] = kPowerSumsLength;
    // The accumulator holds the bit pattern of the total, so it is turned back into a double
    // before comparing.
    if (shell.Execute() != FLAG_BREAK || DoubleOf(shell.regs[REG_ACC]) != expected) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(ScriptPowerSums)->Apply(ApplyRepetitions);

void LuaPowerSums(benchmark::State& state) {
  LuaState lua(ZorvikTest::kLuaPowerSumsChunk);
  const double expected = PowerSums();
  for (auto _ : state) {
    if (!lua.ok() || lua.CallNumber("run") != expected) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(LuaPowerSums)->Apply(ApplyRepetitions);

int64_t TableCalls() {
  // Unsigned, so that overflow wraps, as Lua's 64-bit integers do. From 1, the steps for i = 0 to
  // 3 give 1, 0, 0 and -3 when read as signed; after i = 7 the value is 5.
  uint64_t acc = 1;
  for (int64_t i = 0; i < kTableCalls; ++i) {
    const auto u = static_cast<uint64_t>(i);
    switch (i & 3) {
      case 0: acc += u; break;
      case 1: acc ^= u; break;
      case 2: acc *= 3; break;
      default: acc -= u; break;
    }
  }
  return static_cast<int64_t>(acc);
}

void ScriptCallTable(benchmark::State& state) {
  ScriptTestMachine machine;
  ScriptTestShell shell(machine, false);
  shell.SetStack(256);
  const ZorvikTest::ScriptCallTable program = ZorvikTest::ScriptCallTableProgram();
  uint8_t* table = machine.AddBlock(ScriptTestMachine::kDataId, 4 * 8);
  for (int f = 0; f < 4; ++f) {
    // Entry f must lead to the function doing what case f of TableCalls does. The address is made
    // from the block's id and the function's offset alone, so the table can be filled before the
    // code is added.
    const uint64_t address = ScriptTestMachine::Address(ScriptTestMachine::kCodeId, program.functions[f]);
    std::memcpy(table + 8 * f, &address, 8);
  }
  machine.AddCode(ScriptTestMachine::kCodeId, program.code);
  const int64_t expected = TableCalls();
  for (auto _ : state) {
    shell.SetIp(0);
    shell.regs[1] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, 0);
    shell.regs[3] = kTableCalls;
    if (shell.Execute() != FLAG_BREAK || static_cast<int64_t>(shell.regs[REG_ACC]) != expected) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(ScriptCallTable)->Apply(ApplyRepetitions);

void LuaCallTable(benchmark::State& state) {
  LuaState lua(ZorvikTest::kLuaCallTableChunk);
  const int64_t expected = TableCalls();
  for (auto _ : state) {
    if (!lua.ok() || lua.Call("run", kTableCalls) != expected) {
      state.SkipWithError("wrong result");
    }
  }
}
BENCHMARK(LuaCallTable)->Apply(ApplyRepetitions);

// ---- plain C++ ----

__attribute__((noinline)) int64_t NativeFib(int64_t n) {
  return n < 2 ? n : NativeFib(n - 1) + NativeFib(n - 2);
}

void NativeFibBenchmark(benchmark::State& state) {
  int64_t n = kFibArgument;
  for (auto _ : state) {
    // Makes the compiler assume n may have changed, so it can't work out the result in advance or
    // move the call out of the loop.
    benchmark::DoNotOptimize(n);
    if (NativeFib(n) != kFibResult) {
      state.SkipWithError("wrong result");
    }
  }
}
// Reported as NativeFib, a name the measured function itself already takes in the code.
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
    // Nothing else uses the sum, so without this the compiler could drop the whole loop.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(NativeArraySum)->Apply(ApplyRepetitions);

}  // namespace
