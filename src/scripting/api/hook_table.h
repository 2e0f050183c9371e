// The hooks: the 169 places where mods' scripts step into the game, numbered 0 to 168. One table
// gives each hook its name, its group and whether a call of it concerns an object; everything
// that deals with hooks (handler lists, hooks.add, the dispatch, the hooks listing) reads it.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace scripting {

using Hook = std::uint8_t;
inline constexpr std::size_t hook_count = 169;
inline constexpr Hook first_event_hook = 137;  // hooks from here on only report

enum class HookGroup : std::uint8_t { game_function, order_routine, engine_function, mission_event, engine_event };

// 0 the game's functions and order routines, 1 the engine's own functions, 2 the mission's
// events, 3 the engine's events.
using HookKind = std::uint8_t;

struct HookEntry {
    std::string_view name;
    HookGroup group;
    HookKind kind;
    bool concerns_object;  // a call names the object a handler's filter tests
};

// The entry of hook `hook`, which must be below hook_count.
const HookEntry& hookEntry(Hook hook);
// The hook's name, in static storage.
std::string_view hookName(Hook hook);
// The hook of exactly this name: no case folding, no trimming, no prefixes.
std::optional<Hook> hookByName(std::string_view name);
// Events only report: they take no after-handlers and their fields are read only.
inline bool hookIsEvent(Hook hook) { return hook >= first_event_hook; }

}  // namespace scripting
