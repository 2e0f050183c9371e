// The game run's data phases, after the mods are loaded: the mods' definitions with the --ship
// check, the game archive (and the --mission lookup in it), the texture cache, the palette with
// the [Device] settings that make the picture cache, the language strings with the mods' names,
// the stats tables and the ITAC strings. Every failure but the ITAC strings' ends the run; what
// each phase made is let go by the run's release list.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "engine/kelvane/kvtexture/material_manager.h"
#include "formats/hog.h"
#include "formats/language.h"
#include "formats/mission_lookup.h"
#include "mods/mod_definitions.h"
#include "mods/mod_list.h"
#include "mods/stats_tables.h"

namespace core {
struct IniFile;
}
namespace formats {
class Folder;
}
namespace engine {
struct RunContext;
}

namespace startup {

struct Options;

// The game's own detail settings, [Device] of orvessa.ini.
struct DeviceSettings {
    std::uint32_t view = 0;
    float gamma = 1.0f;  // a factor: the key's number / 100
    bool transitions = true;
    std::uint32_t texture_detail = 2;
    std::uint32_t geometry_detail = 2;  // 0 to 2
    bool light_maps = true;
};

// The number a settings value starts with: its leading decimal digits, 0 when it starts with
// anything else or is empty; numbers past 2^32 - 1 stay there.
std::uint32_t leadingNumber(std::string_view value);

// [Device] of the settings' text. A Gamma that reads as 0 (empty, or no number) keeps 1.0, since
// a factor of 0 would draw every picture black. --screenshot takes the highest detail whatever
// the section says.
DeviceSettings readDeviceSettings(std::string_view settings_text, bool screenshot);

// The largest texture side the detail allows: 128 at 0, 256 at 1, else none.
std::optional<std::uint32_t> textureSizeCap(std::uint32_t texture_detail);

// The game's strings followed by the names of the mods' ship types, guns, missiles and pilots and
// the mods' missiles' descriptions, in that order; each appended text's number (its position from
// 1) is written into its definition when it is at most 65,535, and a pilot's also becomes its
// face's. A definition without the text adds nothing.
formats::LanguageStrings appendModTexts(const formats::LanguageStrings& game, mods::ModDefinitions& definitions);

// What the data phases hold for the rest of the run.
struct GameData {
    mods::ModDefinitions definitions;
    formats::ModAdditions mod_additions;
    std::optional<std::uint16_t> player_ship;  // --ship
    std::optional<formats::HogArchive> hog;
    core::Bytes start_mission;                 // --mission's file, renumbered by its mod
    engine::MaterialManager pictures;          // the picture cache: texture cache, palette, size cap
    bool pictures_made = false;
    DeviceSettings device;
    formats::LanguageStrings strings;
    std::size_t game_strings = 0;              // of them LANGUAGE.DLL's own, before the mods' names
    std::optional<mods::StatsTables> stats;
    mods::GameVariableSettings game_variables{};
    formats::LanguageStrings itac_strings;
};

// What the data phases read from the run's start.
struct DataPhaseInputs {
    const Options* options = nullptr;
    const formats::Folder* game_folder = nullptr;
    std::filesystem::path game_folder_path;     // the same folder by path
    const core::IniFile* settings = nullptr;
    const std::optional<mods::ModList>* mod_list = nullptr;  // the mods phase's
    std::FILE* err = stderr;                    // where a missing start mission is reported
};

// Fills the slots of the phases mod_definitions to itac_strings and the releases of the picture
// cache and the archive. `in` and `data` outlive the run.
void installDataPhases(engine::RunContext& run, const DataPhaseInputs& in, GameData& data);

}  // namespace startup
