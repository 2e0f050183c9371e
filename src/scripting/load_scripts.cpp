#include "scripting/load_scripts.h"

#include <memory>
#include <vector>

#include "luau/runtime/lua.h"
#include "mods/mod_sources.h"
#include "scripting/handler_calls.h"
#include "scripting/script_instance.h"
#include "scripting/script_lists.h"

namespace scripting {
namespace {

struct LoadScriptCallback {
    ScriptInstance* instance = nullptr;
    int ref = 0;
};

struct HostDeleter {
    void operator()(ScriptHost* host) const { destroyScriptHost(host); }
};

}  // namespace

core::Result<std::optional<int>> requireLoadScript(ScriptHost& host, ScriptInstance& instance, std::string_view name) {
    const std::optional<int> value = requireForInstance(host, instance, name);
    if (!value) return std::optional<int>();
    lua_getref(host.lua, *value);
    const bool function = lua_isfunction(host.lua, -1);
    lua_pop(host.lua, 1);
    if (function) return value;
    lua_unref(host.lua, *value);
    return std::optional<int>();
}

core::Result<void> runLoadScripts(std::span<const mods::Mod> mods, HostClock clock, const ScriptHostOptions& options,
                                  RecordsCopies& records, LoadScriptRunner runner) {
    std::vector<std::vector<std::string>> lists;
    bool any = false;
    for (const mods::Mod& mod : mods) {
        lists.push_back(listedScripts(mod, "Load"));
        any = any || !lists.back().empty();
    }
    if (!any) return {};

    OBR_TRY(ScriptHost* made, createScriptHost(clock, mods, options));
    const std::unique_ptr<ScriptHost, HostDeleter> host(made);
    std::vector<LoadScriptCallback> callbacks;
    for (std::size_t mod = 0; mod < lists.size(); ++mod) {
        if (lists[mod].empty()) continue;
        OBR_TRY(ScriptInstance* instance, makeScriptInstance(*host, std::uint16_t(mod), ScriptKind::load));
        for (const std::string& name : lists[mod]) {
            OBR_TRY(const std::optional<int> returned, runner(*host, *instance, name));
            if (returned) callbacks.push_back({instance, *returned});
        }
    }
    for (const LoadScriptCallback& callback : callbacks) {
        OBR_TRY(void* copy, records.clone());
        const CallOutcome outcome = callRef(*host, *callback.instance, callback.ref);
        const CallOutcome kind = CallOutcome(std::uint8_t(outcome) & 7);
        if (kind == CallOutcome::failed || kind == CallOutcome::timed_out) records.restore(copy);
        records.free(copy);
    }
    for (const LoadScriptCallback& callback : callbacks) lua_unref(host->lua, callback.ref);
    return {};
}

}  // namespace scripting
