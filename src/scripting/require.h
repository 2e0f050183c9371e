// require: "obrynth.<package>" gives one of the engine's packages where the calling script's kind
// may have it; any other name loads a script of the caller's own mod, once per instance, in a
// globals table of its own.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct lua_State;

namespace scripting {

struct ScriptHost;
enum class ScriptKind : std::uint8_t;

enum class PackageId : std::uint8_t {
    core, records, hooks, world, self, nearby, orders, radio, hud, ui, input, camera, audio,
    postprocessing, shaders, storage, async, interfaces, util, vfs, options, debug, rooms,
};

// The package of a name after "obrynth.", byte for byte.
std::optional<PackageId> packageNamed(std::string_view name);
// Whether scripts of `kind` may require the package.
bool packageAllowed(PackageId package, ScriptKind kind);
// Keeps the table on top of the host's main state as the package's table, and pops it.
void setPackageTable(ScriptHost& host, PackageId package);

// Builds the tables of the packages the host makes itself and keeps their references; the
// packages of areas not here stay empty slots.
void buildPackageTables(ScriptHost& host);

// The global require.
int scriptRequire(lua_State* L);

}  // namespace scripting
