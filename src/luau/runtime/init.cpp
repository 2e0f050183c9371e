// Opening Luau's standard library by allow-list, and the sandbox: read-only globals and
// libraries shared by every script, and per-thread globals that read through to them.
//
// What a script can never reach: LuaJIT's io, package, ffi, jit and bit libraries (never
// opened), load/dofile/loadfile/require/module and LuaJIT's own loadstring and newproxy (dropped
// from the base library), string.dump, os beyond clock/date/difftime/time, debug beyond
// info/traceback and the front end's helpers (getfenv and setfenv stay, as in Luau: a host that
// must not let scripts change environments takes them away itself). Code is loaded
// only from Luau source through luau_compile and luau_load (Luau's loadstring does the same).
#include <vector>

#include "luau/frontend/prelude.h"
#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

int libraryTable(lua_State* L, void (*open)(lua_State*), const char* name) {
    open(L);
    ::lua_getfield(L, LUA_GLOBALSINDEX, name);
    return 1;
}

// The metatable as the runtime sees it, __metatable notwithstanding: handed to the front end's
// helpers only, so that generalized iteration finds __iter behind a locked metatable.
int rawMetatable(lua_State* L) {
    if (luauType(L, 1) == t_vector) pushRef(L, global(L)->vector_metatable_ref);
    else if (!pushVisibleMetatable(L, 1)) ::lua_pushnil(L);
    return 1;
}

// `#` beyond strings and tables without a metatable: __len (a frozen table's hidden metatable
// has one that reads its store), a table's border, or Luau's error. The prelude tail-calls it,
// so its errors name the script's line.
int luauLength(lua_State* L) {
    int type = ::lua_type(L, 1);
    if (type == LUA_TSTRING) {
        ::lua_pushnumber(L, double(::lua_objlen(L, 1)));
        return 1;
    }
    if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && ::luaL_getmetafield(L, 1, "__len")) {
        ::lua_pushvalue(L, 1);
        ::lua_call(L, 1, 1);
        if (::lua_type(L, -1) != LUA_TNUMBER) raise(L, "'__len' must return a number");
        return 1;
    }
    if (type == LUA_TTABLE) {
        ::lua_pushnumber(L, double(::lua_objlen(L, 1)));
        return 1;
    }
    raise(L, "attempt to get length of a %s value", typeNameOf(L, 1));
}

// Runs the front end's helpers once, with the runtime's raw readers in `debug` only while they load.
void runPrelude(lua_State* L) {
    Global* g = global(L);
    ::lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    int debug = ::lua_gettop(L);
    ::lua_pushcfunction(L, rawMetatable);
    ::lua_setfield(L, debug, "getmetatable");
    pushRef(L, g->native_type_ref);
    ::lua_setfield(L, debug, "rawtype");
    pushRef(L, g->native_getmetatable_ref);
    ::lua_setfield(L, debug, "rawgetmetatable");
    ::lua_pushcfunction(L, luauLength);
    ::lua_setfield(L, debug, "length");
    pushRef(L, g->native_next_ref);
    ::lua_setfield(L, debug, "rawnext");
    pushRef(L, g->native_tostring_ref);
    ::lua_setfield(L, debug, "rawtostring");
    std::string_view prelude = luau::runtimePrelude();
    int base = ::lua_gettop(L);
    if (::luaL_loadbuffer(L, prelude.data(), prelude.size(), "=luau_prelude") != 0 ||
        ::lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        ::lua_error(L);  // the runtime's own text: a failure here is a build fault
    }
    // Kept in the registry only: no table a script can reach holds them.
    int count = ::lua_gettop(L) - base;
    ::lua_createtable(L, count, 0);
    ::lua_insert(L, base + 1);
    for (int i = count; i >= 1; --i) ::lua_rawseti(L, base + 1, i);
    g->helpers_ref = makeRef(L);
    for (const char* name : {"getmetatable", "rawtype", "rawgetmetatable", "length", "rawnext", "rawtostring"}) {
        ::lua_pushnil(L);
        ::lua_setfield(L, debug, name);
    }
    ::lua_settop(L, debug - 1);
    // The prelude holds the budget now; a script that reached it could switch the interrupt off.
    ::lua_pushnil(L);
    ::lua_setfield(L, LUA_GLOBALSINDEX, "__luau_budget");
}

}  // namespace
}  // namespace luau::rt

using namespace luau::rt;

namespace luau {

int luaopen_base(lua_State* L) { openBase(L); ::lua_pushvalue(L, LUA_GLOBALSINDEX); return 1; }
int luaopen_coroutine(lua_State* L) { return libraryTable(L, openCoroutine, "coroutine"); }
int luaopen_table(lua_State* L) { return libraryTable(L, openTable, "table"); }
int luaopen_os(lua_State* L) { return libraryTable(L, openOs, "os"); }
int luaopen_string(lua_State* L) { return libraryTable(L, openString, "string"); }
int luaopen_bit32(lua_State* L) { return libraryTable(L, openBit32, "bit32"); }
int luaopen_buffer(lua_State* L) { return libraryTable(L, openBuffer, "buffer"); }
int luaopen_utf8(lua_State* L) { return libraryTable(L, openUtf8, "utf8"); }
int luaopen_math(lua_State* L) { return libraryTable(L, openMath, "math"); }
int luaopen_debug(lua_State* L) { return libraryTable(L, openDebug, "debug"); }
int luaopen_vector(lua_State* L) { return libraryTable(L, openVector, "vector"); }

void luaL_openlibs(lua_State* L) {
    int top = ::lua_gettop(L);
    openBase(L);
    openCoroutine(L);
    openTable(L);
    openString(L);
    openMath(L);
    openBit32(L);
    openUtf8(L);
    openBuffer(L);
    openVector(L);
    openOs(L);
    openDebug(L);
    installFastPaths(L);
    openBudget(L);
    runPrelude(L);
    installArgumentChecks(L);
    installNesting(L);
    ::lua_settop(L, top);
}

void luaL_sandbox(lua_State* L) {
    int top = ::lua_gettop(L);
    // Freezing moves a table's keys, so the libraries are gathered before any is frozen.
    std::vector<int> libraries;
    ::lua_pushnil(L);
    while (::lua_next(L, LUA_GLOBALSINDEX)) {
        if (::lua_type(L, -1) == LUA_TTABLE && !::lua_rawequal(L, -1, LUA_GLOBALSINDEX)) {
            ::lua_pushvalue(L, -1);
            libraries.push_back(makeRef(L));
        }
        ::lua_settop(L, -2);
    }
    for (int ref : libraries) {
        pushRef(L, ref);
        setReadonly(L, -1, true);
        ::lua_settop(L, -2);
        ::luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }
    // Scripts see a frozen copy of the strings' metatable; the real one, shared by all, stays
    // out of their reach.
    ::lua_pushstring(L, "");
    if (::lua_getmetatable(L, -1)) {
        luau::lua_clonetable(L, -1);
        setReadonly(L, -1, true);
        ::lua_setfield(L, -2, "__metatable");
        setReadonly(L, -1, true);
    }
    ::lua_settop(L, top);
    setReadonly(L, LUA_GLOBALSINDEX, true);
}

void luaL_sandboxthread(lua_State* L) {
    ::lua_createtable(L, 0, 0);
    ::lua_createtable(L, 0, 1);
    ::lua_pushvalue(L, LUA_GLOBALSINDEX);
    ::lua_setfield(L, -2, "__index");
    setReadonly(L, -1, true);
    ::lua_setmetatable(L, -2);
    ::lua_replace(L, LUA_GLOBALSINDEX);
}

}  // namespace luau
