#include "scripting/script_host.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>

#include "core/log.h"
#include "core/xoshiro.h"
#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "mods/mod_sources.h"
#include "scripting/glue.h"
#include "scripting/require.h"
#include "scripting/script_instance.h"
#include "scripting/storage.h"
#include "scripting/timed_call.h"

namespace scripting {
namespace {

std::int64_t monotonicNow(void*) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::uint64_t nextRandom(std::uint64_t (&s)[4]) { return core::xoshiroNext(s); }

// A uniform draw in [0, k): multiply and reject.
std::uint64_t randomBelow(std::uint64_t (&s)[4], std::uint64_t k) {
    if (k == 0) return nextRandom(s);
    const std::uint64_t threshold = (0 - k) % k;
    for (;;) {
        const unsigned __int128 product = (unsigned __int128)nextRandom(s) * k;
        if (std::uint64_t(product) >= threshold) return std::uint64_t(product >> 64);
    }
}

// A double in [0, 1) with every representable value reachable: the exponent comes from the
// run of leading zeros, drawing more words while they are all zero.
double randomUnit(std::uint64_t (&s)[4]) {
    const std::uint64_t r = nextRandom(s);
    int z = std::countl_zero(r);
    if (z >= 12) {
        z = 12;
        for (;;) {
            const std::uint64_t w = nextRandom(s);
            z += std::countl_zero(w);
            if (w != 0) break;
            if (z >= 1022) {
                z = 1022;
                break;
            }
        }
        if (z > 1022) z = 1022;
    }
    const std::uint64_t bits = (r & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1022 - z) << 52);
    return std::bit_cast<double>(bits);
}

// The argument `index` of math.random as a whole number, or a raised error.
std::int64_t wholeRandomArgument(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) raiseMessage(L, {"math.random: expected a number, got ", typeName(L, index)});
    const double m = lua_tonumber(L, index);
    if (std::isnan(m) || m != std::floor(m) || std::fabs(m) > 4503599627370496.0) {
        char text[400];
        raiseMessage(L, {"math.random: expected a whole number, got ", plainNumberText(m, text)});
    }
    return std::int64_t(m);
}

}  // namespace

HostClock monotonicClock() {
    return HostClock{nullptr, monotonicNow};
}

ScriptHostOptions presentationHostOptions() {
    ScriptHostOptions options;
    options.random_seed = host_random_seed;
    options.keep_os_and_random = true;
    return options;
}

ScriptHostOptions gameHostOptions() {
    ScriptHostOptions options;
    options.random_seed = host_random_seed;
    return options;
}

ScriptHostOptions loadHostOptions() {
    ScriptHostOptions options;
    options.random_seed = host_random_seed;
    options.call_time_limit = 1'000'000'000;
    return options;
}

ScriptHost* hostOf(lua_State* L) {
    return static_cast<ScriptHost*>(lua_callbacks(L)->userdata);
}

const std::string& modName(const ScriptHost& host, std::uint16_t mod_index) {
    static const std::string unknown = "?";
    return mod_index < host.mods.size() ? host.mods[mod_index].name() : unknown;
}

void* hostAllocate(void* ud, void* block, std::size_t old_size, std::size_t new_size) {
    auto* host = static_cast<ScriptHost*>(ud);
    if (new_size == 0) {
        std::free(block);
        return nullptr;
    }
    const std::size_t held = block ? old_size : 0;
    if (new_size > held && host->call_running && host->lua) {
        const std::size_t growth = new_size - held;
        if (lua_totalbytes(host->lua, host->memory_category) + growth > host->options.memory_limit) return nullptr;
    }
    return std::realloc(block, new_size);
}

namespace {

void inheritThreadData(lua_State* parent, lua_State* thread) {
    if (parent) lua_setthreaddata(thread, lua_getthreaddata(parent));
}

}  // namespace

