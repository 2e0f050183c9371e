// Until the areas that own them are built, the side commands and the rest of the game run say so
// by the named error NotBuiltYet, which main reports like any other error.
#include "startup/entry_points.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "core/ini.h"
#include "engine/draw2d/outline_font.h"
#include "engine/game/flight/missile_flight.h"
#include "engine/game/frame/frame_content.h"
#include "engine/run/game_run.h"
#include "engine/run/run_clock.h"
#include "engine/run/run_records.h"
#include "mods/mod_list.h"
#include "startup/asset_phases.h"
#include "startup/data_phases.h"
#include "startup/engine_main.h"
#include "startup/flight_frame.h"
#include "startup/gpu_phases.h"
#include "startup/hand_over_phases.h"
#include "startup/mission_launch.h"
#include "startup/options.h"
#include "startup/scripts_phases.h"
#include "startup/settings.h"
#include "startup/simulation_records.h"
#include "startup/sound_phase.h"
#include "startup/web_phases.h"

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

    WebPhases web;  // outlives the run's release list, which stops what it started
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
    run.records.catalogue = &engine::catalogueEnd();
    run.hooks.save_settings = [&](bool at_exit) {
        saveGameSettings(settings, game_folder, at_exit ? SettingsSave::shutdown : SettingsSave::frame);
    };

    // The editor link and the update check go on with less when they can't start.
    installWebPhases(run, web, options, settings, defaultWebPhaseHooks());

    // The mods, under which every game file is looked for.
    std::optional<mods::ModList> mod_list;
    run.release.setRelease(engine::ReleaseStep::mod_list, [&] { mod_list.reset(); });
    phaseSlot(run, RunPhase::mods) = [&](engine::RunContext&) -> Result<PhaseOutcome> {
        OBR_TRY(mods::ModList loaded, mods::loadRunMods(game_folder_path, settings.text, options.use_mods, options.mods));
        mod_list.emplace(std::move(loaded));
        return PhaseOutcome::go_on;
    };

    // The game's data with the mods' additions, the scripts, the window and GPU, then the sound.
    GameData data;
    installDataPhases(run, {&options, &game_folder, game_folder_path, &settings, &mod_list, io.err}, data);
    // The scripts' phases: the records they see, the mods' storage, the [Scripts] keys, the
    // load scripts and the menu scripts' host.
    const auto scripts_run = makeScriptsRun();
    installScriptsPhases(run, *scripts_run, game_folder_path, mod_list);
    // The window, the GPU device, the engine's shaders and the render set-up.
    GpuRun gpu_run;
    GpuPhaseInputs gpu_inputs;
    gpu_inputs.options = &options;
    gpu_inputs.game_folder = game_folder_path;
    gpu_inputs.mods = [&]() -> std::span<const formats::ModSource> {
        return mod_list ? mod_list->sources() : std::span<const formats::ModSource>{};
    };
    gpu_inputs.game_folder_handle = &game_folder;
    gpu_inputs.pictures = [&]() -> engine::MaterialManager* { return data.pictures_made ? &data.pictures : nullptr; };
    gpu_inputs.geometry_detail = &data.device.geometry_detail;
    installGpuPhases(run, gpu_run, std::move(gpu_inputs));
    SoundOutput sound;
    SoundPhaseInputs sound_inputs;
    sound_inputs.options = &options;
    sound_inputs.settings = &settings;
    // The input state, fonts, loading screen, space scene, World, shots and effects.
    AssetRun assets;
    AssetPhaseInputs asset_inputs;
    asset_inputs.options = &options;
    asset_inputs.data = &data;
    asset_inputs.mod_list = &mod_list;
    asset_inputs.game_folder_path = game_folder_path;
    installAssetPhases(run, asset_inputs, assets, sound_inputs);
    installSoundPhase(run, sound_inputs, sound);
    // The simulation's records beside the effects' meshes: the in-flight tables, the ship types'
    // models and the tick side's effects and camera, made at the end of the effects' phase.
    SimulationRecords sim_records;
    installSimulationRelease(run, sim_records);
    {
        engine::RunPhaseFn effects = std::move(phaseSlot(run, RunPhase::effects));
        phaseSlot(run, RunPhase::effects) = [&, effects = std::move(effects)](engine::RunContext& r) -> Result<PhaseOutcome> {
            OBR_TRY(const PhaseOutcome outcome, effects(r));
            if (outcome != PhaseOutcome::go_on) return outcome;
            const formats::ModFileMap* mod_files = mod_list ? &*mod_list : nullptr;
            OBR_TRY_VOID(makeSimulationRecords(sim_records, data, assets, mod_files, options, core::heapAllocator()));
            // Missiles in flight build their models as the ship types' models are built.
            if (sim_records.models)
                engine::setMissileModelSource(sim_records.models->instance_options.loader, &sim_records.models->instance_options);
            return PhaseOutcome::go_on;
        };
    }
    // The controller, the radio and the sound banks; force feedback; the simulation context, the
    // HUD and the scripts' screen; the front end's state, the profile and the start mission.
    HandOverInputs hand_over_inputs;
    hand_over_inputs.options = &options;
    hand_over_inputs.game_folder = &game_folder;
    hand_over_inputs.game_folder_path = game_folder_path;
    hand_over_inputs.settings = &settings;
    hand_over_inputs.mod_list = &mod_list;
    hand_over_inputs.data = &data;
    hand_over_inputs.sound = &sound;
    hand_over_inputs.scripts_frame_state = [&] { return scriptsFrameState(*scripts_run); };
    // What the asset phases made: the loading screen, the World and the run's first random state,
    // the HUD's sprite set and the outline fonts.
    hand_over_inputs.show_loading_screen = [&] { return redrawLoadingScreen(run, asset_inputs, assets); };
    hand_over_inputs.world = [&] { return assets.world; };
    hand_over_inputs.first_random = [&] { return &assets.random; };
    hand_over_inputs.hud_sprites = [&]() -> const formats::SpriteSet* {
        return assets.hud_sprites ? &*assets.hud_sprites : nullptr;
    };
    hand_over_inputs.outline_fonts = [&]() -> formats::OutlineFontSource* { return assets.outline_fonts.get(); };
    hand_over_inputs.effect_slots = [&](engine::SimContext& sim) { fillSimulationSlots(sim_records, sim); };
    HandOver hand_over;
    installHandOverPhases(run, hand_over_inputs, hand_over);
    // A mission in flight: its ticks, world work and drawing. The front end's frame isn't built,
    // so a run without a mission ends at its first frame's drawing, after the tick thread started.
    FlightRun flight;
    installFlightSteps(run, flight, hand_over, sound, options);
    flight.view.bind_scene = [&assets](engine::FrameContent& content) {
        if (assets.scene) engine::bindStartUpScene(content, *assets.scene, assets.sky.get());
    };
    // The loop's entry starts a --mission mission behind the loading screen.
    MissionLaunch launch;
    installMissionLaunch(run, {&options, &data, &hand_over, &sim_records, &flight}, launch);
    return engine::runGamePhases(run);
}

}  // namespace startup
