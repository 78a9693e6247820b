// Palimor's value objects against Lua 5.4 in the same process: 100,000
// members created in one object's member table and looked up again in a
// random order (Lua: lua_setfield / lua_getfield on one table), and a million
// numbers taken from and given back to a context's pools (Lua: lua_pushnumber
// / lua_pop). Each runs five times on the engine heap; the medians go to
// docs/benchmarks.md as ratios.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "allocator_scope.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_virtual_machine.h"

namespace {

constexpr int kMembers = 100000;
constexpr int kValues = 1000000;

// Member names and the order they are looked up in, the same for both.
struct Names {
  std::vector<std::string> bytes;
  std::vector<std::u16string> units;
  std::vector<int> lookups;
  Names() {
    std::mt19937 random(7);
    for (int i = 0; i < kMembers; ++i) {
      std::string name = "member" + std::to_string(random() % 1000000) + "_" + std::to_string(i);
      bytes.push_back(name);
      units.push_back(std::u16string(name.begin(), name.end()));
      lookups.push_back(i);
    }
    std::shuffle(lookups.begin(), lookups.end(), random);
  }
};

const Names& TheNames() {
  static const Names names;
  return names;
}

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

void PalimorMemberTable(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  const Names& names = TheNames();
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  {
    Palimor::PLContext context(machine);
    for (auto _ : state) {
      auto* object = new Palimor::PLGenericObject(nullptr, Palimor::typeGenericObject);
      for (int i = 0; i < kMembers; ++i) {
        context.ReleaseObject(object->CreateMember(&context, names.units[i].c_str(), context.NewNumber(i)));
      }
      int64_t sum = 0;
      for (int i : names.lookups) {
        Palimor::PLObject* value = object->GetMember(&context, names.units[i].c_str());
        int64_t integer = 0;
        value->GetInteger(integer);
        sum += integer;
        context.ReleaseObject(value);
      }
      benchmark::DoNotOptimize(sum);
      context.ReleaseObject(object);
    }
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
}
BENCHMARK(PalimorMemberTable)->Apply(ApplyRuns);

void LuaMemberTable(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  const Names& names = TheNames();
  lua_State* lua = luaL_newstate();
  for (auto _ : state) {
    lua_createtable(lua, 0, 0);
    for (int i = 0; i < kMembers; ++i) {
      lua_pushnumber(lua, i);
      lua_setfield(lua, -2, names.bytes[i].c_str());
    }
    lua_Number sum = 0;
    for (int i : names.lookups) {
      lua_getfield(lua, -1, names.bytes[i].c_str());
      sum += lua_tonumber(lua, -1);
      lua_pop(lua, 1);
    }
    benchmark::DoNotOptimize(sum);
    lua_pop(lua, 1);
    lua_gc(lua, LUA_GCCOLLECT);
  }
  lua_close(lua);
}
BENCHMARK(LuaMemberTable)->Apply(ApplyRuns);

void PalimorValuePool(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  {
    Palimor::PLContext context(machine);
    for (auto _ : state) {
      for (int i = 0; i < kValues; ++i) {
        Palimor::PLObject* number = context.NewReal(i);
        benchmark::DoNotOptimize(number);
        context.ReleaseObject(number);
      }
    }
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
}
BENCHMARK(PalimorValuePool)->Apply(ApplyRuns);

void LuaValueStack(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  lua_State* lua = luaL_newstate();
  for (auto _ : state) {
    for (int i = 0; i < kValues; ++i) {
      lua_pushnumber(lua, i);
      benchmark::DoNotOptimize(lua_tonumber(lua, -1));
      lua_pop(lua, 1);
    }
  }
  lua_close(lua);
}
BENCHMARK(LuaValueStack)->Apply(ApplyRuns);

}  // namespace
