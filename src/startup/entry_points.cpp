// Until the areas that own them are built, the side commands and the rest of the game run say so
// by the named error NotBuiltYet, which main reports like any other error.
#include "startup/entry_points.h"

#include <filesystem>

#include "core/ini.h"
#include "formats/files.h"
#include "formats/game_files.h"
#include "formats/hog.h"
#include "formats/mission_lookup.h"
#include "mods/mod_list.h"
#include "startup/engine_main.h"
#include "startup/options.h"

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
    OBR_TRY(const std::string hog_path, formats::findPathIgnoringCase(game_folder, "resource.hog"));
    OBR_TRY(formats::HogArchive hog, formats::openHogArchive(game_folder_path, hog_path));
    const formats::GameFiles files{&hog, &mod_list};

    // The mission the command line asks for; the game flow will start it from these bytes. The
    // mods' definitions aren't read yet, so nothing of a mod's mission is renumbered.
    core::Bytes start_mission;
    if (options.mission) {
        formats::StartMissionContext context;
        context.err = io.err;
        OBR_TRY(start_mission, formats::loadStartMission(game_folder, files, *options.mission, false, context));
    }
    return Error::NotBuiltYet;
}

}  // namespace startup
