// The game run: the start-up's 29 phases in their fixed order, the main loop one frame at a time,
// and the one release list that every way out runs. Each phase and frame step is a slot; the
// areas that build a phase or a step fill its slot, and a start-up phase whose slot is empty
// stops the run with NotBuiltYet. The run's own steps (the tick lock and thread, the frame's
// events, activity and drawing size, the settings' write-back, the frame cap) fill theirs here.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/arena.h"
#include "core/result.h"
#include "engine/run/frame_cap.h"
#include "engine/run/frame_input.h"
#include "engine/run/frame_tail.h"
#include "engine/run/game_clock.h"
#include "engine/run/named_steps.h"
#include "engine/run/release_list.h"
#include "engine/run/tick_thread.h"

namespace core {
class Allocator;
}

namespace engine {

class RunClock;
class Canvas;
struct HudLayer;
struct PlayerHudValues;
struct ConsoleSlots;
struct ScriptsRecord;
struct ScriptsEnd;
struct MeshListQueue;
struct ModsScreenState;
struct CatalogueEnd;
struct InterfaceResources;

#define OBR_RUN_PHASES(X)                                                                            \
    X(editor_link) X(update_check) X(mods) X(mod_definitions) X(game_archive) X(texture_cache)       \
    X(palette_and_device) X(language_strings) X(stats_tables) X(itac_strings) X(records)             \
    X(mods_storage) X(script_keys) X(load_scripts) X(menu_scripts) X(window_and_device) X(shaders)  \
    X(render_setup) X(input_and_sound) X(intro_and_fonts) X(loading_screen) X(backdrop_and_models)  \
    X(world_and_controller) X(effects) X(force_feedback) X(simulation_and_hud) X(front_end_and_profile) \
    X(main_loop) X(shutdown)

enum class RunPhase : std::uint8_t { OBR_RUN_PHASES(OBR_STEP_VALUE) };
constexpr std::size_t run_phase_count = 0 OBR_RUN_PHASES(OBR_STEP_COUNT);
constexpr std::size_t startup_phase_count = 27;  // before the main loop
std::string_view runPhaseName(RunPhase phase);
// The phase's short English name ("intro movies and fonts"), for people reading where a run stopped.
std::string_view runPhaseTitle(RunPhase phase);

#define OBR_FRAME_STEPS(X)                                                                           \
    X(take_lock) X(finished_uploads) X(keep_mods_storage) X(pick_controller_again) X(events)        \
    X(target_requests) X(scripts_events) X(transient_drawing) X(serve_editor_link) X(update_notice) \
    X(activity) X(audio_device) X(drawing_size) X(developer_console) X(remember_activity)           \
    X(front_end) X(mission_launch) X(mission_in_flight) X(mission_movie) X(scene_updates)           \
    X(scripts_frame) X(release_lock) X(frame_arena) X(draw) X(in_flight_choice) X(pointer)          \
    X(save_settings) X(screenshot_countdown) X(frame_cap)

enum class FrameStep : std::uint8_t { OBR_FRAME_STEPS(OBR_STEP_VALUE) };
constexpr std::size_t frame_step_count = 0 OBR_FRAME_STEPS(OBR_STEP_COUNT);
static_assert(run_phase_count == 29 && frame_step_count == 29);
std::string_view frameStepName(FrameStep step);

// A start-up phase either goes on to the next or ends the run without an error (the window
// closed during the intro movies).
enum class PhaseOutcome : std::uint8_t { go_on, run_ends };
// After a frame step: the frame goes on, the frame ends here (the next begins at its top), or the
// loop ends without an error.
enum class FrameFlow : std::uint8_t { go_on, next_frame, leave_loop };

struct RunContext;
using RunPhaseFn = std::function<Result<PhaseOutcome>(RunContext&)>;
using FrameStepFn = std::function<Result<FrameFlow>(RunContext&)>;

// A clean-up that the ticks queue for the main thread: a call, or the free of a block through its
// allocator. Run at the top of each frame under the tick lock, and once more at the run's end.
struct MainThreadCall {
    enum class Kind : std::uint8_t { call, free_block };
    Kind kind = Kind::call;
    void (*function)(void* context, std::array<std::uint64_t, 2>* args) = nullptr;
    void* context = nullptr;
    std::array<std::uint64_t, 2> args{};
    void (*free)(void* allocator, void* block, std::size_t length, std::size_t alignment) = nullptr;
    void* allocator = nullptr;
    void* block = nullptr;
    std::size_t length = 0;
    std::size_t alignment = 0;
};
// Carries out every queued call in queue order, then empties the queue.
void runMainThreadCalls(std::vector<MainThreadCall>& queue);
// Queues `block` to be freed through `allocator` when the queue next runs (after the frame), or
// frees it at once when the queue can't grow; never fails.
void deferFree(std::vector<MainThreadCall>& queue, core::Allocator& allocator, void* block, std::size_t length,
               std::size_t alignment);

// What the run's own frame steps reach in the areas beside it; an empty hook does nothing.
struct RunHooks {
    std::function<Result<void>()> enter_loop;          // a --mission mission started, or the front end prepared
    std::function<std::pair<int, int>()> window_size;  // in pixels
    DisplayRefresh display_refresh;
    std::function<void(bool muted)> background_mute;   // the sound while the run isn't active
    std::function<Result<void>()> open_in_flight_menu;  // a mission loses the focus
    std::function<void(bool at_exit)> save_settings;   // orvessa.ini, when a setting changed
    std::function<Result<FrameFlow>()> screenshot_exit; // a --screenshot run's frames are done
    std::function<void(float step_seconds)> run_scripts_frame;  // when the run has scripts
    std::function<void()> take_screenshot;              // the screenshot key, in flight
    std::function<Result<FrameFlow>()> in_flight_choice; // the in-flight menu's choice, when one waits
    std::function<bool()> window_fullscreen;
    std::function<std::uint64_t()> last_motion;         // of the mouse, in the clock's nanoseconds
    std::function<void(bool shown)> show_pointer;
    std::function<void(bool on)> set_relative_mouse;    // logs its own failure
    std::function<void(PlayerHudValues& values)> player_hud;  // the player's HUD state as the HUD reads it
    std::function<void()> restore_camera_parts;         // the camera's saved node changes put back
};

// The run's records that its release list lets go, each set by the phase that makes it (none
// until then), all made with `allocator`; the ends are the interfaces of the records' owners.
struct RunRecords {
    core::Allocator* allocator = nullptr;
    ModsScreenState* mods_screen = nullptr;
    const CatalogueEnd* catalogue = nullptr;
    ConsoleSlots* console = nullptr;
    ScriptsRecord* scripts = nullptr;
    const ScriptsEnd* scripts_end = nullptr;
    MeshListQueue* camera_parts = nullptr;
    HudLayer* hud = nullptr;
    Canvas* frame_presenter = nullptr;  // what drawn frames draw through
    InterfaceResources* interface_resources = nullptr;  // the front end's, once it has been shown
};

// Everything the run holds, owned by the game run from its start to its last release.
struct RunContext {
    RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    // The run's options, as far as the run's own steps read them.
    bool screenshot_run = false;
    std::uint64_t screenshot_frames = 2;
    bool editor_link = false;
    bool launch_lag = false;
    FrameRate frame_rate;
    std::optional<DrawingSize> frame_pixels;  // --size in pixels
    std::uint32_t frame_percent = 100;        // else a share of the window's size

