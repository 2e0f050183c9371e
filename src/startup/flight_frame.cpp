#include "startup/flight_frame.h"

#include "engine/game/camera/camera_update.h"
#include "engine/game/frame/flight_view.h"
#include "engine/game/frame/frame_content.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/mission/start_mission.h"
#include "engine/game/ticks/world_ticks.h"
#include "engine/kelvane/drawer/scene_drawer.h"
#include "engine/run/game_run.h"
#include "engine/run/run_clock.h"
#include "engine/run/sound_queue.h"
#include "engine/sound/sound_commands.h"
#include "engine/sound/sound_frame.h"
#include "engine/sound/sound_update.h"
#include "startup/hand_over_phases.h"
#include "startup/options.h"
#include "startup/sound_phase.h"

namespace startup {

namespace {

constexpr std::uint16_t launch_order = 104;

// Counts exactly `count` ticks from now on: the clock's base follows the clock first, so time
// that passed while the frame waited is not caught up.
void advanceExactly(engine::GameClock& clock, std::uint64_t now, std::uint32_t count) {
    const std::uint64_t t = now / engine::tick_ns;
    clock.last_tick = t >= count ? t - count : 0;
    engine::advanceTicks(clock, now);
}

}  // namespace

std::uint8_t runFlightTicks(engine::RunContext& run, FlightFrame& frame) {
    const bool skipping = frame.skip_launch && frame.launch_wait;
    const bool paused = run.clock.paused;
    const bool thread = run.tick_task.has_value();
    run.ticks.running = !paused && !skipping && !run.screenshot_run && thread && !run.editor_link;

    std::uint8_t outcome = flight_goes_on;
    if (run.ticks.ended) {
        // The tick thread found the mission's end; it runs no ticks until this is cleared.
        run.ticks.ended = false;
        outcome = flight_ended;
    } else if (run.ticks.running) {
        engine::refreshHeldActions(run.input, frame.controls);
    } else {
        const std::uint64_t now = run.time ? run.time->now() : 0;
        if (skipping)
            advanceExactly(run.clock, now, 2);
        else if (run.screenshot_run)
            advanceExactly(run.clock, now, 1);
        else
            engine::advanceTicks(run.clock, now);
        if (!paused) engine::refreshHeldActions(run.input, frame.controls);
        if (run.world) {
            run.world->takePassCopy();
            outcome = static_cast<std::uint8_t>(run.world->runWorldTicks(run.clock, run.launch_lag) & 3);
        }
    }

    if (frame.sounds && frame.sound) engine::playSoundCommands(*frame.sounds, *frame.sound, frame.listener);
    frame.frame_ticks = run.clock.world_ticks - frame.last_world_ticks;
    frame.last_world_ticks = run.clock.world_ticks;
    return outcome;
}

bool launchGoesOn(FlightFrame& frame, const engine::World& world, std::uint32_t world_ticks) {
    const engine::GameObject& player = world.objects[world.player_slot % engine::object_slot_count];
    const bool launching = player.order_count > 0 && player.orders[0].words[0] == launch_order;
    if (launching) frame.launch_seen = true;
    if (frame.launch_seen) return launching;
    return world_ticks < launch_wait_ticks;
}

}  // namespace startup

