// The cost of one call of a trivial binding from script code: a module's
// loop calls SSystem::Synchronism::Value (its object looked up by handle
// under the machine's lock, cast, its value read under its lock) 1,000
// times, against Lua 5.4 calling a C function that checks its userdata
// argument and returns an integer, 1,000 times from a Lua loop, in the same
// process; and the same loop calling a native that does nothing, which
// separates the machine's part of a call from the binding's. Each benchmark
// reports the time of one call.
//
// Also the image-buffer function zglBlendImageBuffer on 256 x 256 ARGB
// buffers in script memory, called from a module, against the same call
// made directly on buffers in host memory: what the binding adds to real
// pixel work; and the direct call on the same pixels in script memory,
// which leaves only the binding's share. The cases on 1 x 1 buffers give
// the fixed cost of the call from the host through the module into the
// binding, which a loaded machine's noise on the pixel work hides.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <lua.hpp>
#include <vector>

#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_image_buffer_record.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_synchronism_object.h"
#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "support/qys_script_program.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::At;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptProgram;

constexpr int64_t kCallsPerRun = 1000;

void ApplyBindingRepetitions(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
}

// Loads the module from bytes, starts the machine and attaches the module;
// false when the module is refused.
bool StartBindingMachine(QYSZorvik2::StandardVM& machine, QYSZorvik2::ExecutableModule& module,
                         std::vector<uint8_t> bytes) {
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  if (module.Load(&file) != 0) {
    return false;
  }
  machine.Initialize();
  machine.AttachModule(&module, -1);
  return true;
}

// values(count, object): calls the native count times with the object, as
// a compiler emits a method call (push "this", call, drop the slot).
std::vector<uint8_t> ValuesModule(const char16_t* native) {
  ScriptProgram p;
  p.Function(u"values");
  ScriptAssembler& a = p.code;
  const auto loop = a.NewLabel();
  a.Load(TYPE_64, 1, At(REG_SP, 8));
  a.Load(TYPE_64, 2, At(REG_SP, 16));
  a.MoveImmediate(3, 0);
  a.Bind(loop);
  a.Push(2);
  p.CallNative(native);
  a.AddSP(8);
  a.AddImmediate(3, 3, 1);
  a.Move(4, 3);
  a.Op2(OP_CMP_LT, 4, 1);
  a.CJump(4, loop);
  a.Ret();
  return p.Build();
}

// A native that does nothing: what the machine's call of a native costs
// without the binding's work.
const char16_t* EmptyNative(Context*, uint64_t*) { return nullptr; }

const QYSZorvik2::EXPORT_ENTRY kBenchExports[] = {
    {u"qys_nakedcall_Bench_Empty", reinterpret_cast<void*>(&EmptyNative)}};

void RunValues(benchmark::State& state, const char16_t* native) {
  QYSZorvik2Processor::Initialize();
  {
    QYSZorvik2::ExecutableModule module;
    QYSZorvik2::StandardVM machine;
    machine.export_table = kBenchExports;
    machine.export_count = 1;
    if (!StartBindingMachine(machine, module, ValuesModule(native))) {
      state.SkipWithError("module refused");
    }
    QYSZorvik2Processor::AssertLock();
    const uint64_t event = machine.RegisterObject(new QYSZorvik2::SignalEventObject, 0);
    QYSZorvik2Processor::AssertUnlock();
    const uint64_t address = machine.FindModuleFunction(u"values", nullptr);
    const uint64_t arguments[2] = {static_cast<uint64_t>(kCallsPerRun), event};
    for (auto _ : state) {
      benchmark::DoNotOptimize(machine.CallFunction(address, arguments, 2));
    }
    machine.Shutdown();
  }
  QYSZorvik2Processor::Finalize();
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kCallsPerRun),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BindingCallFromScript(benchmark::State& state) {
  RunValues(state, u"SSystem::Synchronism::Value");
}
BENCHMARK(BindingCallFromScript)->Apply(ApplyBindingRepetitions);

void EmptyNativeCallFromScript(benchmark::State& state) { RunValues(state, u"Bench::Empty"); }
BENCHMARK(EmptyNativeCallFromScript)->Apply(ApplyBindingRepetitions);

const char* const kLuaEventType = "Synchronism";

int LuaValue(lua_State* state) {
  const auto* value = static_cast<const int64_t*>(luaL_checkudata(state, 1, kLuaEventType));
  lua_pushinteger(state, static_cast<lua_Integer>(*value));
  return 1;
}

void BindingCallFromLua(benchmark::State& state) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  luaL_newmetatable(lua, kLuaEventType);
  lua_pop(lua, 1);
  lua_pushcfunction(lua, LuaValue);
  lua_setglobal(lua, "value");
  auto* event = static_cast<int64_t*>(lua_newuserdatauv(lua, sizeof(int64_t), 0));
  *event = 0;
  luaL_setmetatable(lua, kLuaEventType);
  lua_setglobal(lua, "event");
  luaL_dostring(lua,
                "function values(count, object) local value = value "
                "for i = 1, count do value(object) end end");
  for (auto _ : state) {
    lua_getglobal(lua, "values");
    lua_pushinteger(lua, kCallsPerRun);
    lua_getglobal(lua, "event");
    if (lua_pcall(lua, 2, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(lua, -1));
      break;
    }
  }
  lua_close(lua);
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kCallsPerRun),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BindingCallFromLua)->Apply(ApplyBindingRepetitions);

