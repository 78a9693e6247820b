// Tokenizing a generated 1 MB Palimor script (the token tree, comments kept
// as descriptions, the preprocessor on) against Lua 5.4's luaL_loadbuffer of
// the same statements written in Lua, in the same process. Five runs each on
// the engine heap; the medians go to docs/benchmarks.md as a ratio.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "allocator_scope.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_string.h"

namespace {

constexpr size_t kSourceBytes = 1 << 20;

// The same statements in both languages, numbered so no two lines repeat.
struct Sources {
  std::u16string palimor;
  std::string lua;
  Sources() {
    std::string palimorText;
    for (int i = 0; palimorText.size() < kSourceBytes; ++i) {
      std::string n = std::to_string(i);
      palimorText += "// step " + n + "\n";
      palimorText += "x" + n + " = 45 + y * (z - " + n + ") / 2.5;\n";
      palimorText += "if (x" + n + " > 10 && y != z) { s = \"text\" + x" + n + "; } else { t[" + n + "] = 0x1F; }\n";
      palimorText += "function f" + n + "(a, b) { return a * b + f(a, \"" + n + "\"); }\n";
      lua += "-- step " + n + "\n";
      lua += "x" + n + " = 45 + y * (z - " + n + ") / 2.5\n";
      lua += "if x" + n + " > 10 and y ~= z then s = \"text\" .. x" + n + " else t[" + n + "] = 0x1F end\n";
      lua += "function f" + n + "(a, b) return a * b + f(a, \"" + n + "\") end\n";
    }
    palimor.assign(palimorText.begin(), palimorText.end());
  }
};

const Sources& TheSources() {
  static const Sources sources;
  return sources;
}

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

void PalimorTokenize(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  const Sources& sources = TheSources();
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  for (auto _ : state) {
    SSystem::SParserErrorLogger logger;
    Palimor::PLScript script;
    {
      SSystem::SCriticalSection::Scope lock(machine->GetMachineLock());
      script.TokenizeText(machine->GetPreprocessorContext(), sources.palimor.c_str(), &logger);
    }
    if (logger.m_arrayErrors.GetLength() != 0) {
      state.SkipWithError("the script did not tokenize cleanly");
    }
    benchmark::DoNotOptimize(script.m_tokens.GetLength());
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sources.palimor.size() * 2));
}
BENCHMARK(PalimorTokenize)->Apply(ApplyRuns);

void LuaLoadBuffer(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  const Sources& sources = TheSources();
  lua_State* lua = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadbuffer(lua, sources.lua.data(), sources.lua.size(), "bench") != LUA_OK) {
      state.SkipWithError(lua_tostring(lua, -1));
    }
    lua_pop(lua, 1);
    lua_gc(lua, LUA_GCCOLLECT);
  }
  lua_close(lua);
}
BENCHMARK(LuaLoadBuffer)->Apply(ApplyRuns);

}  // namespace
