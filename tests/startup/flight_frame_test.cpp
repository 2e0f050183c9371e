// A mission's frame: who runs the ticks (the tick thread, or the frame itself one tick at a time
// in a screenshot run, two while the launch is skipped, every tick due otherwise), the end the
// tick thread found, and the wait for the player's launch.
#include "startup/flight_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../engine/run/counting_world.h"
#include "../engine/run/fake_clock.h"
#include "../engine/sound/recording_backend.h"
#include "engine/draw2d/recording_presenter.h"
#include "engine/game/frame/frame_content.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/mission/start_mission.h"
#include "engine/run/sound_queue.h"
#include "engine/sound/bank_sounds.h"
#include "startup/hand_over_phases.h"
#include "startup/options.h"
#include "startup/sound_phase.h"
#include "engine/run/game_run.h"

namespace {

using engine::tick_ns;

using run_test::CountingWorld;

struct Frame {
    run_test::FakeClock clock{1000 * tick_ns};
    CountingWorld world;
    engine::RunContext run;
    startup::FlightFrame frame;
    Frame() {
        run.time = &clock;
        run.clock = engine::startGameClock(clock.now());
        run.world = &world;
    }
    std::uint8_t tick(std::uint64_t later) {
        clock.advance(later);
        return startup::runFlightTicks(run, frame);
    }
};

TEST(FlightFrame, WhoRunsTheTicksAndHowMany) {
    struct Case {
        const char* what;
        bool screenshot, skip_launch, launch_wait, editor, paused;
        bool running;           // the tick thread runs the ticks after the frame
        std::uint32_t counted;  // the ticks the frame ran itself
    };
    const Case cases[] = {
        {"the tick thread", false, false, false, false, false, true, 0},
        {"a screenshot run", true, false, false, false, false, false, 1},
        {"a skipped launch", false, true, true, false, false, false, 2},
        {"skip-launch after the launch", false, true, false, false, false, true, 0},
        {"the editor link", false, false, false, true, false, false, 5},
        {"paused", false, false, false, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f;
        f.run.tick_task.emplace();  // stands for a started thread (an empty one, never joined)
        f.run.screenshot_run = c.screenshot;
        f.run.editor_link = c.editor;
        f.run.clock.paused = c.paused;
        f.frame.skip_launch = c.skip_launch;
        f.frame.launch_wait = c.launch_wait;
        EXPECT_EQ(f.tick(5 * tick_ns), startup::flight_goes_on);
        EXPECT_EQ(f.run.ticks.running, c.running);
        if (c.running) {
            EXPECT_TRUE(f.world.calls.empty());
        } else {
            ASSERT_EQ(f.world.calls.size(), 1u);
            EXPECT_EQ(f.world.calls[0], c.counted);
            EXPECT_EQ(f.frame.frame_ticks, c.counted);
        }
        f.run.tick_task.reset();
    }
}

TEST(FlightFrame, WithoutATickThreadTheFrameRunsEveryDueTickAndPassesTheEndOn) {
    Frame f;
    EXPECT_EQ(f.tick(3 * tick_ns + tick_ns / 2), startup::flight_goes_on);
    EXPECT_EQ(f.world.calls, std::vector<std::uint32_t>{3});
    EXPECT_FALSE(f.run.ticks.running);
    f.world.result = 5;  // only the low two bits count
    EXPECT_EQ(f.tick(tick_ns), startup::flight_ended);
}

TEST(FlightFrame, TheEndTheTickThreadFoundIsTakenOnce) {
    Frame f;
    f.run.tick_task.emplace();
    f.run.ticks.ended = true;
    EXPECT_EQ(f.tick(tick_ns), startup::flight_ended);
    EXPECT_FALSE(f.run.ticks.ended);
    EXPECT_TRUE(f.world.calls.empty());
    EXPECT_EQ(f.tick(tick_ns), startup::flight_goes_on);
    f.run.tick_task.reset();
}

TEST(FlightFrame, TheLaunchWaitFollowsTheLaunchOrderOrEndsAfter600Ticks) {
    auto world = std::make_unique<engine::World>();
    engine::GameObject& player = world->objects[world->player_slot];
    startup::FlightFrame frame;
    // Never launched: the wait runs out at 600 world ticks.
    EXPECT_TRUE(startup::launchGoesOn(frame, *world, 599));
    EXPECT_FALSE(startup::launchGoesOn(frame, *world, 600));
    // Launched: the wait lasts while the launch order is current, whatever the ticks.
    player.order_count = 1;
    player.orders[0].words[0] = 104;
    EXPECT_TRUE(startup::launchGoesOn(frame, *world, 900));
    player.orders[0].words[0] = 100;
    EXPECT_FALSE(startup::launchGoesOn(frame, *world, 10));
}

// The frame's world work copies the world and places the camera on the player's ship under the
// lock; the draw then goes through the presenter from the camera's view, once a copy was taken.
TEST(FlightFrame, AMissionsFrameIsTakenUnderTheLockAndDrawnThroughThePresenter) {
    auto world = std::make_unique<engine::World>();
    for (engine::GameObject& object : world->objects) object.flags = engine::object_flag_empty;
    engine::GameObject& player = world->objects[0];
    player.flags = 0;
    player.current.position = engine::vec3(0, 0, 500);
    player.radius = 100;
    engine::GameClock clock;
    engine::RandomState random{{1, 2, 3, 4}};
    engine::SimContext sim;
    sim.world = world.get();
    sim.clock = &clock;
    sim.random = &random;
    engine::DrawingCueQueue cues;

    startup::FlightView flight;
    engine::RunContext run;
    run.frame_size = {640, 480};
    engine::RecordingPresenter presenter;
    presenter.tracing = true;
    // No copy taken: nothing is drawn.
    ASSERT_TRUE(startup::drawFlightFrame(flight, run, presenter));
    flight.content = std::make_unique<engine::FrameContent>(core::heapAllocator());
    ASSERT_TRUE(startup::drawFlightFrame(flight, run, presenter));
    EXPECT_EQ(presenter.frames_begun, 0);

    ASSERT_TRUE(startup::takeFlightFrame(flight, sim, nullptr, &cues, 1, 0.5f));
    EXPECT_TRUE(flight.taken);
    // The cockpit view sits in the player's ship.
    EXPECT_FLOAT_EQ(flight.content->camera.pose.position.z, 500);
    ASSERT_TRUE(startup::drawFlightFrame(flight, run, presenter));
    EXPECT_EQ(presenter.frames_begun, 1);
    EXPECT_EQ(presenter.frames_presented, 1);
    ASSERT_FALSE(presenter.trace.empty());
    EXPECT_EQ(presenter.trace.front(), "beginFrame");
    EXPECT_EQ(presenter.trace.back(), "presentFrame");
}

// A screenshot run's one frame is drawn from a camera that has settled: the chase view has come
// all the way in to its place behind the ship.
TEST(FlightFrame, AScreenshotRunsCameraSettlesBeforeItsFrame) {
    auto world = std::make_unique<engine::World>();
    world->objects[0].current.position = engine::vec3(0, 0, 500);
    engine::GameClock clock;
    engine::RandomState random{{1, 2, 3, 4}};
    engine::SimContext sim;
    sim.world = world.get();
    sim.clock = &clock;
    sim.random = &random;
    startup::FlightView flight;
    flight.content = std::make_unique<engine::FrameContent>(core::heapAllocator());
    flight.content->control.view = 4;
    startup::settleFlightCamera(flight, sim);
    EXPECT_NEAR(flight.content->camera.chase_distance, -1800, 0.01);
    EXPECT_NEAR(flight.content->camera.pose.position.z, 500 - 1800, 0.1);
}

// The frame's sound hears from the camera and steps its fades with the world's ticks.
TEST(FlightFrame, TheFramesSoundHearsFromTheCamera) {
    auto world = std::make_unique<engine::World>();
    engine::GameClock clock;
    clock.world_ticks = 12;
    engine::SimContext sim;
    sim.world = world.get();
    sim.clock = &clock;
    sound_test::RecordingBackend backend;
    engine::SoundSystem sound;
    sound.backend = &backend;
    sound.sound_on = true;
    startup::FlightFrame frame;
    frame.sound = &sound;
    startup::FlightView flight;
    startup::hearFlightFrame(frame, flight, sim);  // no frame content yet: nothing heard
    EXPECT_EQ(sound.last_fade_tick, 0u);
    flight.content = std::make_unique<engine::FrameContent>(core::heapAllocator());
    flight.content->camera.pose.position = engine::vec3(1, 2, 3);
    startup::hearFlightFrame(frame, flight, sim);
    EXPECT_EQ(sound.last_fade_tick, 12u);
    EXPECT_EQ(frame.listener.position.z, 3);
    EXPECT_EQ(frame.listener.start_tick, 12);
}

// The first target of a mission: the outside view on a ship too large for selection mode 2's
// cockpit, else the cockpit view, recorded once in the ring; a locked selection keeps its own.
TEST(FlightFrame, TheFirstTargetFollowsTheShipsSizeAndTheSelectionsMode) {
    struct Case {
        std::uint8_t mode;
        std::uint32_t type;
        float radius;
        bool locked;
        engine::View view;
        std::uint32_t changes;
    };
    const Case cases[] = {
        {0, 0, 5000, false, engine::view_cockpit, 1}, {2, 0, 1801, false, engine::view_external, 1},
        {2, 0, 1800, false, engine::view_cockpit, 1}, {2, 8, 1900, false, engine::view_cockpit, 1},
        {2, 9, 2401, false, engine::view_external, 1}, {2, 45, 3400, false, engine::view_cockpit, 1},
        {2, 0, 5000, true, engine::view_target, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " type " << c.type << " radius " << c.radius);
        auto world = std::make_unique<engine::World>();
        world->player_slot = 3;
        world->objects[3].radius = c.radius;
        engine::TargetSelection selection;
        selection.mode = c.mode;
        selection.current.view = engine::view_target;
        selection.current.locked = c.locked ? 1 : 0;
        startup::giveFirstTarget(selection, *world, c.type, 40);
        EXPECT_EQ(selection.current.view, c.view);
        EXPECT_EQ(selection.change_count, c.changes);
        if (c.changes) {
            EXPECT_EQ(selection.current.target, (engine::CameraObject{3, 1}));
            EXPECT_EQ(selection.changes[0].ship, 3);
            EXPECT_EQ(selection.changes[0].flag, 0);
        }
        // The same target again changes nothing.
        startup::giveFirstTarget(selection, *world, c.type, 41);
        EXPECT_EQ(selection.change_count, c.changes);
    }
}

// --watch: the view is asked for once the ship is there and again after a refusal; the camera
// then sits beside the ship looking at it until the player picks another view.
TEST(FlightFrame, TheWatchedShipIsAskedForThenFollowedUntilTheViewChanges) {
    using State = startup::WatchCamera::State;
    auto world = std::make_unique<engine::World>();
    engine::GameObject& ship = world->objects[5];
    ship.live = 1;
    ship.flags = 1;  // hidden
    ship.radius = 100;
    ship.current.position = engine::vec3(0, 0, 1000);
    startup::FlightView view;
    view.content = std::make_unique<engine::FrameContent>(core::heapAllocator());
    engine::TargetSelection selection;
    startup::WatchCamera watch;
    watch.state = State::ask;
    watch.slot = 5;

    startup::watchShip(watch, view, selection, *world);
    EXPECT_EQ(watch.state, State::ask);
    EXPECT_EQ(view.content->camera.target_request_count, 0u);
    ship.flags = 0;
    startup::watchShip(watch, view, selection, *world);
    EXPECT_EQ(watch.state, State::asked);
    ASSERT_EQ(view.content->camera.target_request_count, 1u);
    EXPECT_EQ(view.content->camera.target_requests[0].mode, startup::view_watch);
    EXPECT_EQ(view.content->camera.target_requests[0].target, 0x10005);
    // Refused: asked again.
    startup::watchShip(watch, view, selection, *world);
    EXPECT_EQ(watch.state, State::ask);
    startup::watchShip(watch, view, selection, *world);
    EXPECT_EQ(view.content->camera.target_request_count, 2u);

    selection.current.view = startup::view_watch;
    selection.current.target = {5, 1};
    view.content->control.view = startup::view_watch;
    startup::watchShip(watch, view, selection, *world);
    EXPECT_EQ(watch.state, State::follows);
    const engine::Pose& pose = view.content->camera.pose;
    EXPECT_FLOAT_EQ(pose.position.x, 100);
    EXPECT_FLOAT_EQ(pose.position.y, -50);
    EXPECT_FLOAT_EQ(pose.position.z, 1250);
    // Looking at the ship: its forward axis points from the camera to the ship.
    const engine::Vec3 toward = ship.current.position - pose.position;
    EXPECT_GT(engine::dot(pose.axes.column(2), toward), 0.99f * std::sqrt(engine::dot(toward, toward)));

    view.content->control.view = engine::view_cockpit;
    startup::watchShip(watch, view, selection, *world);
    EXPECT_EQ(watch.state, State::ended);
    view.content->control.view = startup::view_watch;
    startup::watchShip(watch, view, selection, *world);
    EXPECT_EQ(watch.state, State::ended);
}

// In the cockpit view the player's own ship is marked as seen from its cockpit (not drawn, in the
// live world and the frame's copy), and the cockpit model is placed at the eye and drawn in the
// cockpit's layer; with --view's "no cockpit", the front view draws neither.
TEST(FlightFrame, TheCockpitViewHidesThePlayersShipAndDrawsTheCockpit) {
    auto world = std::make_unique<engine::World>();
    for (engine::GameObject& object : world->objects) object.flags = engine::object_flag_empty;
    world->player_slot = 2;
    world->object_count = 3;
    world->objects[2].flags = 0x100;
    world->objects[2].current.position = engine::vec3(10, 20, 500);
    engine::GameClock clock;
    engine::RandomState random{{1, 2, 3, 4}};
    engine::SimContext sim;
    sim.world = world.get();
    sim.clock = &clock;
    sim.random = &random;

    core::Allocator& heap = core::heapAllocator();
    engine::Mesh mesh = *engine::initMesh(heap, {1, 3, 3, 1});
    mesh.positions[0] = engine::vec3(-1, 0, 2), mesh.positions[1] = engine::vec3(1, 0, 2), mesh.positions[2] = engine::vec3(0, 1, 2);
    for (std::uint16_t k = 0; k < 3; ++k) mesh.indices[k] = k;
    mesh.polygons[0] = {0, 0, 0, 3};
    mesh.material_runs[0].polygon_count = 1;
    engine::computeMeshBounds(mesh);
    engine::LodLevel level{&mesh, 1e6f};
    engine::CockpitRecord cockpit;
    cockpit.built = true;
    engine::allocateSlice(heap, cockpit.instance.nodes, 1);
    engine::allocateSlice(heap, cockpit.instance.node_order, 1);
    cockpit.instance.node_order[0] = 0;
    cockpit.instance.nodes[0].draw.lods = {&level, 1};
    cockpit.instance.nodes[0].draw.polygon_mask = 0xFF;
    cockpit.instance.nodes[0].draw.radius = mesh.radius;

    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "cockpit shown" : "no cockpit");
        startup::FlightView flight;
        flight.cockpit = &cockpit;
        flight.cockpit_shown = shown;
        flight.content = std::make_unique<engine::FrameContent>(heap);
        engine::RunContext run;
        run.frame_size = {640, 480};
        engine::RecordingPresenter presenter;
        ASSERT_TRUE(startup::takeFlightFrame(flight, sim, nullptr, nullptr, 1, 0));
        const engine::World& copy = *flight.content->snapshot.world;
        EXPECT_EQ(world->objects[2].flags, shown ? 0x101u : 0x100u);
        EXPECT_EQ(copy.objects[2].flags & 1, shown ? 1u : 0u);
        ASSERT_TRUE(startup::drawFlightFrame(flight, run, presenter));
        bool cockpit_drawn = false;
        for (const engine::DrawRef& ref : flight.content->list.layers[2])
            cockpit_drawn |= ref.item == &cockpit.instance.nodes[0].draw;
        EXPECT_EQ(cockpit_drawn, shown);
        if (shown) {
            EXPECT_EQ(cockpit.instance.nodes[0].draw.position.z, flight.content->camera.pose.position.z);
        }
    }
    engine::releaseModelInstance(cockpit.instance, heap);
    engine::deinitMesh(mesh, heap);
}

}  // namespace

