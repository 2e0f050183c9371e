// Script timers: a run that fires 4,096 due timers (added in the reverse of their firing order,
// so the choice does real work) against the same 4,096 calls of the function made directly
// (aim: within 1.5x).
#include <benchmark/benchmark.h>

#include "bench_host.h"
#include "scripting/handler_registry.h"
#include "scripting/timed_call.h"

namespace {

constexpr std::size_t timer_count = scripting::timer_limit;

// The host with a timer table whose "tick" is a script function that counts its calls.
struct TimersHost : Host {
    scripting::HandlerRegistry registry;
    int function_ref = 0;

    TimersHost() {
        registry.host = host;
        pushWorker("local n = 0\nreturn function(x) n = n + 1 end");
        lua_State* L = instance->thread;
        function_ref = lua_ref(L, -1);
        lua_createtable(L, 0, 1);
        lua_pushvalue(L, -2);
        lua_rawsetfield(L, -2, "tick");
        instance->timers_ref = {lua_ref(L, -1), true};
        lua_pop(L, 2);
    }
    ~TimersHost() { scripting::freeTimers(registry); }
};

void BM_RunTimers(benchmark::State& state) {
    TimersHost h;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < timer_count; ++i) {
            (void)scripting::addTimer(h.registry, scripting::makeScriptTimer(*h.instance, "tick", double(timer_count - i) * 1e-4));
        }
        state.ResumeTiming();
        scripting::runTimers(h.registry, 1.0);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * timer_count));
}
BENCHMARK(BM_RunTimers);

void BM_DirectCalls(benchmark::State& state) {
    TimersHost h;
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
