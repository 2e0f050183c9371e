#include "engine/run/game_run.h"

#include <new>

#include <fmt/format.h>

#include "core/allocator.h"
#include "core/log.h"
#include "engine/run/run_clock.h"
#include "engine/run/run_records.h"

namespace engine {

std::string_view runPhaseName(RunPhase phase) {
    static constexpr std::string_view names[] = {OBR_RUN_PHASES(OBR_STEP_NAME)};
    return stepName(names, phase);
}

std::string_view runPhaseTitle(RunPhase phase) {
    static constexpr std::string_view titles[] = {
        "editor link",
        "update check",
        "mods",
        "mods' definitions",
        "game archive",
        "texture cache",
        "palette and device settings",
        "language strings",
        "stats tables",
        "ITAC strings",
        "records",
        "mods' storage",
        "script keys",
        "load scripts",
        "menu scripts' host",
        "window and GPU device",
        "shaders",
        "render set-up",
        "input state and sound",
        "intro movies and fonts",
        "loading screen",
        "space backdrop and models",
        "world, controller, radio and sound banks",
        "effects",
        "force-feedback effects",
        "simulation context, HUD and scripts' record",
        "front end, profile and start mission",
        "main loop",
        "shutdown",
    };
    static_assert(std::size(titles) == run_phase_count);
    return titles[static_cast<std::size_t>(phase)];
}

std::string_view frameStepName(FrameStep step) {
    static constexpr std::string_view names[] = {OBR_FRAME_STEPS(OBR_STEP_NAME)};
    return stepName(names, step);
}

void runMainThreadCalls(std::vector<MainThreadCall>& queue) {
    // A call may queue another; it runs in this pass too, after those before it.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        MainThreadCall call = queue[i];
        if (call.kind == MainThreadCall::Kind::call) {
            if (call.function) call.function(call.context, &call.args);
        } else if (call.free) {
            call.free(call.allocator, call.block, call.length, call.alignment);
        }
    }
    queue.clear();
}

void deferFree(std::vector<MainThreadCall>& queue, core::Allocator& allocator, void* block, std::size_t length,
               std::size_t alignment) {
    if (block == nullptr) return;
    MainThreadCall call;
    call.kind = MainThreadCall::Kind::free_block;
    call.free = [](void* owner, void* freed, std::size_t size, std::size_t align) {
        static_cast<core::Allocator*>(owner)->release(freed, size, align);
    };
    call.allocator = &allocator;
    call.block = block;
    call.length = length;
    call.alignment = alignment;
    try {
        queue.push_back(call);
    } catch (const std::bad_alloc&) {
        allocator.release(block, length, alignment);
    }
}

