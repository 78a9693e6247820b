// The message-script kernel against Lua 5.4 coroutines in the same process:
// 1,000 threads each run a loop of `eval`, `if` (with a `nop` body) and
// `fwait`, one loop pass per turn, 100 turns per iteration; the Lua side
// runs 1,000 coroutines through the same control flow, the expression and
// the condition as Lua function calls and one resume and yield per wait. A
// pass is five commands on both sides (the loop, the statement, the test,
// its body and the wait), so the ratio of the times is the ratio per
// executed command. The "constant" case evaluates literals only and so
// shows the kernel's own share. Engine heap (argument 1), medians of five.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstring>
#include <string>

#include "allocator_scope.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/system/s_smart_buffer.h"

namespace {

constexpr int kThreads = 1000;
constexpr int kTurns = 100;

struct Case {
  const char* module;
  const char* luaSetup;
};

constexpr Case kCases[] = {
    {"<qglx_script><code><while><eval src=\"x = x + 1\"/><if cond=\"x &gt; 0\"><nop/></if><fwait/></while>"
     "</code></qglx_script>",
     "x = 0 local function f() x = x + 1 end local function g() return x > 0 end "},
    {"<qglx_script><code><while><eval src=\"1\"/><if cond=\"true\"><nop/></if><fwait/></while>"
     "</code></qglx_script>",
     "local function f() return 1 end local function g() return true end "},
};

class OneModule : public QuillasteenGL::QGLModuleManager {
 public:
  explicit OneModule(const char* text) : m_text(text) {}
  SSystem::SFileInterface* OpenModuleFile(const char16_t*) override {
    auto* file = new SSystem::SSmartBuffer;
    file->Write(m_text, static_cast<unsigned>(std::strlen(m_text)));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }

 private:
  const char* m_text;
};

void KernelThreads(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  const Case& run = kCases[state.range(1)];
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  {
    OneModule manager(run.module);
    QuillasteenGL::QGLKernel kernel;
    kernel.Attach(machine, nullptr, &manager);
    kernel.AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor");
    kernel.GetContext()->ReleaseObject(
        machine->CreateMember(kernel.GetContext(), u"x", kernel.GetContext()->NewNumber(0)));
    for (int i = 0; i < kThreads; ++i) {
      kernel.CreateThread(u"loop", nullptr, nullptr, nullptr);
    }
    for (auto _ : state) {
      for (int turn = 0; turn < kTurns; ++turn) {
        kernel.ExecuteThreads();
      }
    }
    Palimor::PLObject* x = machine->GetMember(kernel.GetContext(), u"x");
    int64_t count = 0;
    if (x == nullptr || !x->GetInteger(count) || (state.range(1) == 0 && count < kThreads * kTurns)) {
      state.SkipWithError("the statements did not run");
    }
    kernel.GetContext()->ReleaseObject(x);
    if (kernel.GetThreadCount() != kThreads) {
      state.SkipWithError("threads ended");
    }
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  state.SetItemsProcessed(state.iterations() * kThreads * kTurns * 5);
}

void LuaCoroutines(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  const Case& run = kCases[state.range(1)];
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  std::string setup = std::string(run.luaSetup) +
                      "threads = {} for i = 1, " + std::to_string(kThreads) +
                      " do threads[i] = coroutine.create(function() while true do f() if g() then end "
                      "coroutine.yield() end end) end";
  if (luaL_dostring(lua, setup.c_str()) != LUA_OK) {
    state.SkipWithError(lua_tostring(lua, -1));
  }
  std::string turns = "local resume = coroutine.resume for t = 1, " + std::to_string(kTurns) +
                      " do for i = 1, #threads do resume(threads[i]) end end";
  if (luaL_loadstring(lua, turns.c_str()) != LUA_OK) {
    state.SkipWithError(lua_tostring(lua, -1));
  }
  int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(lua, 0, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(lua, -1));
      break;
    }
  }
  lua_close(lua);
  state.SetItemsProcessed(state.iterations() * kThreads * kTurns * 5);
}

void ApplyRuns(benchmark::internal::Benchmark* benchmark) {
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
    benchmark->Args({1, i});
  }
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

BENCHMARK(KernelThreads)->Apply(ApplyRuns);
BENCHMARK(LuaCoroutines)->Apply(ApplyRuns);

}  // namespace
