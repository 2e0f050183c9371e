// The presentation scripts' host of a run: made at start-up when a mod lists menu or player
// scripts, equipped with the packages and types its scripts use, its menu scripts started at
// once; the player scripts start with each game. It lives until the run's end.
#pragma once
#include <span>

#include "core/result.h"
#include "scripting/built_in_interfaces.h"
#include "scripting/handler_registry.h"

namespace mods {
struct Mod;
}

namespace scripting {

// Whether any mod's [Scripts] Menu or Player key lists a script.
bool presentationHostNeeded(std::span<const mods::Mod> mods);

// What the run's presentation host is made with; `equip_host` adds the record types, the
// records package and the object type, which their areas build.
struct PresentationSetup {
    HostClock clock;
    std::span<const mods::Mod> mods;
    ScriptHostOptions options;
    const InterfaceBuilders* builders = &placeholderInterfaceBuilders();
    void* context = nullptr;
    void (*equip_host)(void* context, ScriptHost& host) = nullptr;
};

// The frame state and its equipped host; OutOfMemory, or the host's error, leaves nothing.
core::Result<engine::ScriptsFrameState*> makeScriptsFrameState(const PresentationSetup& setup);
// Starts each mod's menu scripts in one menu instance of that mod, in load order and list order.
// A script that can't be required or is refused is reported and passed over; OutOfMemory ends it.
core::Result<void> startMenuScripts(engine::ScriptsFrameState& frame_state);
// Ends the menu and player scripts still listed and frees the host and the state; null does nothing.
void freeScriptsFrameState(engine::ScriptsFrameState* frame_state);

}  // namespace scripting
