// The run's last start-up phases on a test-made game folder, with a recording sound backend and a
// counting allocator that can be told to fail: what each phase leaves for the loop and how each
// failure lets go of what it had made.
#include "startup/hand_over_phases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../engine/run/fake_clock.h"
#include "../engine/sound/recording_backend.h"
#include "core/ini.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/game/ticks/tick_world.h"
#include "engine/run/game_run.h"
#include "engine/run/sound_queue.h"
#include "formats/files.h"
#include "game_fixture.h"
#include "startup/data_phases.h"
#include "startup/options.h"
#include "startup/sound_phase.h"
#include "support/counting_allocator.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using engine::ReleaseStep;

namespace {

using startup_fixture::emptySoundBank;
using startup_fixture::hudFont;

core::Bytes hudSprites() {
    return fixtures::buildSprite({fixtures::shapeBlock(0, 0, 0, 0, {1, 1, 0, 0})});
}

// What the phases read from resource.hog, less the names in `leave_out`.
std::vector<fixtures::HogMember> archive(const std::vector<std::string>& leave_out = {}) {
    std::vector<fixtures::HogMember> all = {
        {"stdsmp.fat", emptySoundBank()}, {"betty.fat", emptySoundBank()}, {"smp3d.fat", emptySoundBank()},
        {"HUDHARD.SPR", hudSprites()},    {"BLUFONT.FNT", hudFont()},       {"SMLFONT.FNT", hudFont()},
        {"NEWFONT.FNT", hudFont()},       {"powerball.tga", startup_fixture::powerBallPicture()},
    };
    std::vector<fixtures::HogMember> kept;
    for (auto& m : all)
        if (std::find(leave_out.begin(), leave_out.end(), m.name) == leave_out.end()) kept.push_back(std::move(m));
    return kept;
}

// The four phases over a game folder, the earlier phases' records standing ready.
struct Rig {
    explicit Rig(const std::vector<fixtures::HogMember>& members = archive(), const std::vector<std::string>& leave_out = {}) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        startup_fixture::makeGame(game, members, leave_out);
        game_folder = std::move(*formats::Folder::open(game.string()));
        data.hog = std::move(*formats::openHogArchive(game, "resource.hog"));
        sound.state = std::make_unique<engine::SoundSystem>();
        in.options = &options;
        in.game_folder = &game_folder;
        in.game_folder_path = game;
        in.settings = &settings;
        in.mod_list = &mod_list;
        in.data = &data;
        in.sound = &sound;
        in.allocator = &allocator;
        in.movie_decoder = false;
        startup::installHandOverPhases(run, in, out);
        for (std::size_t i = 0; i < engine::release_step_count; ++i) {
            const ReleaseStep step = static_cast<ReleaseStep>(i);
            if (engine::ReleaseList::Release inner = run.release.release(step))
                run.release.setRelease(step, [this, step, inner] {
                    released.emplace_back(engine::releaseStepName(step));
                    inner();
                });
        }
    }
    ~Rig() { run.release.run(); }

    void attachBackend(std::uint32_t voices3d) {
        backend = std::make_unique<sound_test::RecordingBackend>(voices3d);
        sound.state->backend = backend.get();
        sound.state->sound_on = true;
    }
    Result<engine::PhaseOutcome> phase(engine::RunPhase p) { return run.phases[static_cast<std::size_t>(p)](run); }
    Result<void> upTo(engine::RunPhase last) {
        for (const engine::RunPhase p : {engine::RunPhase::world_and_controller, engine::RunPhase::force_feedback,
                                         engine::RunPhase::simulation_and_hud, engine::RunPhase::front_end_and_profile}) {
            OBR_TRY_VOID(phase(p));
            if (p == last) break;
        }
        return {};
    }

    test_support::TempFolder folder;
    const fs::path game = folder.path() / "game";
    formats::Folder game_folder;
    startup::Options options;
    core::IniFile settings;
    std::optional<mods::ModList> mod_list;
    startup::GameData data;
    startup::SoundOutput sound;
    std::unique_ptr<sound_test::RecordingBackend> backend;
    test_support::CountingAllocator allocator;
    startup::HandOverInputs in;
    startup::HandOver out;
    engine::RunContext run;
    std::vector<std::string> released;
};

