// The benchmarks' script host: a game host over one mod, "bench", with one global instance whose
// thread has globals of its own.
#pragma once
#include <cstdlib>
#include <cstring>
#include <vector>

#include "luau/runtime/lua.h"
#include "luau/runtime/luacode.h"
#include "luau/runtime/lualib.h"
#include "mods/mod_sources.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"

namespace {

std::int64_t realNow(void*) {
    return scripting::monotonicClock().now(nullptr);
}

struct Host {
    scripting::ScriptHost* host = nullptr;
    scripting::ScriptInstance* instance = nullptr;
    std::vector<mods::Mod> mods;

    Host() {
        mods.resize(1);
        mods[0].source.name = "bench";
        host = *scripting::createScriptHost(scripting::HostClock{nullptr, realNow}, mods, scripting::gameHostOptions());
        instance = *scripting::makeScriptInstance(*host, 0, scripting::ScriptKind::global);
        luaL_sandboxthread(instance->thread);
    }
    ~Host() { scripting::destroyScriptHost(host); }

    // Runs `source`, which returns the function to measure, and leaves that function on top.
    void pushWorker(const char* source) {
        lua_State* L = instance->thread;
        std::size_t size = 0;
        char* bytecode = luau_compile(source, std::strlen(source), nullptr, &size);
        luau_load(L, "=bench", bytecode, size, 0);
        std::free(bytecode);
        if (lua_pcall(L, 0, 1, 0) != 0) std::abort();
    }
};

}  // namespace
