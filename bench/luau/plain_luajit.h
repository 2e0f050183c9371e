// LuaJIT's own entry points, for the benchmarks that run the same code in a plain LuaJIT state.
// Declared here since LuaJIT's headers can't meet the Luau ones.
#pragma once
#include <cstddef>

struct lua_State;

namespace lj {
extern "C" {
lua_State* luaL_newstate();
void luaL_openlibs(lua_State* L);
int luaL_loadbuffer(lua_State* L, const char* buff, std::size_t sz, const char* name);
int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc);
void lua_close(lua_State* L);
void lua_settop(lua_State* L, int idx);
void lua_pushvalue(lua_State* L, int idx);
const char* lua_tolstring(lua_State* L, int idx, std::size_t* len);
int luaJIT_setmode(lua_State* L, int idx, int mode);
}
constexpr int mode_engine_off = 0x0000;
constexpr int mode_engine_on = 0x0100;
}  // namespace lj
