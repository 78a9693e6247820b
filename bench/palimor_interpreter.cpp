// Whole Palimor programs run by the interpreter against the same programs in
// Lua 5.4 in the same process: fib(27), a loop of 10 M additions, a million
// method calls on an object and a string built from 10,000 pieces. Each
// program is tokenized (or compiled, for Lua) once and run per iteration in
// a fresh top-level scope. Five runs each on the engine heap; the medians go
// to docs/benchmarks.md as ratios.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "allocator_scope.h"
#include "lua_chunk_peer.h"
#include "palimor_bench_support.h"

namespace {

struct Program {
  const char* palimor;
  const char* lua;
};

constexpr Program kPrograms[] = {
    {"function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } var r = fib(27);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(27)"},
    {"var s = 0; var i = 0; while (i < 10000000) { s = s + i; i = i + 1; }",
     "local s, i = 0, 0 while i < 10000000 do s = s + i; i = i + 1 end return s"},
    {"class Counter { var n = 0; function add(k) { n = n + k; return n; } } var c = new Counter(); "
     "var i = 0; while (i < 1000000) { c.add(1); i = i + 1; }",
     "local Counter = {} Counter.__index = Counter "
     "function Counter.add(self, k) self.n = self.n + k return self.n end "
     "local c = setmetatable({n = 0}, Counter) "
     "local i = 0 while i < 1000000 do c:add(1) i = i + 1 end return c.n"},
    {"var s = \"\"; var i = 0; while (i < 10000) { s = s + i + \",\"; i = i + 1; }",
     "local s, i = '', 0 while i < 10000 do s = s .. i .. ',' i = i + 1 end return s"},
};

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  for (int i = 0; i < static_cast<int>(std::size(kPrograms)); ++i) {
    benchmark->Args({1, i});
  }
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->Iterations(1);
}

void PalimorProgram(benchmark::State& state) {
  PalimorBench::RunPalimorProgram(state, kPrograms[state.range(1)].palimor);
}
BENCHMARK(PalimorProgram)->Apply(ApplyRuns);

void LuaProgram(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  const Program& run = kPrograms[state.range(1)];
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  RunLuaChunk(state, lua, run.lua);
}
BENCHMARK(LuaProgram)->Apply(ApplyRuns);

}  // namespace
