// Mods' scripts: each mod's .luau files, compiled once per host and checked to load; require
// finds them here by script name (the file's name less ".luau", lower-cased), never on disk.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

struct lua_State;

namespace scripting {

struct ScriptHost;

struct CompiledScript {
    std::string name;        // the script name
    std::string chunk_name;  // "=<mod>/<file>", or "=script" past 254 bytes
    std::string bytecode;    // what luau_compile gave
};

// One mod's compiled scripts in the order of its file list.
struct ModScripts {
    std::vector<CompiledScript> scripts;
    const CompiledScript* find(std::string_view name) const;
};

inline constexpr std::size_t script_name_limit = 255;

// The script name of a file or script name: a final ".luau" of the file part dropped (any case),
// A-Z lower-cased; none past 255 bytes.
std::optional<std::string> scriptNameOf(std::string_view name);

// Compiles and checks every .luau file of the host's mod at `mod_index`, logging each one left
// out and each that doesn't load.
core::Result<ModScripts> loadModScripts(ScriptHost& host, std::uint16_t mod_index);

// The mod's compiled scripts, loaded on first use; null when they couldn't be (no memory).
const ModScripts* modScriptsOf(ScriptHost& host, std::uint16_t mod_index);

}  // namespace scripting