// The sides measured: the pixel work, and next to nothing.
void ApplyBlendSides(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(256)->Arg(1)->Apply(ApplyBindingRepetitions);
}

ZorvikGL::ZGLImageInfo BlendInfo(int side) {
  ZorvikGL::ZGLImageInfo info{};
  info.format = ZorvikGL::formatARGB;
  info.depth = 32;
  info.width = side;
  info.height = side;
  info.pitchPixel = 4;
  info.pitchLine = side * 4;
  return info;
}

uint32_t BlendBytes(int side) { return static_cast<uint32_t>(side) * static_cast<uint32_t>(side) * 4; }

void FillBlendPixels(uint8_t* pixels, uint32_t seed, int side) {
  for (uint32_t i = 0; i < BlendBytes(side); ++i) {
    pixels[i] = static_cast<uint8_t>(i * 7 + seed);
  }
}

// blend(destination record, source record): zglBlendImageBuffer at (0, 0)
// of the whole source, as a compiler emits the call.
std::vector<uint8_t> BlendModule() {
  ScriptProgram p;
  p.Function(u"blend");
  ScriptAssembler& a = p.code;
  a.Load(TYPE_64, 2, At(REG_SP, 8));
  a.Load(TYPE_64, 3, At(REG_SP, 16));
  a.MoveImmediate(1, 0);
  a.Push(1);
  a.Push(1);
  a.Push(1);
  a.Push(3);
  a.Push(2);
  p.CallNative(u"ZorvikGL::zglBlendImageBuffer");
  a.AddSP(40);
  a.Ret();
  return p.Build();
}

// Runs function() until the state ends; stops at a failure.
template <class Function>
void RunBlends(benchmark::State& state, Function function) {
  for (auto _ : state) {
    if (function() != 0) {
      state.SkipWithError("blend failed");
      break;
    }
  }
}

// Calls body(machine, records, buffers) on a started machine holding two
// buffers of the state's side in its memory: their records in script
// memory and engine records over the same pixels.
template <class Body>
void WithScriptBlendBuffers(benchmark::State& state, Body body) {
  QYSZorvik2Processor::Initialize();
  {
    QYSZorvik2::ExecutableModule module;
    QYSZorvik2::StandardVM machine;
    if (!StartBindingMachine(machine, module, BlendModule())) {
      state.SkipWithError("module refused");
    }
    const int side = static_cast<int>(state.range(0));
    const uint32_t size = BlendBytes(side);
    uint64_t records[2];
    ZorvikGL::ZGLImageBuffer buffers[2];
    for (int i = 0; i < 2; ++i) {
      const uint64_t pixels = machine.Allocate(size, 0);
      auto* host = static_cast<uint8_t*>(machine.TranslateAddress(pixels, size));
      FillBlendPixels(host, static_cast<uint32_t>(i), side);
      QYSZorvik2::IMAGE_BUFFER record{};
      record.info = BlendInfo(side);
      record.pixels = pixels;
      records[i] = machine.Allocate(sizeof record, 0);
      std::memcpy(machine.TranslateAddress(records[i], sizeof record), &record, sizeof record);
      buffers[i].InitFromInfo(record.info);
      buffers[i].pPixels = host;
    }
    body(machine, records, buffers);
    machine.Shutdown();
  }
  QYSZorvik2Processor::Finalize();
}

void BlendFromScript(benchmark::State& state) {
  WithScriptBlendBuffers(state, [&state](QYSZorvik2::StandardVM& machine, const uint64_t* records,
                                         ZorvikGL::ZGLImageBuffer*) {
    const uint64_t address = machine.FindModuleFunction(u"blend", nullptr);
    RunBlends(state, [&] { return machine.CallFunction(address, records, 2); });
  });
}
BENCHMARK(BlendFromScript)->Apply(ApplyBlendSides);

// The direct call on the pixels the script blends: what the binding adds,
// without the difference that where the pixels lie makes.
void BlendDirectOnScriptMemory(benchmark::State& state) {
  WithScriptBlendBuffers(state, [&state](QYSZorvik2::StandardVM&, const uint64_t*,
                                         ZorvikGL::ZGLImageBuffer* buffers) {
    RunBlends(state, [buffers] { return zglBlendImageBuffer(&buffers[0], &buffers[1], 0, 0, nullptr); });
  });
}
BENCHMARK(BlendDirectOnScriptMemory)->Apply(ApplyBlendSides);

void BlendDirect(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  std::vector<uint8_t> pixels[2];
  ZorvikGL::ZGLImageBuffer buffers[2];
  for (int i = 0; i < 2; ++i) {
    pixels[i].resize(BlendBytes(side));
    FillBlendPixels(pixels[i].data(), static_cast<uint32_t>(i), side);
    buffers[i].InitFromInfo(BlendInfo(side));
    buffers[i].pPixels = pixels[i].data();
  }
  RunBlends(state, [&buffers] { return zglBlendImageBuffer(&buffers[0], &buffers[1], 0, 0, nullptr); });
}
BENCHMARK(BlendDirect)->Apply(ApplyBlendSides);

}  // namespace
