#include "scripting/handler_registry.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/log.h"
#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "scripting/hook_registry.h"
#include "scripting/script_instance.h"

namespace scripting {
namespace {

void warnTimer(const ScriptHost& host, const ScriptTimer& timer, std::string_view before, std::string_view after) {
    std::string message = modName(host, timer.instance->mod_index);
    message += before;
    message += timer.nameView();
    message += after;
    core::logMessage(core::LogLevel::warning, "scripts", message);
}

void warnUnregistered(const ScriptHost& host, const ScriptTimer& timer) {
    warnTimer(host, timer, ": a timer names ", ", which no script registered (async.register_timer)");
}

void fireTimer(HandlerRegistry& registry, const ScriptTimer& timer) {
    ScriptInstance& instance = *timer.instance;
    if (instance.stopped & 1) return;
    ScriptHost& host = *registry.host;
    if (!instance.timers_ref.valid) return warnUnregistered(host, timer);
    ++registry.raising_depth;
    lua_State* L = instance.thread;
    bool failed = true;
    if (lua_checkstack(L, 5)) {
        lua_getref(L, instance.timers_ref.ref);
        const int type = lua_rawgetfield(L, -1, timer.name.data());
        lua_remove(L, -2);
        if (type == LUA_TFUNCTION) {
            const CallOutcome outcome = callWithOptionalRef(host, instance, timer.data);
            failed = (std::uint8_t(outcome) & 7) < 2;
        } else {
            lua_pop(L, 1);
            warnUnregistered(host, timer);
            failed = false;
        }
    }
    if (failed) warnTimer(host, timer, ": the timer ", " failed");
    if (--registry.raising_depth == 0 && registry.compact_pending) compactHandlerLists(registry);
}

void releaseTimerData(HandlerRegistry& registry, ScriptTimer& timer) {
    if (timer.data.valid && registry.host && registry.host->lua) lua_unref(registry.host->lua, timer.data.ref);
    timer.data = {};
}

}  // namespace

ScriptTimer makeScriptTimer(ScriptInstance& instance, std::string_view name, double seconds) {
    ScriptTimer timer;
    timer.instance = &instance;
    timer.seconds_left = seconds;
    timer.name_len = std::uint8_t(std::min(name.size(), timer_name_limit));
    std::copy_n(name.data(), timer.name_len, timer.name.data());
    return timer;
}

core::Result<void> addTimer(HandlerRegistry& registry, const ScriptTimer& timer) {
    if (registry.timers.pending.size() >= timer_limit) return core::Error::TooMany;
    try {
        registry.timers.pending.push_back(timer);
    } catch (const std::bad_alloc&) {
        return core::Error::OutOfMemory;
    }
    registry.timers.pending.back().stamp = registry.timers.pass_stamp;
    return {};
}

void runTimers(HandlerRegistry& registry, double seconds) {
    Timers& timers = registry.timers;
    for (ScriptTimer& timer : timers.pending) timer.seconds_left -= seconds;
    ++timers.pass_stamp;
    // Which timers fire is settled as the run starts: the ones due now, taken out at once and
    // fired most overdue first. What a fired function adds carries this pass's stamp and waits;
    // one whose instance a firing stops goes silently when its turn comes.
    std::vector<ScriptTimer> due;
    due.reserve(timers.pending.size());
    std::size_t kept = 0;
    for (ScriptTimer& timer : timers.pending) {
        if (timer.stamp != timers.pass_stamp && timer.seconds_left <= 0) {
            due.push_back(timer);
        } else {
            timers.pending[kept++] = timer;
        }
    }
    timers.pending.resize(kept);
    if (due.empty()) return;
    // Sorting small keys, not the timers: the list order breaks ties between equal delays.
    std::vector<std::pair<double, std::uint32_t>> order(due.size());
    for (std::size_t i = 0; i < due.size(); ++i) order[i] = {due[i].seconds_left, std::uint32_t(i)};
    std::sort(order.begin(), order.end());
    for (const auto& [seconds_left, index] : order) {
        fireTimer(registry, due[index]);
        releaseTimerData(registry, due[index]);
    }
}

CallOutcome callWithOptionalRef(ScriptHost& host, ScriptInstance& instance, OptionalRef ref) {
    lua_State* L = instance.thread;
    if (ref.valid) {
        lua_getref(L, ref.ref);
    } else {
        lua_pushnil(L);
    }
    const CallResult result = callProtected(host, instance, 1);
    if (result.status != LUA_OK) {
        reportScriptError(host, instance.mod_index, L);
        return result.timed_out ? CallOutcome::timed_out : CallOutcome::failed;
    }
    return outcomeOfResult(L);
}

void compactHandlerLists(HandlerRegistry& registry) {
    for (std::vector<EngineHandlers>& list : registry.lists) {
        std::erase_if(list, [](const EngineHandlers& entry) { return entry.removed != 0; });
    }
    registry.compact_pending = 0;
}

void dropInstanceRegistrations(HandlerRegistry& registry, ScriptInstance& instance) {
    if (registry.hook_registry) dropInstanceHookHandlers(*registry.hook_registry, instance);
    std::erase_if(registry.interfaces.offered, [&](const OfferedInterface& offer) { return offer.instance == &instance; });
    std::erase_if(registry.timers.pending, [&](ScriptTimer& timer) {
        if (timer.instance != &instance) return false;
        releaseTimerData(registry, timer);
        return true;
    });
    if (instance.stopped & 1) return;
    ScriptHost& host = *instance.host;
    for (RegistrationList* list : host.registrations) {
        if (list) list->takeBack(instance, 0);
    }
    instance.stopped |= 1;
    if (host.call_depth != 0) {
        instance.next_released = host.released_instances;
        host.released_instances = &instance;
    } else {
        releaseInstanceRefs(instance);
    }
}

void freeTimers(HandlerRegistry& registry) {
    for (ScriptTimer& timer : registry.timers.pending) releaseTimerData(registry, timer);
    registry.timers.pending = {};
}

}  // namespace scripting
