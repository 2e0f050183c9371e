#include "scripting/menu_scripts.h"

#include <new>

#include "mods/mod_sources.h"
#include "scripting/game_scripts.h"
#include "scripting/require.h"
#include "scripting/script_instance.h"
#include "scripting/script_lists.h"
#include "scripting/script_start.h"

namespace scripting {

bool presentationHostNeeded(std::span<const mods::Mod> mods) {
    for (const mods::Mod& mod : mods) {
        if (listsScripts(mod, "Menu") || listsScripts(mod, "Player")) return true;
    }
    return false;
}

core::Result<engine::ScriptsFrameState*> makeScriptsFrameState(const PresentationSetup& setup) {
    auto* frame = new (std::nothrow) engine::ScriptsFrameState;
    if (!frame) return core::Error::OutOfMemory;
    core::Result<ScriptHost*> host = createScriptHost(setup.clock, setup.mods, setup.options);
    if (!host) {
        delete frame;
        return host.error();
    }
    engine::bindScriptsFrameState(*frame, *host);
    useBuiltInInterfaces(frame->registry.interfaces, *setup.builders);
    if (setup.equip_host) setup.equip_host(setup.context, **host);
    buildPackageTables(**host);
    makeInterfacesPackage(**host, frame->registry.interfaces);
    return frame;
}

core::Result<void> startMenuScripts(engine::ScriptsFrameState& frame_state) {
    ScriptHost& host = *frame_state.host;
    for (std::size_t mod = 0; mod < host.mods.size(); ++mod) {
        const std::vector<std::string> names = listedScripts(host.mods[mod], "Menu");
        if (names.empty()) continue;
        OBR_TRY(ScriptInstance* instance, makeScriptInstance(host, std::uint16_t(mod), ScriptKind::menu));
        for (const std::string& name : names) {
            OBR_TRY_VOID(startScriptInstance(frame_state.registry, frame_state.lists[engine::menu_scripts_list], *instance,
                                             name, false, std::nullopt, false));
        }
    }
    return {};
}

void freeScriptsFrameState(engine::ScriptsFrameState* frame_state) {
    if (!frame_state) return;
    freeHandlerRegistry(frame_state->registry);
    destroyScriptHost(frame_state->host);
    delete frame_state;
}

}  // namespace scripting
