// Script instances: one running context of a mod's scripts of one kind, a Luau thread of its
// host whose thread data is the instance, so every binding finds its caller from the state.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "scripting/script_host.h"

namespace scripting {

enum class ScriptKind : std::uint8_t { load = 0, global = 1, object = 2, player = 3, menu = 4 };

// "load", "global", "object", "player" or "menu".
std::string_view scriptKindName(ScriptKind kind);

struct ScriptOwner {
    std::uint32_t generation = 0;
    std::uint16_t slot = 0;
    std::uint16_t turret_index = 0;
    std::uint8_t kind = 0;  // 0 object, 1 missile, 2 turret
    std::uint8_t present = 0;
};

struct ScriptInstance {
    ScriptHost* host = nullptr;
    lua_State* thread = nullptr;
    ScriptInstance* next_released = nullptr;
    ScriptOwner owner;
    int thread_ref = 0;
    int modules_ref = 0;
    OptionalRef timers_ref;
    OptionalRef console_ref;
    std::uint16_t mod_index = 0;
    ScriptKind kind = ScriptKind::load;
    std::uint8_t stopped = 0;  // bit 0: dropped; never cleared
};

// The memory category of a mod's scripts: mod index + 1, mods from 254 on sharing 255.
std::uint8_t modMemoryCategory(std::uint16_t mod_index);

// Makes an instance of a mod's scripts in `host`: its thread (with the mod's memory category and
// the instance as its data) and its modules table, both kept by registry references.
core::Result<ScriptInstance*> makeScriptInstance(ScriptHost& host, std::uint16_t mod_index,
                                                 ScriptKind kind, ScriptOwner owner = {});

// Runs the global require on `script_name` in the instance's thread as a timed call and keeps
// its one result: a reference on the host's main state, which the caller releases. Nothing for a
// stopped instance, or after a failure: then what the instance registered with the host during
// the call is taken back and the error is reported.
std::optional<int> requireForInstance(ScriptHost& host, ScriptInstance& instance, std::string_view script_name);

// Releases an instance's references (thread, modules, timers, console) on its host's state.
void releaseInstanceRefs(ScriptInstance& instance);

}  // namespace scripting
