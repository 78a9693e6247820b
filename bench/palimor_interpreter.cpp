// Whole Palimor programs run by the interpreter against the same programs in
// Lua 5.4 (written with locals) in the same process: fib(27), a loop of 10 M
// additions, a million method calls on an object and a string built from
// 10,000 pieces, then a suite of one program per shape a script takes: each
// kind of loop, nested loops, if/else chains, switch, plain calls, method
// calls on an object's fields, closures, Integer and Number arithmetic,
// short strings, arrays, maps and members of objects. Each program is
// tokenized (or compiled, for Lua) once and run per iteration in a fresh
// top-level scope; each leaves its answer in `result` (Lua returns it), and
// the two answers are checked equal after the timed runs. Five runs each on
// the engine heap; the medians go to docs/benchmarks.md as ratios.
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
    {"function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } result = fib(27);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(27)"},
    {"var s = 0; var i = 0; while (i < 10000000) { s = s + i; i = i + 1; } result = s;",
     "local s, i = 0, 0 while i < 10000000 do s = s + i; i = i + 1 end return s"},
    {"class Counter { var n = 0; function add(k) { n = n + k; return n; } } var c = new Counter(); "
     "var i = 0; while (i < 1000000) { c.add(1); i = i + 1; } result = c.n;",
     "local Counter = {} Counter.__index = Counter "
     "function Counter.add(self, k) self.n = self.n + k return self.n end "
     "local c = setmetatable({n = 0}, Counter) "
     "local i = 0 while i < 1000000 do c:add(1) i = i + 1 end return c.n"},
    {"var s = \"\"; var i = 0; while (i < 10000) { s = s + i + \",\"; i = i + 1; } result = s;",
     "local s, i = '', 0 while i < 10000 do s = s .. i .. ',' i = i + 1 end return s"},
    // 4: a counted for loop.
    {"var s = 0; for (var i = 0; i < 5000000; i++) { s += i & 255; } result = s;",
     "local s = 0 for i = 0, 4999999 do s = s + (i & 255) end return s"},
    // 5: do-while inside a for: the Collatz steps of 1 to 19,999.
    {"var total = 0; for (var k = 1; k < 20000; k++) { var n = k; "
     "do { if ((n & 1) == 0) n = n >> 1; else n = 3 * n + 1; total++; } while (n > 1); } result = total;",
     "local total = 0 for k = 1, 19999 do local n = k "
     "repeat if n & 1 == 0 then n = n >> 1 else n = 3 * n + 1 end total = total + 1 until n <= 1 end "
     "return total"},
    // 6: nested loops.
    {"var s = 0; for (var i = 0; i < 1000; i++) { for (var j = 0; j < 1000; j++) { s += (i ^ j) & 15; } } "
     "result = s;",
     "local s = 0 for i = 0, 999 do for j = 0, 999 do s = s + ((i ~ j) & 15) end end return s"},
    // 7: an if/else chain in a while loop.
    {"var s = 0; var i = 0; while (i < 2000000) { var r = i % 7; "
     "if (r == 0) s += 1; else if (r == 1) s += 3; else if (r == 2) s -= 2; else if (r < 5) s += r; else s -= 1; "
     "i++; } result = s;",
     "local s, i = 0, 0 while i < 2000000 do local r = i % 7 "
     "if r == 0 then s = s + 1 elseif r == 1 then s = s + 3 elseif r == 2 then s = s - 2 "
     "elseif r < 5 then s = s + r else s = s - 1 end i = i + 1 end return s"},
    // 8: switch (Lua has none: the same tests as an elseif chain).
    {"var s = 0; for (var i = 0; i < 2000000; i++) { switch (i % 6) { case 0: s += 1; break; case 1: s += 2; break; "
     "case 2: case 3: s -= 1; break; case 4: s += 5; break; default: s += 0; } } result = s;",
     "local s = 0 for i = 0, 1999999 do local r = i % 6 "
     "if r == 0 then s = s + 1 elseif r == 1 then s = s + 2 elseif r == 2 or r == 3 then s = s - 1 "
     "elseif r == 4 then s = s + 5 else s = s + 0 end end return s"},
    // 9: a plain function of three arguments called in a loop.
    {"function mix(a, b, c) { return (a * 31 + b) ^ c; } var s = 0; "
     "for (var i = 0; i < 1000000; i++) { s = mix(s & 65535, i & 255, i); } result = s;",
     "local function mix(a, b, c) return (a * 31 + b) ~ c end local s = 0 "
     "for i = 0, 999999 do s = mix(s & 65535, i & 255, i) end return s"},
    // 10: a method reading and writing two Number fields of its object.
    {"class Spring { var x = 1.0; var v = 0.0; function step(dt) { v = v - x * dt; x = x + v * dt; } } "
     "var p = new Spring(); for (var i = 0; i < 1000000; i++) { p.step(0.001); } result = p.x;",
     "local Spring = {} Spring.__index = Spring "
     "function Spring.step(self, dt) self.v = self.v - self.x * dt self.x = self.x + self.v * dt end "
     "local p = setmetatable({x = 1.0, v = 0.0}, Spring) for i = 0, 999999 do p:step(0.001) end return p.x"},
    // 11: a closure counting in a variable of the function that made it.
    {"function counter(step) { var n = 0; return function() { n += step; return n; }; } "
     "var next = counter(3); var s = 0; for (var i = 0; i < 1000000; i++) { s = next() & 1048575; } result = s;",
     "local function counter(step) local n = 0 return function() n = n + step return n end end "
     "local next = counter(3) local s = 0 for i = 0, 999999 do s = next() & 1048575 end return s"},
    // 12: Integer arithmetic: a congruential generator folded into a hash.
    {"var x = 1; var h = 0; for (var i = 0; i < 2000000; i++) { x = (x * 1103515245 + 12345) & 0x7FFFFFFF; "
     "h = (h + (x >> 7)) % 1000003; } result = h;",
     "local x, h = 1, 0 for i = 0, 1999999 do x = (x * 1103515245 + 12345) & 0x7FFFFFFF "
     "h = (h + (x >> 7)) % 1000003 end return h"},
    // 13: Number arithmetic: two million terms of the Leibniz series.
    {"var s = 0.0; var sign = 1.0; for (var k = 0; k < 2000000; k++) { s += sign / (2 * k + 1); sign = -sign; } "
     "result = s;",
     "local s, sign = 0.0, 1.0 for k = 0, 1999999 do s = s + sign / (2 * k + 1) sign = -sign end return s"},
    // 14: short strings built from numbers and measured.
    {"var n = 0; for (var i = 0; i < 300000; i++) { var t = \"id\" + i; n += t.length(); } result = n;",
     "local n = 0 for i = 0, 299999 do local t = 'id' .. i n = n + #t end return n"},
    // 15: array reads and writes: the primes below 300,000 by sieve.
    {"var a = []; for (var i = 0; i <= 300000; i++) { a.push(1); } var count = 0; "
     "for (var i = 2; i <= 300000; i++) { if (a[i] == 1) { count++; "
     "for (var j = i * 2; j <= 300000; j += i) { a[j] = 0; } } } result = count;",
     "local a = {} for i = 1, 300000 do a[i] = 1 end local count = 0 "
     "for i = 2, 300000 do if a[i] == 1 then count = count + 1 "
     "for j = i * 2, 300000, i do a[j] = 0 end end end return count"},
    // 16: a map of eight String keys counted up.
    {"var keys = [\"red\", \"green\", \"blue\", \"cyan\", \"magenta\", \"yellow\", \"black\", \"white\"]; "
     "var m = new HashMap(); for (var i = 0; i < 8; i++) { m.put(keys[i], 0); } "
     "for (var i = 0; i < 500000; i++) { var k = keys[(i * 7) % 8]; m.put(k, m.get(k) + i % 3); } "
     "result = m.get(\"blue\") * 10 + m.get(\"white\");",
     "local keys = {'red', 'green', 'blue', 'cyan', 'magenta', 'yellow', 'black', 'white'} "
     "local m = {} for i = 1, 8 do m[keys[i]] = 0 end "
     "for i = 0, 499999 do local k = keys[(i * 7) % 8 + 1] m[k] = m[k] + i % 3 end "
     "return m['blue'] * 10 + m['white']"},
    // 17: members of an object read and written.
    {"var p = {x: 0, y: 0, z: 0}; for (var i = 0; i < 1000000; i++) { p.x = p.x + 1; "
     "p.y = (p.y + p.x) & 65535; p.z = p.z ^ p.y; } result = p.x + p.y + p.z;",
     "local p = {x = 0, y = 0, z = 0} for i = 0, 999999 do p.x = p.x + 1 "
     "p.y = (p.y + p.x) & 65535 p.z = p.z ~ p.y end return p.x + p.y + p.z"},
};

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  for (int i = 0; i < static_cast<int>(std::size(kPrograms)); ++i) {
    benchmark->Args({1, i});
  }
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->Iterations(1);
}

