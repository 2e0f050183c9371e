// How a host's started scripts are reached: their engine-handler lists, interfaces, timers and,
// in a game's scripts, the hook registry; one in each game's scripts and one in the presentation
// scripts' frame state. Also the pending timers (at most 4096), which fire once, most overdue
// first, counted in the seconds the runs are given.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "scripting/interfaces.h"
#include "scripting/script_contract.h"
#include "scripting/script_host.h"
#include "scripting/timed_call.h"

namespace scripting {

struct HookRegistry;

inline constexpr std::size_t timer_limit = 4096;
inline constexpr std::size_t timer_name_limit = 64;

struct ScriptTimer {
    ScriptInstance* instance = nullptr;
    double seconds_left = 0;  // due once not above 0
    OptionalRef data;         // owned: handed to the function, released once
    std::uint32_t stamp = 0;  // the pass it was added in; a run fires none of its own pass
    std::array<char, timer_name_limit + 1> name{};
    std::uint8_t name_len = 0;

    std::string_view nameView() const { return {name.data(), name_len}; }
};

// A timer of `name` (cut at 64 bytes) for the instance.
ScriptTimer makeScriptTimer(ScriptInstance& instance, std::string_view name, double seconds);

struct Timers {
    std::vector<ScriptTimer> pending;  // in the order added
    std::uint32_t pass_stamp = 0;
};

struct HandlerRegistry {
    ScriptHost* host = nullptr;
    std::span<std::vector<EngineHandlers>> lists;  // held by the registry's owner
    ScriptInterfaces interfaces;
    HookRegistry* hook_registry = nullptr;  // a game's scripts only
    Timers timers;
    std::uint32_t raising_depth = 0;
    std::uint8_t compact_pending = 0;
};

// Appends a copy of the timer stamped with the current pass: TooMany at 4096 pending, or
// OutOfMemory; on an error nothing is added and the caller keeps the data reference.
core::Result<void> addTimer(HandlerRegistry& registry, const ScriptTimer& timer);
// Counts `seconds` off every pending timer and fires those due, most overdue first (equal ones
// in the order added); timers added during the run wait for the next one.
void runTimers(HandlerRegistry& registry, double seconds);
// With the function on top of the instance's thread: calls it with the value of `ref` (nil when
// absent) as a timed call; a failure is reported. The reference stays with the caller.
CallOutcome callWithOptionalRef(ScriptHost& host, ScriptInstance& instance, OptionalRef ref);

// Drops the entries marked removed from every list, when no raiser walks them.
void compactHandlerLists(HandlerRegistry& registry);
// Takes away everything the instance registered: hook handlers, offered interfaces, timers, and
// unless it had already stopped its custom orders, actions, presentation entries, post effects
// and shader functions; then it stops, and its references go now or when the running call ends.
void dropInstanceRegistrations(HandlerRegistry& registry, ScriptInstance& instance);
// Releases the timers' data references and empties the list.
void freeTimers(HandlerRegistry& registry);

}  // namespace scripting

namespace engine {

struct GameScripts;

// The presentation scripts' state: their host, their handler registry and its two lists, the
// menu scripts' first, then the player scripts'. The frame's work adds its own fields.
struct ScriptsFrameState {
    scripting::ScriptHost* host = nullptr;  // owned
    scripting::HandlerRegistry registry;
    std::array<std::vector<scripting::EngineHandlers>, 2> lists;
    GameScripts* game_scripts = nullptr;
    std::uint64_t frame_count = 0;
};

inline constexpr std::size_t menu_scripts_list = 0;
inline constexpr std::size_t player_scripts_list = 1;

// Points the state's registry at its host and its two lists; the state must not move after.
inline void bindScriptsFrameState(ScriptsFrameState& state, scripting::ScriptHost* host) {
    state.host = host;
    state.registry.host = host;
    state.registry.interfaces.host = host;
    state.registry.lists = state.lists;
}

}  // namespace engine
