#include "scripting/game_scripts.h"

#include <new>

#include "luau/runtime/lua.h"
#include "mods/mod_ini.h"
#include "mods/mod_sources.h"
#include "scripting/hooks_package.h"
#include "scripting/require.h"
#include "scripting/saved_state.h"
#include "scripting/script_instance.h"
#include "scripting/script_lists.h"
#include "scripting/script_start.h"
#include "scripting/storage.h"

namespace scripting {
namespace {

Hook hookNamed(std::string_view name) { return *hookByName(name); }

bool liveEntryOf(const std::vector<EngineHandlers>& list, const ScriptInstance* instance) {
    for (const EngineHandlers& entry : list) {
        if (!entry.removed && entry.instance == instance) return true;
    }
    return false;
}

void setAlwaysOn(engine::GameScripts& scripts, std::string_view hook) {
    setAlwaysOnHook(scripts.hooks, hookNamed(hook));
}

// Whether a game needs scripts of its own: a mod lists global scripts, has a mission's scripts,
// gives objects scripts or lists missile scripts.
bool gameScriptsNeeded(const ScriptsContext& context) {
    for (const mods::Mod& mod : context.mods) {
        if (listsScripts(mod, "Global") || !mods::iniSectionKeys(mod.mod_ini, "Missions").empty()) return true;
        if (context.parts.lists_object_scripts && context.parts.lists_object_scripts(context.parts.context, mod)) return true;
        if (listsScripts(mod, "Missile")) return true;
    }
    return false;
}

core::Result<engine::GameScripts*> makeGameScripts(ScriptsContext& context) {
    auto* scripts = new (std::nothrow) engine::GameScripts;
    if (!scripts) return core::Error::OutOfMemory;
    ScriptHostOptions options = gameHostOptions();
    options.environment = context.environment;
    core::Result<ScriptHost*> host = createScriptHost(context.clock, context.mods, options);
    if (!host) {
        delete scripts;
        return host.error();
    }
    scripts->host = *host;
    scripts->world = context.world;
    scripts->parts = context.parts;
    scripts->registry.host = *host;
    scripts->registry.lists = scripts->handler_lists;
    scripts->registry.interfaces.host = *host;
    useBuiltInInterfaces(scripts->registry.interfaces, *context.builders);
    scripts->registry.hook_registry = &scripts->hooks;
    scripts->hooks.host = *host;
    scripts->hooks.gate_enabled = scripts->gate_enabled.data();
    return scripts;
}

void equipGameHost(engine::GameScripts& scripts) {
    ScriptHost& host = *scripts.host;
    if (scripts.parts.equip_host) scripts.parts.equip_host(scripts.parts.context, host);
    buildPackageTables(host);
    makeHooksPackage(host, scripts.hooks, scripts.parts.ship_types);
    makeInterfacesPackage(host, scripts.registry.interfaces);
}

void linkGame(ScriptsContext& context, engine::GameScripts& scripts) {
    ScriptHost& host = *scripts.host;
    host.world = context.world;
    if (scripts.parts.link_gate) scripts.parts.link_gate(scripts.parts.context, scripts.gate_enabled.data());
    setAlwaysOn(scripts, "object_removed");
    for (const mods::Mod& mod : context.mods) {
        if (context.parts.lists_object_scripts && context.parts.lists_object_scripts(context.parts.context, mod))
            setAlwaysOn(scripts, "object_added");
        if (listsScripts(mod, "Missile")) {
            setAlwaysOn(scripts, "missile_added");
            setAlwaysOn(scripts, "missile_removed");
        }
    }
}

core::Result<void> startGlobalScripts(ScriptsContext& context, engine::GameScripts& scripts, bool loading) {
    for (std::size_t mod = 0; mod < context.mods.size(); ++mod) {
        const std::vector<std::string> names = listedScripts(context.mods[mod], "Global");
        if (names.empty()) continue;
        OBR_TRY(ScriptInstance* instance, makeScriptInstance(*scripts.host, std::uint16_t(mod), ScriptKind::global));
        for (const std::string& name : names) {
            OBR_TRY(const StartedScript started, startScriptInstance(scripts.registry, scripts.handler_lists[0], *instance,
                                                                     name, false, std::nullopt, loading));
            if (!started.made) continue;
            const EngineHandlers& entry = scripts.handler_lists[0][started.index];
            if (entry.contract.engine_handlers[std::size_t(EngineHandler::on_object_added)].valid)
                setAlwaysOn(scripts, "object_added");
        }
    }
    return {};
}

core::Result<void> startPlayerScripts(ScriptsContext& context, bool loading) {
    engine::ScriptsFrameState& frame = *context.frame_state;
    endMissionScripts(frame);
    frame.game_scripts = context.game_scripts;
    frame.host->world = context.world;
    for (std::size_t mod = 0; mod < context.mods.size(); ++mod) {
        const std::vector<std::string> names = listedScripts(context.mods[mod], "Player");
        if (names.empty()) continue;
        OBR_TRY(ScriptInstance* instance, makeScriptInstance(*frame.host, std::uint16_t(mod), ScriptKind::player));
        for (const std::string& name : names) {
            OBR_TRY_VOID(startScriptInstance(frame.registry, frame.lists[engine::player_scripts_list], *instance, name,
                                             false, std::nullopt, loading));
        }
    }
    return {};
}

core::Result<void> addSavedTimer(void* registry, ScriptInstance& instance, double seconds_left, int data_ref,
                                 std::string_view name) {
    ScriptTimer timer = makeScriptTimer(instance, name, seconds_left);
    timer.data = {data_ref, true};
    return addTimer(*static_cast<HandlerRegistry*>(registry), timer);
}

StateTarget stateTarget(HandlerRegistry* registry, std::vector<EngineHandlers>* list, ScriptKind kind) {
    StateTarget target;
    target.kind = kind;
    if (!registry) return target;
    target.host = registry->host;
    target.list = list;
    target.registry = registry;
    target.raise = [](void* r) { raiseDispatch(*static_cast<HandlerRegistry*>(r)); };
    target.lower = [](void* r) { lowerDispatch(*static_cast<HandlerRegistry*>(r)); };
    target.add_timer = addSavedTimer;
    coverEntries(target);
    return target;
}

}  // namespace

core::Result<void> startScripts(ScriptsContext& context, std::optional<core::ByteSpan> saved) {
    endScripts(context);
    if (context.environment && context.environment->storage) emptyGameSections(*context.environment->storage);
    const bool loading = saved.has_value();
    if (gameScriptsNeeded(context)) {
        OBR_TRY(engine::GameScripts* scripts, makeGameScripts(context));
        equipGameHost(*scripts);
        linkGame(context, *scripts);
        if (core::Result<void> started = startGlobalScripts(context, *scripts, loading); !started) {
            endGameScripts(scripts);
            return started.error();
        }
        context.game_scripts = scripts;
    }
    context.started = true;
    if (context.frame_state) OBR_TRY_VOID(startPlayerScripts(context, loading));
    if (!saved) return {};

    engine::GameScripts* game = context.game_scripts;
    StateTarget global = stateTarget(game ? &game->registry : nullptr, game ? &game->handler_lists[0] : nullptr,
                                     ScriptKind::global);
    engine::ScriptsFrameState* frame = context.frame_state;
    StateTarget player = stateTarget(frame ? &frame->registry : nullptr,
                                     frame ? &frame->lists[engine::player_scripts_list] : nullptr, ScriptKind::player);
    putBackSavedState(*saved, context.environment ? context.environment->storage : nullptr, global, player);
    return {};
}

void removeInstanceHandlers(HandlerRegistry& registry, std::vector<EngineHandlers>& list, std::size_t index) {
    if (index >= list.size() || list[index].removed) return;
    EngineHandlers& entry = list[index];
    entry.removed = 1;
    releaseContract(*registry.host, entry.contract);
    ScriptInstance* instance = entry.instance;
    if (!liveEntryOf(list, instance)) dropInstanceRegistrations(registry, *instance);
    registry.compact_pending = 1;
    if (registry.raising_depth == 0) compactHandlerLists(registry);
}

void freeHandlerRegistry(HandlerRegistry& registry) {
    for (std::vector<EngineHandlers>& list : registry.lists) {
        raiseDispatch(registry);
        for (std::size_t i = 0; i < list.size(); ++i) removeInstanceHandlers(registry, list, i);
        lowerDispatch(registry);
        std::vector<EngineHandlers>().swap(list);
    }
    freeTimers(registry);
    releaseBuiltInInterfaces(registry.interfaces);
    std::vector<OfferedInterface>().swap(registry.interfaces.offered);
}

void removeMissionInstances(engine::GameScripts& scripts) {
    HandlerRegistry& registry = scripts.registry;
    raiseDispatch(registry);
    std::vector<EngineHandlers>& list = scripts.handler_lists[0];
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].mission) removeInstanceHandlers(registry, list, i);
    }
    for (ScriptInstance* instance : scripts.mission_instances) {
        if (!(instance->stopped & 1)) dropInstanceRegistrations(registry, *instance);
    }
    scripts.mission_instances.clear();
    lowerDispatch(registry);
}