namespace {

using Step = ReleaseStep;

// Where an exit during each phase starts the release list before the phase has made anything of
// its own: what the earlier phases made, by its earliest-listed step. A phase marks what it makes
// itself as it goes. Phases whose records live in the run's arena, or are let go with another
// phase's, add nothing; a phase that ends the run early (the intro's closed window) never counts
// as complete, as the next phase's entry is what marks it so.
constexpr std::optional<ReleaseStep> releases_from[startup_phase_count] = {
    std::nullopt,             // 1 editor link: only the settings
    Step::editor_link,        // 2 update check
    Step::update_check,       // 3 mods
    Step::mod_list,           // 4 mods' definitions
    Step::mod_list,           // 5 game archive
    Step::game_archive,       // 6 texture cache
    Step::game_archive,       // 7 palette and device settings
    Step::picture_cache,      // 8 language strings
    Step::picture_cache,      // 9 stats tables
    Step::picture_cache,      // 10 ITAC strings
    Step::picture_cache,      // 11 records
    Step::picture_cache,      // 12 mods' storage
    Step::mods_storage,       // 13 script keys
    Step::game_modes,         // 14 load scripts: the game modes and option pages of the keys
    Step::game_modes,         // 15 menu scripts' host
    Step::record_edits,       // 16 window and GPU device
    Step::video,              // 17 shaders
    Step::video,              // 18 render set-up
    Step::script_shaders,     // 19 input state and sound
    Step::cd_archive,         // 20 intro movies and fonts
    Step::loading_screen,     // 21 loading screen: the interface fonts are its context's
    Step::loading_screen,     // 22 space backdrop, flares and the model library
    Step::cleanup_list,       // 23 world and controller: the main thread's call queue is the run's own
    Step::sound_commands,     // 24 effects
    Step::library_models,     // 25 force feedback
    Step::library_models,     // 26 simulation context, HUD, scripts' record
    Step::console_slots,      // 27 front end, profile and start mission
};

// The releases of the run's records, each when its record was made.
void setRecordReleases(RunContext& run) {
    RunRecords& r = run.records;
    run.release.setRelease(Step::interface_resources, [&r] {
        if (r.interface_resources && r.interface_resources->loaded) deinitInterfaceResources(*r.interface_resources);
    });
    run.release.setRelease(Step::front_end_state, [&r] {
        if (r.mods_screen && r.allocator) releaseModsState(*r.mods_screen, r.catalogue ? *r.catalogue : CatalogueEnd{}, *r.allocator);
    });
    run.release.setRelease(Step::console_slots, [&r] {
        if (r.console && r.allocator) releaseTextureSlots(*r.console, *r.allocator);
    });
    run.release.setRelease(Step::game_scripts, [&r] {
        if (r.scripts && r.allocator) releaseScripts(*r.scripts, r.scripts_end ? *r.scripts_end : ScriptsEnd{}, *r.allocator);
    });
    run.release.setRelease(Step::camera_part_lists, [&run, &r] {
        if (!r.camera_parts || !r.allocator) return;
        if (run.hooks.restore_camera_parts) run.hooks.restore_camera_parts();
        clearPointerLists(*r.camera_parts, *r.allocator);
    });
    run.release.setRelease(Step::hud_run_buffers, [&r] {
        if (r.hud && r.allocator) releaseRunBuffers(r.hud->run_buffers, *r.allocator);
    });
    run.release.setRelease(Step::hud_texture_set, [&r] {
        if (r.hud && r.allocator) releaseTextureSet(r.hud->pictures, *r.allocator);
    });
}

// The run's own releases: the tick lock and thread, the main thread's queue, the settings.
void setOwnReleases(RunContext& run) {
    run.release.setRelease(Step::tick_lock, [&run] {
        if (!run.lock_held) return;
        run.lock_held = false;
        run.ticks.lock.unlock();
    });
    run.release.setRelease(Step::tick_thread, [&run] {
        if (run.tick_task) stopTickThread(run.ticks, run.tick_task);
    });
    run.release.setRelease(Step::frame_arena, [&run] { run.frame_arena.freeAll(); });
    run.release.setRelease(Step::cleanup_list, [&run] { runMainThreadCalls(run.main_thread_calls); });
    setRecordReleases(run);
    run.release.setRelease(Step::settings, [&run] {
        if (run.hooks.save_settings) run.hooks.save_settings(true);
    });
}

void releaseLock(RunContext& run) {
    if (!run.lock_held) return;
    run.lock_held = false;
    run.ticks.lock.unlock();
}

using Flow = Result<FrameFlow>;

void setOwnFrameSteps(RunContext& run) {
    auto set = [&run](FrameStep step, FrameStepFn fn) { run.frame_steps[static_cast<std::size_t>(step)] = std::move(fn); };
    set(FrameStep::take_lock, [](RunContext& r) -> Flow {
        r.ticks.lock.lock();
        r.lock_held = true;
        r.ticks.running = false;
        runMainThreadCalls(r.main_thread_calls);
        return FrameFlow::go_on;
    });
    set(FrameStep::events, [](RunContext& r) -> Flow {
        FrameEvents frame{&r.input, &r.typed_text, &r.focused, r.screenshot_run, r.relative_mouse};
        if (!r.events) return FrameFlow::go_on;
        return takeFrameEvents(frame, r.events, r.input_hooks) ? FrameFlow::go_on : FrameFlow::leave_loop;
    });
    set(FrameStep::activity, [](RunContext& r) -> Flow {
        const ActivityChange change = activityChange(r.focused, r.editor_connected, r.was_active);
        r.active = r.focused || r.editor_connected;
        if (change == ActivityChange::lost) {
            if (r.hooks.background_mute) r.hooks.background_mute(true);
            if (r.in_mission && r.hooks.open_in_flight_menu) OBR_TRY_VOID(r.hooks.open_in_flight_menu());
        } else if (change == ActivityChange::regained) {
            if (r.hooks.background_mute) r.hooks.background_mute(false);
        }
        return FrameFlow::go_on;
    });
    set(FrameStep::drawing_size, [](RunContext& r) -> Flow {
        const std::pair<int, int> window = r.hooks.window_size ? r.hooks.window_size() : std::pair<int, int>{1, 1};
        r.frame_size = drawingSize(window.first, window.second, r.frame_pixels, r.frame_percent);
        return FrameFlow::go_on;
    });
    set(FrameStep::scene_updates, [](RunContext& r) -> Flow {
        if (!r.front_end) keepHudFrame(r, true);
        return FrameFlow::go_on;
    });
    set(FrameStep::remember_activity, [](RunContext& r) -> Flow {
        r.was_active = r.active;
        return FrameFlow::go_on;
    });
    set(FrameStep::scripts_frame, [](RunContext& r) -> Flow {
        if (!r.hooks.run_scripts_frame || !r.time) return FrameFlow::go_on;
        r.hooks.run_scripts_frame(scriptsFrameStep(r.scripts_last_frame, r.time->now()));
        return FrameFlow::go_on;
    });
    set(FrameStep::release_lock, [](RunContext& r) -> Flow {
        // While the clock is paused no tick may run until the frame's very end.
        if (!r.clock.paused) releaseLock(r);
        return FrameFlow::go_on;
    });
    set(FrameStep::frame_arena, [](RunContext& r) -> Flow {
        // The last frame's records are drawn; their memory serves this frame.
        r.frame_arena.reset();
        return FrameFlow::go_on;
    });
    set(FrameStep::in_flight_choice, [](RunContext& r) -> Flow {
        if (r.front_end) return FrameFlow::go_on;
        if (!r.flight_keyboard && takeScreenshotKey(r.input) && r.hooks.take_screenshot) r.hooks.take_screenshot();
        if (r.in_flight_menu && r.hooks.in_flight_choice) return r.hooks.in_flight_choice();
        return FrameFlow::go_on;
    });
    set(FrameStep::pointer, [](RunContext& r) -> Flow {
        const bool menu = r.front_end || r.in_flight_menu;
        const bool fullscreen = r.hooks.window_fullscreen && r.hooks.window_fullscreen();
        const std::uint64_t now = r.time ? r.time->now() : 0;
        const bool shown = pointerWanted(fullscreen, now, r.hooks.last_motion ? r.hooks.last_motion() : 0, menu);
        if (shown != r.pointer_shown) {
            r.pointer_shown = shown;
            if (r.hooks.show_pointer) r.hooks.show_pointer(shown);
        }
        // A refused change is kept as wanted: only the next change of the wish tries again.
        const bool relative = relativeModeWanted(r.mouse_mode, menu, r.focused, r.screenshot_run);
        if (relative != r.relative_mouse) {
            r.relative_mouse = relative;
            if (r.hooks.set_relative_mouse) r.hooks.set_relative_mouse(relative);
        }
        return FrameFlow::go_on;
    });
    set(FrameStep::save_settings, [](RunContext& r) -> Flow {
        if (r.hooks.save_settings) r.hooks.save_settings(false);
        return FrameFlow::go_on;
    });
    set(FrameStep::screenshot_countdown, [](RunContext& r) -> Flow {
        if (!r.screenshot_run) return FrameFlow::go_on;
        if (r.screenshot_frames_left > 0) --r.screenshot_frames_left;
        if (r.screenshot_frames_left > 0) return FrameFlow::go_on;
        return r.hooks.screenshot_exit ? r.hooks.screenshot_exit() : Flow(FrameFlow::leave_loop);
    });
    set(FrameStep::frame_cap, [](RunContext& r) -> Flow {
        if (r.time) paceFrame(r.frame_deadline, r.frame_rate, r.hooks.display_refresh, *r.time);
        releaseLock(r);
        return FrameFlow::go_on;
    });
}

}  // namespace