    RunClock* time = nullptr;
    RunHooks hooks;
    InputEventSource events;
    InputHooks input_hooks;

    std::array<RunPhaseFn, startup_phase_count> phases{};
    std::array<FrameStepFn, frame_step_count> frame_steps{};
    ReleaseList release;
    RunRecords records;

    // The ticks.
    GameClock clock;
    TickShared ticks;
    TickWorld* world = nullptr;  // the simulation's side of the ticks; no tick thread without it
    std::optional<std::thread> tick_task;
    bool lock_held = false;  // the main thread holds the tick lock
    std::vector<MainThreadCall> main_thread_calls;
    // What one frame makes for itself only; emptied as a whole before each frame.
    core::ArenaAllocator frame_arena{core::heapAllocator(), 256 * 1024};

    // The frame.
    InputState input;
    TypedText typed_text;
    bool relative_mouse = false;   // SDL's relative mouse mode is on
    bool pointer_shown = true;
    int mouse_mode = 0;            // the controls' mouse mode; 2 steers with the mouse
    bool in_flight_menu = false;   // the in-flight menu is open
    bool flight_keyboard = false;  // the flight interface holds the keyboard
    bool focused = true;
    bool editor_connected = false;
    bool active = true;
    bool was_active = true;
    bool front_end = true;   // the front end is shown; else a mission is in flight
    bool in_mission = false; // a mission is running (its world exists)
    DrawingSize frame_size;
    std::uint64_t frame_deadline = 0;
    std::uint64_t scripts_last_frame = 0;
    std::uint64_t screenshot_frames_left = 0;
    std::uint64_t frames = 0;  // frames begun

    // Where the run stopped on reaching what isn't built yet ("phase 25, force-feedback effects",
    // "frame step draw"); empty until then.
    std::string not_built;
};

// Runs the start-up phases in order, then the main loop, then the release list from the last
// resource made; gives nothing when the run ended normally, else the first error. A run that
// reaches a phase or frame step not built yet logs "NotBuiltYet: <where>" as its last line and
// gives NotBuiltYet.
Result<void> runGamePhases(RunContext& run);

// One frame after another until a step leaves the loop or fails. Entered with the lock free. A
// step that isn't built yet (it gives NotBuiltYet) is named in `not_built`.
Result<void> runMainLoop(RunContext& run);

// The HUD's part of a frame while a mission is shown: its presenter (the frame's when the frame
// is drawn, else the one that draws nothing, so the HUD's state goes on without a picture) and
// its record of the player's changed values. Nothing before the HUD exists.
void keepHudFrame(RunContext& run, bool drawn);

}  // namespace engine
