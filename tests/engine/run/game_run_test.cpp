#include "engine/run/game_run.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/draw2d/recording_presenter.h"
#include "engine/run/run_records.h"
#include "fake_clock.h"
#include "support/bounded_wait.h"
#include "support/counting_allocator.h"
#include "support/log_capture.h"

namespace {

using engine::FrameFlow;
using engine::FrameStep;
using engine::PhaseOutcome;
using engine::ReleaseStep;
using engine::RunContext;
using engine::RunPhase;

class IdleWorld final : public engine::TickWorld {
public:
    void takePassCopy() override {}
    std::uint32_t runWorldTicks(engine::GameClock& clock, bool) override {
        clock.ticks_run = clock.due_ticks;
        return 0;
    }
};

// A run whose every start-up phase is a double that goes on, recording the releases that run.
struct Harness {
    // First, so that it outlives the rest: the loop hands the tick lock to a real tick thread and
    // the release stops it, either of which a lost wake-up would hang.
    test_support::Watchdog watch{"the run's end (through its tick thread's lock hand-offs and stop)"};
    run_test::FakeClock time;
    IdleWorld world;
    RunContext run;
    std::vector<ReleaseStep> released;
    std::vector<bool> settings_saves;  // true at the run's end
    std::deque<std::vector<platform::InputEvent>> frames_events{{}, {platform::InputEvent{}}};  // a quit in frame 2
    std::deque<platform::InputEvent> pending;
    int draws = 0;