namespace startup {

FlightView::FlightView() = default;
FlightView::~FlightView() = default;

namespace {

// What the camera follows: the player's ship.
engine::CameraInputs playerCameraInputs(const engine::SimContext& sim, std::uint32_t frame_ticks, float fraction) {
    const engine::World& world = *sim.world;
    const engine::GameObject& player = world.objects[world.player_slot % engine::object_slot_count];
    engine::CameraInputs inputs;
    inputs.ship_position = player.current.position;
    inputs.ship_axes = player.current.axes;
    inputs.ship_size = player.radius;
    inputs.ship_type = player.ship_type;
    inputs.world = &world;
    inputs.random = sim.random;
    inputs.frame_ticks = frame_ticks;
    inputs.world_ticks = sim.clock ? sim.clock->world_ticks : 0;
    inputs.fraction = fraction;
    inputs.world_shown = true;
    return inputs;
}

}  // namespace

void makeFlightContent(FlightView& flight) {
    if (flight.content) return;
    flight.content = std::make_unique<engine::FrameContent>(core::heapAllocator());
    if (flight.bind_scene) flight.bind_scene(*flight.content);
}

void settleFlightCamera(FlightView& flight, const engine::SimContext& sim) {
    if (!sim.world) return;
    makeFlightContent(flight);
    engine::CameraInputs inputs = playerCameraInputs(sim, 1, 0);
    inputs.control = &flight.content->control;
    for (int update = 0; update < 200; ++update) engine::updateCamera(flight.content->camera, inputs);
}

Result<void> takeFlightFrame(FlightView& flight, const engine::SimContext& sim, engine::CameraState* camera_state,
                             engine::DrawingCueQueue* cues, std::uint32_t frame_ticks, float fraction) {
    flight.taken = false;
    if (!flight.content || !sim.world) return {};
    engine::CameraInputs inputs = playerCameraInputs(sim, frame_ticks, fraction);
    engine::FrameSources sources;
    sources.context = &sim;
    sources.camera_state = camera_state;
    sources.cues = cues;
    const std::uint32_t step_phase = sim.clock ? sim.clock->step_phase : 0;
    sources.phase.fraction = fraction;
    sources.phase.step_phase = (static_cast<float>(step_phase) + fraction) * 0.25f;
    OBR_TRY(engine::World * copy, engine::takeFrameContent(*flight.content, inputs, sources));
    // The player's ship seen from its own cockpit isn't drawn (its nodes still cast shadows); the
    // live world keeps the mark for the next copies, this frame's copy takes it at once.
    const bool seen = engine::cockpitView(flight.content->control.view) &&
                      !(flight.content->control.view == engine::view_cockpit && !flight.cockpit_shown);
    for (engine::World* marked : {sim.world, copy}) {
        if (!marked) continue;
        engine::GameObject& ship = marked->objects[marked->player_slot % engine::object_slot_count];
        ship.flags = seen ? ship.flags | 1u : ship.flags & ~1u;
    }
    flight.taken = true;
    return {};
}

void hearFlightFrame(FlightFrame& frame, const FlightView& view, const engine::SimContext& sim) {
    if (!frame.sound || !view.content || !sim.world) return;
    const std::uint32_t now = sim.clock ? sim.clock->world_ticks : 0;
    engine::updateSoundFades(*frame.sound, now);
    frame.listener.position = view.content->camera.pose.position;
    frame.listener.axes = view.content->camera.pose.axes;
    frame.listener.start_tick = static_cast<std::int32_t>(now);
    // The positioned sounds, the engine and the pass-bys are heard only with 3D sound.
    if (frame.sound->bank_3d)
        engine::updateSound(*frame.sound, frame.sound->bank_a, {frame.listener, sim.world, now, view.content->control.view});
}

void watchShip(WatchCamera& watch, FlightView& view, const engine::TargetSelection& selection, const engine::World& world) {
    using State = WatchCamera::State;
    if (watch.state == State::none || watch.state == State::ended || !view.content) return;
    if (watch.slot >= engine::object_slot_count) {
        watch.state = State::ended;
        return;
    }
    const engine::GameObject& ship = world.objects[watch.slot];
    const bool shown_on_ship = selection.current.view == view_watch && selection.current.target.present &&
                               selection.current.target.slot == watch.slot;
    switch (watch.state) {
    case State::ask:
        if (!(ship.live & 1) || (ship.flags & 1)) return;
        engine::queueCameraView(view.content->camera,
                                {view_watch, static_cast<std::int32_t>(0x10000u | watch.slot), view_watch, 0, 0, 0, 0});
        watch.state = State::asked;
        return;
    case State::asked:
        // A refused request is asked again next frame.
        watch.state = shown_on_ship ? State::follows : State::ask;
        if (!shown_on_ship) return;
        break;
    default: break;
    }
    if (!shown_on_ship || view.content->control.view != view_watch) {
        watch.state = State::ended;  // the player chose another view
        return;
    }
    const engine::Mat3& axes = ship.current.axes;
    const float size = ship.radius;
    engine::Camera& camera = view.content->camera;
    camera.pose.position = ship.current.position + axes.column(0) * (watch.from[0] * size) +
                           axes.column(1) * (watch.from[1] * size) + axes.column(2) * (watch.from[2] * size);
    camera.pose.axes = engine::lookAt(camera.pose.position, ship.current.position);
}

void giveFirstTarget(engine::TargetSelection& selection, const engine::World& world, std::uint32_t base_type,
                     std::int32_t tick) {
    if (selection.current.locked) return;
    const std::uint16_t slot = world.player_slot % engine::object_slot_count;
    const float limit = base_type == 8 ? 2000.0f : base_type == 9 ? 2400.0f : base_type == 45 ? 3400.0f : 1800.0f;
    const std::uint16_t kind = selection.mode == 2 && world.objects[slot].radius > limit ? engine::view_external : engine::view_cockpit;
    const engine::TargetChangeResult change = engine::changeTarget(selection, kind, {slot, 1}, false, false, tick, world.missiles);
    if (!change.changed) return;
    selection.changes[selection.change_count % selection.changes.size()] =
        engine::TargetChange{kind, slot, engine::Target{engine::target_object, slot, -1}, 0};
    ++selection.change_count;
}

void takeTargetRequests(FlightRun& flight, engine::SimContext& sim, std::int32_t tick) {
    if (!flight.view.content || !sim.camera) return;
    flight.view_inputs.camera = &flight.view.content->camera;
    engine::TargetRequestContext context;
    context.state = sim.camera;
    context.selection = &flight.selection;
    if (sim.world) context.missiles = sim.world->missiles;
    context.tick = tick;
    engine::applyTargetRequests(flight.view_inputs, context);
}

namespace {

// The cockpit is drawn in the cockpit view, placed at the eye with the sway the camera gave it.
void placeCockpit(FlightView& flight, engine::FrameParameters& parameters) {
    engine::CockpitRecord* cockpit = flight.cockpit;
    const engine::Camera& camera = flight.content->camera;
    const engine::CameraControl& control = flight.content->control;
    if (!cockpit || !cockpit->built || !flight.cockpit_shown || control.view != engine::view_cockpit ||
        control.cockpit_form == 2)
        return;
    const engine::Pose placed = engine::composeFrameWith(camera.cockpit_pose[0], camera.pose);
    engine::updateSceneTransforms(cockpit->instance, placed.position, placed.axes);
    parameters.cockpit.instance = &cockpit->instance;
    parameters.view_bytes[4] = 1;
}

}  // namespace

Result<void> drawFlightFrame(FlightView& flight, engine::RunContext& run, engine::FramePresenter& presenter) {
    if (!flight.content || !flight.taken) return {};
    if (!flight.drawer) flight.drawer = std::make_unique<engine::SceneDrawer>(flight.content->allocator, presenter);
    engine::SceneView view;
    const engine::Camera& camera = flight.content->camera;
    engine::setFlightViewProjection(view, run.frame_size.width, run.frame_size.height, flight.content->control.view,
                                    flight.field_of_view, camera.view_blend);
    engine::FrameParameters parameters;
    if (const engine::World* copy = flight.content->snapshot.world.get()) {
        const std::uint16_t player = copy->player_slot % engine::object_slot_count;
        if (copy->objects[player].flags & 1) parameters.hidden_player = {player, 1};
    }
    placeCockpit(flight, parameters);
    return engine::drawFrameContent(*flight.content, run.frame_arena, view, parameters, *flight.drawer);
}

}  // namespace startup