TEST(ControllerAndSound, TheVoiceGroupsFollowTheRowForTheVoicesMade) {
    struct Case {
        std::uint32_t voices;
        std::optional<std::uint8_t> group5, group6;
        std::uint8_t group_of_7;
    };
    for (const Case c : {Case{14, 6, std::nullopt, 0}, Case{15, 5, 10, 3}, Case{31, 21, 22, 2}}) {
        SCOPED_TRACE(c.voices);
        Rig rig;
        rig.attachBackend(c.voices);
        ASSERT_TRUE(rig.phase(engine::RunPhase::world_and_controller));
        const engine::SoundSystem& s = *rig.sound.state;
        EXPECT_EQ(s.emitter_count, c.voices);
        EXPECT_EQ(s.engine_emitter, c.group5);
        EXPECT_EQ(s.afterburner_emitter, c.group6);
        EXPECT_EQ(s.emitter_class[7], c.group_of_7);
        EXPECT_EQ(s.bank_3d, &*rig.out.banks[2]);
        EXPECT_EQ(s.bank_a, &*rig.out.banks[0]);
        EXPECT_EQ(s.bank_b, &*rig.out.banks[1]);
        EXPECT_EQ(s.clock, &rig.run.clock);
    }
}

TEST(ControllerAndSound, WithoutABackendThe3dBankIsLoadedButKeptBack) {
    Rig rig;
    ASSERT_TRUE(rig.phase(engine::RunPhase::world_and_controller));
    EXPECT_TRUE(rig.out.banks[2]);
    EXPECT_EQ(rig.sound.state->bank_3d, nullptr);
    EXPECT_EQ(rig.sound.state->emitter_count, 0);
    EXPECT_EQ(rig.sound.state->bank_a, &*rig.out.banks[0]);
    EXPECT_TRUE(rig.out.sound_commands);
}

TEST(ControllerAndSound, ABankThatDoesntLoadEndsTheRunAndReleasesWhatThePhaseMade) {
    Rig rig(archive({"betty.fat"}), {"betty.fat"});
    test_support::LogCapture log;
    const auto phase = rig.phase(engine::RunPhase::world_and_controller);
    ASSERT_FALSE(phase);
    EXPECT_EQ(phase.error(), Error::NoSoundBank);
    EXPECT_TRUE(log.contains("warning(sound): the bank betty.fat is left out: "));
    rig.run.release.run();
    EXPECT_EQ(rig.released, (std::vector<std::string>{"radio", "controller", "gamepad_subsystem", "cleanup_list",
                                                      "settings"}));
    EXPECT_FALSE(rig.out.controls.gamepad_started);
    EXPECT_FALSE(rig.out.controls.controller);
}

TEST(ControllerAndSound, MissingRadioArchivesAreWarnedOfAndFoundWhateverTheirCase) {
    {
        Rig rig;
        test_support::LogCapture log;
        ASSERT_TRUE(rig.phase(engine::RunPhase::world_and_controller));
        EXPECT_TRUE(log.hasLine("warning(radio): the radio has no lines: can't open ms_speech/msspeech.hog: FileNotFound"))
            << log.text();
        EXPECT_TRUE(log.hasLine(
            "warning(radio): the radio's films are left out: pilots/pilots.hog cannot be opened: FileNotFound"));
        EXPECT_FALSE(rig.out.radio.speech);
        EXPECT_FALSE(rig.out.radio.films);
    }
    Rig rig;
    test_support::writeFile(rig.game / "MS_Speech" / "MSSPEECH.HOG", fixtures::buildHog({{"line.ut", {1}}}));
    test_support::writeFile(rig.game / "pilots" / "pilots.hog", core::Bytes{'j', 'u', 'n', 'k'});
    test_support::LogCapture log;
    ASSERT_TRUE(rig.phase(engine::RunPhase::world_and_controller));
    EXPECT_TRUE(rig.out.radio.speech);
    EXPECT_FALSE(log.contains("the radio has no lines"));
    EXPECT_FALSE(rig.out.radio.films);
    EXPECT_TRUE(log.contains("warning(radio): the radio's films are left out: pilots/pilots.hog cannot be opened: "));
}