    Harness() {
        time.setFree();
        run.time = &time;
        run.world = &world;
        for (auto& phase : run.phases) phase = [](RunContext&) -> Result<PhaseOutcome> { return PhaseOutcome::go_on; };
        for (std::size_t i = 0; i < engine::release_step_count; ++i) {
            const auto step = static_cast<ReleaseStep>(i);
            run.release.setRelease(step, [this, step, own = run.release.release(step)] {
                released.push_back(step);
                if (own) own();
            });
        }
        run.hooks.save_settings = [this](bool at_exit) { settings_saves.push_back(at_exit); };
        slot(FrameStep::finished_uploads) = [this](RunContext&) -> Result<FrameFlow> {
            // Each frame's events, queued before the events step reads them.
            pending.clear();
            if (!frames_events.empty()) {
                pending.assign(frames_events.front().begin(), frames_events.front().end());
                frames_events.pop_front();
            }
            return FrameFlow::go_on;
        };
        run.events = [this]() -> std::optional<platform::InputEvent> {
            if (pending.empty()) return std::nullopt;
            platform::InputEvent e = pending.front();
            pending.pop_front();
            return e;
        };
        slot(FrameStep::draw) = [this](RunContext&) -> Result<FrameFlow> {
            ++draws;
            return FrameFlow::go_on;
        };
    }
    engine::RunPhaseFn& phase(std::size_t i) { return run.phases[i]; }
    engine::FrameStepFn& slot(FrameStep step) { return run.frame_steps[static_cast<std::size_t>(step)]; }
};

std::vector<ReleaseStep> tailFrom(ReleaseStep first) {
    std::vector<ReleaseStep> steps;
    for (auto i = static_cast<std::size_t>(first); i < engine::release_step_count; ++i)
        steps.push_back(static_cast<ReleaseStep>(i));
    return steps;
}

// The shutdown's table of exits during start-up, row by row: the phase the run ends in, what that
// phase has made by then (its own marks), and the first release that runs, by the list's number
// and step (the effects' records are all under 19).
TEST(GameRun, AnExitDuringStartUpRunsTheReleaseListFromTheLastResourceMade) {
    using S = ReleaseStep;
    struct Row {
        const char* exit;
        RunPhase phase;
        std::vector<ReleaseStep> made;
        bool ends_without_error;
        int number;
        ReleaseStep first;
    };
    const Row rows[] = {
        {"3 mods", RunPhase::mods, {}, false, 47, S::update_check},
        {"4 mods' definitions", RunPhase::mod_definitions, {}, false, 46, S::mod_list},
        {"5 game archive", RunPhase::game_archive, {}, false, 46, S::mod_list},
        {"6 texture cache", RunPhase::texture_cache, {}, false, 45, S::game_archive},
        {"7 palette, before the picture cache", RunPhase::palette_and_device, {}, false, 45, S::game_archive},
        {"8 language strings", RunPhase::language_strings, {}, false, 44, S::picture_cache},
        {"9 stats tables", RunPhase::stats_tables, {}, false, 44, S::picture_cache},
        {"10 ITAC strings", RunPhase::itac_strings, {}, false, 44, S::picture_cache},
        {"11 records", RunPhase::records, {}, false, 44, S::picture_cache},
        {"12 mods' storage, memory runs out", RunPhase::mods_storage, {S::mods_storage}, false, 43, S::mods_storage},
        {"14 load scripts", RunPhase::load_scripts, {}, false, 41, S::game_modes},
        {"15 before the scripts' frame state", RunPhase::menu_scripts, {}, false, 41, S::game_modes},
        {"15 after it", RunPhase::menu_scripts, {S::scripts_frame_state}, false, 40, S::scripts_frame_state},
        {"16 window and GPU device", RunPhase::window_and_device, {}, false, 39, S::record_edits},
        {"17 shaders", RunPhase::shaders, {}, false, 38, S::video},
        {"18 building the Gpu's objects", RunPhase::render_setup, {}, false, 38, S::video},
        {"18 once they are complete", RunPhase::render_setup, {S::gpu_resources}, false, 37, S::gpu_resources},
        {"19 the sound state can't be made", RunPhase::input_and_sound, {S::audio_output}, false, 34, S::audio_output},
        {"20 an intro movie fails", RunPhase::intro_and_fonts, {}, false, 30, S::cd_archive},
        {"20 the window closed during the intro", RunPhase::intro_and_fonts, {}, true, 30, S::cd_archive},
        {"20 an interface font can't be read", RunPhase::intro_and_fonts,
         {S::outline_font_library, S::outline_fonts, S::script_draw_cache}, false, 27, S::script_draw_cache},
        {"21 loading screen", RunPhase::loading_screen, {}, false, 26, S::loading_screen},
        {"22 effects' pictures", RunPhase::backdrop_and_models, {}, false, 26, S::loading_screen},
        {"22 once the model library is filled", RunPhase::backdrop_and_models, {S::model_arena}, false, 25,
         S::model_arena},
        {"23 before the World", RunPhase::world_and_controller, {}, false, 23, S::cleanup_list},
        {"23 after it", RunPhase::world_and_controller, {S::world}, false, 22, S::world},
        {"23 the controller open", RunPhase::world_and_controller, {S::world, S::gamepad_subsystem, S::controller},
         false, 20, S::controller},
        {"23 the radio", RunPhase::world_and_controller,
         {S::world, S::gamepad_subsystem, S::controller, S::radio}, false, 19, S::radio},
        {"23 the sound command queue", RunPhase::world_and_controller,
         {S::world, S::gamepad_subsystem, S::controller, S::radio, S::sound_commands}, false, 19, S::sound_commands},
        {"24 at its start", RunPhase::effects, {}, false, 19, S::sound_commands},
        {"24 the explosions", RunPhase::effects, {S::explosions}, false, 19, S::explosions},
        {"24 the shields", RunPhase::effects, {S::explosions, S::shields}, false, 19, S::shields},
        {"24 the warp effects", RunPhase::effects, {S::shields, S::warp_effects}, false, 18, S::warp_effects},
        {"24 the library models", RunPhase::effects, {S::warp_effects, S::library_models}, false, 17,
         S::library_models},
        {"26 the drawing world's block", RunPhase::simulation_and_hud, {}, false, 17, S::library_models},
        {"26 HUD pictures and fonts", RunPhase::simulation_and_hud, {S::drawing_world, S::drawing_cues, S::pause_menu},
         false, 14, S::pause_menu},
        {"27 pilots' profile, start mission", RunPhase::front_end_and_profile, {S::front_end_state}, false, 7,
         S::front_end_state},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exit);
        Harness h;
        h.phase(static_cast<std::size_t>(row.phase)) = [&row](RunContext& run) -> Result<PhaseOutcome> {
            for (const ReleaseStep step : row.made) run.release.made(step);
            if (row.ends_without_error) return PhaseOutcome::run_ends;
            return Error::OutOfMemory;
        };
        EXPECT_EQ(h.run.release.first(), ReleaseStep::settings);
        const Result<void> ended = engine::runGamePhases(h.run);
        if (row.ends_without_error)
            EXPECT_TRUE(ended);
        else
            EXPECT_EQ(ended.error(), Error::OutOfMemory);
        ASSERT_FALSE(h.released.empty());
        EXPECT_EQ(engine::releaseStepNumber(h.released.front()), row.number);
        EXPECT_EQ(h.released, tailFrom(row.first));
        EXPECT_EQ(h.settings_saves, std::vector<bool>{true});
        EXPECT_EQ(h.draws, 0);
    }
}