namespace startup {

namespace {

using Flow = Result<engine::FrameFlow>;

engine::FrameStepFn& frameStep(engine::RunContext& run, engine::FrameStep step) {
    return run.frame_steps[static_cast<std::size_t>(step)];
}

// The mission's end: without the pause menu a --mission mission flies again at once. The pause
// menu that ends a mission otherwise, and the campaign's game flow, aren't built yet: the loop
// ends there.
Flow missionEnded(engine::RunContext& run, FlightRun& flight, const Options& options) {
    if (!options.pause_menu && options.mission && !run.screenshot_run) {
        if (!flight.start_mission) return Error::NotBuiltYet;
        OBR_TRY_VOID(flight.start_mission(run));
        return engine::FrameFlow::next_frame;
    }
    // A screenshot run draws on to the frame it was asked for, so that its picture is taken.
    if (run.screenshot_run) return engine::FrameFlow::go_on;
    return engine::FrameFlow::leave_loop;
}

}  // namespace

void installFlightSteps(engine::RunContext& run, FlightRun& flight, HandOver& hand_over, SoundOutput& sound,
                        const Options& options) {
    flight.frame.skip_launch = options.skip_launch;
    flight.frame.controls = &hand_over.controls.controls;
    flight.frame.sounds = hand_over.sound_commands.get();
    flight.frame.sound = sound.state.get();
    flight.view.field_of_view = options.field_of_view;
    flight.view.cockpit_shown = options.view != StartView::no_cockpit;
    frameStep(run, engine::FrameStep::mission_in_flight) = [&flight, &hand_over, &options](engine::RunContext& r) -> Flow {
        if (r.front_end || !r.in_mission) return engine::FrameFlow::go_on;
        flight.frame.sounds = hand_over.sound_commands.get();
        makeFlightContent(flight.view);
        flight.outcome = runFlightTicks(r, flight.frame);
        if (flight.outcome == flight_ended) return missionEnded(r, flight, options);
        if (flight.outcome != flight_held && flight.test_keys) {
            const bool in_mission = r.in_mission;
            OBR_TRY_VOID(flight.test_keys(r, flight.outcome));
            // A switch started the mission again: the next frame flies it.
            if (in_mission && flight.restarted) {
                flight.restarted = false;
                return engine::FrameFlow::next_frame;
            }
        }
        const float fraction = r.ticks.running && r.time ? engine::frameFraction(r.clock, r.time->now()) : r.clock.fraction;
        if (flight.outcome != flight_held && flight.frame.launch_wait && hand_over.sim.world) {
            if (launchGoesOn(flight.frame, *hand_over.sim.world, r.clock.world_ticks)) {
                if (flight.frame.skip_launch) {
                    // A skipped launch draws nothing: the world moves on, and the next frame
                    // begins at once.
                    OBR_TRY_VOID(takeFlightFrame(flight.view, hand_over.sim, hand_over.sim.camera,
                                                 hand_over.drawing_cues.get(), flight.frame.frame_ticks, fraction));
                    return engine::FrameFlow::next_frame;
                }
            } else {
                flight.frame.launch_wait = false;
                if (flight.launch_over) flight.launch_over(r);
            }
        }
        OBR_TRY_VOID(takeFlightFrame(flight.view, hand_over.sim, hand_over.sim.camera, hand_over.drawing_cues.get(),
                                     flight.frame.frame_ticks, fraction));
        if (hand_over.sim.world) watchShip(flight.watch, flight.view, flight.selection, *hand_over.sim.world);
        hearFlightFrame(flight.frame, flight.view, hand_over.sim);
        return engine::FrameFlow::go_on;
    };
    frameStep(run, engine::FrameStep::target_requests) = [&flight, &hand_over](engine::RunContext& r) -> Flow {
        if (r.front_end || !r.in_mission) return engine::FrameFlow::go_on;
        takeTargetRequests(flight, hand_over.sim, static_cast<std::int32_t>(r.clock.world_ticks));
        return engine::FrameFlow::go_on;
    };
    frameStep(run, engine::FrameStep::draw) = [&flight](engine::RunContext& r) -> Flow {
        if (r.front_end || !r.in_mission) return Error::NotBuiltYet;
        auto* presenter = dynamic_cast<engine::FramePresenter*>(r.records.frame_presenter);
        if (!presenter) return engine::FrameFlow::go_on;
        OBR_TRY_VOID(drawFlightFrame(flight.view, r, *presenter));
        return engine::FrameFlow::go_on;
    };
}

}  // namespace startup
