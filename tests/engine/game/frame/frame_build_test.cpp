#include "engine/game/frame/frame_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "frame_fixture.h"

namespace engine {
namespace {

using frame_test::Frame;
using frame_test::SharedMesh;

bool holds(const std::vector<const void*>& items, const void* item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

struct Scene {
    SkyScene sky;
    SpaceBackdrop backdrop;
    PlanetTable planets;
    TargetMarker marker;
    Scene() { setUpSkyScene(sky); }
    void attach(FrameParameters& p) {
        p.sky = &sky;
        p.backdrop = &backdrop;
        p.planets = &planets;
        p.target_marker = &marker;
    }
};

TEST(FrameDrawList, WithoutAMissionOnlyTheSkyPlanetsBackdropAndCockpitRun) {
    Frame f;
    Scene scene;
    scene.attach(f.parameters);
    SharedMesh mesh(f.long_lived);
    scene.backdrop.main.lods = {&mesh.level, 1};
    ModelInstance cockpit = frame_test::instanceOf(f.long_lived, mesh, 2, vec3(0, 0, 50));
    f.parameters.cockpit.instance = &cockpit;
    f.parameters.view_bytes[4] = 1;  // the cockpit is drawn
    ASSERT_TRUE(f.build());
    EXPECT_EQ(f.list.lights.length, 7u);
    EXPECT_TRUE(f.list.layers[1].length == 0);
    const auto sky_layer = f.items(0);
    EXPECT_TRUE(holds(sky_layer, &scene.sky.tiles[0]));
    EXPECT_TRUE(holds(sky_layer, &scene.sky.star_field));
    EXPECT_TRUE(holds(sky_layer, &scene.backdrop.main));
    // The cockpit's second node, then its first.
    EXPECT_EQ(f.items(2), (std::vector<const void*>{&cockpit.nodes[1].draw, &cockpit.nodes[0].draw}));
    // The backdrop goes to the reflections whether or not it is seen.
    EXPECT_EQ(f.list.reflection_items.length, 2u);
    // The list was drawn through to the presenter.
    ASSERT_FALSE(f.presenter.trace.empty());
    EXPECT_EQ(f.presenter.trace.front(), "beginFrame");
    EXPECT_EQ(f.presenter.trace.back(), "presentFrame");
    releaseModelInstance(cockpit, f.long_lived);
    deinitMesh(mesh.mesh, f.long_lived);
}

TEST(FrameDrawList, ObjectsAreVisitedUpToTheCountThenTheLastSlot) {
    Frame f;
    SharedMesh mesh(f.long_lived);
    auto world = frame_test::emptyWorld();
    frame_test::placeObject(*world, f.long_lived, mesh, 0, vec3(0, 0, 100));
    frame_test::placeObject(*world, f.long_lived, mesh, 399, vec3(0, 0, 200));
    f.parameters.world = world.get();

    world->object_count = 0;
    ASSERT_TRUE(f.build());
    EXPECT_EQ(f.items(1), (std::vector<const void*>{&world->objects[399].instance.nodes[0].draw,
                                                    &world->objects[399].instance.nodes[1].draw}));

    world->object_count = 1;
    ASSERT_TRUE(f.build());
    EXPECT_EQ(f.list.layers[1].length, 4u);
    for (GameObject& o : world->objects) releaseModelInstance(o.instance, f.long_lived);
    deinitMesh(mesh.mesh, f.long_lived);
}

TEST(FrameDrawList, AHiddenPlayerOnlyCastsShadows) {
    Frame f;
    SharedMesh mesh(f.long_lived);
    auto world = frame_test::emptyWorld();
    GameObject& player = frame_test::placeObject(*world, f.long_lived, mesh, 3, vec3(0, 0, 100), 3);
    player.flags = 1;  // not drawn: the cockpit view
    world->player_slot = 3;
    world->object_count = 4;
    f.parameters.world = world.get();
    f.parameters.hidden_player = {3, 1};
    ASSERT_TRUE(f.build());
    EXPECT_EQ(f.list.layers[1].length, 0u);
    EXPECT_EQ(f.list.shadow_casters.length, 3u);
    // Another hidden object casts nothing.
    f.parameters.hidden_player = {5, 1};
    ASSERT_TRUE(f.build());
    EXPECT_EQ(f.list.shadow_casters.length, 0u);
    for (GameObject& o : world->objects) releaseModelInstance(o.instance, f.long_lived);
    deinitMesh(mesh.mesh, f.long_lived);
}

TEST(FrameDrawList, CameraModesLeaveObjectsOut) {
    struct Case { const char* what; std::uint8_t mode; ObjectSlotRef hidden; std::size_t drawn; };
    const Case cases[] = {{"every object", 0, {}, 3},
                          {"only the player and the last slot", 4, {}, 2},
                          {"the camera sits in slot 1", 2, {1, 1}, 2},
                          {"mode 2 without an object", 2, {}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f;
        SharedMesh mesh(f.long_lived);
        auto world = frame_test::emptyWorld();
        for (std::uint16_t slot : {0, 1, 399}) frame_test::placeObject(*world, f.long_lived, mesh, slot, vec3(0, 0, 100), 1);
        world->object_count = 2;
        world->player_slot = 0;
        f.parameters.world = world.get();
        f.parameters.camera_mode = c.mode;
        f.parameters.hidden_object = c.hidden;
        ASSERT_TRUE(f.build());
        EXPECT_EQ(f.list.layers[1].length, c.drawn);
        for (GameObject& o : world->objects) releaseModelInstance(o.instance, f.long_lived);
        deinitMesh(mesh.mesh, f.long_lived);
    }
}

TEST(FrameDrawList, AnArenaThatRefusesEndsTheFrameUndrawn) {
    Frame f;
    test_support::CountingAllocator refusing;
    refusing.fail_at = 0;
    core::ArenaAllocator arena(refusing);
    MissileTrails trails;
    SharedMesh mesh(f.long_lived);
    trails.meshes[0] = &mesh.mesh;
    trails.entries[0].live = 1;
    trails.entries[0].kind = 0;
    f.parameters.missile_trails = &trails;
    EXPECT_EQ(buildFrameDrawList(f.long_lived, arena, f.list, f.view, f.parameters, f.drawer).error(), Error::OutOfMemory);
    EXPECT_TRUE(f.presenter.trace.empty());
    deinitMesh(mesh.mesh, f.long_lived);
}

TEST(FrameDrawList, MissileTrailsGrowAndAZeroLengthIsFullyGrown) {
    struct Case { float start; float factor; std::int32_t length; float fraction; std::uint8_t kind; float scale; bool drawn; };
    const Case cases[] = {{0.25f, 2, 4, 1.0f, 0, 1.0f, true}, {0.9f, 2, 4, 1.0f, 6, 2.0f, true},
                          {0.0f, 3, 0, 0.5f, 2, 3.0f, true}, {0.0f, 1, 0, 0.0f, 7, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Frame f;
        SharedMesh mesh(f.long_lived);
        MissileTrails trails;
        for (const Mesh*& m : trails.meshes) m = &mesh.mesh;
        MissileTrailEntry& entry = trails.entries[5];
        entry.live = 1;
        entry.kind = c.kind;
        entry.growth_start = c.start;
        entry.growth_factor = c.factor;
        entry.growth_length = c.length;
        entry.position = vec3(0, 0, 100);
        entry.velocity = vec3(4, 0, 0);
        entry.draw.polygon_mask = 0xFF;
        f.parameters.missile_trails = &trails;
        f.parameters.tick_fraction = c.fraction;
        ASSERT_TRUE(f.build());
        ASSERT_EQ(f.list.layers[1].length, c.drawn ? 1u : 0u);
        if (c.drawn) {
            const auto* drawn = static_cast<const NodeDrawRecord*>(f.list.layers[1][0].item);
            EXPECT_FLOAT_EQ(drawn->scale, c.scale);
            EXPECT_FLOAT_EQ(drawn->position.x, 4 * c.fraction);
            EXPECT_EQ(drawn->vertex_light.count, 64u);
        }
        deinitMesh(mesh.mesh, f.long_lived);
    }
}

TEST(FrameDrawList, ScreenFlash) {
    struct Case { const char* what; std::int32_t counter; float red; std::uint8_t view; std::uint8_t original; bool drawn; float colour_r, colour_g; };
    const Case cases[] = {{"no white-out", 0, 0, 0, 0, false, 0, 0},
                          {"full white", 84, 0, 0, 0, true, 1, 1},
                          {"half white", 40, 0, 3, 0, true, 0.48f, 0.48f},
                          {"red in the cockpit", 40, 0.5f, 0, 0, true, 0.5f, 0},
                          {"red only in the cockpit", 40, 0.5f, 4, 0, true, 0.48f, 0.48f},
                          {"the game's own look", 84, 0, 0, 1, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame f;
        RedFlash red{c.red, 990};
        f.parameters.flash = &c.counter;
        f.parameters.flash_time = &red;
        f.parameters.camera_view = c.view;
        f.parameters.ticked_motion = c.original;
        ASSERT_TRUE(f.build());
        ASSERT_EQ(f.list.layers[2].length, c.drawn ? 1u : 0u);
        if (c.drawn) {
            const auto* list = static_cast<const SpriteList*>(f.list.layers[2][0].item);
            EXPECT_NEAR(list->sprites[0].colour[0], c.colour_r, 1e-6);
            EXPECT_NEAR(list->sprites[0].colour[1], c.colour_g, 1e-6);
        }
        if (!c.original) {
            EXPECT_FLOAT_EQ(red.value, std::max(0.0f, c.red - 10 * 0.005f));
        }
    }
}

TEST(FrameDrawList, AHullOverTheSunLeavesNoShareTheNextFrame) {
    Frame f;
    Scene scene;
    scene.attach(f.parameters);
    scene.sky.sun_direction = vec3(0, 0, 1);  // straight ahead
    scene.sky.picture_sizes[sky_sprite::sun] = {96, 96};
    scene.sky.picture_sizes[sky_sprite::halo] = {96, 96};
    f.parameters.camera_view = 4;
    // Frame one: nothing covers the sun; its kept radius becomes its full radius.
    ASSERT_TRUE(f.build());
    const float radius = f.view.scale[0] * 96 * 0.5f / 768;
    EXPECT_FLOAT_EQ(f.view.pick_distance, radius);
    ASSERT_TRUE(f.build());
    EXPECT_FLOAT_EQ(scene.sky.tiles[0].sun_share, 1);
    EXPECT_TRUE(holds(f.items(0), &scene.sky.sprites[sky_sprite::halo]));
    EXPECT_EQ(f.list.layers[2].length, 6u);  // the lens flares

    // A pickable hull straight ahead covers the sun's point while the frame is drawn.
    SharedMesh hull(f.long_lived, 500);
    auto world = frame_test::emptyWorld();
    GameObject& ship = frame_test::placeObject(*world, f.long_lived, hull, 0, vec3(0, 0, 200), 1);
    ship.instance.nodes[0].draw.flags = node_flag::pickable;
    ship.instance.nodes[0].draw.fade = 1;
    world->object_count = 1;
    f.parameters.world = world.get();
    ASSERT_TRUE(f.build());
    EXPECT_EQ(f.view.pick_distance, 0);
    ASSERT_TRUE(f.build());
    EXPECT_EQ(scene.sky.tiles[0].sun_share, 0);
    EXPECT_FALSE(holds(f.items(0), &scene.sky.sprites[sky_sprite::halo]));
    releaseModelInstance(ship.instance, f.long_lived);
    deinitMesh(hull.mesh, f.long_lived);
}

TEST(FrameDrawList, PlanetsTurnAndANegativeSpinWraps) {
    struct Case { float step; float turned; std::uint32_t dt; };
    const Case cases[] = {{-0.01f, 0.0f, 100}, {-1.0f, 0.5f, 7}, {0.3f, 6.0f, 2}, {0, 1.0f, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Frame f;
        PlanetTable planets;
        planets.entries[0].turn_step = c.step;
        planets.entries[0].turned = c.turned;
        planets.count = 1;
        planets.last_update = 1000;
        f.parameters.planets = &planets;
        f.parameters.draw_template.time = 1000 + c.dt;
        ASSERT_TRUE(f.build());
        const float angle = planets.entries[0].turned;
        EXPECT_GE(angle, 0);
        EXPECT_LT(angle, 6.2831853f);
        const double expected = std::fmod(std::fmod(c.turned + c.step * c.dt, 6.283185307) + 6.283185307, 6.283185307);
        EXPECT_NEAR(angle, expected, 1e-4);
        EXPECT_EQ(planets.last_update, static_cast<std::int32_t>(1000 + c.dt));
    }
}

TEST(FrameDrawList, TheTargetMarkerPulsesAndStaysWithinReach) {
    Frame f;
    auto world = frame_test::emptyWorld();
    world->player_slot = 0;
    world->objects[0].combat_target = 0x10000 | 7;
    world->objects[7].drawn.position = vec3(0, 0, 80000);
    TargetMarker marker;
    SharedMesh mesh(f.long_lived);
    marker.draw.lods = {&mesh.level, 1};
    f.parameters.world = world.get();
    f.parameters.target_marker = &marker;
    f.parameters.marker_cycle_step = 150;
    ASSERT_TRUE(f.build());
    EXPECT_FLOAT_EQ(marker.draw.position.z, 50000);
    EXPECT_EQ(marker.counter, 150u);
    EXPECT_FLOAT_EQ(marker.brightness[0].red, 1);    // ring one at its peak
    EXPECT_FLOAT_EQ(marker.brightness[16].red, 0.25f);  // ring two: 100 from its peak, held at 0.25
    EXPECT_FLOAT_EQ(marker.brightness[48].red, 0.5f);   // ring four: 50 from its peak
    for (const VertexColour& c : marker.brightness) EXPECT_GE(c.red, 0.25f);
    EXPECT_EQ(f.list.layers[1].length, 1u);
    f.parameters.camera_view = 4;
    ASSERT_TRUE(f.build());
    EXPECT_EQ(f.list.layers[1].length, 0u);
    deinitMesh(mesh.mesh, f.long_lived);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(FrameDrawList, TheSunsPicturesByView) {
    struct Case { const char* what; Vec3 sun; std::uint8_t view; std::uint8_t view_kind; bool halo; std::size_t flares; bool kept; };
    const Case cases[] = {
        {"ahead, chase view", vec3(0, 0, 1), 4, 0, true, 6, true},
        {"ahead, cockpit view", vec3(0, 0, 1), 0, 1, true, 0, true},
        {"ahead, cockpit view with the sight", vec3(0, 0, 1), 0, 2, true, 6, true},
        {"beside the camera", vec3(1, 0, 0), 4, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame_test::Frame f;
        SkyScene sky;
        setUpSkyScene(sky);
        sky.sun_direction = c.sun;
        sky.picture_sizes[sky_sprite::sun] = {96, 96};
        f.parameters.sky = &sky;
        f.parameters.camera_view = c.view;
        f.parameters.view_bytes[4] = c.view_kind;
        ASSERT_TRUE(f.build());  // the first frame finds the sun's kept radius
        ASSERT_TRUE(f.build());
        const auto sky_layer = f.items(0);
        EXPECT_EQ(std::find(sky_layer.begin(), sky_layer.end(), &sky.sprites[sky_sprite::halo]) != sky_layer.end(), c.halo);
        EXPECT_EQ(f.list.layers[2].length, c.flares);
        EXPECT_EQ(f.view.pick_distance > 0, c.kept);
    }
}

TEST(FrameDrawList, BombardmentFlashesAgeAndStartAgain) {
    struct Case { std::int32_t age; bool drawn; };
    const Case cases[] = {{0, true}, {34, true}, {35, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        frame_test::Frame f;
        frame_test::SharedMesh mesh(f.long_lived);
        auto world = frame_test::emptyWorld();
        GameObject& titan = frame_test::placeObject(*world, f.long_lived, mesh, 2, vec3(0, 0, 500), 1);
        titan.ship_type = 205;
        world->object_count = 3;
        world->has_titan = 1;
        world->titan_slot = 2;
        FlashQuads flashes;
        for (FlashQuad& quad : flashes.quads) quad.counter = 1 << 30;  // not yet
        flashes.quads[0].mesh = mesh.mesh;
        flashes.quads[0].state = 1;
        flashes.quads[0].counter = 1000 - c.age;
        RandomState random{{1, 2, 3, 4}};
        f.parameters.world = world.get();
        f.parameters.bombardment = &flashes;
        f.parameters.draw_template.random = &random;
        ASSERT_TRUE(f.build());
        const auto layer = f.items(1);
        EXPECT_EQ(std::find(layer.begin(), layer.end(), &flashes.quads[0].draw) != layer.end(), c.drawn);
        if (!c.drawn) {
            EXPECT_EQ(flashes.quads[0].state, 0);
            EXPECT_GE(flashes.quads[0].counter, 1000);
            EXPECT_LE(flashes.quads[0].counter, 2000);
        } else {
            EXPECT_EQ(flashes.quads[0].colours[0].red, c.age < 18 ? 0.1f : (1 - (c.age / 35.0f - 0.5f) * 2) * 0.3f);
        }
        EXPECT_EQ(flashes.last_seen, 1000);
        flashes.quads[0].mesh = {};
        releaseModelInstance(titan.instance, f.long_lived);
        deinitMesh(mesh.mesh, f.long_lived);
    }
}

}  // namespace
}  // namespace engine