// Whether the script's `result` is the value the Lua chunk returns (run
// once more in a state of its own): the same Integer, the same Number to
// the bit, or the same text.
bool SameAnswer(Palimor::PLContext* context, Palimor::PLVirtualMachine* machine, const char* lua) {
  Palimor::PLObject* result = machine->GetMember(context, u"result");
  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  bool same = false;
  if (result != nullptr && luaL_dostring(state, lua) == LUA_OK) {
    int64_t integer = 0;
    double real = 0;
    if (lua_isinteger(state, -1)) {
      same = result->IsInteger() && result->GetInteger(integer) && integer == lua_tointeger(state, -1);
    } else if (lua_type(state, -1) == LUA_TNUMBER) {
      same = result->IsNumber() && result->GetReal(real) && real == lua_tonumber(state, -1);
    } else if (lua_type(state, -1) == LUA_TSTRING) {
      SSystem::SString text;
      std::string expected = lua_tostring(state, -1);
      same = result->ToString(text) && SSystem::SString(std::u16string(expected.begin(), expected.end()).c_str()) == text;
    }
  }
  lua_close(state);
  return same;
}

void PalimorProgram(benchmark::State& state) {
  const Program& run = kPrograms[state.range(1)];
  PalimorBench::RunPalimorProgram(state, run.palimor, "var result;", 0, {},
                                  [&](Palimor::PLVirtualMachine* machine, Palimor::PLContext* context) {
                                    if (!SameAnswer(context, machine, run.lua)) {
                                      state.SkipWithError("the answer differs from Lua's");
                                    }
                                  });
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
