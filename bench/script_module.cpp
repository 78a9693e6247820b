// Loading a compiled script module against Lua 5.4 loading a precompiled
// chunk of the same program. The module (1 MiB of code in about 9,000
// functions, written with the test assembler and the module writer as a
// compiler would emit it: loads and stores, arithmetic, a loop, a call,
// relocated data addresses, system calls and class indices) is read from
// memory, verified and linked; Lua loads the stripped dump (what "luac -s"
// writes) of a program of as many functions doing the same. Both report the
// time for the whole program and the bytes per second of their compiled
// form (the module's code, Lua's chunk), whose ratio compares the time per
// MiB.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/system/s_memory_reference_file.h"
#include "support/qys_module_writer.h"
#include "support/qys_script_assembler.h"
#include "allocator_scope.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::At;
using ZorvikTest::AtIndex;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptModuleWriter;

constexpr uint32_t kTargetCodeBytes = 1 << 20;
constexpr double kMiB = 1024.0 * 1024.0;

std::u16string FunctionName(uint32_t i) {
  const std::string text = "Module::function_" + std::to_string(i);
  return std::u16string(text.begin(), text.end());
}

// One function body: a frame, a loop over a table in the globals, a call of
// the function before it, a system call and a class index.
void WriteFunction(ScriptAssembler& a, ScriptModuleWriter& writer, uint32_t index,
                   const std::vector<ScriptAssembler::Label>& starts) {
  a.Bind(starts[index]);
  const auto loop = a.NewLabel();
  const auto done = a.NewLabel();
  a.PushMany(1, 6);
  a.Move(9, 8);
  const uint32_t table = a.Here() + 2;
  a.MoveImmediate(1, uint64_t{0x04000000} << 32 | (index * 16 % 4096));
  writer.relocations[1].push_back(table + 4);
  a.MoveImmediate(2, 0);
  a.AddImmediate(3, 240, static_cast<int32_t>(index % 13 + 3));
  a.Bind(loop);
  a.Load(TYPE_64, 4, AtIndex(1, 2, 3));
  a.MulImmediate(4, 4, 3);
  a.Op2(OP_ADD, 5, 4);
  a.StoreFrame(TYPE_64, -16, 5);
  a.AddImmediate(2, 2, 1);
  a.Move(6, 2);
  a.Op2(OP_CMP_LT, 6, 3);
  a.CJump(6, loop);
  a.LoadFrame(TYPE_INT32, 5, -16);
  a.Op2(OP_CMP_EQ, 5, 240);
  a.CJump(5, done);
  if (index > 0) {
    a.Call(starts[index - 1]);
  }
  writer.natives[0].positions.push_back(a.Here() + 1);
  a.SystemCall(static_cast<int32_t>(index % 3));
  writer.classPositions.push_back(a.Here() + 3);
  a.AddImmediate(0, 240, static_cast<int32_t>(index % 2));
  a.Store(TYPE_64, At(1, 8), 0);
  a.Bind(done);
  a.PopMany(1, 6);
  a.Ret();
}

struct GeneratedModule {
  std::vector<uint8_t> bytes;
  size_t codeBytes = 0;
  size_t fileBytes = 0;
  uint32_t functions = 0;
};

GeneratedModule MakeModule() {
  ScriptModuleWriter writer;
  writer.natives.push_back({{u"SSystem::Trace", u"memmove", u"SSystem::CurrentMilliSec"}, {}});
  writer.classNames = {u"SSystem::Buffer", u"SSystem::Reference"};
  writer.globals.assign(4096 + 64, 0);
  ScriptAssembler a;
  std::vector<ScriptAssembler::Label> starts;
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; a.Here() < kTargetCodeBytes; ++i) {
    starts.push_back(a.NewLabel());
    offsets.push_back(a.Here());
    WriteFunction(a, writer, i, starts);
  }
  writer.image = a.Finish();
  for (uint32_t i = 0; i < offsets.size(); ++i) {
    const uint32_t end = i + 1 < offsets.size() ? offsets[i + 1] : static_cast<uint32_t>(writer.image.size());
    writer.functions.push_back({FunctionName(i), offsets[i], end - offsets[i], 0x20, {}});
  }
  writer.main = offsets.back();
  writer.initFunctions = {offsets[0]};
  GeneratedModule module;
  module.bytes = writer.Write().bytes;
  module.fileBytes = module.bytes.size();
  module.codeBytes = writer.image.size();
  module.functions = static_cast<uint32_t>(offsets.size());
  return module;
}

