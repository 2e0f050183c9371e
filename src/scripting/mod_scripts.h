// Mods' scripts: each mod's .luau files, compiled once per host and checked to load; require
// finds them here by script name (the file's name less ".luau", lower-cased), never on disk.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

struct lua_State;

namespace mods {
struct Mod;
}
namespace formats {
struct ModSource;
}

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

// Whether a file of a mod is a script: its last path component ends in ".luau" (any case) after
// at least one character of its own.
bool isScriptFileName(std::string_view name);
// Whether a mod's files (a folder's names, an archive's entries) hold a script.
bool carriesScriptFile(const formats::ModSource& source);

// The script name of a file or script name: a final ".luau" of the file part dropped (any case),
// A-Z lower-cased; none past 255 bytes.
std::optional<std::string> scriptNameOf(std::string_view name);

// Compiles and checks every .luau file of the host's mod at `mod_index`, logging each one left
// out and each that doesn't load.
core::Result<ModScripts> loadModScripts(ScriptHost& host, std::uint16_t mod_index);

// Whether a [Scripts] key names a kind of scripts or the scripts of missiles or turrets: Load,
// Global, Player, Menu, Missile or Turret, ASCII case aside.
bool isScriptKindKey(std::string_view key);

// The reader of the [Scripts] keys that give objects their scripts (an object class, "type."
// and a ship type), kept by the area that knows the classes and ship types.
struct ObjectScriptsKeys {
    void* context = nullptr;
    bool (*takes)(void* context, std::string_view key, std::string_view mod) = nullptr;
};

// The start-up check of every mod's [Scripts] keys, in load order and file order: a key that
// names no kind and no objects is warned of ("<mod>: unknown script kind '<key>' in [Scripts]").
void checkScriptsKeys(std::span<const mods::Mod> mods, ObjectScriptsKeys objects);

// The mod's compiled scripts, loaded on first use; null when they couldn't be (no memory).
const ModScripts* modScriptsOf(ScriptHost& host, std::uint16_t mod_index);

}  // namespace scripting
