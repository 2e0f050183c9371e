#include "scripting/timed_call.h"

#include "core/log.h"
#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "scripting/glue.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"

namespace scripting {
namespace {

// Instances stopped while calls ran keep their references until nothing runs.
void releaseStoppedInstances(ScriptHost& host) {
    while (ScriptInstance* instance = host.released_instances) {
        host.released_instances = instance->next_released;
        instance->next_released = nullptr;
        releaseInstanceRefs(*instance);
    }
}

std::int64_t readClock(const ScriptHost& host) {
    return host.clock.now(host.clock.context);
}

}  // namespace

SavedTiming beginTimedCall(ScriptHost& host, const ScriptInstance& instance) {
    if (host.call_depth == 0) releaseStoppedInstances(host);
    ++host.call_depth;
    const std::int64_t now = readClock(host);
    SavedTiming saved;
    saved.call_start = host.call_start;
    saved.call_clock = host.call_clock;
    saved.memory_category = host.memory_category;
    saved.timed_out = host.timed_out;
    saved.call_running = host.call_running;
    host.call_running = true;
    host.memory_category = modMemoryCategory(instance.mod_index);
    host.call_start = now;
    host.call_clock = 0;
    host.timed_out = false;
    host.interrupt_count = 0;
    saved.start = now;
    saved.clock = 0;
    return saved;
}

void endTimedCall(ScriptHost& host, const SavedTiming& saved) {
    --host.call_depth;
    if (saved.call_running) {
        // The inner call's time is not charged to the outer one.
        const std::int64_t now = readClock(host);
        host.call_start = saved.call_start + (now - saved.start);
        host.call_clock = saved.call_clock;
        host.memory_category = saved.memory_category;
        host.timed_out = saved.timed_out;
        host.call_running = true;
        return;
    }
    host.call_start = 0;
    host.call_clock = 0;
    host.memory_category = 0;
    host.timed_out = false;
    host.call_running = false;
}

CallResult callProtected(ScriptHost& host, ScriptInstance& instance, int argument_count) {
    lua_State* L = instance.thread;
    const SavedTiming saved = beginTimedCall(host, instance);
    const int function = lua_gettop(L) - argument_count;
    lua_getref(L, host.traceback_ref);
    lua_insert(L, function);
    CallResult result;
    result.status = lua_pcall(L, argument_count, 1, function);
    // The one result (or the error) takes the handler's place: no slots shift.
    lua_replace(L, function);
    result.timed_out = host.call_running && host.timed_out;
    endTimedCall(host, saved);
    return result;
}

CallOutcome outcomeOfResult(lua_State* L) {
    CallOutcome outcome = CallOutcome::truthy;
    if (lua_isnil(L, -1)) {
        outcome = CallOutcome::nil;
    } else if (lua_type(L, -1) == LUA_TBOOLEAN && !lua_toboolean(L, -1)) {
        outcome = CallOutcome::false_value;
    }
    lua_pop(L, 1);
    return outcome;
}

CallOutcome callWithNumber(ScriptHost& host, ScriptInstance& instance, double x) {
    lua_pushnumber(instance.thread, x);
    const CallResult result = callProtected(host, instance, 1);
    if (result.status != LUA_OK) {
        reportScriptError(host, instance.mod_index, instance.thread);
        return result.timed_out ? CallOutcome::timed_out : CallOutcome::failed;
    }
    return outcomeOfResult(instance.thread);
}

void checkCallTime(lua_State* L, int gc) {
    ScriptHost& host = *hostOf(L);
    if (gc >= 0 || !host.call_running) return;
    if (++host.interrupt_count % 64 != 0) return;
    const std::int64_t elapsed = readClock(host) - host.call_start;
    if (elapsed >= host.options.call_time_limit) {
        host.timed_out = true;
        raiseTimedOut(L, host.options.call_time_limit);
    }
}

void checkCallTimeInside(lua_State* L) {
    ScriptHost& host = *hostOf(L);
    if (!host.call_running || readClock(host) - host.call_start < host.options.call_time_limit) return;
    host.timed_out = true;
    raiseTimedOut(L, host.options.call_time_limit);
}

std::string durationText(std::int64_t nanoseconds) {
    std::string text;
    std::uint64_t rest = std::uint64_t(nanoseconds);
    if (nanoseconds < 0) {
        text += '-';
        rest = 0 - rest;
    }
    constexpr std::uint64_t minute = 60'000'000'000;
    struct Unit {
        std::uint64_t size;
        char letter;
    };
    for (const Unit unit : {Unit{365 * 24 * 60 * minute, 'y'}, Unit{7 * 24 * 60 * minute, 'w'},
                            Unit{24 * 60 * minute, 'd'}, Unit{60 * minute, 'h'}, Unit{minute, 'm'}}) {
        if (rest < unit.size) continue;
        text += std::to_string(rest / unit.size);
        text += unit.letter;
        rest %= unit.size;
        if (rest == 0) return text;
    }
    struct FineUnit {
        std::uint64_t size;
        const char* name;
    };
    for (const FineUnit unit : {FineUnit{1'000'000'000, "s"}, FineUnit{1'000'000, "ms"}, FineUnit{1'000, "us"}}) {
        if (rest < unit.size) continue;
        text += std::to_string(rest / unit.size);
        if (const std::uint64_t thousandths = rest % unit.size * 1000 / unit.size; thousandths != 0) {
            std::string digits = std::to_string(thousandths);
            digits.insert(0, 3 - digits.size(), '0');
            while (digits.back() == '0') digits.pop_back();
            text += '.';
            text += digits;
        }
        text += unit.name;
        return text;
    }
    text += std::to_string(rest);
    text += "ns";
    return text;
}

void raiseTimedOut(lua_State* L, std::int64_t limit) {
    const std::string duration = durationText(limit);
    raiseMessage(L, {"script timed out after ", duration});
}

void writeColonJoined(std::string& out, std::string_view first, std::string_view second) {
    out.append(first);
    out.append(": ");
    out.append(second);
}

void reportScriptError(ScriptHost& host, std::uint16_t mod_index, lua_State* L) {
    std::string_view message = "an error that isn't a string";
    if (lua_type(L, -1) == LUA_TSTRING) message = *optString(L, -1);
    std::string line;
    writeColonJoined(line, modName(host, mod_index), message);
    core::logMessage(core::LogLevel::warning, "scripts", line);
    lua_pop(L, 1);
    lua_gc(host.lua, LUA_GCCOLLECT, 0);
}

void reportUnprotectedError(std::string_view message) {
    std::string line = "a script's error was raised outside every protected call, and Obrynth stops: ";
    line.append(message);
    core::logMessage(core::LogLevel::error, "scripts", line);
}

void hostPanic(lua_State* L, int error_code) {
    std::string_view message = "an error that isn't a string";
    if (std::optional<std::string_view> text = optString(L, -1)) {
        message = *text;
    } else if (error_code == LUA_ERRMEM) {
        message = "out of memory";
    } else if (error_code == LUA_ERRERR) {
        message = "an error in the error handler";
    }
    reportUnprotectedError(message);
}

int tracebackHandler(lua_State* L) {
    const int type = lua_type(L, 1);
    const char* message = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, 1) : nullptr;
    luaL_traceback(L, L, message, 1);
    return 1;
}

}  // namespace scripting
