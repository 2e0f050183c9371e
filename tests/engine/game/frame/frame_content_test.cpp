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

// The frame draws the sky and backdrop the start-up made, through its own copies of their per-frame
// fields: the stars, the dust and the band, and the scene's own lights.
TEST(FrameContent, TheStartUpsSkyAndBackdropAreDrawn) {
    test_support::CountingAllocator allocator;
    SpaceScene scene;
    std::vector<std::uint8_t> map(std::size_t{star_map_side} * star_map_side * 3, 0);
    const std::size_t lit = (std::size_t{18} * star_map_side + 18) * 3;  // tile 0's middle
    map[lit] = map[lit + 1] = map[lit + 2] = 255;
    ASSERT_TRUE(fillStarField(scene, allocator, {map, star_map_side, star_map_side}));
    RandomState random{{1, 2, 3, 4}};
    scatterDust(scene, random);
    setDefaultLights(scene);
    scene.lights[2].colour = {0.25f, 0.5f, 0.75f};
    scene.picture_sizes[0] = {64, 32};
    SkyBackdrop sky;
    std::vector<std::uint8_t> reference(std::size_t{sky_reference_side} * sky_reference_side * 3, 40);
    ASSERT_TRUE(buildSkyBand(sky, allocator, {reference, sky_reference_side, sky_reference_side}));
    ASSERT_TRUE(buildNebulaPatches(sky, scene, allocator, nullptr));

    FrameContent content(allocator);
    bindStartUpScene(content, scene, &sky);
    frame_test::Frame f;
    ASSERT_TRUE(drawFrameContent(content, f.arena, f.view, f.parameters, f.drawer));

    const auto& sky_layer = content.list.layers[0];
    auto drawn = [&](const void* item) {
        for (const DrawRef& ref : sky_layer)
            if (ref.item == item) return true;
        return false;
    };
    EXPECT_TRUE(drawn(&content.sky.tiles[0]));
    EXPECT_EQ(content.sky.tiles[0].stars.items, scene.tiles[0].stars.items);
    EXPECT_TRUE(drawn(&content.sky.star_field));
    EXPECT_EQ(content.sky.star_field.stars.count, dust_count);
    EXPECT_TRUE(drawn(&content.backdrop.main));
    EXPECT_EQ(content.backdrop.main.lods.items, sky.band_node.lods.items);
    // The patches and the sun's billboards carry pictures the drawer doesn't take yet.
    EXPECT_FALSE(drawn(&content.backdrop.skies[0]));
    EXPECT_EQ(content.sky.sprites[0].material.material.material_kind, 0);
    ASSERT_EQ(content.list.lights.length, 7u);
    EXPECT_EQ(content.list.lights[2].colour, scene.lights[2].colour);

    releaseSkyBackdrop(sky, allocator);
    releaseStarField(scene, allocator);
}

}  // namespace
}  // namespace engine
