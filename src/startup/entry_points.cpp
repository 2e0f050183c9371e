// Until the areas that own them are built, the side commands and the rest of the game run say so
// by the named error NotBuiltYet, which main reports like any other error.
#include "startup/entry_points.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "core/ini.h"
#include "engine/run/game_run.h"
#include "engine/run/run_clock.h"
#include "formats/files.h"
#include "formats/game_files.h"
#include "formats/hog.h"
#include "formats/mission_lookup.h"
#include "mods/mod_definitions.h"
#include "mods/mod_list.h"
#include "mods/stats_tables.h"
#include "startup/engine_main.h"
#include "startup/gpu_phases.h"
#include "startup/options.h"
#include "startup/settings.h"
#include "startup/ship_option.h"

namespace startup {

Result<void> runInstallCommand(EngineIo&, const InstallRequest&, InstallConsole&) { return Error::NotBuiltYet; }
Result<std::uint8_t> runMissionsCommand(EngineIo&, std::span<const std::string_view>) { return Error::NotBuiltYet; }
Result<std::uint8_t> runHooksCommand(EngineIo&, std::span<const std::string_view>) { return Error::NotBuiltYet; }
Result<std::uint8_t> runDebugCommand(EngineIo&, std::span<const std::string_view>) { return Error::NotBuiltYet; }

namespace {

using engine::PhaseOutcome;
using engine::RunPhase;

engine::RunPhaseFn& phaseSlot(engine::RunContext& run, RunPhase phase) {
    return run.phases[static_cast<std::size_t>(phase)];
}

}  // namespace

Result<void> runGame(EngineIo& io, const Options& options, std::string_view game_path,
                     const formats::Folder& game_folder, core::IniFile& settings) {
    // The folder by path, for the readers that open files by path; the game path is relative to
    // the directory main started from.
    const std::filesystem::path game_folder_path = std::filesystem::path(io.current_directory) / game_path;

    engine::RunContext run;
    run.time = &engine::platformClock();
    run.screenshot_run = options.screenshot_path.has_value();
    run.screenshot_frames = options.screenshot_ticks;
    run.editor_link = options.editor_link;
    run.frame_rate = {options.frame_rate, options.vsync};
    if (options.size.kind == FrameSize::Kind::pixels)
        run.frame_pixels = engine::DrawingSize{options.size.width, options.size.height};
    else
        run.frame_percent = options.size.percent;
    run.hooks.save_settings = [&](bool at_exit) {
        saveGameSettings(settings, game_folder, at_exit ? SettingsSave::shutdown : SettingsSave::frame);
    };

    // The editor link and the update check go on with less when they can't start; until they are
    // built they leave nothing, as the runs before them did.
    const auto nothing_yet = [](engine::RunContext&) -> Result<PhaseOutcome> { return PhaseOutcome::go_on; };
    phaseSlot(run, RunPhase::editor_link) = nothing_yet;
    phaseSlot(run, RunPhase::update_check) = nothing_yet;

    // The mods, then the game archive under them: the game files of the whole run.
    std::optional<mods::ModList> mod_list;
    std::optional<formats::HogArchive> hog;
    core::Bytes start_mission;
    run.release.setRelease(engine::ReleaseStep::mod_list, [&] { mod_list.reset(); });
    run.release.setRelease(engine::ReleaseStep::game_archive, [&] { hog.reset(); });
    phaseSlot(run, RunPhase::mods) = [&](engine::RunContext&) -> Result<PhaseOutcome> {
        OBR_TRY(mods::ModList loaded, mods::loadRunMods(game_folder_path, settings.text, options.use_mods, options.mods));
        mod_list.emplace(std::move(loaded));
        return PhaseOutcome::go_on;
    };

    // What the mods define, then the ship the command line chooses among them and the game's.
    mods::ModDefinitions definitions;
    formats::ModAdditions mod_additions;
    std::optional<std::uint16_t> ship;
    phaseSlot(run, RunPhase::mod_definitions) = [&](engine::RunContext&) -> Result<PhaseOutcome> {
        const std::vector<mods::DefinitionMod> definition_mods = mods::definitionMods(mod_list->loaded);
        OBR_TRY(definitions, mods::readModDefinitions(definition_mods));
        mod_additions = mods::modAdditions(definitions);
        if (options.ship) {
            OBR_TRY(ship, parseShipOption(*options.ship, definitions.ship_types));
        }
        return PhaseOutcome::go_on;
    };

    phaseSlot(run, RunPhase::game_archive) = [&](engine::RunContext&) -> Result<PhaseOutcome> {
        OBR_TRY(const std::string hog_path, formats::findPathIgnoringCase(game_folder, "resource.hog"));
        OBR_TRY(formats::HogArchive opened, formats::openHogArchive(game_folder_path, hog_path));
        hog.emplace(std::move(opened));
        // The mission the command line asks for is found, renumbered by its mod's definitions, as
        // soon as the game files are open, so a missing one ends the run before the long start-up;
        // the game flow starts it from these bytes.
        if (options.mission) {
            const formats::GameFiles files{&*hog, &*mod_list};
            formats::StartMissionContext context;
            context.mod_additions = &mod_additions;
            context.err = io.err;
            OBR_TRY(start_mission, formats::loadStartMission(game_folder, files, *options.mission, false, context));
        }
        return PhaseOutcome::go_on;
    };

    // The stats tables, with a row behind the game's for every mods' definition, and the game
    // variables' settings; the game flow and the world take them over once they are built.
    std::optional<mods::StatsTables> stats;
    mods::GameVariableSettings game_variable_settings;
    phaseSlot(run, RunPhase::stats_tables) = [&](engine::RunContext&) -> Result<PhaseOutcome> {
        OBR_TRY(mods::StatsTables built, mods::buildStatsTables({&*mod_list, game_folder_path}, definitions));
        stats.emplace(std::move(built));
        game_variable_settings = mods::buildGameVariableSettings(definitions.game_variables);
        return PhaseOutcome::go_on;
    };
    // The window, the GPU device, the engine's shaders and the render set-up.
    GpuRun gpu_run;
    installGpuPhases(run, gpu_run, {&options, game_folder_path, [&]() -> std::span<const formats::ModSource> {
                                        return mod_list ? mod_list->sources() : std::span<const formats::ModSource>{};
                                    }});
    (void)ship;
    return engine::runGamePhases(run);
}

}  // namespace startup
