// A game's scripts: the host a game (a campaign, a game mode, a mission from the command line)
// runs its mods' global scripts in, with their handler lists, hook registry and gate bits; how
// they start (putting back the state a saved game kept) and how they end, with the ending of
// single scripts, of the player scripts and of whole handler registries.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "mods/mod_definitions.h"
#include "scripting/built_in_interfaces.h"
#include "scripting/handler_registry.h"
#include "scripting/hook_registry.h"

namespace mods {
struct Mod;
}

namespace scripting {

inline constexpr std::size_t game_handler_list_count = 601;  // the game's, 400 objects', 200 missiles'

// What starting and ending a game's scripts ask of the areas around them; an empty call does
// nothing.
struct GameScriptsParts {
    void* context = nullptr;
    // The record types and records package, the object, missile and turret types and their
    // handle caches, on the new host's main state.
    void (*equip_host)(void* context, ScriptHost& host) = nullptr;
    // Points the World's hook gate at the bits, or at nothing.
    void (*link_gate)(void* context, std::uint8_t* gate_enabled) = nullptr;
    // Whether the mod's [Scripts] section gives objects scripts.
    bool (*lists_object_scripts)(void* context, const mods::Mod& mod) = nullptr;
    const mods::ModShipTypes* ship_types = nullptr;  // the mods' ship types that filters name
};

}  // namespace scripting

namespace engine {

struct GameScripts {
    scripting::ScriptHost* host = nullptr;  // owned
    scripting::HandlerRegistry registry;
    std::array<std::vector<scripting::EngineHandlers>, scripting::game_handler_list_count> handler_lists;
    scripting::HookRegistry hooks;
    std::array<std::uint8_t, 32> gate_enabled{};
    const scripting::WorldView* world = nullptr;
    std::vector<scripting::ScriptInstance*> mission_instances;
    scripting::GameScriptsParts parts;
};

}  // namespace engine

namespace scripting {

// What the game run keeps for its scripts.
struct ScriptsContext {
    HostClock clock;
    std::span<const mods::Mod> mods;
    const WorldView* world = nullptr;
    engine::ScriptsFrameState* frame_state = nullptr;  // null when no mod lists menu or player scripts
    HostEnvironment* environment = nullptr;
    engine::GameScripts* game_scripts = nullptr;  // owned; null while no game scripts run
    bool started = false;
    const InterfaceBuilders* builders = &placeholderInterfaceBuilders();
    GameScriptsParts parts;
};

// Ends the previous game's scripts and starts the mods' global and player scripts of a new game,
// putting back `saved` when a saved game is loaded. Errors of the host or of starting a global
// script leave no game scripts; a player script's error leaves them running.
core::Result<void> startScripts(ScriptsContext& context, std::optional<core::ByteSpan> saved);

// Ends one started script: releases its contract, drops its instance when no other live entry
// of the list has it, and compacts the lists unless a dispatch walks them.
void removeInstanceHandlers(HandlerRegistry& registry, std::vector<EngineHandlers>& list, std::size_t index);
// Ends every started script of the registry's lists and frees the lists, timers and interfaces.
void freeHandlerRegistry(HandlerRegistry& registry);
// Ends the scripts the running mission started.
void removeMissionInstances(engine::GameScripts& scripts);
// Ends the player scripts and forgets the game; the menu scripts stay.
void endMissionScripts(engine::ScriptsFrameState& frame_state);
// Ends and frees a game's scripts, its host included; null does nothing.
void endGameScripts(engine::GameScripts* scripts);
// Ends the game's scripts held by the context: the player scripts, then the game's.
void endScripts(ScriptsContext& context);

}  // namespace scripting