TEST(GameRun, AMissingPhaseStopsTheRunWithNotBuiltYetNamingIt) {
    Harness h;
    test_support::LogCapture log;
    h.phase(static_cast<std::size_t>(RunPhase::intro_and_fonts)) = nullptr;
    EXPECT_EQ(engine::runGamePhases(h.run).error(), Error::NotBuiltYet);
    EXPECT_EQ(h.released, tailFrom(ReleaseStep::cd_archive));
    EXPECT_EQ(h.run.not_built, "phase 20, intro movies and fonts");
    EXPECT_EQ(log.text(), "error: NotBuiltYet: phase 20, intro movies and fonts\n");
}

TEST(GameRun, WhatIsNotBuiltYetIsNamedWhereverTheRunMeetsIt) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> arrange;
        const char* line;
    };
    auto not_built_step = [](RunContext&) -> Result<FrameFlow> { return Error::NotBuiltYet; };
    const Case cases[] = {
        {"a phase that isn't built further than its start",
         [](Harness& h) {
             h.phase(static_cast<std::size_t>(RunPhase::force_feedback)) = [](RunContext&) -> Result<PhaseOutcome> {
                 return Error::NotBuiltYet;
             };
         },
         "error: NotBuiltYet: phase 25, force-feedback effects"},
        {"the first phase", [](Harness& h) { h.phase(0) = nullptr; }, "error: NotBuiltYet: phase 1, editor link"},
        {"the loop's entry",
         [](Harness& h) { h.run.hooks.enter_loop = []() -> Result<void> { return Error::NotBuiltYet; }; },
         "error: NotBuiltYet: phase 28, main loop"},
        {"a frame step", [&](Harness& h) { h.slot(FrameStep::draw) = not_built_step; },
         "error: NotBuiltYet: frame step draw"},
        {"the frame's first step", [&](Harness& h) { h.slot(FrameStep::take_lock) = not_built_step; },
         "error: NotBuiltYet: frame step take_lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        c.arrange(h);
        test_support::LogCapture log;
        EXPECT_EQ(engine::runGamePhases(h.run).error(), Error::NotBuiltYet);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
    // Other errors are the caller's to report.
    Harness h;
    h.slot(FrameStep::draw) = [](RunContext&) -> Result<FrameFlow> { return Error::Sdl; };
    test_support::LogCapture log;
    EXPECT_EQ(engine::runGamePhases(h.run).error(), Error::Sdl);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(h.run.not_built, "");
}

TEST(GameRun, ARunReachesTheLoopDrawsQuitsAndReleasesInOrder) {
    Harness h;
    EXPECT_TRUE(engine::runGamePhases(h.run));
    EXPECT_EQ(h.draws, 1);
    EXPECT_EQ(h.released, tailFrom(ReleaseStep::tick_lock));
    EXPECT_EQ(h.settings_saves, (std::vector<bool>{false, true}));
    EXPECT_FALSE(h.run.tick_task);
    EXPECT_TRUE(h.run.ticks.stop);
    EXPECT_EQ(h.run.ticks.lock.word(), 0u);
}

TEST(GameRun, AFailureAtEachFrameStepReleasesEverythingAndGivesItsError) {
    for (std::size_t k = 0; k < engine::frame_step_count; ++k) {
        SCOPED_TRACE(engine::frameStepName(static_cast<FrameStep>(k)));
        Harness h;
        h.run.frame_steps[k] = [](RunContext&) -> Result<FrameFlow> { return Error::Sdl; };
        EXPECT_EQ(engine::runGamePhases(h.run).error(), Error::Sdl);
        EXPECT_EQ(h.released, tailFrom(ReleaseStep::tick_lock));
        EXPECT_EQ(h.run.ticks.lock.word(), 0u);
        EXPECT_FALSE(h.run.tick_task);
        EXPECT_EQ(h.settings_saves.back(), true);
    }
}

TEST(GameRun, QuitWhilePausedReleasesTheLockThenStopsTheThread) {
    Harness h;
    std::vector<bool> held;
    h.slot(FrameStep::mission_in_flight) = [](RunContext& run) -> Result<FrameFlow> {
        run.clock.paused = true;
        return FrameFlow::go_on;
    };
    std::vector<bool> held_at_quit;
    h.slot(FrameStep::events) = [&held_at_quit, own = h.slot(FrameStep::events)](RunContext& run) -> Result<FrameFlow> {
        const Result<FrameFlow> flow = own(run);
        if (flow && *flow == FrameFlow::leave_loop) held_at_quit.push_back(run.lock_held);
        return flow;
    };
    h.run.release.setRelease(ReleaseStep::tick_thread, [&h, &held, own = h.run.release.release(ReleaseStep::tick_thread)] {
        held.push_back(h.run.lock_held);
        own();
    });
    EXPECT_TRUE(engine::runGamePhases(h.run));
    EXPECT_EQ(held_at_quit, std::vector<bool>{true});
    EXPECT_EQ(held, std::vector<bool>{false});  // let go before the thread is stopped
    EXPECT_FALSE(h.run.tick_task);
}

TEST(GameRun, APausedFrameKeepsTheTicksOutUntilItsEnd) {
    Harness h;
    h.frames_events = {{}, {}, {platform::InputEvent{}}};
    std::vector<bool> held_at_draw;
    h.slot(FrameStep::mission_in_flight) = [](RunContext& run) -> Result<FrameFlow> {
        run.clock.paused = run.frames == 2;
        return FrameFlow::go_on;
    };
    h.slot(FrameStep::draw) = [&](RunContext& run) -> Result<FrameFlow> {
        held_at_draw.push_back(run.lock_held);
        return FrameFlow::go_on;
    };
    EXPECT_TRUE(engine::runGamePhases(h.run));
    EXPECT_EQ(held_at_draw, (std::vector<bool>{false, true}));
}

TEST(GameRun, AFrameThatEndsEarlyFreesTheLockAndSkipsTheTail) {
    Harness h;
    h.frames_events = {{}, {}, {platform::InputEvent{}}};
    h.slot(FrameStep::front_end) = [](RunContext& run) -> Result<FrameFlow> {
        return run.frames == 1 ? FrameFlow::next_frame : FrameFlow::go_on;
    };
    EXPECT_TRUE(engine::runGamePhases(h.run));
    EXPECT_EQ(h.draws, 1);
    EXPECT_EQ(h.settings_saves, (std::vector<bool>{false, true}));
}

TEST(GameRun, AScreenshotRunStartsNoTickThreadAndEndsThroughTheScreenshotExit) {
    Harness h;
    h.run.screenshot_run = true;
    h.run.screenshot_frames = 2;
    h.frames_events.clear();
    h.run.hooks.screenshot_exit = []() -> Result<FrameFlow> { return Error::NoSpaceLeft; };
    EXPECT_EQ(engine::runGamePhases(h.run).error(), Error::NoSpaceLeft);
    EXPECT_EQ(h.draws, 2);
    EXPECT_FALSE(h.run.ticks.stop);  // never started, so never stopped
}

TEST(GameRun, ACallQueuedByTheTicksRunsAtTheNextFrameTopBeforeItsEvents) {
    Harness h;
    std::vector<std::string> order;
    static std::vector<std::string>* log;
    log = &order;
    engine::MainThreadCall call;
    call.function = [](void*, std::array<std::uint64_t, 2>* args) { log->push_back("call " + std::to_string((*args)[0])); };
    call.args = {7, 0};
    h.run.main_thread_calls.push_back(call);
    h.run.input_hooks.send_key_to_scripts = [&](std::uint8_t, bool) { order.push_back("key"); };
    platform::InputEvent key;
    key.kind = platform::InputEventKind::key;
    h.frames_events = {{key}, {platform::InputEvent{}}};
    EXPECT_TRUE(engine::runGamePhases(h.run));
    EXPECT_EQ(order, (std::vector<std::string>{"call 7", "key"}));
    EXPECT_TRUE(h.run.main_thread_calls.empty());
}

TEST(GameRun, LosingTheFocusInAMissionMutesAndOpensTheMenuOnce) {
    Harness h;
    platform::InputEvent lost;
    lost.kind = platform::InputEventKind::focus;
    lost.focused = false;
    platform::InputEvent gained = lost;
    gained.focused = true;
    h.frames_events = {{lost}, {}, {gained}, {platform::InputEvent{}}};
    h.run.in_mission = true;
    std::vector<bool> mutes;
    int menus = 0;
    h.run.hooks.background_mute = [&](bool muted) { mutes.push_back(muted); };
    h.run.hooks.open_in_flight_menu = [&]() -> Result<void> {
        ++menus;
        return {};
    };
    EXPECT_TRUE(engine::runGamePhases(h.run));
    EXPECT_EQ(mutes, (std::vector<bool>{true, false}));
    EXPECT_EQ(menus, 1);
}

}  // namespace

