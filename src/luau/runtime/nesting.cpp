// Nested protected calls stop where Luau's do: Luau counts them against its limit of C calls
// (200), LuaJIT only against its stack. pcall and xpcall are Lua functions over LuaJIT's own
// (which its compiler keeps in a trace) that count the calls open in a table slot; past the limit
// the call fails as Luau's does, with "C stack overflow".
//
// Each wrapper puts back the count it found when its call returns, so a count that an error
// left behind heals at the next enclosing pcall, and a call through the interface puts back what
// it found. Coroutines resume through LuaJIT's own functions, so a coroutine suspended inside a
// pcall leaves its count behind in the thread that resumed it: a count that reaches the limit is
// checked against the calls really open on the running thread's stack before it is believed.
#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

constexpr int max_protected_calls = 198;  // Luau's 200 C calls, less the host's call and the first

constexpr const char kNesting[] = R"lua(
local cpcall, cxpcall, select, error, nest, limit, rawtype, recount = ...
local function leave(open, ...) nest[1] = open return ... end
local function overflow() error("C stack overflow", 0) end
pcall = function(...)
    if select("#", ...) == 0 then error("missing argument #1", 2) end
    local open = nest[1]
    if open >= limit then
        open = recount()
        nest[1] = open
        if open >= limit then return false, "C stack overflow" end
    end
    nest[1] = open + 1
    return leave(open, cpcall(...))
end
-- A handler that fails (a stack overflow while handling one included) ends the call with
-- "error in error handling": LuaJIT would hand on the handler's own error.
local function settled(handling, open, ok, ...)
    nest[1] = open
    if not ok and handling[1] > 0 then return false, "error in error handling" end
    return ok, ...
end
xpcall = function(...)
    local n, f, handler = select("#", ...), ...
    if n < 2 then error("missing argument #" .. (n + 1), 2) end
    local open = nest[1]
    if open >= limit then
        open = recount()
        nest[1] = open
        if open >= limit then return cxpcall(overflow, handler) end
    end
    nest[1] = open + 1
    if rawtype(handler) ~= "function" then return leave(open, cxpcall(...)) end  -- its own error
    local handling = { 0 }
    local function handle(e)
        -- the handler's own error: LuaJIT would call it again, Luau gives up on it at once
        if handling[1] > 0 then return e end
        handling[1] = handling[1] + 1
        local r = handler(e)
        handling[1] = handling[1] - 1
        return r
    end
    return settled(handling, open, cxpcall(f, handle, select(3, ...)))
end
)lua";

// The pcall and xpcall wrappers' frames on the calling thread's stack, the caller's own left out.
int recountProtectedCalls(lua_State* L) {
    ::lua_Debug ar;
    int open = 0;
    int wrappers = ::lua_gettop(L) + 1;
    pushRef(L, global(L)->protected_wrappers_ref);
    ::lua_rawgeti(L, wrappers, 1);
    ::lua_rawgeti(L, wrappers, 2);
    ::lua_remove(L, wrappers);
    for (int level = 2; ::lua_getstack(L, level, &ar); ++level) {
        if (!::lua_getinfo(L, "f", &ar)) break;
        if (::lua_rawequal(L, -1, wrappers) || ::lua_rawequal(L, -1, wrappers + 1)) ++open;
        ::lua_settop(L, -2);
    }
    ::lua_pushnumber(L, open);
    return 1;
}

}  // namespace

void installNesting(lua_State* L) {
    int top = ::lua_gettop(L);
    if (::luaL_loadbuffer(L, kNesting, sizeof kNesting - 1, "=[C]") != 0) ::lua_error(L);  // a build fault
    for (const char* name : {"pcall", "xpcall", "select", "error"}) ::lua_getfield(L, LUA_GLOBALSINDEX, name);
    pushNesting(L);
    ::lua_pushnumber(L, max_protected_calls);
    pushRef(L, global(L)->native_type_ref);
    ::lua_pushcfunction(L, recountProtectedCalls);
    ::lua_call(L, 8, 0);
    ::lua_createtable(L, 2, 0);
    ::lua_getfield(L, LUA_GLOBALSINDEX, "pcall");
    ::lua_rawseti(L, -2, 1);
    ::lua_getfield(L, LUA_GLOBALSINDEX, "xpcall");
    ::lua_rawseti(L, -2, 2);
    global(L)->protected_wrappers_ref = makeRef(L);
    for (const char* name : {"pcall", "xpcall"}) {
        ::lua_getfield(L, LUA_GLOBALSINDEX, name);
        setFunctionName(L, -1, name);
        ::lua_settop(L, top);
    }
}

void pushNesting(lua_State* L) {
    Global* g = global(L);
    if (g->nesting_ref) {
        pushRef(L, g->nesting_ref);
        return;
    }
    ::lua_createtable(L, 1, 0);
    ::lua_pushnumber(L, 0);
    ::lua_rawseti(L, -2, 1);
    ::lua_pushvalue(L, -1);
    g->nesting_ref = makeRef(L);
}

double openProtectedCalls(lua_State* L) {
    int ref = global(L)->nesting_ref;
    if (!ref || !::lua_checkstack(L, 2)) return 0;
    pushRef(L, ref);
    ::lua_rawgeti(L, -1, 1);
    double open = ::lua_tonumber(L, -1);
    ::lua_settop(L, -3);
    return open;
}

void restoreProtectedCalls(lua_State* L, double open) {
    int ref = global(L)->nesting_ref;
    if (!ref || !::lua_checkstack(L, 2)) return;
    pushRef(L, ref);
    ::lua_pushnumber(L, open);
    ::lua_rawseti(L, -2, 1);
    ::lua_settop(L, -2);
}

}  // namespace luau::rt