int scriptPrint(lua_State* L) {
    auto* instance = static_cast<ScriptInstance*>(lua_getthreaddata(L));
    if (!instance) return 0;
    const int count = lua_gettop(L);
    std::string line = modName(*instance->host, instance->mod_index) + ": ";
    for (int i = 1; i <= count; ++i) {
        std::size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        if (i > 1) line += '\t';
        line.append(text, length);
        lua_pop(L, 1);
    }
    core::logMessage(core::LogLevel::info, "scripts", line);
    return 0;
}

int scriptRandom(lua_State* L) {
    if (!lua_getthreaddata(L)) raiseNotModScript(L, "math.random");
    ScriptHost& host = *hostOf(L);
    switch (lua_gettop(L)) {
    case 0:
        lua_pushnumber(L, randomUnit(host.random));
        return 1;
    case 1: {
        const std::int64_t m = wholeRandomArgument(L, 1);
        if (m < 1) raiseMessage(L, {"math.random: interval is empty"});
        lua_pushnumber(L, double(1 + randomBelow(host.random, std::uint64_t(m))));
        return 1;
    }
    case 2: {
        const std::int64_t m = wholeRandomArgument(L, 1);
        const std::int64_t n = wholeRandomArgument(L, 2);
        if (n < m) raiseMessage(L, {"math.random: interval is empty"});
        const std::uint64_t span = std::uint64_t(n) - std::uint64_t(m) + 1;
        lua_pushnumber(L, double(std::int64_t(std::uint64_t(m) + randomBelow(host.random, span))));
        return 1;
    }
    default:
        raiseMessage(L, {"math.random: expected at most 2 arguments"});
    }
}

core::Result<ScriptHost*> createScriptHost(HostClock clock, std::span<const mods::Mod> mods,
                                           const ScriptHostOptions& options) {
    auto* host = new (std::nothrow) ScriptHost();
    if (!host) return Error::OutOfMemory;
    host->clock = clock;
    host->mods = mods;
    host->options = options;
    std::uint64_t seed = options.random_seed;
    for (std::uint64_t& word : host->random) word = core::splitMix64(seed);

    lua_State* L = lua_newstate(hostAllocate, host);
    if (!L) {
        delete host;
        return Error::OutOfMemory;
    }
    host->lua = L;
    lua_Callbacks* callbacks = lua_callbacks(L);
    callbacks->userdata = host;
    callbacks->interrupt = checkCallTime;
    callbacks->panic = hostPanic;
    callbacks->userthread = inheritThreadData;

    luaL_openlibs(L);
    lua_pushcfunction(L, tracebackHandler, "traceback");
    host->traceback_ref = lua_ref(L, -1);
    lua_pop(L, 1);
    lua_pushcfunction(L, scriptRequire, "require");
    lua_setglobal(L, "require");
    lua_pushcfunction(L, scriptPrint, "print");
    lua_setglobal(L, "print");
    lua_pushnil(L);
    lua_setglobal(L, "getfenv");
    lua_pushnil(L);
    lua_setglobal(L, "setfenv");
    if (!options.keep_os_and_random) {
        lua_pushnil(L);
        lua_setglobal(L, "os");
        lua_getglobal(L, "math");
        lua_pushcfunction(L, scriptRandom, "random");
        lua_rawsetfield(L, -2, "random");
        lua_pushnil(L);
        lua_rawsetfield(L, -2, "randomseed");
        lua_pop(L, 1);
    }
    for (OptionalRef* cache : {&host->object_handles, &host->missile_handles, &host->turret_handles}) {
        lua_createtable(L, 0, 0);
        lua_createtable(L, 0, 1);
        lua_pushstring(L, "v");
        lua_rawsetfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        *cache = OptionalRef{lua_ref(L, -1), true};
        lua_pop(L, 1);
    }
    registerSectionType(L);
    buildPackageTables(*host);
    luaL_sandbox(L);
    return host;
}

void destroyScriptHost(ScriptHost* host) {
    if (!host) return;
    if (host->lua) lua_close(host->lua);
    for (ScriptInstance* instance : host->instances) delete instance;
    delete host;
}

}  // namespace scripting
