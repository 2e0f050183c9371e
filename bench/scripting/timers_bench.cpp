// Script timers: a run that fires 4,096 due timers (added in the reverse of their firing order,
// so the choice does real work) against the same 4,096 calls of the function made directly
// (aim: within 1.5x).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "luau/runtime/lua.h"
#include "luau/runtime/luacode.h"
#include "luau/runtime/lualib.h"
#include "mods/mod_sources.h"
#include "scripting/handler_registry.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/timed_call.h"

namespace {

constexpr std::size_t timer_count = scripting::timer_limit;

std::int64_t realNow(void*) { return scripting::monotonicClock().now(nullptr); }

struct Host {
    scripting::ScriptHost* host = nullptr;
    scripting::ScriptInstance* instance = nullptr;
    std::vector<mods::Mod> mods;
    scripting::HandlerRegistry registry;
    int function_ref = 0;

    Host() {
        mods.resize(1);
        mods[0].source.name = "bench";
        host = *scripting::createScriptHost(scripting::HostClock{nullptr, realNow}, mods, scripting::gameHostOptions());
        instance = *scripting::makeScriptInstance(*host, 0, scripting::ScriptKind::global);
        luaL_sandboxthread(instance->thread);
        registry.host = host;
        const char* source = "local n = 0\nreturn function(x) n = n + 1 end";
        std::size_t size = 0;
        char* bytecode = luau_compile(source, std::strlen(source), nullptr, &size);
        lua_State* L = instance->thread;
        luau_load(L, "=bench", bytecode, size, 0);
        std::free(bytecode);
        lua_call(L, 0, 1);
        function_ref = lua_ref(L, -1);
        lua_createtable(L, 0, 1);
        lua_pushvalue(L, -2);
        lua_rawsetfield(L, -2, "tick");
        instance->timers_ref = {lua_ref(L, -1), true};
        lua_pop(L, 2);
    }
    ~Host() {
        scripting::freeTimers(registry);
        scripting::destroyScriptHost(host);
    }
};

void BM_RunTimers(benchmark::State& state) {
    Host h;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < timer_count; ++i) {
            (void)scripting::addTimer(h.registry, scripting::makeScriptTimer(*h.instance, "tick", double(i) * 1e-4));
        }
        state.ResumeTiming();
        scripting::runTimers(h.registry, 1.0);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * timer_count));
}
BENCHMARK(BM_RunTimers);

void BM_DirectCalls(benchmark::State& state) {
    Host h;
    lua_State* L = h.instance->thread;
    for (auto _ : state) {
        for (std::size_t i = 0; i < timer_count; ++i) {
            lua_getref(L, h.function_ref);
            benchmark::DoNotOptimize(scripting::callWithOptionalRef(*h.host, *h.instance, {}));
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * timer_count));
}
BENCHMARK(BM_DirectCalls);

}  // namespace

BENCHMARK_MAIN();
