// A mission in flight, frame by frame: whether the tick thread runs the ticks after this frame or
// the frame runs them itself (a screenshot run one tick a frame, a skipped launch two, the editor
// link or no tick thread every tick due), the sound commands the ticks queued, and the wait for
// the player's launch before the command line's script parts start.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/result.h"
#include "engine/game/ai/orders/order_targets.h"
#include "engine/game/frame/target_requests.h"
#include "engine/sound/positioned_sound.h"

namespace engine {
struct RunContext;
struct World;
struct ControlsConfig;
struct SoundQueue;
struct SoundSystem;
}  // namespace engine

namespace startup {

// The tick outcome: the low two bits of what the world update gave.
inline constexpr std::uint8_t flight_goes_on = 0;
inline constexpr std::uint8_t flight_ended = 1;
inline constexpr std::uint8_t flight_held = 2;  // the frame skips its end handling

// The launch wait ends after this many world ticks when the player never gets the launch order.
inline constexpr std::uint32_t launch_wait_ticks = 600;

struct FlightFrame {
    bool skip_launch = false;  // --skip-launch
    bool launch_wait = false;  // a --mission run, until the player's launch is over
    bool launch_seen = false;  // the player's ship had the launch order
    engine::ControlsConfig* controls = nullptr;
    engine::SoundQueue* sounds = nullptr;   // drained each frame into `sound`
    engine::SoundSystem* sound = nullptr;
    engine::SoundListener listener;
    std::uint32_t last_world_ticks = 0;
    std::uint32_t frame_ticks = 0;  // the world ticks this frame saw
};

// The frame's ticks: sets whether the tick thread runs the ticks after this frame, takes the end
// the tick thread found, or runs the due ticks on the main thread; then drains the sound
// commands. Gives the tick outcome. Called under the tick lock.
std::uint8_t runFlightTicks(engine::RunContext& run, FlightFrame& frame);

// Whether the player's launch still goes on: while the launch order, once seen, stays the player's
// current order, or, never seen, until the world has run launch_wait_ticks.
bool launchGoesOn(FlightFrame& frame, const engine::World& world, std::uint32_t world_ticks);

}  // namespace startup

namespace engine {
struct SimContext;
struct CameraState;
struct DrawingCueQueue;
struct FrameContent;
struct CockpitRecord;
class SceneDrawer;
class FramePresenter;
}  // namespace engine

namespace startup {

// The frame's view of a mission in flight: the camera and the world's copy taken under the tick
// lock, drawn after it is let go.
struct FlightView {
    FlightView();
    ~FlightView();
    FlightView(const FlightView&) = delete;
    FlightView& operator=(const FlightView&) = delete;

    std::unique_ptr<engine::FrameContent> content;
    std::unique_ptr<engine::SceneDrawer> drawer;
    float field_of_view = 64;
    // Gives a new frame content the sky and backdrop the start-up made; none: an empty sky.
    std::function<void(engine::FrameContent&)> bind_scene;
    engine::CockpitRecord* cockpit = nullptr;  // the mission start's; none: no cockpit is drawn
    bool cockpit_shown = true;                 // --view keeps the cockpit
    bool taken = false;  // this frame's copy of the world is taken
};

// The frame's content, made once with the start-up's sky and backdrop.
void makeFlightContent(FlightView& flight);

// A screenshot run's camera, settled on the player's ship by 200 updates before its one frame.
void settleFlightCamera(FlightView& flight, const engine::SimContext& sim);

// The frame's world work under the tick lock: the camera on the player's ship, the drawing cues
// and the copy of the world the frame draws.
Result<void> takeFlightFrame(FlightView& flight, const engine::SimContext& sim, engine::CameraState* camera_state,
                             engine::DrawingCueQueue* cues, std::uint32_t frame_ticks, float fraction);

// The frame's sound under the tick lock: the fades step with the world's ticks and, with 3D
// sound, the sounds are heard from the camera.
void hearFlightFrame(FlightFrame& frame, const FlightView& view, const engine::SimContext& sim);

// The frame drawn from the copy through the presenter, from the camera's view.
Result<void> drawFlightFrame(FlightView& flight, engine::RunContext& run, engine::FramePresenter& presenter);

}  // namespace startup

namespace startup {

struct Options;
struct HandOver;
struct SoundOutput;

// --watch: the camera beside the watched ship, once the view on it was taken.
struct WatchCamera {
    enum class State : std::uint8_t { none, ask, asked, follows, ended };
    State state = State::none;
    std::uint16_t slot = 0;
    std::array<float, 3> from{1.0f, -0.5f, 2.5f};  // x right, y down, z ahead; ship sizes
};
inline constexpr engine::View view_watch = 26;

// Asks for the watch view on the watched ship while it is live and not hidden, again each frame
// until the selection shows it; then, while the camera shows that view on it, places the camera
// beside the ship looking at it. A view the player changed ends the watch. Under the tick lock,
// after the frame's camera update.
void watchShip(WatchCamera& watch, FlightView& view, const engine::TargetSelection& selection, const engine::World& world);

// The player's first target when a mission starts: the player's ship in the outside view for a
// ship too large for the cockpit's selection mode 2, else in the cockpit view; nothing while the
// selection is locked. A change is recorded in the selection's ring with its flag clear.
void giveFirstTarget(engine::TargetSelection& selection, const engine::World& world, std::uint32_t base_type,
                     std::int32_t tick);

// The run's mission in flight: the frame's ticks and view, and how a mission starts (the first
// one when the loop is entered, and again when a mission without the pause menu ends).
struct FlightRun {
    FlightFrame frame;
    FlightView view;
    engine::TargetSelection selection;  // the player's view and target
    engine::ViewInputs view_inputs;
    WatchCamera watch;
    std::uint8_t outcome = flight_goes_on;
    bool restarted = false;  // the test keys started the mission again this frame
    // Starts the mission behind the loading screen; none: no mission can start yet.
    std::function<Result<void>(engine::RunContext&)> start_mission;
    // The player's launch is over: the command line's script parts start.
    std::function<void(engine::RunContext&)> launch_over;
    // Mission 0's test keys, given the tick outcome; an error ends the run.
    std::function<Result<void>(engine::RunContext&, std::uint8_t outcome)> test_keys;
};

// Takes the view requests queued for the camera into the player's selection and the tick side's
// camera requests (the frame's target_requests step, and each mission start).
void takeTargetRequests(FlightRun& flight, engine::SimContext& sim, std::int32_t tick);

// Fills the frame steps target_requests, mission_in_flight and draw for a mission in flight. The
// front end's frame isn't built yet: a frame without a mission ends the run with NotBuiltYet at
// its drawing.
void installFlightSteps(engine::RunContext& run, FlightRun& flight, HandOver& hand_over, SoundOutput& sound,
                        const Options& options);

}  // namespace startup
