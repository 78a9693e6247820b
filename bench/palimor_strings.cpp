// String methods on a generated 1 MB text, called from script expressions
// (tokenized once, evaluated each time), against the Lua 5.4 string library
// doing the same from a compiled Lua chunk, in the same process: replace,
// indexOf, upper case, format and UTF-8 encoding. Five runs each on the engine heap; the
// medians go to docs/benchmarks.md as ratios.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "allocator_scope.h"
#include "lua_chunk_peer.h"
#include "common/palimor/pl_code_stream.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_parser_error.h"

namespace {

constexpr size_t kTextBytes = 1 << 20;

// Words in numbered lines, no line repeated; the searched word comes only
// at the end.
const std::string& TheText() {
  static const std::string text = [] {
    std::string made;
    for (int i = 0; made.size() < kTextBytes; ++i) {
      made += "alpha beta " + std::to_string(i) + " gamma delta, epsilon zeta eta theta\n";
    }
    made += "needle-end";
    return made;
  }();
  return text;
}

struct Case {
  const char* palimor;
  const char* lua;
};

constexpr Case kCases[] = {
    {"text.replace(\"alpha\", \"omega\")", "return (string.gsub(text, \"alpha\", \"omega\"))"},
    {"text.indexOf(\"needle-end\")", "return string.find(text, \"needle-end\", 1, true)"},
    {"text.toUpperCase()", "return string.upper(text)"},
    {"String.format(\"%d-%s-%x\", 12345, \"abc\", 255)", "return string.format(\"%d-%s-%x\", 12345, \"abc\", 255)"},
    // One UTF-8 pass over the text: encoding it into a new byte buffer
    // against Lua walking (and checking) its bytes as UTF-8.
    {"text.encodeTo(String.encodingUTF8)", "return utf8.len(text)"},
};

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
    benchmark->Args({1, i});
  }
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

void PalimorStrings(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  const Case& run = kCases[state.range(1)];
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  {
    Palimor::PLContext context(machine);
    std::u16string text(TheText().begin(), TheText().end());
    context.ReleaseObject(machine->CreateMember(&context, u"text", context.NewString(text.c_str())));
    std::string source(run.palimor);
    std::u16string source16(source.begin(), source.end());
    SSystem::SParserErrorLogger logger;
    Palimor::PLScript script;
    {
      SSystem::SCriticalSection::Scope lock(machine->GetMachineLock());
      script.TokenizeText(machine->GetPreprocessorContext(), source16.c_str(), &logger);
    }
    context.PushFrame(nullptr, Palimor::PLObject::Retain(machine), 0, true, nullptr);
    for (auto _ : state) {
      Palimor::PLCodeStream code(&script);
      Palimor::PLObject* result = context.Evaluate(code, 0);
      if (result == nullptr) {
        state.SkipWithError("the expression raised");
        break;
      }
      context.ReleaseObject(result);
    }
    context.PopFrame();
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
}
BENCHMARK(PalimorStrings)->Apply(ApplyRuns);

void LuaStrings(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  const Case& run = kCases[state.range(1)];
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  lua_pushlstring(lua, TheText().data(), TheText().size());
  lua_setglobal(lua, "text");
  RunLuaChunk(state, lua, run.lua);
}
BENCHMARK(LuaStrings)->Apply(ApplyRuns);

}  // namespace
