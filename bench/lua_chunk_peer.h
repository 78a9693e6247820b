// The Lua 5.4 side of the Palimor benchmarks: a chunk compiled once in the
// given state and run (and its result dropped) once per iteration; the state
// is closed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <lua.hpp>

inline void RunLuaChunk(benchmark::State& state, lua_State* lua, const char* source) {
  if (luaL_loadstring(lua, source) != LUA_OK) {
    state.SkipWithError(lua_tostring(lua, -1));
  }
  int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(lua, 0, 1, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(lua, -1));
      break;
    }
    lua_pop(lua, 1);
  }
  lua_close(lua);
}
