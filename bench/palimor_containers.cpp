// Palimor's arrays and hash maps used the way scripts use them, each case a
// whole program run by the interpreter, against the same program on Lua 5.4
// tables in the same process: a million appends to an array, a million reads
// at pseudo-random indexes of a 65,536-element array, and a million puts then
// gets of distinct string keys in a HashMap. Programs are tokenized (or
// compiled, for Lua) once and run per iteration. Five runs each on the engine
// heap; the medians go to docs/benchmarks.md as ratios.
#include <iterator>

#include "lua_chunk_peer.h"
#include "palimor_bench_support.h"

namespace {

struct Program {
  const char* palimor;
  const char* lua;
};

constexpr Program kPrograms[] = {
    {"var a = []; var i = 0; while (i < 1000000) { a.push(i); i = i + 1; }",
     "local a, i = {}, 0 while i < 1000000 do a[#a + 1] = i i = i + 1 end return #a"},
    {"var a = []; var i = 0; while (i < 65536) { a.push(i); i = i + 1; } "
     "var j = 1; var s = 0; i = 0; "
     "while (i < 1000000) { j = (j * 1103515245 + 12345) & 0x7FFFFFFF; s = s + a[j & 65535]; i = i + 1; }",
     "local a, i = {}, 0 while i < 65536 do a[i + 1] = i i = i + 1 end "
     "local j, s = 1, 0 i = 0 "
     "while i < 1000000 do j = (j * 1103515245 + 12345) & 0x7FFFFFFF s = s + a[(j & 65535) + 1] i = i + 1 end "
     "return s"},
    {"var m = new HashMap(); var i = 0; while (i < 1000000) { m.put(\"k\" + i, i); i = i + 1; } "
     "var s = 0; i = 0; while (i < 1000000) { s = s + m.get(\"k\" + i); i = i + 1; }",
     "local m, i = {}, 0 while i < 1000000 do m['k' .. i] = i i = i + 1 end "
     "local s = 0 i = 0 while i < 1000000 do s = s + m['k' .. i] i = i + 1 end return s"},
};

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  for (int i = 0; i < static_cast<int>(std::size(kPrograms)); ++i) {
    benchmark->Args({1, i});
  }
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->Iterations(1);
}

void PalimorContainers(benchmark::State& state) {
  PalimorBench::RunPalimorProgram(state, kPrograms[state.range(1)].palimor);
}
BENCHMARK(PalimorContainers)->Apply(ApplyRuns);

void LuaContainers(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  RunLuaChunk(state, lua, kPrograms[state.range(1)].lua);
}
BENCHMARK(LuaContainers)->Apply(ApplyRuns);

}  // namespace