void keepHudFrame(RunContext& run, bool drawn) {
    HudLayer* hud = run.records.hud;
    if (!hud || !run.hooks.player_hud) return;
    hud->presenter = drawn && run.records.frame_presenter ? run.records.frame_presenter : &nullPresenter();
    PlayerHudValues values;
    run.hooks.player_hud(values);
    syncHudChanges(*hud, values);
}

RunContext::RunContext() {
    setOwnReleases(*this);
    setOwnFrameSteps(*this);
}

Result<void> runMainLoop(RunContext& run) {
    run.screenshot_frames_left = run.screenshot_frames;
    for (;;) {
        ++run.frames;
        for (std::size_t i = 0; i < frame_step_count; ++i) {
            const FrameStepFn& step = run.frame_steps[i];
            if (!step) continue;
            const Result<FrameFlow> stepped = step(run);
            if (!stepped) {
                if (stepped.error() == Error::NotBuiltYet && run.not_built.empty())
                    run.not_built = fmt::format("frame step {}", frameStepName(static_cast<FrameStep>(i)));
                return stepped.error();
            }
            const FrameFlow flow = *stepped;
            if (flow == FrameFlow::leave_loop) return {};
            if (flow == FrameFlow::next_frame) {
                releaseLock(run);
                break;
            }
        }
    }
}

