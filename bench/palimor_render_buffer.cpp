// A frame of 10,000 triangles recorded into the engine's vertex buffer: 100
// parts of 100 triangles (102 vertices with normals and colour pairs, 300
// indices), each under its own pushed transformation with a new position,
// the buffer cleared at the frame's start. A Palimor script makes the calls
// through "VertexBuffer" ("pushTransformation", "appendMatrixTransformation",
// "addPrimitiveList", "popTransformation"); Lua 5.4 makes the same calls to
// the same kind of engine buffer through thin C bindings, over the same
// arrays held by the C side. Both frames are functions of their language,
// called once per iteration. Argument 0 chooses the standard allocator or
// the engine heap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <lua.hpp>
#include <vector>

#include "allocator_scope.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"

namespace {

using namespace ZorvikGL;

// Both scripts spell 100, 102 and 300 as literals, so changing a constant here means changing
// kSetup and kLuaFrame too.
constexpr int kParts = 100;
// Each triangle t uses vertices t, t + 1 and t + 2, so 100 triangles need 100 + 2 vertices.
constexpr int kVertices = 102;
constexpr int kIndices = 300;

// Arrays and matrix are built once at top level, so frame() times only the buffer calls. The fp,
// fn and fc pointers are views for filling pos, nor and col: four floats per position or normal,
// two 32-bit words per colour pair.
constexpr const char16_t* kSetup =
    uR"(
var vb = new VertexBuffer(); var material = new Material();
var pos = new Vector3D4(new ArrayBuffer(102 * 16)); var nor = new Vector3D4(new ArrayBuffer(102 * 16));
var col = new Color3D(new ArrayBuffer(102 * 8)); var ix = new Uint32Pointer(new ArrayBuffer(300 * 4));
var fp = new Float32Pointer(pos); var fn = new Float32Pointer(nor); var fc = new Uint32Pointer(col);
for (var i = 0; i < 102; i++) { fp[i * 4] = i % 17; fp[i * 4 + 1] = i / 17; fp[i * 4 + 3] = 1; fn[i * 4 + 2] = -1;
  fc[i * 2] = 0xFFFFFFFF; }
for (var t = 0; t < 100; t++) { ix[t * 3] = t; ix[t * 3 + 1] = t + 1; ix[t * 3 + 2] = t + 2; }
var turn = new Matrix3D(); turn.m[0] = 0.8; turn.m[2] = 0.6; turn.m[4] = 1; turn.m[6] = -0.6; turn.m[8] = 0.8;
var place = new Vector3D();
function frame() {
  vb.clearBuffer();
  for (var p = 0; p < 100; p++) {
    vb.pushTransformation();
    place.x = p * 0.25;
    vb.appendMatrixTransformation(turn, place);
    vb.addPrimitiveList(material, 0, RenderBuffer.primitiveTriangle, 300, 102, pos, nor, null, col, ix);
    vb.popTransformation();
  }
}
)";

// Every frame clears the buffer first, so the count covers the last frame alone, 100 × 100 =
// 10,000, however many iterations ran. A null buffer reports 0.
int RecordedTriangles(S3DVertexBufferInterface* buffer) {
  return buffer != nullptr ? static_cast<int>(buffer->CountOfTotalPolygons()) : 0;
}