namespace {

TEST(GameRun, ThePointerAndTheMouseModeChangeOnlyWhenTheWishChanges) {
    Harness h;
    h.frames_events = {{}, {}, {}, {platform::InputEvent{}}};
    h.run.front_end = false;
    h.run.mouse_mode = 2;
    std::vector<bool> shown, relative;
    bool fullscreen = false;
    h.run.hooks.window_fullscreen = [&] { return fullscreen; };
    h.run.hooks.last_motion = [&] { return h.time.now(); };
    h.run.hooks.show_pointer = [&](bool on) { shown.push_back(on); };
    h.run.hooks.set_relative_mouse = [&](bool on) { relative.push_back(on); };
    h.slot(FrameStep::mission_in_flight) = [&](RunContext& run) -> Result<FrameFlow> {
        fullscreen = run.frames >= 2;
        run.in_flight_menu = run.frames == 3;
        return FrameFlow::go_on;
    };
    EXPECT_TRUE(engine::runGamePhases(h.run));
    EXPECT_EQ(shown, std::vector<bool>{false});  // hidden once full screen; the menu changes nothing more
    EXPECT_EQ(relative, (std::vector<bool>{true, false}));
}

TEST(GameRun, TheScreenshotKeyInFlightTakesOneScreenshot) {
    Harness h;
    platform::InputEvent zero;
    zero.kind = platform::InputEventKind::key;
    zero.code = engine::screenshot_key;
    zero.down = true;
    h.frames_events = {{zero}, {}, {platform::InputEvent{}}};
    h.run.front_end = false;
    int screenshots = 0;
    h.run.hooks.take_screenshot = [&] { ++screenshots; };
    EXPECT_TRUE(engine::runGamePhases(h.run));
    EXPECT_EQ(screenshots, 1);
}

}  // namespace