TEST(SimulationContext, TheFieldsPointAtTheRunsRecords) {
    Rig rig;
    engine::RandomState assets_random{{1, 2, 3, 4}};
    rig.in.first_random = [&] { return &assets_random; };
    ASSERT_TRUE(rig.upTo(engine::RunPhase::simulation_and_hud));
    const engine::SimContext& sim = rig.out.sim;
    EXPECT_EQ(sim.clock, &rig.run.clock);
    EXPECT_EQ(sim.radio, &rig.out.radio);
    EXPECT_EQ(sim.random, &assets_random);
    ASSERT_NE(sim.random2, nullptr);
    EXPECT_EQ(sim.random2->s, engine::run_random_start);
    EXPECT_EQ(rig.out.hud.random.s, engine::run_random_start);
    EXPECT_EQ(sim.sounds, rig.out.sound_commands.get());
    EXPECT_EQ(sim.cues, rig.out.drawing_cues.get());
    EXPECT_EQ(sim.force_feedback, &rig.out.force_feedback);
    EXPECT_EQ(rig.out.force_feedback.effects, &rig.out.controls.effects);
    EXPECT_EQ(sim.mission, nullptr);
    EXPECT_EQ(sim.hud, nullptr);
    EXPECT_EQ(sim.can_load, 1);
    ASSERT_NE(sim.view_shake, nullptr);
    EXPECT_EQ(*sim.view_shake, 0.0f);
    ASSERT_NE(sim.hull_contact, nullptr);
    EXPECT_EQ(*sim.hull_contact, 0);
    EXPECT_EQ(sim.difficulty, 1);  // medium without --difficulty
    // Lightmaps, two --original flags, the softer launch steam, --original.
    EXPECT_EQ(sim.options, (std::array<std::uint8_t, 5>{1, 0, 0, 1, 0}));
    // The drawing copy's block is made even when no mission is flown.
    ASSERT_NE(rig.out.drawing.world_block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(rig.out.drawing.world_block) % 16, 0u);
    EXPECT_EQ(rig.run.records.hud, &rig.out.hud_layer);
    EXPECT_EQ(rig.run.records.camera_parts, &rig.out.camera_parts);
    EXPECT_EQ(rig.run.records.console, &rig.out.console_slots);
    // The ticks raise the mission's events, and the view's shake rumbles through the run's gate.
    const engine::WorldServices& services = engine::worldServices();
    EXPECT_NE(services.raise_shot_at_event, nullptr);
    EXPECT_NE(services.raise_destroyed_event_named, nullptr);
    EXPECT_NE(services.raise_camera_reached_event, nullptr);
    EXPECT_NE(services.shot_at_muted, nullptr);
    auto* ticks = dynamic_cast<engine::GameTickWorld*>(rig.run.world);
    ASSERT_NE(ticks, nullptr);
    EXPECT_EQ(ticks->hooks().force_gate, &rig.out.force_gate);
    EXPECT_TRUE(rig.out.force_gate.on);
    EXPECT_FALSE(rig.out.force_gate.hold_upper_effects);
}

TEST(SimulationContext, TheRunsShipsFlyByTheirInputsAndALandingRearms) {
    Rig rig;
    auto world = std::make_unique<engine::World>();
    rig.in.world = [&] { return world.get(); };
    ASSERT_TRUE(rig.upTo(engine::RunPhase::simulation_and_hud));
    engine::FlightStats stats{100.0f};
    engine::GameObject& ship = world->objects[3];
    ship.flight_stats = &stats;
    ship.speed_scale = 1;
    ship.throttle = 1;
    // The simulation's steps: the ship's motion, once each step.
    for (int step = 0; step < 10; ++step) {
        ship.pose_flags = 0;
        engine::followCurves(rig.out.sim, 3);
    }
    EXPECT_GT(ship.current.position.z, 100.0f);
    EXPECT_EQ(ship.current.position.x, 0.0f);
    EXPECT_NE(engine::flightServices().arm_ship, nullptr);
}

TEST(SimulationContext, OptionsReachTheTicksAsGiven) {
    Rig rig;
    rig.options.difficulty = startup::Difficulty::easy;
    rig.options.launch_steam = startup::LaunchSteam::original;
    rig.options.original = true;
    rig.options.original_look.setAll();
    rig.data.device.light_maps = false;
    ASSERT_TRUE(rig.upTo(engine::RunPhase::simulation_and_hud));
    EXPECT_EQ(rig.out.sim.difficulty, 0);
    EXPECT_TRUE(rig.out.force_gate.hold_upper_effects);  // the effect files' own only
    EXPECT_EQ(rig.out.sim.options, (std::array<std::uint8_t, 5>{0, 1, 1, 0, 1}));
}

