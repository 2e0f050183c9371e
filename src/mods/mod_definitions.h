// The mods' definitions, read once at start-up from the loaded mods' mod.ini files in this
// order: guns, missiles, pilots, ship types, game variables (a ship type's gun and missile may be
// any mod's). The tables stay unchanged for the run but for the text numbers the game's strings
// give their names later.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"
#include "mods/definitions.h"

namespace formats {
struct ModAdditions;
}

namespace mods {

struct ModGroup;

// The check a sound file must pass: the RIFF/WAVE structure the sound engine reads (not the
// sample format, which the sound engine refuses itself when a voice loads it).
using WaveCheck = bool (*)(core::ByteSpan bytes);
// formats::parseWave accepts the bytes.
bool parsesAsWave(core::ByteSpan bytes);

struct ModGun {
    DefinitionHead head;
    std::optional<std::string> title;  // Name
    std::optional<std::string> shot;   // a picture name: no folder, no extension
    std::optional<core::Bytes> sound;  // the WAV file's bytes
    std::optional<std::string> flash;
    float shot_size = 60.0f;
    std::optional<float> flash_size;
    std::optional<std::uint16_t> name_text_number;
    std::uint8_t base = 0;  // the game gun's index, 0 to 14
};

struct ModMissile {
    DefinitionHead head;
    std::optional<std::string> title;
    std::optional<std::string> model;  // file names, no folder
    std::optional<std::string> pod;
    std::optional<std::string> description;
    std::optional<std::uint16_t> description_text_number;
    std::optional<std::uint8_t> tier;  // 0 to 3
    std::int16_t base = 0;             // the game missile, 0 to 10
    std::optional<std::uint16_t> name_text_number;
};

// A pilot's face films (names in the game's pilots folder, no folder or extension) and voice.
struct PilotFaces {
    std::string talking;
    std::string laughing;
    std::string squadron;
    std::string dying;
    std::optional<std::string> voice;
    std::uint16_t name_text_number = 0;
};
// The game pilot's faces, as a mods' pilot starts from them.
PilotFaces gamePilotFaces(std::uint8_t pilot);

struct ModPilot {
    DefinitionHead head;
    std::optional<std::string> title;
    PilotFaces faces;
    std::optional<std::uint16_t> name_text_number;
    std::uint8_t base = 0;  // the game pilot, 0 to 193
};

enum class WeightClass : std::uint8_t {
    light = 1, light_medium, medium, heavy, advanced_heavy, prototype_medium, prototype_light
};
enum class AccessLevel : std::uint8_t { bronze = 1, silver, gold, platinum };
enum class Landing : std::uint32_t { zeruvu = 0, corvell = 1, bay = 2, badanov = 3 };

struct ShipTypeFields {
    std::string model;
    std::optional<std::string> cockpit;
    std::optional<std::string> wire_frame;  // names without extension
    std::optional<std::string> wing_icon;
    std::optional<core::Bytes> engine_sound;
    std::optional<std::uint8_t> tier;
    std::optional<bool> blind_fire;
    std::optional<bool> spectral_shields;
    std::optional<WeightClass> weight_class;
    std::optional<AccessLevel> access;
    std::optional<std::uint8_t> crew;
    bool landing_given = false;      // Landing given: `landing` none means it lands nowhere
    std::optional<Landing> landing;
    std::optional<std::string> schematic;
    std::optional<std::string> guns_model;
    std::optional<std::uint8_t> gun;       // 1 to 15 the game's, from 16 the mods'
    std::optional<std::uint16_t> missile;  // 0 to 10 the game's, from 11 the mods'
};

struct ModShipType {
    DefinitionHead head;  // head.local: the number the mod's missions use
    std::optional<std::string> display_name;
    ShipTypeFields fields;
    std::uint32_t base = 0;
    std::optional<std::uint16_t> name_text;
    bool has_base = false;
};

struct ModGameVariable {
    DefinitionHead head;
    std::int32_t start = 0;
    std::optional<std::int32_t> attempt;
    bool saved = true;
};

using ModGuns = DefinitionTable<ModGun>;
using ModMissiles = DefinitionTable<ModMissile>;
using ModPilots = DefinitionTable<ModPilot>;
using ModShipTypes = DefinitionTable<ModShipType>;
using ModGameVariables = DefinitionTable<ModGameVariable>;

Result<ModGuns> readModGuns(std::span<const DefinitionMod> mods, WaveCheck wave_check = parsesAsWave);
Result<ModMissiles> readModMissiles(std::span<const DefinitionMod> mods);
Result<ModPilots> readModPilots(std::span<const DefinitionMod> mods);
// Reads after the guns and missiles, whose tables a ship type's Guns and Missiles resolve in.
Result<ModShipTypes> readModShipTypes(std::span<const DefinitionMod> mods, const ModGuns& guns,
                                      const ModMissiles& missiles, WaveCheck wave_check = parsesAsWave);
Result<ModGameVariables> readModGameVariables(std::span<const DefinitionMod> mods);

// The missile a ship type's Missiles value names: a game missile by number or name, else a mods'
// missile by qualified name, else by "<mod less .hog>:<value>"; none when nothing.
std::optional<std::uint32_t> resolveMissileValue(std::string_view value, std::string_view mod, const ModMissiles& missiles);
// The same for a Guns value: the gun number, 1 to 15 the game's, 16 + i the mods' gun i.
std::optional<std::uint32_t> resolveGunValue(std::string_view value, std::string_view mod, const ModGuns& guns);

namespace detail {
// The mod's own file that a Sound or EngineSound `value` names, checked; none after a warning
// that begins with `what` ("the gun 'laser'").
Result<std::optional<core::Bytes>> readModSound(const DefinitionMod& mod, std::string_view what, std::string_view value,
                                                WaveCheck wave_check);
}  // namespace detail

// Every table, for the run.
struct ModDefinitions {
    ModGuns guns;
    ModMissiles missiles;
    ModPilots pilots;
    ModShipTypes ship_types;
    ModGameVariables game_variables;
};

// The loaded mods as the readers take them; the views point into `group`.
std::vector<DefinitionMod> definitionMods(const ModGroup& group);
Result<ModDefinitions> readModDefinitions(std::span<const DefinitionMod> mods, WaveCheck wave_check = parsesAsWave);

// What the mission lookup renumbers a mod's mission with.
formats::ModAdditions modAdditions(const ModDefinitions& definitions);

// A ship type by name: the mods' qualified names first (ASCII case aside, 256 + i), then the
// game's 256 names and the markers, compared exactly.
std::optional<std::uint32_t> findShipTypeByName(std::string_view name, const ModShipTypes& ship_types);

// One game variable's settings; GameVariableSettings holds the 256.
struct GameVariableSetting {
    std::optional<std::int32_t> start;
    std::optional<std::int32_t> attempt;
    bool saved = false;
};
using GameVariableSettings = std::array<GameVariableSetting, 256>;
// The game's settings of numbers 0 to 63, then the mods' variables from 64.
GameVariableSettings buildGameVariableSettings(const ModGameVariables& variables);

}  // namespace mods
