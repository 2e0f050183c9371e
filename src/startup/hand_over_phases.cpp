#include "startup/hand_over_phases.h"

#include <algorithm>
#include <new>

#include <fmt/format.h>

#include "core/ini.h"
#include "core/log.h"
#include "engine/controls/controller_choice.h"
#include "engine/draw2d/interface_fonts.h"
#include "engine/draw2d/power_ball.h"
#include "engine/draw2d/replacement_pictures.h"
#include "engine/game/ai/orders/order_fight.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_motion.h"
#include "engine/game/effects/effects.h"
#include "engine/game/executor/object_events.h"
#include "engine/game/flight/flight_services.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/game/ticks/tick_world.h"
#include "engine/run/game_run.h"
#include "engine/run/run_clock.h"
#include "engine/run/sound_queue.h"
#include "engine/sound/movie_decoder.h"
#include "engine/sound/positioned_sound.h"
#include "engine/sound/speech_line.h"
#include "formats/files.h"
#include "formats/game_files.h"
#include "formats/picture.h"
#include "mods/mod_list.h"
#include "platform/timer.h"
#include "scripting/mod_scripts.h"
#include "startup/data_phases.h"
#include "startup/game_files.h"
#include "startup/library_logs.h"
#include "startup/options.h"
#include "startup/sound_phase.h"