void endMissionScripts(engine::ScriptsFrameState& frame_state) {
    HandlerRegistry& registry = frame_state.registry;
    raiseDispatch(registry);
    std::vector<EngineHandlers>& players = frame_state.lists[engine::player_scripts_list];
    for (std::size_t i = 0; i < players.size(); ++i) removeInstanceHandlers(registry, players, i);
    lowerDispatch(registry);
    if (frame_state.host) {
        if (frame_state.host->player_object.valid) lua_unref(frame_state.host->lua, frame_state.host->player_object.ref);
        frame_state.host->player_object = {};
        frame_state.host->world = nullptr;
    }
    frame_state.game_scripts = nullptr;
}

void endGameScripts(engine::GameScripts* scripts) {
    if (!scripts) return;
    if (scripts->parts.link_gate) scripts->parts.link_gate(scripts->parts.context, nullptr);
    removeMissionInstances(*scripts);
    freeHandlerRegistry(scripts->registry);
    std::vector<ScriptInstance*>().swap(scripts->mission_instances);
    freeHookRegistry(scripts->hooks);
    scripts->gate_enabled.fill(0);
    destroyScriptHost(scripts->host);
    delete scripts;
}

void endScripts(ScriptsContext& context) {
    if (context.frame_state) endMissionScripts(*context.frame_state);
    endGameScripts(context.game_scripts);
    context.game_scripts = nullptr;
    context.started = false;
}

}  // namespace scripting