namespace {

std::string phasePlace(RunPhase phase) {
    return fmt::format("phase {}, {}", static_cast<int>(phase) + 1, runPhaseTitle(phase));
}

// Entering the loop: the tick thread starts just before the first frame, except in a screenshot
// run, where the loop runs the ticks itself.
Result<void> enterLoop(RunContext& run) {
    run.release.made(Step::tick_lock);
    if (run.hooks.enter_loop) OBR_TRY_VOID(run.hooks.enter_loop());
    run.ticks.time = run.time;
    run.ticks.clock = &run.clock;
    run.ticks.world = run.world;
    run.ticks.launch_lag = run.launch_lag;
    if (!run.screenshot_run && run.world && run.time) startTickThread(run.ticks, run.tick_task);
    return {};
}

}  // namespace

Result<void> runGamePhases(RunContext& run) {
    // The clock counts from the run's start, not from the monotonic clock's.
    if (run.time) run.clock = startGameClock(run.time->now());
    Result<void> result{};
    bool go_on = true;
    RunPhase at = RunPhase::main_loop;
    for (std::size_t i = 0; i < startup_phase_count && go_on; ++i) {
        at = static_cast<RunPhase>(i);
        if (releases_from[i]) run.release.made(*releases_from[i]);
        if (!run.phases[i]) {
            result = Error::NotBuiltYet;
            go_on = false;
            break;
        }
        const Result<PhaseOutcome> phase = run.phases[i](run);
        if (!phase) {
            result = phase.error();
            go_on = false;
            break;
        }
        if (*phase == PhaseOutcome::run_ends) go_on = false;
    }
    if (go_on) {
        at = RunPhase::main_loop;
        result = enterLoop(run);
        if (result) result = runMainLoop(run);
    }
    run.release.run();
    if (!result && result.error() == Error::NotBuiltYet) {
        // So that a player and a tester see how far a run goes, in the log file too.
        if (run.not_built.empty()) run.not_built = phasePlace(at);
        core::logMessage(core::LogLevel::error, "default", fmt::format("NotBuiltYet: {}", run.not_built));
    }
    return result;
}

}  // namespace engine