const GeneratedModule& Module() {
  static const GeneratedModule module = MakeModule();
  return module;
}

void ScriptModuleLoad(benchmark::State& state) {
  const GeneratedModule& generated = Module();
  const BenchAllocatorScope hooks(state);
  std::vector<uint8_t> bytes = generated.bytes;
  for (auto _ : state) {
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    QYSZorvik2::ExecutableModule module;
    if (module.Load(&file) != 0) {
      state.SkipWithError("refused");
      break;
    }
    SSystem::SSortedStringTable constructors;
    SSystem::SSortedStringTable natives;
    module.LinkIndices(0, constructors, natives);
    SSystem::SPointerArray<QYSZorvik2::ExecutableModule> modules;
    modules.Add(&module);
    benchmark::DoNotOptimize(module.LinkImports(modules));
    state.PauseTiming();  // the module's release is not loading
    module.Clear();
    state.ResumeTiming();
  }
  state.counters["code_MiB"] = static_cast<double>(generated.codeBytes) / kMiB;
  state.counters["file_MiB"] = static_cast<double>(generated.fileBytes) / kMiB;
  state.counters["functions"] = generated.functions;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * generated.codeBytes));
}

// ---- Lua 5.4 ----

// Functions of the same shape: a loop over a table, a call of the function
// before, a library call and a constant.
std::string LuaProgram(uint32_t functions) {
  std::string source = "local t = {}\nfor i = 1, 4096 do t[i] = i end\nlocal f = {}\n";
  for (uint32_t i = 0; i < functions; ++i) {
    const std::string n = std::to_string(i);
    source += "f[" + n + "] = function(a, b)\n";
    source += "  local s = 0\n";
    source += "  for i = 1, " + std::to_string(i % 13 + 3) + " do s = s + t[(i + " + n + ") % 4096 + 1] * 3 end\n";
    source += "  if s == 0 then return 0 end\n";
    if (i > 0) {
      source += "  s = s + f[" + std::to_string(i - 1) + "](s, b)\n";
    }
    source += "  t[1] = math.max(s, " + std::to_string(i % 2) + ")\n";
    source += "  return s\nend\n";
  }
  source += "return f\n";
  return source;
}

int LuaWriteChunk(lua_State*, const void* data, size_t size, void* out) {
  auto* bytes = static_cast<std::string*>(out);
  bytes->append(static_cast<const char*>(data), size);
  return 0;
}

struct LuaProgramChunk {
  std::string bytes;
  uint32_t functions = 0;
};

// The stripped dump of the same program: as many functions as the module,
// each doing what a module function does.
LuaProgramChunk LuaChunk() {
  const uint32_t functions = Module().functions;
  lua_State* lua = luaL_newstate();
  const std::string source = LuaProgram(functions);
  std::string chunk;
  const bool dumped = luaL_loadbuffer(lua, source.data(), source.size(), "program") == LUA_OK &&
                      lua_dump(lua, LuaWriteChunk, &chunk, 1) == 0;
  lua_close(lua);
  return dumped ? LuaProgramChunk{chunk, functions} : LuaProgramChunk{};
}

void LuaChunkLoad(benchmark::State& state) {
  static const LuaProgramChunk program = LuaChunk();
  const std::string& chunk = program.bytes;
  if (chunk.empty()) {
    state.SkipWithError("no chunk");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    lua_State* lua = luaL_newstate();
    state.ResumeTiming();
    std::string_view rest = chunk;
    if (lua_load(lua, [](lua_State*, void* data, size_t* size) -> const char* {
          auto* left = static_cast<std::string_view*>(data);
          *size = left->size();
          const char* bytes = left->empty() ? nullptr : left->data();
          *left = {};
          return bytes;
        }, &rest, "chunk", "b") != LUA_OK) {
      state.SkipWithError("lua_load failed");
    }
    state.PauseTiming();
    lua_close(lua);
    state.ResumeTiming();
  }
  state.counters["chunk_MiB"] = static_cast<double>(chunk.size()) / kMiB;
  state.counters["functions"] = program.functions;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
}

void ApplyModuleRepetitions(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

// Argument 0: the memory hooks on the standard allocator; 1: on the engine
// heap, as the program runs.
BENCHMARK(ScriptModuleLoad)->Arg(0)->Arg(1)->Apply(ApplyModuleRepetitions);
BENCHMARK(LuaChunkLoad)->Apply(ApplyModuleRepetitions);

}  // namespace
