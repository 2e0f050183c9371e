#include "engine/game/frame/frame_content.h"

#include <gtest/gtest.h>

#include "frame_fixture.h"

namespace engine {
namespace {

TEST(FrameContent, AWorldsFrameIsRequestedCopiedCuedAndDrawn) {
    test_support::CountingAllocator allocator;
    frame_test::SharedMesh mesh(allocator);
    auto world = frame_test::emptyWorld();
    frame_test::placeObject(*world, allocator, mesh, 0, vec3(0, 0, 300), 2);
    world->object_count = 1;
    GameClock clock;
    SimContext context;
    context.world = world.get();
    context.clock = &clock;

    // The ticks asked for the chase view and started a trail.
    CameraState camera_state;
    CameraRequest request;
    request.new_view = 4;
    camera_state.requests[camera_state.request_count++] = request;
    DrawingCueQueue cues;
    TrailStartedCue trail;
    trail.start = std::array<float, 3>{0, 0, 400};
    trail.trail_kind = 5;
    pushDrawingCue(&cues, trail);

    FrameContent content(allocator);
    content.trails.allocator = &allocator;
    CameraInputs inputs;
    inputs.ship_position = vec3(0, 0, 300);
    inputs.ship_type = 1;
    FrameSources sources;
    sources.context = &context;
    sources.camera_state = &camera_state;
    sources.cues = &cues;
    Result<World*> frame = takeFrameContent(content, inputs, sources);
    ASSERT_TRUE(frame);
    EXPECT_EQ(content.control.view, 4);
    // The chase swings in from its reset distance toward its place behind the ship.
    EXPECT_FLOAT_EQ(content.camera.pose.position.z, 300 + 1500 + (-1800 - 1500) * 0.1f);
    EXPECT_EQ(cues.cues.length, 0u);
    EXPECT_EQ(content.trails.slots[0].present, 1);

    frame_test::Frame f;
    ASSERT_TRUE(drawFrameContent(content, f.arena, f.view, f.parameters, f.drawer));
    // The copy's nodes and the trail's strip are in the world's layer, the sky's lights were taken.
    const World& copy = **frame;
    const auto world_layer = content.list.layers[1];
    ASSERT_GE(world_layer.length, 3u);
    EXPECT_EQ(world_layer[0].item, &copy.objects[0].instance.nodes[0].draw);
    EXPECT_EQ(content.list.lights.length, 7u);
    ASSERT_FALSE(f.presenter.trace.empty());
    EXPECT_EQ(f.presenter.trace.front(), "beginFrame");
    EXPECT_EQ(f.presenter.trace.back(), "presentFrame");

    // The run's release gives the camera's highlighted nodes back through the hook.
    RunContext run;
    installFrameContent(run, content);
    ASSERT_TRUE(run.hooks.restore_camera_parts);
    content.camera.highlight_world = world.get();
    content.camera.highlight.slot = 0;
    content.camera.highlight.generation = world->object_generations[0];
    run.hooks.restore_camera_parts();
    EXPECT_EQ(content.camera.highlight.slot, -1);

    pushDrawingCue(&cues, MissionStartedCue{});
    ASSERT_TRUE(takeFrameContent(content, inputs, sources));
    for (GameObject& o : world->objects) releaseModelInstance(o.instance, allocator);
    deinitMesh(mesh.mesh, allocator);
}

}  // namespace
}  // namespace engine
