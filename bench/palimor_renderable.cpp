// Frames of 1,000 script-drawn sprites: each frame updates a root sprite
// whose children are 1,000 RenderableSprites of a script class, so that
// every child's "onTimer" runs, then asks every child for its update
// rectangle, so that every "getRenderRect" runs and fills its Rect; against
// Lua 5.4 calling the same two callbacks on 1,000 Lua objects per frame
// through lua_pcall. The frame is the engine's own update and measure pass
// without drawing: the hooks and their calls are what is timed. Argument 0
// chooses the standard allocator or the engine heap.
//
// ZORVIK_BENCH_EXTRA_FRAMES=N runs N more frames before the timed ones: two
// runs under a cache simulator that differ only in N differ by exactly N
// frames, which gives the per-frame figure without setup and teardown.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <lua.hpp>

#include "allocator_scope.h"
#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_initialize.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace {

constexpr int kSprites = 1000;

// One frame: the root's update (every child's onTimer), then every child's
// update rectangle (its getRenderRect); the rectangles the hooks gave.
int RunFrame(ZorvikGL::ZGLSprite& root) {
  root.FrameUpdate(16);
  int rectangles = 0;
  for (unsigned i = 0; i < root.GetChildCount(); ++i) {
    ZorvikGL::ZGLRect rect = {0, 0, -1, -1};
    rectangles += root.GetChildAt(i)->GetUpdateRect(&rect) ? 1 : 0;
  }
  return rectangles;
}

int ExtraFrames() {
  const char* text = std::getenv("ZORVIK_BENCH_EXTRA_FRAMES");
  return text != nullptr ? std::atoi(text) : 0;
}

void PalimorRenderableFrames(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  SSystem::Initialize();
  {
    ZorvikGL::ZGLSprite root;
    auto* machine = new Palimor::PLVirtualMachine;
    machine->RegisterBuiltinClasses(0x71);
    {
      Palimor::PLContext context(machine);
      context.ReleaseObject(
          machine->CreateMember(&context, u"root", Palimor::PLSpriteClass::NewBorrowedSprite(&context, &root)));
      machine->RunScriptText(&context,
                             u"class R extends RenderableSprite { var t = 0; var x = 0;"
                             u"  function onTimer(int msec) { t = t + msec; x = (x + 1) % 100; }"
                             u"  function getRenderRect(Rect rect) { rect.x = x; rect.y = 10; rect.w = 8;"
                             u"    rect.h = 8; return true; } }"
                             u"var all = new R[1000]; for (var i = 0; i < 1000; i = i + 1) { var r = new R();"
                             u"  all.push(r); root.addChild(r); }",
                             u"setup.txt");
      if (context.HasException() || root.GetChildCount() != kSprites) {
        state.SkipWithError("the sprites were not made");
      }
      for (int frame = ExtraFrames(); frame > 0; --frame) {
        benchmark::DoNotOptimize(RunFrame(root));
      }
      for (auto _ : state) {
        benchmark::DoNotOptimize(RunFrame(root));
      }
      machine->RunScriptText(&context, u"root.detachAllChildren(); all = null;", u"end.txt");
    }
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
  }
  SSystem::Finalize();
}
BENCHMARK(PalimorRenderableFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

constexpr const char* kLuaSprites =
    "sprites = {}\n"
    "local R = {}\n"
    "R.__index = R\n"
    "function R:onTimer(msec) self.t = self.t + msec; self.x = (self.x + 1) % 100 end\n"
    "function R:getRenderRect(rect) rect.x = self.x; rect.y = 10; rect.w = 8; rect.h = 8; return true end\n"
    "for i = 1, 1000 do sprites[i] = setmetatable({t = 0, x = 0, rect = {x = 0, y = 0, w = 0, h = 0}}, R) end\n";

// One callback of object i by name, through lua_pcall.
bool CallLua(lua_State* lua, int i, const char* name, bool withRect) {
  lua_rawgeti(lua, 1, i);
  lua_getfield(lua, -1, name);
  lua_pushvalue(lua, -2);
  if (withRect) {
    lua_getfield(lua, -1, "rect");
  } else {
    lua_pushinteger(lua, 16);
  }
  const bool ok = lua_pcall(lua, 2, 1, 0) == LUA_OK && lua_toboolean(lua, -1) != 0;
  lua_pop(lua, 2);
  return ok;
}

void LuaRenderableFrames(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_dostring(lua, kLuaSprites) != LUA_OK) {
    state.SkipWithError(lua_tostring(lua, -1));
  }
  lua_getglobal(lua, "sprites");
  for (auto _ : state) {
    int rectangles = 0;
    for (int i = 1; i <= kSprites; ++i) {
      CallLua(lua, i, "onTimer", false);
    }
    for (int i = 1; i <= kSprites; ++i) {
      rectangles += CallLua(lua, i, "getRenderRect", true) ? 1 : 0;
    }
    benchmark::DoNotOptimize(rectangles);
  }
  lua_close(lua);
}
BENCHMARK(LuaRenderableFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
