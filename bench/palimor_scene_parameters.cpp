// 10,000 parameter accesses of a scene item from a script: 5,000 rounds of
// writing and reading back the item's transparency, a scalar parameter of
// the item of a composition loaded through a composition manager, through
// "SceneItem" ("setScalarParameter", "getScalarParameter"), each member
// under the scene's frame lock as it runs beside a drawing thread. Lua 5.4
// makes the same calls on the same kind of item through thin C bindings
// that take the same lock around the same engine accessors. Both loops are
// functions of their language, called once per iteration. Argument 0
// chooses the standard allocator or the engine heap.
#include <benchmark/benchmark.h>

#include <cmath>
#include <lua.hpp>
#include <memory>

#include "allocator_scope.h"
#include "common/palimor/classes/pl_scene_class_support.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_synchronism.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"

namespace {

using ZorvikGL::S3DScene;
using ZorvikGL::S3DSceneComposer;

constexpr int kRounds = 5000;

const char kDocument[] =
    "<scene><compositions><composition id='main'><space><children><model id='box'/></children></space>"
    "</composition></compositions></scene>";

// The document with its composition in a scene.
struct Loaded {
  S3DScene scene;
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer* document = nullptr;
  std::unique_ptr<S3DSceneComposer::Composition> composition;
  S3DSceneComposer::ItemSerializer* item = nullptr;

  Loaded() {
    SSystem::SSmartBuffer file;
    file.Write(kDocument, sizeof kDocument - 1);
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    document = manager.LoadComposer(u"bench.xml", &file);
    if (document == nullptr) {
      return;
    }
    composition.reset(document->CreateComposition(document->FindComposition(u"main", false), nullptr, false));
    if (composition != nullptr && scene.GetRootSpace().AddChildSpace(composition.get()) == 0) {
      item = composition->FindItem(u"box");
    }
  }
  ~Loaded() {
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition.get());
    }
    composition.reset();
    if (document != nullptr) {
      manager.ReleaseComposer(document);
    }
  }
};

constexpr const char16_t* kSetup =
    uR"(
var tr = item.findParameterID(SceneItem.paramTransparency);
var total = 0;
function rounds() {
  for (var i = 0; i < 5000; i++) {
    item.setScalarParameter(tr, (i & 255) / 256);
    total = total + item.getScalarParameter(tr);
  }
}
)";

void PalimorSceneParameters(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  SSystem::Initialize();
  {
    Loaded loaded;
    auto* machine = new Palimor::PLVirtualMachine;
    machine->RegisterBuiltinClasses(0x31 | 0x80);
    {
      Palimor::PLContext context(machine);
      Palimor::PLObject* item =
          Palimor::NewSceneScriptObject(&context, static_cast<S3DSceneComposer::Parameter*>(loaded.item));
      context.ReleaseObject(machine->CreateMember(&context, u"item", item));
      machine->RunScriptText(&context, kSetup, u"setup.txt");
      Palimor::PLPreparedScript rounds;
      if (loaded.item == nullptr || context.HasException() || rounds.Prepare(machine, u"rounds();") != 0) {
        state.SkipWithError("the script did not set up");
      }
      for (auto _ : state) {
        if (!rounds.IsReady()) {
          break;
        }
        rounds.GetCode().SetCursor(0);
        context.RunCode(rounds.GetCode(), nullptr);
        if (context.HasException()) {
          state.SkipWithError("the rounds raised");
          break;
        }
      }
      state.counters["accesses"] = 2 * kRounds;
    }
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
  }
  SSystem::Finalize();
}
BENCHMARK(PalimorSceneParameters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// ---- the Lua peer: the item on the C side, each access under the frame
// lock as the script's members hold it.

S3DSceneComposer::ItemSerializer* ItemOf(lua_State* lua) {
  return static_cast<S3DSceneComposer::ItemSerializer*>(lua_touserdata(lua, lua_upvalueindex(1)));
}

// set(index, value)
int LuaSet(lua_State* lua) {
  S3DSceneComposer::ItemSerializer* item = ItemOf(lua);
  const auto index = static_cast<uint32_t>(luaL_checkinteger(lua, 1));
  const double value = luaL_checknumber(lua, 2);
  S3DScene::WaitFrameLock(nullptr, SSystem::WAIT_INFINITE);
  item->SetScalarParameter(index, value);
  S3DScene::ReleaseFrameLock(nullptr);
  return 0;
}

// get(index) -> value
int LuaGet(lua_State* lua) {
  S3DSceneComposer::ItemSerializer* item = ItemOf(lua);
  const auto index = static_cast<uint32_t>(luaL_checkinteger(lua, 1));
  S3DScene::WaitFrameLock(nullptr, SSystem::WAIT_INFINITE);
  const double value = item->GetScalarParameter(index);
  S3DScene::ReleaseFrameLock(nullptr);
  lua_pushnumber(lua, value);
  return 1;
}

constexpr const char* kLuaRounds =
    "total = 0\n"
    "function rounds()\n"
    "  for i = 0, 4999 do\n"
    "    item.set(tr, (i & 255) / 256)\n"
    "    total = total + item.get(tr)\n"
    "  end\n"
    "end\n";

void LuaSceneParameters(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  SSystem::Initialize();
  {
    Loaded loaded;
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    const luaL_Reg functions[] = {{"set", LuaSet}, {"get", LuaGet}, {nullptr, nullptr}};
    lua_newtable(lua);
    lua_pushlightuserdata(lua, loaded.item);
    luaL_setfuncs(lua, functions, 1);
    lua_setglobal(lua, "item");
    lua_pushinteger(lua, loaded.item != nullptr ? loaded.item->FindParameterID(u"transparency") : 0);
    lua_setglobal(lua, "tr");
    if (loaded.item == nullptr || luaL_dostring(lua, kLuaRounds) != LUA_OK) {
      state.SkipWithError("the Lua side did not set up");
    }
    lua_getglobal(lua, "rounds");
    const int rounds = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
      lua_rawgeti(lua, LUA_REGISTRYINDEX, rounds);
      if (lua_pcall(lua, 0, 0, 0) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        break;
      }
    }
    state.counters["accesses"] = 2 * kRounds;
    lua_close(lua);
  }
  SSystem::Finalize();
}
BENCHMARK(LuaSceneParameters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