namespace startup {

struct HandOverTicks {
    engine::InputState input;  // the ticks' own; the frame's is handed over to it
    engine::WorldServices world_services;
    engine::FlightServices flight_services;
    engine::FightServices fight_services;
    std::optional<engine::GameTickWorld> world;
};

HandOver::HandOver() = default;
HandOver::~HandOver() = default;

namespace {

using engine::ReleaseStep;

namespace f = game_file;
// The fonts menu and player scripts draw text in.
constexpr std::array<std::string_view, 3> screen_fonts = {f::hud_fonts[0], f::interface_fonts[1], f::interface_fonts[0]};
constexpr std::uint32_t hud_palette_entry = 119;

core::Allocator& sharedAllocator(const HandOverInputs& in) {
    return in.allocator ? *in.allocator : core::heapAllocator();
}

const formats::ModFileMap* modFiles(const HandOverInputs& in) {
    return in.mod_list && *in.mod_list ? &**in.mod_list : nullptr;
}

formats::GameFiles gameFiles(const HandOverInputs& in) {
    return {in.data && in.data->hog ? &*in.data->hog : nullptr, modFiles(in)};
}

engine::ControlsStart controlsStart(const HandOverInputs& in, const HandOver& out) {
    engine::ControlsStart start;
    start.game_folder = in.game_folder_path;
    start.read = &out.read;
    start.settings_text = in.settings ? std::string_view(in.settings->text) : std::string_view{};
    start.screenshot = in.options && in.options->screenshot_path.has_value();
    return start;
}

// An archive of the game folder, its path matched whatever the letter case; one that can't be
// opened is warned of and left out: the radio then speaks no lines, or shows no films.
std::optional<formats::HogArchive> openRadioArchive(const HandOverInputs& in, std::string_view path, bool films) {
    Result<formats::HogArchive> archive = Error::FileNotFound;
    if (in.game_folder) {
        Result<std::string> found = formats::findPathIgnoringCase(*in.game_folder, path);
        archive = found ? formats::openHogArchive(in.game_folder_path, *found) : Result<formats::HogArchive>(found.error());
    }
    if (archive) return std::move(*archive);
    const std::string_view error = errorName(archive.error());
    core::logMessage(core::LogLevel::warning, "radio",
                     films ? fmt::format("the radio's films are left out: {} cannot be opened: {}", path, error)
                           : fmt::format("the radio has no lines: can't open {}: {}", path, error));
    return std::nullopt;
}

// The mods' ship types as the sound reads them: each one's base type and its own engine sample.
void modShipSounds(const HandOverInputs& in, HandOver& out, engine::SoundSystem& sound) {
    out.mod_ship_bases.clear();
    out.mod_engine_sounds.clear();
    if (in.data) {
        for (const mods::ModShipType& type : in.data->definitions.ship_types.entries) {
            out.mod_ship_bases.push_back(type.base);
            out.mod_engine_sounds.push_back(type.fields.engine_sound ? core::ByteSpan(*type.fields.engine_sound)
                                                                     : core::ByteSpan{});
        }
    }
    sound.world_hooks.mod_ship_bases = out.mod_ship_bases;
    sound.world_hooks.mod_engine_sounds = out.mod_engine_sounds;
    engine::fillShotSoundHook(sound.world_hooks);
}

Result<void> redrawLoadingScreen(const HandOverInputs& in) {
    return in.show_loading_screen ? in.show_loading_screen() : Result<void>{};
}

}  // namespace

Result<void> startControllerAndSound(engine::RunContext& run, const HandOverInputs& in, HandOver& out) {
    // The gamepad subsystem and the controller; the release list closes them from here on.
    out.read = engine::gameFolderReader(modFiles(in), in.game_folder_path);
    const engine::ControlsStart start = controlsStart(in, out);
    if (const auto started = engine::startGamepad(out.controls, start); !started) {
        logSdlError("SDL_InitSubSystem");
        return Error::Sdl;
    }
    run.release.made(ReleaseStep::gamepad_subsystem);
    run.release.made(ReleaseStep::controller);
    OBR_TRY_VOID(redrawLoadingScreen(in));

    // The radio's two archives; either may be missing.
    out.radio = engine::Radio{};
    out.radio.speech = openRadioArchive(in, f::speech_archive, false);
    out.radio.films = openRadioArchive(in, f::films_archive, true);
    out.radio.mods = modFiles(in);
    if (in.movie_decoder && !out.decoder) out.decoder = engine::ffmpegMovieDecoder();
    out.radio.decoders = out.decoder.get();
    if (in.options && in.options->original) out.radio.original = {1, 1, 1};
    run.release.made(ReleaseStep::radio);

    // The three banks every mission uses; the loader warns of one it leaves out.
    const formats::GameFiles files = gameFiles(in);
    const engine::BankLoader loader{&files};
    for (std::size_t i = 0; i < f::sound_banks.size(); ++i) {
        out.banks[i] = engine::loadSoundBank(loader, f::sound_banks[i]);
        if (!out.banks[i]) return Error::NoSoundBank;
    }
    engine::SoundSystem* sound = in.sound ? in.sound->state.get() : nullptr;
    if (sound) {
        sound->bank_a = &*out.banks[0];
        sound->bank_b = &*out.banks[1];
        sound->decoders = out.decoder.get();
        modShipSounds(in, out, *sound);
        // The 3D bank and voices only with a backend to play them.
        if (sound->backend) {
            engine::setUpEmitters(*sound);
            sound->bank_3d = &*out.banks[2];
        }
        engine::claimSpeechVoice(*sound);
    }

    // The game clock from now, and the queue the ticks hand sound commands through.
    if (run.time) run.clock = engine::startGameClock(run.time->now());
    if (sound) sound->clock = &run.clock;
    out.sound_commands.reset(new (std::nothrow) engine::SoundQueue);
    if (!out.sound_commands) return Error::OutOfMemory;
    run.release.made(ReleaseStep::sound_commands);
    return redrawLoadingScreen(in);
}

void loadForceFeedback(engine::RunContext&, const HandOverInputs& in, HandOver& out) {
    engine::loadRunForceEffects(out.controls, controlsStart(in, out));
    out.force_feedback = engine::ForceFeedbackState{};
    out.force_feedback.effects = &out.controls.effects;
    // The game's own look plays the effect files' first 13 only.
    out.force_gate.on = out.controls.controls.force_feedback;
    out.force_gate.hold_upper_effects = in.options && in.options->original_look.has(OriginalLook::own_force_feedback_only);
}

namespace {

// The simulation context as the start-up leaves it; the frame points its mission slots at the
// running mission.
void fillSimContext(engine::RunContext& run, const HandOverInputs& in, HandOver& out) {
    engine::SimContext& sim = out.sim;
    sim = engine::SimContext{};
    if (in.effect_slots) in.effect_slots(sim);
    sim.clock = &run.clock;
    sim.radio = &out.radio;
    sim.can_load = 1;
    sim.random = in.first_random && in.first_random() ? in.first_random() : &out.own_first_random;
    out.second_random = engine::RandomState{engine::run_random_start};
    sim.random2 = &out.second_random;
    sim.sounds = out.sound_commands.get();
    sim.cues = out.drawing_cues.get();
    sim.world = in.world ? in.world() : nullptr;
    out.view_shake = 0.0f;
    sim.view_shake = &out.view_shake;
    out.hull_contact = 0;
    sim.hull_contact = &out.hull_contact;
    sim.force_feedback = &out.force_feedback;
    sim.hud = nullptr;  // the HUD's step sets it
    const Options* o = in.options;
    sim.difficulty = o && o->difficulty ? static_cast<engine::Difficulty>(*o->difficulty) : 1;
    const std::uint8_t original = o && o->original ? 1 : 0;
    const std::uint8_t lightmaps = in.data && in.data->device.light_maps ? 1 : 0;
    const std::uint8_t soft_steam = !o || o->launch_steam == LaunchSteam::soft ? 1 : 0;
    sim.options = {lightmaps, original, original, soft_steam, original};
}

// The HUD sprite set's palette: its entry 119 when that is a palette.
std::optional<core::ByteSpan> hudPalette(const formats::SpriteSet& set) {
    if (set.block_count <= hud_palette_entry) return std::nullopt;
    const formats::SpriteBlock block = formats::spriteShape(set, hud_palette_entry);
    if (block.kind != formats::SpriteBlockKind::palette) return std::nullopt;
    return block.bytes;
}

Result<const formats::SpriteSet*> hudSprites(const HandOverInputs& in, HandOver& out) {
    if (in.hud_sprites) {
        if (const formats::SpriteSet* set = in.hud_sprites()) return set;
    }
    // Until the model library holds it, the set is read here.
    OBR_TRY(core::Bytes file, formats::readGameFile(gameFiles(in), f::hud_sprites));
    OBR_TRY(formats::SpriteSet set, formats::openSpriteSet(std::move(file)));
    out.own_hud_sprites = std::move(set);
    return &*out.own_hud_sprites;
}

// The HUD's shape pictures, fonts and power balls; a failure lets go of what this step made, the
// last first, before the run's release list goes on.
Result<void> makeHudPictures(const HandOverInputs& in, HandOver& out) {
    core::Allocator& allocator = sharedAllocator(in);
    engine::HudPictures& pictures = out.hud_layer.pictures;
    auto undo = [&] { engine::releaseTextureSet(pictures, allocator); };
    OBR_TRY(const formats::SpriteSet* set, hudSprites(in, out));
    const std::optional<core::ByteSpan> palette = hudPalette(*set);
    formats::checkSpriteShapes(*set, f::hud_sprites);
    formats::ShapeReplacementSource naming;
    naming.mods = modFiles(in);
    naming.set_name = std::string(f::hud_sprites);
    OBR_TRY(pictures.shapes, formats::initShapePictures(*set, palette, naming));

    const formats::GameFiles files = gameFiles(in);
    formats::OutlineFontSource* outline = in.outline_fonts ? in.outline_fonts() : nullptr;
    for (std::size_t i = 0; i < f::hud_fonts.size(); ++i) {
        Result<formats::Font> font = formats::loadBitmapFont(files, f::hud_fonts[i], palette, i == 0 ? outline : nullptr);
        if (!font) {
            undo();
            return font.error();
        }
        pictures.fonts[i] = std::move(*font);
    }

    engine::ModReplacementPictures replacements;
    Result<formats::RgbPicture> ball = formats::loadPicture(files, f::power_ball, false, replacements);
    if (!ball) {
        undo();
        return ball.error();
    }
    for (engine::PowerBall*& made : pictures.power_balls) {
        Result<engine::PowerBall*> power_ball = engine::initPowerBall(allocator, *ball);
        if (!power_ball) {
            undo();
            return power_ball.error();
        }
        made = *power_ball;
    }
    return {};
}

void fillHudContext(engine::RunContext& run, const HandOverInputs& in, HandOver& out) {
    engine::HudContext& hud = out.hud;
    hud = engine::HudContext{};
    hud.layer = &out.hud_layer;
    hud.allocator = &sharedAllocator(in);
    hud.drawing_world = &out.drawing;
    hud.random = engine::RandomState{engine::run_random_start};
    hud.texts = in.data ? &in.data->strings : nullptr;
    hud.pause_menu = &out.pause_menu;
    hud.input = &run.input;
    hud.settings = engine::unbuiltSettingsAccess();
    hud.settings_set = true;
    hud.scripts = in.scripts_frame_state ? in.scripts_frame_state() : nullptr;
    hud.ui_scale = in.options ? in.options->ui_scale : 100;
    hud.scale_on = 1;
    hud.original = in.options && in.options->original ? 1 : 0;
}

// The first script file of the loaded mods, in load order, makes the console.
bool anyModCarriesScripts(const HandOverInputs& in) {
    const formats::ModFileMap* mods = modFiles(in);
    if (!mods) return false;
    for (const formats::ModSource& source : mods->sources())
        if (scripting::carriesScriptFile(source)) return true;
    return false;
}

void makeScriptsScreen(const HandOverInputs& in, HandOver& out, engine::RunContext& run) {
    engine::ScriptsScreen& screen = out.screen;
    screen = engine::ScriptsScreen{};
    engine::ScriptsFrameState* frame_state = in.scripts_frame_state ? in.scripts_frame_state() : nullptr;
    if (!frame_state) return;
    const formats::GameFiles files = gameFiles(in);
    formats::OutlineFontSource* outline = in.outline_fonts ? in.outline_fonts() : nullptr;
    for (std::size_t i = 0; i < screen_fonts.size(); ++i) screen.fonts[i] = engine::tryLoadFont(files, screen_fonts[i], outline);
    screen.allocator = &sharedAllocator(in);
    screen.frame_state = frame_state;
    screen.input = &run.input;
    screen.start_ns = platform::getTicksNS();
    screen.present = true;
}

void makeDeveloperConsole(const HandOverInputs& in, HandOver& out) {
    out.developer = engine::DeveloperTools{};
    if (!in.options || !in.options->developer_mode || !anyModCarriesScripts(in)) return;
    out.developer.present = true;
    out.developer.allocator = &sharedAllocator(in);
    out.developer.mods = modFiles(in)->sources();
    out.developer.start_pair = {320, 200};
    out.developer.slots = &out.console_slots;
}

// The tick thread's world over the simulation context, with the flight's passes, and the services
// the World's routines and the flying and fighting orders call on the tick thread. The run's
// release list takes them down after the tick thread has stopped.
void installTicks(engine::RunContext& run, HandOver& out) {
    if (!out.ticks) out.ticks = std::make_unique<HandOverTicks>();
    HandOverTicks& t = *out.ticks;
    t.world_services = {};
    engine::fillFlightWorldServices(t.world_services);
    engine::installEffectServices(t.world_services);
    engine::fillTriggerServices(t.world_services);
    t.flight_services = {};
    engine::fillFlightTrigger(t.flight_services);
    t.flight_services.follow_curve = &engine::moveShip;
    t.flight_services.arm_ship = &engine::rearmLandedShip;
    t.flight_services.controls = &out.controls.controls;
    t.fight_services = {};
    engine::setWorldServices(&t.world_services);
    engine::setFlightServices(&t.flight_services);
    engine::setFightServices(&t.fight_services);
    engine::WorldTickHooks hooks;
    engine::fillFlightPasses(hooks.passes);
    hooks.controls = &out.controls.controls;
    hooks.force_gate = &out.force_gate;
    t.world.emplace(out.sim, t.input, &run.input, hooks);
    run.world = &*t.world;
}

}  // namespace

Result<void> makeSimulationAndHud(engine::RunContext& run, const HandOverInputs& in, HandOver& out) {
    // The drawing copy's block, the one step here that can fail on its own.
    OBR_TRY_VOID(engine::makeDrawingWorld(out.drawing, sharedAllocator(in), sizeof(engine::World), alignof(engine::World)));
    run.release.made(ReleaseStep::drawing_world);
    out.drawing_cues.reset(new (std::nothrow) engine::DrawingCueQueue);
    if (!out.drawing_cues) return Error::OutOfMemory;
    run.release.made(ReleaseStep::drawing_cues);
    fillSimContext(run, in, out);
    out.pause_menu = engine::PauseMenu{};
    run.release.made(ReleaseStep::pause_menu);

    // The HUD: its pictures, fonts and power balls, then its context.
    run.records.hud = &out.hud_layer;
    OBR_TRY_VOID(makeHudPictures(in, out));
    run.release.made(ReleaseStep::hud_texture_set);
    run.release.made(ReleaseStep::hud_run_buffers);
    fillHudContext(run, in, out);
    run.records.camera_parts = &out.camera_parts;
    run.release.made(ReleaseStep::camera_part_lists);

    // The scripts' screen and the developer console.
    makeScriptsScreen(in, out, run);
    run.release.made(ReleaseStep::screen_fonts);
    makeDeveloperConsole(in, out);
    out.hud.console = out.developer.present ? &out.developer : nullptr;
    out.screen.console = out.screen.present && out.developer.present ? &out.developer : nullptr;
    run.records.console = &out.console_slots;
    run.release.made(ReleaseStep::console_slots);
    installTicks(run, out);
    return {};
}

Result<void> prepareFrontEnd(engine::RunContext& run, const HandOverInputs& in, HandOver& out) {
    const Options* o = in.options;
    out.front_end.difficulty = o && o->difficulty ? static_cast<std::uint16_t>(*o->difficulty) : 0;
    out.front_end.screen = 0;
    out.front_end.pilot = engine::PilotName{};
    run.records.mods_screen = &out.front_end.mods;
    run.release.made(ReleaseStep::front_end_state);

    // The profile: the default call sign from the game's own strings.
    out.profile = engine::PilotProfile{};
    out.profile.folder = in.game_folder;
    if (in.data) out.profile.default_call_sign = engine::defaultCallSign(in.data->strings, in.data->game_strings);
    engine::loadProfile(out.profile, out.front_end.pilot);

    // The start mission the archive's phase already read; none without --mission.
    engine::GameFlowContext& flow = out.flow;
    flow = engine::GameFlowContext{};
    const bool mission = o && o->mission.has_value();
    if (mission && in.data) flow.start_mission = in.data->start_mission;
    flow.mission_asked = flow.mission_in_hand = mission ? *o->mission : 0;
    flow.clock = &run.clock;
    flow.allocator = &sharedAllocator(in);
    flow.world = out.sim.world;
    flow.hud = out.sim.hud;
    flow.front_end = &out.front_end;
    flow.profile = &out.profile;
    flow.scripts = out.screen.frame_state;
    flow.radio = &out.radio;
    flow.sounds = out.sound_commands.get();
    if (o && o->seed)
        flow.seed = *o->seed;
    else if (o && o->screenshot_path)
        flow.seed = 1;
    out.start_parts = mission && o->part_count > 0;
    return {};
}

void installHandOverPhases(engine::RunContext& run, const HandOverInputs& in, HandOver& out) {
    auto slot = [&run](engine::RunPhase phase) -> engine::RunPhaseFn& { return run.phases[std::size_t(phase)]; };
    using engine::PhaseOutcome;

    // The HUD's records are let go through the run's allocator, the one they are made with.
    if (!run.records.allocator) run.records.allocator = &sharedAllocator(in);

    // The World's half of the phase runs first when its area filled the slot.
    engine::RunPhaseFn world_half = std::move(slot(engine::RunPhase::world_and_controller));
    slot(engine::RunPhase::world_and_controller) = [world_half, &in, &out](engine::RunContext& r) -> Result<PhaseOutcome> {
        if (world_half) {
            OBR_TRY(const PhaseOutcome outcome, world_half(r));
            if (outcome != PhaseOutcome::go_on) return outcome;
        }
        OBR_TRY_VOID(startControllerAndSound(r, in, out));
        return PhaseOutcome::go_on;
    };
    slot(engine::RunPhase::force_feedback) = [&in, &out](engine::RunContext& r) -> Result<PhaseOutcome> {
        loadForceFeedback(r, in, out);
        return PhaseOutcome::go_on;
    };
    slot(engine::RunPhase::simulation_and_hud) = [&in, &out](engine::RunContext& r) -> Result<PhaseOutcome> {
        OBR_TRY_VOID(makeSimulationAndHud(r, in, out));
        return PhaseOutcome::go_on;
    };
    slot(engine::RunPhase::front_end_and_profile) = [&in, &out](engine::RunContext& r) -> Result<PhaseOutcome> {
        OBR_TRY_VOID(prepareFrontEnd(r, in, out));
        return PhaseOutcome::go_on;
    };

    // The frame's controller changes and keymap changes reach the controls, and in flight the
    // force feedback mixes what the ticks started.
    run.input_hooks.pick_controller = [&in, &out] {
        if (!out.controls.gamepad_started || (in.options && in.options->screenshot_path)) return;
        engine::pickController(out.controls.controls, out.controls.controller,
                               in.settings ? std::string_view(in.settings->text) : std::string_view{});
    };
    run.input_hooks.rebuild_key_names = [&out] { engine::rebuildKeyNames(out.controls.key_names); };
    engine::FrameStepFn scene_updates = std::move(run.frame_steps[std::size_t(engine::FrameStep::scene_updates)]);
    run.frame_steps[std::size_t(engine::FrameStep::scene_updates)] =
        [scene_updates, &out](engine::RunContext& r) -> Result<engine::FrameFlow> {
        engine::FrameFlow flow = engine::FrameFlow::go_on;
        if (scene_updates) {
            OBR_TRY(flow, scene_updates(r));
        }
        if (!r.front_end && out.force_feedback.effects)
            engine::updateForceFeedback(out.force_feedback, out.controls.controls, r.clock.ticks);
        return flow;
    };

    run.release.setRelease(ReleaseStep::screen_fonts, [&out] { engine::releaseScreenFonts(out.screen); });
    run.release.setRelease(ReleaseStep::pause_menu, [&out] { engine::deinitPauseMenu(out.pause_menu); });
    run.release.setRelease(ReleaseStep::drawing_cues, [&run, &out] {
        // The tick thread has stopped by now: nothing reads the world or the services after this.
        if (out.ticks && out.ticks->world && run.world == &*out.ticks->world) {
            run.world = nullptr;
            engine::setWorldServices(nullptr);
            engine::setFlightServices(nullptr);
            engine::setFightServices(nullptr);
            out.ticks->world.reset();
        }
        out.drawing_cues.reset();
    });
    run.release.setRelease(ReleaseStep::drawing_world, [&out] { engine::releaseDrawingWorld(out.drawing); });
    run.release.setRelease(ReleaseStep::sound_commands, [&out] { out.sound_commands.reset(); });
    run.release.setRelease(ReleaseStep::radio, [&out] { out.radio = engine::Radio{}; });
    run.release.setRelease(ReleaseStep::controller, [&out] { engine::closeController(out.controls); });
    run.release.setRelease(ReleaseStep::gamepad_subsystem, [&out] { engine::stopGamepad(out.controls); });
}

}  // namespace startup
