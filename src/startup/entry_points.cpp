// Until the areas that own them are built, the side commands and the rest of the game run say so
// by the named error NotBuiltYet, which main reports like any other error.
#include "startup/entry_points.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "core/ini.h"
#include "formats/files.h"
#include "formats/game_files.h"
#include "formats/hog.h"
#include "formats/mission_lookup.h"
#include "mods/mod_definitions.h"
#include "mods/mod_list.h"
#include "mods/stats_tables.h"
#include "startup/engine_main.h"
#include "startup/options.h"
#include "startup/ship_option.h"

namespace startup {

Result<void> runInstallCommand(EngineIo&, const InstallRequest&, InstallConsole&) { return Error::NotBuiltYet; }
Result<std::uint8_t> runMissionsCommand(EngineIo&, std::span<const std::string_view>) { return Error::NotBuiltYet; }
Result<std::uint8_t> runHooksCommand(EngineIo&, std::span<const std::string_view>) { return Error::NotBuiltYet; }
Result<std::uint8_t> runDebugCommand(EngineIo&, std::span<const std::string_view>) { return Error::NotBuiltYet; }

Result<void> runGame(EngineIo& io, const Options& options, std::string_view game_path,
                     const formats::Folder& game_folder, core::IniFile& settings) {
    // The folder by path, for the readers that open files by path; the game path is relative to
    // the directory main started from.
    const std::filesystem::path game_folder_path = std::filesystem::path(io.current_directory) / game_path;

    // The mods, then the game archive under them: the game files of the whole run.
    OBR_TRY(mods::ModList mod_list, mods::loadRunMods(game_folder_path, settings.text, options.use_mods, options.mods));

    // What the mods define, then the ship the command line chooses among them and the game's.
    const std::vector<mods::DefinitionMod> definition_mods = mods::definitionMods(mod_list.loaded);
    OBR_TRY(const mods::ModDefinitions definitions, mods::readModDefinitions(definition_mods));
    const formats::ModAdditions mod_additions = mods::modAdditions(definitions);
    std::optional<std::uint16_t> ship;
    if (options.ship) {
        const Result<std::uint16_t> chosen = parseShipOption(*options.ship, definitions.ship_types);
        if (!chosen) {
            mods::deinitModList(mod_list);
            return chosen.error();
        }
        ship = *chosen;
    }

    OBR_TRY(const std::string hog_path, formats::findPathIgnoringCase(game_folder, "resource.hog"));
    OBR_TRY(formats::HogArchive hog, formats::openHogArchive(game_folder_path, hog_path));
    const formats::GameFiles files{&hog, &mod_list};

    // The stats tables, with a row behind the game's for every mods' definition.
    OBR_TRY(const mods::StatsTables stats, mods::buildStatsTables({&mod_list, game_folder_path}, definitions));
    const mods::GameVariableSettings game_variable_settings = mods::buildGameVariableSettings(definitions.game_variables);

    // The mission the command line asks for, renumbered by its mod's definitions; the game flow
    // will start it from these bytes.
    core::Bytes start_mission;
    if (options.mission) {
        formats::StartMissionContext context;
        context.mod_additions = &mod_additions;
        context.err = io.err;
        OBR_TRY(start_mission, formats::loadStartMission(game_folder, files, *options.mission, false, context));
    }
    // The game flow and the world take these over once they are built.
    (void)ship;
    (void)stats;
    (void)game_variable_settings;
    return Error::NotBuiltYet;
}

}  // namespace startup