namespace {

// The flight steps over a world that reports the mission's end on its first tick.
struct EndingFlight {
    startup::Options options;
    startup::HandOver hand_over;
    startup::SoundOutput sound;
    startup::FlightRun flight;
    CountingWorld world;
    run_test::FakeClock clock{1000 * tick_ns};
    engine::RunContext run;
    int starts = 0;
    EndingFlight() {
        run.time = &clock;
        run.clock = engine::startGameClock(clock.now());
        run.world = &world;
        run.front_end = false;
        run.in_mission = true;
        world.result = startup::flight_ended;
        options.mission = 99;
        flight.start_mission = [this](engine::RunContext&) -> Result<void> {
            ++starts;
            return {};
        };
        startup::installFlightSteps(run, flight, hand_over, sound, options);
    }
    Result<engine::FrameFlow> step() {
        clock.advance(tick_ns);
        return run.frame_steps[static_cast<std::size_t>(engine::FrameStep::mission_in_flight)](run);
    }
};

}  // namespace

// A mission's end: without the pause menu it flies again; with it (not built yet) the loop ends;
// a screenshot run draws on to its picture.
TEST(FlightFrame, AMissionsEndFliesAgainEndsTheLoopOrLetsTheScreenshotBeTaken) {
    {
        EndingFlight f;
        f.options.pause_menu = false;
        EXPECT_EQ(f.step().valueOr(engine::FrameFlow::go_on), engine::FrameFlow::next_frame);
        EXPECT_EQ(f.starts, 1);
    }
    {
        EndingFlight f;
        EXPECT_EQ(f.step().valueOr(engine::FrameFlow::go_on), engine::FrameFlow::leave_loop);
        EXPECT_EQ(f.starts, 0);
    }
    {
        EndingFlight f;
        f.options.pause_menu = false;
        f.run.screenshot_run = true;
        EXPECT_EQ(f.step().valueOr(engine::FrameFlow::leave_loop), engine::FrameFlow::go_on);
        EXPECT_EQ(f.starts, 0);
    }
}
