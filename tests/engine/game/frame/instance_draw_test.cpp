#include "engine/game/frame/instance_draw.h"

#include <gtest/gtest.h>

#include "frame_fixture.h"

namespace engine {
namespace {

using frame_test::SharedMesh;

struct Rig {
    test_support::CountingAllocator lists;
    core::ArenaAllocator arena{core::heapAllocator()};
    DrawList list;
    FrameAllocators memory{lists, arena};
    ~Rig() { deinitDrawList(list, lists); }
};

TEST(InstanceNodes, BlinkingLightsFadeAfterTheirOnTime) {
    // The blink time is (time + offset) × 10 − phase.
    struct Case { std::uint32_t time; std::int16_t offset; std::int32_t phase; bool drawn; float halo; };
    const Case cases[] = {{65, 0, 0, true, 0.75f}, {60, 0, 0, true, 1.0f}, {80, 0, 0, false, 0},
                          {60, 5, 0, true, 0.75f}, {75, 0, 100, true, 0.75f}, {105, 0, 0, true, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Rig rig;
        SharedMesh mesh(rig.lists);
        ModelInstance instance = frame_test::instanceOf(rig.lists, mesh, 1, vec3(0, 0, 500));
        allocateSlice(rig.lists, instance.lights, 1);
        LightAttachment& light = instance.lights[0];
        light.on_time = 600;
        light.off_time = 400;
        light.phase = c.phase;
        light.has_flare = 1;
        light.flare.colour_a = {1, 1, 1};
        light.glow_size = 10;
        light.has_light = 1;
        InstanceDrawContext context;
        context.time = c.time;
        context.blink_offset = c.offset;
        context.camera_position = vec3(0, 0, 0);  // 500 away: the brightness is kept
        ASSERT_TRUE(addInstanceNodes(rig.memory, rig.list, instance, context));
        EXPECT_EQ(rig.list.lights.length, c.drawn ? 1u : 0u);
        EXPECT_EQ(rig.list.layers[1].length, c.drawn ? 2u : 1u);  // the node, then the glow
        if (c.drawn) {
            EXPECT_NEAR(light.glow_sprites[0].colour[0], 0.5f * c.halo, 1e-6);
        }
        releaseModelInstance(instance, rig.lists);
        deinitMesh(mesh.mesh, rig.lists);
    }
}

TEST(InstanceNodes, AFarLightsHaloDimsAndANearOneShrinks) {
    struct Case { float distance; float halo_colour; float half_size; };
    const Case cases[] = {{20000, 0.05f, 70}, {3000, 0.5f * (1 - 0.9f * 2000 / 14000), 35}, {500, 0.5f, 70.0f * 500 / 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Rig rig;
        SharedMesh mesh(rig.lists);
        ModelInstance instance = frame_test::instanceOf(rig.lists, mesh, 1, vec3(0, 0, c.distance));
        allocateSlice(rig.lists, instance.lights, 1);
        LightAttachment& light = instance.lights[0];
        light.has_flare = 1;
        light.flare.colour_a = {1, 1, 1};
        light.glow_size = 10;
        InstanceDrawContext context;
        ASSERT_TRUE(addInstanceNodes(rig.memory, rig.list, instance, context));
        EXPECT_NEAR(light.glow_sprites[0].colour[0], c.halo_colour, 1e-5);
        EXPECT_NEAR(light.glow_sprites[0].half_width, c.half_size, 1e-3);
        releaseModelInstance(instance, rig.lists);
        deinitMesh(mesh.mesh, rig.lists);
    }
}

TEST(InstanceNodes, EngineGlowsFollowStrengthAndGrip) {
    struct Case { const char* what; bool backward; bool steady; bool ripper; bool pincer; std::uint8_t grip_present;
                  std::uint8_t grip; float strength; bool drawn; float length; };
    const Case cases[] = {
        {"forward", false, false, false, false, 0, 0, 0.5f, true, 0.5f},
        {"reversed without a grip", true, false, false, false, 0, 0, 0.5f, false, 0},
        {"steady", false, true, false, false, 0, 0, 0.0f, true, 1},
        {"reversed with a grip", true, false, true, false, 1, 0, 0.5f, true, -0.5f},
        {"pincer while not gripping", false, false, true, true, 1, 0, 0.5f, false, 0},
        {"pincer while gripping", false, false, true, true, 1, 1, 0.5f, true, -0.5f},
        {"not a grip glow", false, false, false, false, 1, 0, 0.5f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        SharedMesh mesh(rig.lists);
        ModelInstance instance = frame_test::instanceOf(rig.lists, mesh, 1, vec3(0, 0, 100));
        allocateSlice(rig.lists, instance.engine_glows, 1);
        EngineGlow& glow = instance.engine_glows[0];
        glow.record.lods = {&mesh.level, 1};
        glow.width = glow.height = glow.length = 1;
        glow.backward = c.backward;
        glow.steady = c.steady;
        glow.ripper = c.ripper;
        glow.ripper_pincer = c.pincer;
        InstanceDrawContext context;
        context.engine_strength = c.strength;
        context.grip = c.grip;
        context.grip_present = c.grip_present;
        ASSERT_TRUE(addInstanceNodes(rig.memory, rig.list, instance, context));
        ASSERT_EQ(rig.list.layers[1].length, c.drawn ? 2u : 1u);
        if (c.drawn) {
            EXPECT_NEAR(glow.record.axes.m[2][2], c.length, 1e-6);  // no generator: no flicker
        }
        releaseModelInstance(instance, rig.lists);
        deinitMesh(mesh.mesh, rig.lists);
    }
}

TEST(InstanceNodes, CullingDestroyedNodesAndHungModels) {
    Rig rig;
    SharedMesh mesh(rig.lists);
    ModelInstance instance = frame_test::instanceOf(rig.lists, mesh, 3, vec3(0, 0, 100));
    instance.nodes[1].destroyed = 1;
    allocateSlice(rig.lists, instance.sub_models, 2);
    auto* hung_on_intact = core::allocateArray<ModelInstance>(rig.lists, 1);
    auto* hung_on_destroyed = core::allocateArray<ModelInstance>(rig.lists, 1);
    *hung_on_intact = frame_test::instanceOf(rig.lists, mesh, 1, vec3(0, 0, 100));
    *hung_on_destroyed = frame_test::instanceOf(rig.lists, mesh, 1, vec3(0, 0, 100));
    instance.sub_models[0] = {{}, hung_on_intact, 0, 0, {}};
    instance.sub_models[1] = {{}, hung_on_destroyed, 1, 0, {}};
    InstanceDrawContext context;
    ASSERT_TRUE(addInstanceNodes(rig.memory, rig.list, instance, context));
    EXPECT_EQ(rig.list.layers[1].length, 3u);  // nodes 0 and 2 and the intact node's hung model
    ASSERT_TRUE(addShadowCasters(rig.lists, rig.list, instance));
    EXPECT_EQ(rig.list.shadow_casters.length, 3u);

    clearDrawList(rig.list);
    context.cull_scale = 0.001f;  // under a pixel
    ASSERT_TRUE(addInstanceNodes(rig.memory, rig.list, instance, context));
    EXPECT_EQ(rig.list.layers[1].length, 0u);
    context.cull_scale = 0;  // never culled
    ASSERT_TRUE(addInstanceNodes(rig.memory, rig.list, instance, context));
    EXPECT_EQ(rig.list.layers[1].length, 3u);
    releaseModelInstance(instance, rig.lists);
    deinitMesh(mesh.mesh, rig.lists);
}

TEST(InstanceNodes, ASingleMeshCopyDrawsItsMeshAtAnyDistance) {
    Rig rig;
    SharedMesh mesh(rig.lists);
    SingleMesh single;
    LodLevel near_only{&mesh.mesh, 1};
    single.draw.lods = {&near_only, 1};
    single.draw.lod = 5;
    single.mesh = &mesh.mesh;
    ASSERT_TRUE(addItemCopy(rig.memory, rig.list, single, 1));
    ASSERT_EQ(rig.list.layers[1].length, 1u);
    const auto* copy = static_cast<const NodeDrawRecord*>(rig.list.layers[1][0].item);
    ASSERT_EQ(copy->lods.count, 1u);
    EXPECT_EQ(copy->lods[0].mesh, &mesh.mesh);
    EXPECT_EQ(copy->lods[0].max_distance, std::numeric_limits<float>::infinity());
    EXPECT_NE(copy, &single.draw);
    deinitMesh(mesh.mesh, rig.lists);
}

}  // namespace
}  // namespace engine
