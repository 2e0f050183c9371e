// Finding mission files: mission<n>.dte comes from a mod, else the game folder's missions folder,
// else resource.hog. A mod's mission names the ship types, pilots and game variables its mod adds
// by the mod's own keys; before it is played those are renumbered in place to the engine's
// numbers for them. A number that doesn't fit the byte or word that holds it leaves the mission
// out rather than playing it with a cut number.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

class Folder;
struct GameFiles;

// Where a mission file was found; the missions command shows the names.
enum class MissionSource : std::uint8_t { mod = 0, loose = 1, archive = 2 };
// "mod", "loose" or "archive".
std::string_view missionSourceName(MissionSource source);

struct FoundMission {
    core::Bytes bytes;
    MissionSource source = MissionSource::mod;
};

// A loose mission file is read under the game files' cap and then cut to what the game reads.
inline constexpr std::size_t mission_read_length = 1'024'000;
// The engine numbers the mods' additions from these.
inline constexpr std::uint32_t first_mod_ship_type = 256;
inline constexpr std::uint32_t first_mod_pilot = 194;
inline constexpr std::uint32_t first_mod_game_variable = 64;

// What the mods' definitions add, as far as renumbering reads it. Each kind has the additions
// (the engine's number is the kind's first number plus the index) and the references that mods'
// mod.ini files make to numbers by their own keys. Empty: no mod adds or refers to anything.
struct ModAddition {
    std::string mod;  // the adding mod's name, as the mods' file map names its source
    std::uint32_t key = 0;
    bool in_use = false;
};
struct ModReference {
    std::string mod;
    std::uint32_t key = 0;
    std::uint32_t number = 0;  // the engine's number the key stands for in that mod's missions
};
struct ModAdditions {
    std::vector<ModAddition> ship_types;
    std::vector<ModReference> ship_type_references;
    std::vector<ModAddition> pilots;
    std::vector<ModReference> pilot_references;
    std::vector<ModAddition> game_variables;
    std::vector<ModReference> game_variable_references;
};

// ".\missions\mission<n>.dte", or "...<n>1.dte" for the second part of a mission that has one.
// `campaign_second_parts` holds the campaign's mission records' flags, mission n at n - 1; with
// none, or for a number they don't cover, only mission 25 has a second part. At most 28 bytes.
std::string missionFilePath(std::uint16_t number, bool second_part, std::span<const bool> campaign_second_parts = {});

// The mission file at `path` (relative to the game folder): a mod's copy of its base name, else
// the loose file, else the archive's member; nothing when none has it. Errors of reading are
// passed on. A loose file past mission_read_length is cut to it with a warning.
Result<std::optional<FoundMission>> lookupMission(const Folder& game_folder, const GameFiles& files, std::string_view path);

// What the start of a run may add to the lookup.
struct StartMissionContext {
    const ModAdditions* mod_additions = nullptr;  // none: no mod adds anything
    std::span<const bool> campaign_second_parts;
    // The engine's own mission 0, played when no place has a mission0.dte; the engine hands in the
    // image it carries. Empty: mission 0 is missing like any other.
    core::ByteSpan sandbox;
    std::FILE* err = stderr;  // where a missing mission is reported
};

// The mission a run starts with, renumbered when a mod supplies it; mission 0 found nowhere is a
// copy of `context.sandbox`, which the caller may write into. MissingMission, after a line on
// `context.err`, when no place has it; RenumberOverflow, after a warning, when a mod's mission
// names something whose engine number doesn't fit.
Result<core::Bytes> loadStartMission(const Folder& game_folder, const GameFiles& files, std::uint16_t number,
                                     bool second_part, const StartMissionContext& context = {});

// The engine's number of the ship type that `mod` calls `key`: its own addition first, then its
// references; none when neither has it.
std::optional<std::uint32_t> findModShipType(const ModAdditions& additions, std::string_view mod, std::uint32_t key);

// Renumbers, in place, what the mission `image` of `mod` names by the mod's keys: the ship
// records' two type words and pilot byte, and the game-variable operand of every push_array and
// select_array its routines reach (only when the mod adds or refers to a game variable). An image
// under 216 bytes or still RefPack-packed is left as it is. RenumberOverflow (logged, naming
// `file`) when an engine number doesn't fit its byte or word; OutOfMemory.
Result<void> renumberModMission(std::span<std::uint8_t> image, std::string_view mod, const ModAdditions& additions,
                                std::string_view file);

// The number of a file named mission<n>.dte (ASCII case aside, n fitting 16 bits); none otherwise.
std::optional<std::uint16_t> parseMissionFileNumber(std::string_view file_name);

// Appends the end of a missions-command line for a mission that doesn't bind.
void writeFailsToBind(std::string& out, std::string_view reason);

}  // namespace formats
