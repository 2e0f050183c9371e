// The engine's own interfaces, found by name after every interface the asker's scope offers:
// Flight, AI, Combat, Carriers, Camera, Controls, HUD, Audio, Missions, Campaign and FrontEnd,
// each open to some kinds of scripts, its table built on a host's first lookup and kept.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "scripting/interfaces.h"

struct lua_State;

namespace scripting {

enum class BuiltInInterface : std::uint8_t {
    flight, ai, combat, carriers, camera, controls, hud, audio, missions, campaign, front_end,
};

// The interface's name, as scripts read it.
std::string_view builtInInterfaceName(BuiltInInterface which);
// Whether scripts of `kind` see it.
bool builtInInterfaceOpen(BuiltInInterface which, ScriptKind kind);

// Where a builder leaves its table: a registry reference and the present flag.
struct BuiltTable {
    int ref = 0;
    bool present = false;
};
// A builder runs under lua_cpcall with a BuiltTable* as its light-userdata argument: it makes
// its table read-only, references it into the slot, sets the flag and pops the table.
using InterfaceBuilder = int (*)(lua_State* L);
using InterfaceBuilders = std::array<InterfaceBuilder, built_in_interface_count>;

// The builders a run gives its hosts until the areas that own the interfaces give theirs: each
// makes an empty read-only table.
const InterfaceBuilders& placeholderInterfaceBuilders();

// The reference of the built-in interface of that name for that kind, building and caching its
// table on first use; nothing for an unknown name, a kind that may not see it, or a failed build
// (which caches nothing, so the next lookup builds again).
std::optional<int> builtInInterface(ScriptInterfaces& interfaces, ScriptKind kind, std::string_view name);

// Builds one table with `builder` on the host's main state, the call-timing state set aside.
std::optional<int> buildInterfaceTable(ScriptHost& host, InterfaceBuilder builder);

// Lets the interfaces look their built-in ones up through `builders` (not copied).
void useBuiltInInterfaces(ScriptInterfaces& interfaces, const InterfaceBuilders& builders);

// Releases the cached tables' references.
void releaseBuiltInInterfaces(ScriptInterfaces& interfaces);

}  // namespace scripting