TEST(SimulationContext, ADrawingBlockThatCantBeHadIsOutOfMemory) {
    Rig rig;
    rig.allocator.fail_at = 0;
    ASSERT_TRUE(rig.upTo(engine::RunPhase::force_feedback));
    const auto phase = rig.phase(engine::RunPhase::simulation_and_hud);
    ASSERT_FALSE(phase);
    EXPECT_EQ(phase.error(), Error::OutOfMemory);
    rig.run.release.run();
    EXPECT_EQ(rig.allocator.liveBlocks(), 0u);
    EXPECT_EQ(rig.released.front(), "sound_commands");
}

TEST(HudPictures, EachFailureLetsGoOfWhatWasMadeBeforeIt) {
    struct Case {
        const char* what;
        std::vector<std::string> leave_out;
        std::int64_t fail_at;
        Error error;
    };
    const Case cases[] = {
        // In a run the asset phases read HUDHARD.SPR first and hand it over; without their set
        // the phase reads it itself.
        {"the sprite set", {"HUDHARD.SPR"}, -1, Error::FileMissing},
        {"the second font", {"SMLFONT.FNT"}, -1, Error::FileMissing},
        {"the third font", {"NEWFONT.FNT"}, -1, Error::FileMissing},
        {"the power ball's picture", {"powerball.tga"}, -1, Error::FileMissing},
        // Allocation 0 is the drawing block, 1 to 4 the first ball, 5 on the second.
        {"the second power ball", {}, 5, Error::OutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(archive(c.leave_out), c.leave_out);
        test_support::LogCapture log;
        ASSERT_TRUE(rig.upTo(engine::RunPhase::force_feedback));
        rig.allocator.fail_at = c.fail_at;
        const auto phase = rig.phase(engine::RunPhase::simulation_and_hud);
        ASSERT_FALSE(phase) << log.text();
        EXPECT_EQ(phase.error(), c.error);
        const engine::HudPictures& pictures = rig.out.hud_layer.pictures;
        EXPECT_TRUE(pictures.shapes.pictures.empty());
        for (const auto& font : pictures.fonts) EXPECT_FALSE(font);
        for (const engine::PowerBall* ball : pictures.power_balls) EXPECT_EQ(ball, nullptr);
        rig.run.release.run();
        EXPECT_EQ(rig.allocator.liveBlocks(), 0u);
        EXPECT_EQ(rig.allocator.bad_frees, 0);
    }
}

TEST(HudPictures, TheSetsEntry119GivesThePaletteWhenItIsOne) {
    std::vector<core::Bytes> blocks(120, fixtures::shapeBlock(0, 0, 0, 0, {1, 1, 0, 0}));
    blocks[119] = core::Bytes(768, 5);
    auto members = archive({"HUDHARD.SPR"});
    members.push_back({"HUDHARD.SPR", fixtures::buildSprite(blocks)});
    Rig rig(members);
    ASSERT_TRUE(rig.upTo(engine::RunPhase::simulation_and_hud));
    const engine::HudPictures& pictures = rig.out.hud_layer.pictures;
    ASSERT_TRUE(pictures.shapes.palette);
    EXPECT_EQ((*pictures.shapes.palette)[0], 5);
    ASSERT_TRUE(pictures.fonts[0]);
    EXPECT_TRUE(pictures.fonts[0]->hud_palette);
    for (const engine::PowerBall* ball : pictures.power_balls) EXPECT_NE(ball, nullptr);

    Rig plain;  // a set of one entry has no palette
    ASSERT_TRUE(plain.upTo(engine::RunPhase::simulation_and_hud));
    EXPECT_FALSE(plain.out.hud_layer.pictures.shapes.palette);
    EXPECT_FALSE(plain.out.hud_layer.pictures.fonts[0]->hud_palette);
}

TEST(FrontEndAndProfile, TheSeedTheDifficultyAndTheProfile) {
    struct Case {
        const char* what;
        std::optional<std::uint64_t> seed;
        bool screenshot;
        std::optional<startup::Difficulty> difficulty;
        std::optional<std::uint64_t> run_seed;
        std::uint16_t front_end_difficulty;
    };
    const Case cases[] = {
        {"no seed: the game's own start", std::nullopt, false, std::nullopt, std::nullopt, 0},
        {"--seed 0 is a seed", 0, false, startup::Difficulty::hard, 0, 2},
        {"--screenshot without --seed", std::nullopt, true, std::nullopt, 1, 0},
        {"--seed wins over --screenshot", 9, true, std::nullopt, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.options.seed = c.seed;
        rig.options.difficulty = c.difficulty;
        if (c.screenshot) rig.options.screenshot_path = "shot.png";
        ASSERT_TRUE(rig.upTo(engine::RunPhase::front_end_and_profile));
        EXPECT_EQ(rig.out.flow.seed, c.run_seed);
        EXPECT_EQ(rig.out.front_end.difficulty, c.front_end_difficulty);
        EXPECT_EQ(rig.out.flow.mission_asked, 0);
        EXPECT_TRUE(rig.out.flow.start_mission.empty());
        EXPECT_FALSE(rig.out.start_parts);
        // A fresh profile with the game's call sign is written; the name waits for the main menu.
        EXPECT_EQ(fs::file_size(rig.game / "profile.bin"), engine::profile_size);
        EXPECT_EQ(rig.out.front_end.pilot.length, 0u);
        EXPECT_EQ(rig.run.records.mods_screen, &rig.out.front_end.mods);
    }
}

TEST(FrontEndAndProfile, TheStartMissionIsTheOneTheArchivesPhaseRead) {
    Rig rig;
    rig.options.mission = 7;
    rig.options.parts[0] = "intro";
    rig.options.part_count = 1;
    rig.data.start_mission = {1, 2, 3};
    ASSERT_TRUE(rig.upTo(engine::RunPhase::front_end_and_profile));
    EXPECT_EQ(rig.out.flow.start_mission.size(), 3u);
    EXPECT_EQ(rig.out.flow.start_mission.data(), rig.data.start_mission.data());
    EXPECT_EQ(rig.out.flow.mission_asked, 7);
    EXPECT_EQ(rig.out.flow.mission_in_hand, 7);
    EXPECT_TRUE(rig.out.start_parts);
}

TEST(FrontEndAndProfile, TheReleasesRunInTheListsOrder) {
    Rig rig;
    rig.attachBackend(15);
    ASSERT_TRUE(rig.upTo(engine::RunPhase::front_end_and_profile));
    rig.run.release.run();
    const std::vector<std::string> expected = {
        "front_end_state", "console_slots", "game_scripts", "screen_fonts", "camera_part_lists", "hud_run_buffers",
        "hud_texture_set", "pause_menu",    "drawing_cues", "drawing_world",     "sound_commands",
        "radio",           "controller",    "gamepad_subsystem", "cleanup_list", "settings"};
    EXPECT_EQ(rig.released, expected);
    EXPECT_EQ(rig.allocator.liveBlocks(), 0u);
}

}  // namespace

namespace {

using Flow = Result<engine::FrameFlow>;

// Every phase before the hand-over's stands in as done, so that runGamePhases reaches the loop.
void skipEarlierPhases(engine::RunContext& run) {
    for (engine::RunPhaseFn& phase : run.phases)
        if (!phase) phase = [](engine::RunContext&) -> Result<engine::PhaseOutcome> { return engine::PhaseOutcome::go_on; };
}

}  // namespace

// Past the last phase the loop is entered with the tick thread running over the simulation
// context the hand-over made, with the flight's passes; the thread is stopped before the records
// it reads go.
TEST(FrontEndAndProfile, TheLoopStartsTheTickThreadOverTheHandOversWorld) {
    Rig rig;
    rig.attachBackend(15);
    run_test::FakeClock clock;
    rig.run.time = &clock;
    skipEarlierPhases(rig.run);
    bool thread_over_world = false;
    rig.run.frame_steps[static_cast<std::size_t>(engine::FrameStep::draw)] = [&](engine::RunContext& r) -> Flow {
        thread_over_world = r.tick_task.has_value() && r.world != nullptr && r.ticks.world == r.world;
        clock.setFree();  // the thread's sleep ends, so that it can be stopped
        return engine::FrameFlow::leave_loop;
    };
    ASSERT_TRUE(engine::runGamePhases(rig.run));
    EXPECT_TRUE(thread_over_world);
    EXPECT_EQ(rig.run.world, nullptr);
    ASSERT_GE(rig.released.size(), 2u);
    EXPECT_EQ(rig.released[0], "tick_lock");
    EXPECT_EQ(rig.released[1], "tick_thread");
    EXPECT_FALSE(rig.run.tick_task.has_value());
    EXPECT_EQ(rig.allocator.liveBlocks(), 0u);
}