void PalimorRenderBufferFrames(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  SSystem::Initialize();
  // Chosen before either benchmark creates its vertex buffer, with the same value in both, so the
  // two sides record into the same kind of buffer.
  g_typeDefaultRenderer = s3dRendererSoftware;
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0x31);
  {
    // The inner block destroys the context and the prepared script before the machine is shut down
    // and released.
    Palimor::PLContext context(machine);
    machine->RunScriptText(&context, kSetup, u"setup.txt");
    Palimor::PLPreparedScript frame;
    // Preparing the call once keeps its compilation out of the timed loop. After a failure the
    // function carries on, since the skipped state makes the loop run no iterations and the
    // teardown below must still happen.
    if (context.HasException() || frame.Prepare(machine, u"frame();") != 0) {
      state.SkipWithError("the script did not set up");
    }
    for (auto _ : state) {
      if (!frame.IsReady()) {
        break;
      }
      // The same prepared code is run every iteration, so its cursor has to go back to the start
      // first.
      frame.GetCode().SetCursor(0);
      context.RunCode(frame.GetCode(), nullptr);
      if (context.HasException()) {
        state.SkipWithError("the frame raised");
        break;
      }
    }
    // The script's vb is a wrapper; the counter needs the engine buffer beneath it. The member is
    // released only after the count has been read.
    Palimor::PLObject* buffer = machine->GetMember(&context, u"vb");
    SSystem::SObject* engine = Palimor::GetNativeEngineObject(buffer);
    state.counters["triangles"] =
        RecordedTriangles(engine != nullptr ? vkl_cast<S3DVertexBufferInterface>(engine) : nullptr);
    context.ReleaseObject(buffer);
  }
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  SSystem::Finalize();
}
// Process CPU time counts the work of every thread in the process, not just the benchmark's own.
BENCHMARK(PalimorRenderBufferFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// ---- the Lua peer: the buffer, the material and the arrays on the C side.

struct LuaScene {
  S3DVertexBuffer buffer;
  S3DMaterial material;
  std::vector<S3DVertexPosition> positions = std::vector<S3DVertexPosition>(kVertices);
  std::vector<S3DVertexPosition> normals = std::vector<S3DVertexPosition>(kVertices);
  std::vector<S3DVertexColorPair> colors = std::vector<S3DVertexColorPair>(kVertices);
  std::vector<uint32_t> indices = std::vector<uint32_t>(kIndices);
  // A turn about the y axis (0.8² + 0.6² = 1). The values are rounded to float before widening, so
  // 0.8 is stored as about 0.800000012.
  S3DMatrix turn = {double(0.8f), 0, double(0.6f), 0, 1, 0, -double(0.6f), 0, double(0.8f)};

  LuaScene() {
    for (int i = 0; i < kVertices; ++i) {
      // A grid 17 wide and 6 high: vertex 20 lands at x = 3, y = 1.
      positions[i] = {float(i % 17), float(i / 17), 0, 1};
      normals[i] = {0, 0, -1, 0};
      colors[i] = {0xFFFFFFFF, 0};
    }
    for (int t = 0; t < kIndices / 3; ++t) {
      // The last triangle, t = 99, uses 99, 100 and 101, the final vertex.
      indices[t * 3] = uint32_t(t);
      indices[t * 3 + 1] = uint32_t(t + 1);
      indices[t * 3 + 2] = uint32_t(t + 2);
    }
  }
};

// Works only inside functions registered with the scene pointer as their first upvalue, as
// luaL_setfuncs does below.
LuaScene* SceneOf(lua_State* lua) { return static_cast<LuaScene*>(lua_touserdata(lua, lua_upvalueindex(1))); }

int LuaClear(lua_State* lua) {
  SceneOf(lua)->buffer.ClearBuffer();
  return 0;
}
int LuaPush(lua_State* lua) {
  // The engine's zero for success becomes true for Lua.
  lua_pushboolean(lua, SceneOf(lua)->buffer.PushTransformation() == 0);
  return 1;
}
int LuaPop(lua_State* lua) {
  lua_pushboolean(lua, SceneOf(lua)->buffer.PopTransformation() == 0);
  return 1;
}
// append(x, y, z): the scene's turn placed at (x, y, z).
int LuaAppend(lua_State* lua) {
  LuaScene* scene = SceneOf(lua);
  // A bad argument raises a Lua error here, before the engine is touched, and the lua_pcall in the
  // timed loop catches it.
  const S3DVector place{luaL_checknumber(lua, 1), luaL_checknumber(lua, 2), luaL_checknumber(lua, 3)};
  scene->buffer.AddMatrixTransformation(scene->turn, place, nullptr, 0);
  return 0;
}
// add(type, indices, vertices): the scene's arrays as a primitive list.
int LuaAdd(lua_State* lua) {
  LuaScene* scene = SceneOf(lua);
  const auto type = static_cast<int32_t>(luaL_checkinteger(lua, 1));
  const auto indices = static_cast<unsigned>(luaL_checkinteger(lua, 2));
  const auto vertices = static_cast<unsigned>(luaL_checkinteger(lua, 3));
  // The counts must match the scene's fixed arrays, kIndices and kVertices long; kLuaFrame passes
  // 300 and 102.
  lua_pushboolean(lua, scene->buffer.AddIndexedPrimitiveList(&scene->material, 0, type, indices, vertices,
                                                             scene->positions.data(), scene->normals.data(), nullptr,
                                                             scene->colors.data(), scene->indices.data()) == 0);
  return 1;
}

constexpr const char* kLuaFrame =
    "function frame()\n"
    "  vb.clear()\n"
    "  for p = 0, 99 do\n"
    "    vb.push()\n"
    "    vb.append(p * 0.25, 0, 0)\n"
    "    vb.add(4, 300, 102)\n"
    "    vb.pop()\n"
    "  end\n"
    "end\n";

void LuaRenderBufferFrames(benchmark::State& state) {
  BenchAllocatorScope allocator(state);
  SSystem::Initialize();
  g_typeDefaultRenderer = s3dRendererSoftware;
  {
    // Declared outside Lua's lifetime because the bindings hold a bare pointer to it; lua_close
    // comes before its destruction, and that before Finalize.
    LuaScene scene;
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    const luaL_Reg functions[] = {{"clear", LuaClear},   {"push", LuaPush}, {"pop", LuaPop},
                                  {"append", LuaAppend}, {"add", LuaAdd},   {nullptr, nullptr}};
    lua_newtable(lua);
    lua_pushlightuserdata(lua, &scene);
    // Gives each function its own copy of the pointer and pops it, leaving the table on top for
    // lua_setglobal.
    luaL_setfuncs(lua, functions, 1);
    lua_setglobal(lua, "vb");
    if (luaL_dostring(lua, kLuaFrame) != LUA_OK) {
      state.SkipWithError(lua_tostring(lua, -1));
    }
    lua_getglobal(lua, "frame");
    // Takes the function off the stack into the registry, so iterations fetch it by integer key
    // instead of by global name.
    const int frame = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
      lua_rawgeti(lua, LUA_REGISTRYINDEX, frame);
      if (lua_pcall(lua, 0, 0, 0) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        break;
      }
    }
    state.counters["triangles"] = RecordedTriangles(&scene.buffer);
    lua_close(lua);
  }
  SSystem::Finalize();
}
BENCHMARK(LuaRenderBufferFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
