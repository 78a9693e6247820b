// Mouse-move events dispatched through an engine sprite to a script's
// SpriteMouseListener handler (the handler found, the sprite wrapper and
// the value arguments handed to it, each event on a context as new),
// against Lua 5.4 calling a Lua handler with the same four arguments
// through lua_pcall the same number of times. Argument 0 chooses the standard allocator or
// the engine heap.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "allocator_scope.h"
#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_initialize.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace {

constexpr int kEvents = 100000;

void PalimorMouseMoves(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  SSystem::Initialize();
  {
    ZorvikGL::ZGLSprite sprite;
    auto* machine = new Palimor::PLVirtualMachine;
    machine->RegisterBuiltinClasses(0x51);
    {
      Palimor::PLContext context(machine);
      context.ReleaseObject(
          machine->CreateMember(&context, u"s", Palimor::PLSpriteClass::NewBorrowedSprite(&context, &sprite)));
      machine->RunScriptText(&context,
                             u"var moves = 0; class L extends SpriteMouseListener {"
                             u"  function onMouseMove(Sprite sprite, double x, double y, long flags) {"
                             u"    moves = moves + 1; return false; } }"
                             u"var l = new L(); s.attachMouseListener(l);",
                             u"setup.txt");
      if (context.HasException() || sprite.GetMouseListener() == nullptr) {
        state.SkipWithError("the listener was not attached");
      }
      for (auto _ : state) {
        bool handled = false;
        for (int i = 0; i < kEvents && sprite.GetMouseListener() != nullptr; ++i) {
          handled |= sprite.OnMouseMove(i & 0xFF, i >> 8, 1, 0);
        }
        benchmark::DoNotOptimize(handled);
      }
    }
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
  }
  SSystem::Finalize();
}
BENCHMARK(PalimorMouseMoves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void LuaMouseMoves(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_dostring(lua, "moves = 0; function onMouseMove(sprite, x, y, flags) moves = moves + 1; return false end") !=
      LUA_OK) {
    state.SkipWithError(lua_tostring(lua, -1));
  }
  lua_newtable(lua);
  const int sprite = luaL_ref(lua, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    bool handled = false;
    for (int i = 0; i < kEvents; ++i) {
      lua_getglobal(lua, "onMouseMove");
      lua_rawgeti(lua, LUA_REGISTRYINDEX, sprite);
      lua_pushnumber(lua, i & 0xFF);
      lua_pushnumber(lua, i >> 8);
      lua_pushinteger(lua, 1);
      if (lua_pcall(lua, 4, 1, 0) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        break;
      }
      handled |= lua_toboolean(lua, -1) != 0;
      lua_pop(lua, 1);
    }
    benchmark::DoNotOptimize(handled);
  }
  lua_close(lua);
}
BENCHMARK(LuaMouseMoves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
