// The hooks package: hooks.add puts a handler before a hook's code (an event's handler, for an
// event), hooks.after one after it; an optional filter narrows the calls by the object they
// concern (the object itself, its ship types, classes, sides) or by a function. Every refusal is
// the caller's script error and leaves the registry as it was.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mods/mod_definitions.h"

struct lua_State;

namespace scripting {

struct ScriptHost;
struct HookRegistry;

// Builds the read-only package table over the game's registry and the mods' ship types (for
// filters by type name) and keeps it as the host's hooks package; registers the hook handle type.
void makeHooksPackage(ScriptHost& host, HookRegistry& registry, const mods::ModShipTypes* ship_types);

int addHookHandler(lua_State* L);
int addAfterHookHandler(lua_State* L);

// "<mod>:<name>" (the mod less a final ".hog") for a name without a colon; none for one with a colon.
std::optional<std::string> qualifyBareName(std::string_view mod_name, std::string_view name);

}  // namespace scripting
