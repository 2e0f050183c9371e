// What the script host's tests share: a fake clock the scripts can move, fixture mods in a
// temporary folder, a host with one instance per mod and a way to run a chunk in one.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "luau/runtime/lua.h"
#include "luau/runtime/luacode.h"
#include "luau/runtime/lualib.h"
#include "mods/mod_sources.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/timed_call.h"
#include "support/temp_folder.h"

namespace scripting::test {

// Moves only when told to, or by `step` on every reading.
struct FakeClock {
    std::int64_t now = 0;
    std::int64_t step = 0;
    static std::int64_t read(void* context) {
        auto* clock = static_cast<FakeClock*>(context);
        clock->now += clock->step;
        return clock->now;
    }
    HostClock interface() { return HostClock{this, read}; }
};

// Mods named by the keys, each a folder of the files given (name and text), in that order.
class FixtureMods {
public:
    explicit FixtureMods(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& mods) {
        for (const auto& [name, files] : mods) {
            mods::Mod mod;
            mod.source.name = name;
            mod.source.kind = formats::ModSource::Kind::folder;
            mod.source.folder = folder_.path() / name;
            for (const auto& [file, text] : files) {
                folder_.write(name + "/" + file, text);
                mod.source.file_names.push_back(file);
                if (file == "mod.ini") mod.mod_ini = text;
            }
            std::filesystem::create_directories(mod.source.folder);
            mods_.push_back(std::move(mod));
        }
    }
    std::span<const mods::Mod> mods() const { return mods_; }

private:
    test_support::TempFolder folder_;
    std::vector<mods::Mod> mods_;
};

struct HostDeleter {
    void operator()(ScriptHost* host) const { destroyScriptHost(host); }
};
using HostPtr = std::unique_ptr<ScriptHost, HostDeleter>;

inline int advanceClock(lua_State* L) {
    auto* clock = static_cast<FakeClock*>(lua_touserdata(L, lua_upvalueindex(1)));
    clock->now += std::int64_t(lua_tonumber(L, 1) * 1'000'000);
    return 0;
}

// Compiles `source` as the chunk "=<mod>/<name>" and leaves the function on the instance's
// thread, whose globals are its own and hold `advance(ms)`, which moves the fake clock.
inline void pushChunk(ScriptInstance& instance, const std::string& source, FakeClock* clock = nullptr,
                      const std::string& name = "main.luau") {
    lua_State* L = instance.thread;
    if (lua_getthreaddata(L) && !lua_getreadonly(L, LUA_GLOBALSINDEX) && clock) {
        lua_pushlightuserdatatagged(L, clock, 0);
        lua_pushcclosurek(L, advanceClock, "advance", 1, nullptr);
        lua_setglobal(L, "advance");
    }
    std::size_t size = 0;
    char* bytecode = luau_compile(source.data(), source.size(), nullptr, &size);
    const std::string chunk = "=" + instance.host->mods[instance.mod_index].name() + "/" + name;
    luau_load(L, chunk.c_str(), bytecode, size, 0);
    std::free(bytecode);
}

// An instance whose thread has globals of its own (as a module's would).
inline ScriptInstance& sandboxedInstance(ScriptHost& host, std::uint16_t mod, ScriptKind kind) {
    ScriptInstance* instance = *makeScriptInstance(host, mod, kind);
    luaL_sandboxthread(instance->thread);
    return *instance;
}

// Runs `source` in the instance: the call's outcome, the failure reported as the host does.
inline CallOutcome runChunk(ScriptInstance& instance, const std::string& source, FakeClock* clock = nullptr) {
    pushChunk(instance, source, clock);
    const CallResult result = callProtected(*instance.host, instance, 0);
    if (result.status != 0) {
        reportScriptError(*instance.host, instance.mod_index, instance.thread);
        return result.timed_out ? CallOutcome::timed_out : CallOutcome::failed;
    }
    return outcomeOfResult(instance.thread);
}

// The first line of the error a chunk raised, or "" when it ran; the result is popped.
inline std::string errorOf(ScriptInstance& instance, const std::string& source) {
    pushChunk(instance, source);
    lua_State* L = instance.thread;
    const CallResult result = callProtected(*instance.host, instance, 0);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string error = result.status != 0 && text ? std::string(text, length) : "";
    lua_pop(L, 1);
    return error.substr(0, error.find('\n'));
}

}  // namespace scripting::test