namespace {

TEST(GameRun, TheGameClockCountsFromTheRunsStart) {
    Harness h;
    h.phase(0) = [&h](RunContext& run) -> Result<PhaseOutcome> {
        EXPECT_EQ(run.clock.last_tick, h.time.now() / engine::tick_ns);
        return Error::OutOfMemory;
    };
    EXPECT_EQ(engine::runGamePhases(h.run).error(), Error::OutOfMemory);
}

}  // namespace

namespace {

// The HUD's draw of a frame: one quad through whatever presenter the HUD holds.
Result<void> drawHud(engine::HudLayer& hud) {
    const engine::ScreenVertex quad[4]{};
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    return hud.presenter->drawIndexedPrimitives({}, engine::primitive_quad, quad, indices);
}

TEST(GameRun, ARunDrawsThroughItsPresenterKeepsTheHudOfAnUndrawnFrameAndReleasesItsRecords) {
    Harness h;
    test_support::CountingAllocator allocator;
    engine::RecordingPresenter presenter;
    auto hud = std::make_unique<engine::HudLayer>();
    engine::ConsoleSlots console;
    engine::ScriptsRecord scripts;
    engine::MeshListQueue camera_parts;
    engine::ModsScreenState mods_screen;
    console.loaded = true;
    ASSERT_TRUE(engine::allocateSlice(allocator, console.buffer, 8));
    ASSERT_TRUE(engine::allocateSlice(allocator, scripts.kept_state, 8));
    ASSERT_TRUE(engine::allocateSlice(allocator, camera_parts.lists, 1));
    ASSERT_TRUE(engine::allocateSlice(allocator, hud->run_buffers.sixth, 8));
    ASSERT_TRUE(engine::allocateSlice(allocator, hud->pictures.sets[0].buffer, 8));
    mods_screen.shared = engine::makeSharedFetch(allocator);
    engine::InterfaceResources front_end;
    front_end.loaded = true;
    front_end.fonts[1].emplace().file.assign(8, 0);
    h.run.records = {&allocator, &mods_screen, nullptr, &console, &scripts, nullptr, &camera_parts, hud.get(), &presenter,
                     &front_end};

    // Frame 1 waits for the launch without drawing; frame 2 is drawn; a quit ends frame 3.
    h.frames_events = {{}, {}, {platform::InputEvent{}}};
    h.run.front_end = false;
    std::int32_t shield = 100;
    h.run.hooks.player_hud = [&](engine::PlayerHudValues& values) { values.watched[0] = shield--; };
    std::vector<std::string> presenters;
    h.slot(FrameStep::mission_launch) = [&](RunContext& run) -> Result<FrameFlow> {
        if (run.frames != 1) return FrameFlow::go_on;
        engine::keepHudFrame(run, false);
        presenters.push_back(run.records.hud->presenter == &engine::nullPresenter() ? "none" : "frame");
        OBR_TRY_VOID(drawHud(*run.records.hud));
        return FrameFlow::next_frame;
    };
    h.slot(FrameStep::draw) = [&](RunContext& run) -> Result<FrameFlow> {
        ++h.draws;
        presenters.push_back(run.records.hud->presenter == &presenter ? "frame" : "other");
        OBR_TRY_VOID(presenter.beginFrame());
        OBR_TRY_VOID(drawHud(*run.records.hud));
        OBR_TRY_VOID(presenter.presentFrame());
        return FrameFlow::go_on;
    };

    EXPECT_TRUE(engine::runGamePhases(h.run));
    EXPECT_EQ(presenters, (std::vector<std::string>{"none", "frame"}));
    EXPECT_EQ(presenter.frames_begun, 1);
    EXPECT_EQ(presenter.frames_presented, 1);
    EXPECT_EQ(presenter.draws.size(), 1u);
    EXPECT_EQ(hud->seen[0], 99);  // taken again in the drawn frame
    EXPECT_EQ(h.released, tailFrom(ReleaseStep::tick_lock));
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
    EXPECT_FALSE(console.loaded);
    EXPECT_FALSE(camera_parts.queueing);
    EXPECT_FALSE(front_end.loaded || front_end.fonts[1]);
}

TEST(GameRun, AFailureWhileTheHudIsMadeReleasesItsRecordsAndWhatCameBefore) {
    Harness h;
    test_support::CountingAllocator allocator;
    auto hud = std::make_unique<engine::HudLayer>();
    std::vector<std::string> restored;
    h.run.hooks.restore_camera_parts = [&] { restored.push_back("camera"); };
    engine::MeshListQueue camera_parts;
    h.phase(static_cast<std::size_t>(RunPhase::simulation_and_hud)) = [&](RunContext& run) -> Result<PhaseOutcome> {
        run.records.allocator = &allocator;
        run.records.hud = hud.get();
        if (!engine::allocateSlice(allocator, hud->pictures.sets[2].buffer, 4)) return Error::OutOfMemory;
        run.release.made(ReleaseStep::hud_texture_set);
        run.records.camera_parts = &camera_parts;
        run.release.made(ReleaseStep::camera_part_lists);
        return Error::NotASprite;
    };
    EXPECT_EQ(engine::runGamePhases(h.run).error(), Error::NotASprite);
    EXPECT_EQ(h.released, tailFrom(ReleaseStep::camera_part_lists));
    EXPECT_EQ(restored, std::vector<std::string>{"camera"});
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
