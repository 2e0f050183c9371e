// The script host's overheads: a binding called through the glue (the calling instance, the
// argument checks, the result) from a script, against a bare C function called from a plain
// LuaJIT state's loop (aim: within 2x); a timed protected call against the Luau layer's
// lua_pcall of the same function (aim: within 1.5x).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "luau/runtime/lua.h"
#include "luau/runtime/luacode.h"
#include "luau/runtime/lualib.h"
#include "mods/mod_sources.h"
#include "bench_host.h"
#include "plain_luajit.h"
#include "scripting/glue.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/timed_call.h"

namespace lj {
extern "C" {
// In parentheses: the Luau layer's macros of these names mustn't reach LuaJIT's functions.
void(lua_pushcclosure)(lua_State* L, int (*fn)(lua_State*), int n);
void(lua_setfield)(lua_State* L, int idx, const char* k);
double(lua_tonumber)(lua_State* L, int idx);
void(lua_pushnumber)(lua_State* L, double n);
}
constexpr int globals_index = -10002;
}  // namespace lj

namespace {

constexpr const char* calls_loop = "local add = add\nreturn function() local s = 0 for i = 1, 1000 do s = add(s, i) end return s end";

int glueAdd(lua_State* L) {
    scripting::callingInstance(L, "bench.add");
    if (lua_type(L, 1) != LUA_TNUMBER) scripting::raiseExpected(L, "a number", scripting::typeName(L, 1));
    if (lua_type(L, 2) != LUA_TNUMBER) scripting::raiseExpected(L, "a number", scripting::typeName(L, 2));
    lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
    return 1;
}

// The same without the glue, through the Luau layer: what the layer itself costs.
int layerAdd(lua_State* L) {
    lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
    return 1;
}

int bareAdd(lua_State* L) {
    (lj::lua_pushnumber)(L, (lj::lua_tonumber)(L, 1) + (lj::lua_tonumber)(L, 2));
    return 1;
}

// Scripts' calls of `add` a thousand at a time.
void callsOf(benchmark::State& state, lua_CFunction add) {
    Host h;
    lua_State* L = h.instance->thread;
    lua_pushcfunction(L, add, "add");
    lua_setglobal(L, "add");
    h.pushWorker(calls_loop);
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 1, 0) != 0) std::abort();
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void GlueBindingCalls(benchmark::State& state) { callsOf(state, glueAdd); }
BENCHMARK(GlueBindingCalls);

void LayerCFunctionCalls(benchmark::State& state) { callsOf(state, layerAdd); }
BENCHMARK(LayerCFunctionCalls);

void BareCFunctionCallsInPlainLuaJit(benchmark::State& state) {
    lua_State* L = lj::luaL_newstate();
    lj::luaL_openlibs(L);
    (lj::lua_pushcclosure)(L, bareAdd, 0);
    (lj::lua_setfield)(L, lj::globals_index, "add");
    lj::luaL_loadbuffer(L, calls_loop, std::strlen(calls_loop), "bench");
    if (lj::lua_pcall(L, 0, 1, 0) != 0) std::abort();
    for (auto _ : state) {
        lj::lua_pushvalue(L, -1);
        if (lj::lua_pcall(L, 0, 1, 0) != 0) std::abort();
        lj::lua_settop(L, -2);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    lj::lua_close(L);
}
BENCHMARK(BareCFunctionCallsInPlainLuaJit);

constexpr const char* small_call = "return function(x) return x + 1 end";

enum class CallKind { timed, plain, with_handler };

// One small function called again and again: as a timed call, by lua_pcall, and by lua_pcall
// with the traceback handler in place as a timed call has it (the difference to the timed call
// is what the time limit itself costs).
void smallCalls(benchmark::State& state, CallKind kind) {
    Host h;
    lua_State* L = h.instance->thread;
    lua_getref(L, h.host->traceback_ref);
    h.pushWorker(small_call);
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pushnumber(L, 1);
        int status = 0;
        switch (kind) {
        case CallKind::timed: status = scripting::callProtected(*h.host, *h.instance, 1).status; break;
        case CallKind::plain: status = lua_pcall(L, 1, 1, 0); break;
        case CallKind::with_handler: status = lua_pcall(L, 1, 1, -3); break;
        }
        if (status != 0) std::abort();
        lua_pop(L, 1);
    }
}

void TimedProtectedCall(benchmark::State& state) { smallCalls(state, CallKind::timed); }
BENCHMARK(TimedProtectedCall);
void LuauPcall(benchmark::State& state) { smallCalls(state, CallKind::plain); }
BENCHMARK(LuauPcall);
void LuauPcallWithHandler(benchmark::State& state) { smallCalls(state, CallKind::with_handler); }
BENCHMARK(LuauPcallWithHandler);

}  // namespace

BENCHMARK_MAIN();
