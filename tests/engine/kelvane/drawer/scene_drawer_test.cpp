#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/draw2d/recording_presenter.h"
#include "engine/kelvane/drawer/scene_drawer.h"
#include "scene_fixtures.h"

using namespace engine;
using scene_test::plainView;
using scene_test::settingsOf;

namespace {

struct Drawing {
    test_support::CountingAllocator frame;
    RecordingPresenter presenter;
    SceneDrawer drawer{frame, presenter};
    SceneView view = plainView();
    Drawing() { EXPECT_TRUE(drawer.beginView(view)); }
};

// A prepared mesh put together by hand: four vertices on screen, `quads` quads all over them.
struct HandPrepared {
    test_support::CountingAllocator allocator;
    Mesh mesh;
    NodeDrawRecord node;
    std::vector<Vec3> camera;
    std::vector<ScreenPoint> screen;
    std::vector<KeptPolygon> kept;
    std::vector<std::uint32_t> run_counts;
    PreparedMesh prepared;
    HandPrepared(std::uint32_t quads, MaterialSettings settings) {
        mesh = *initMesh(allocator, {quads, 4, 4, 1});
        for (std::uint32_t q = 0; q < quads; ++q) mesh.polygons[q] = {0, 0, 0, 4};
        for (std::uint16_t k = 0; k < 4; ++k) mesh.indices[k] = k;
        mesh.material_runs[0].polygon_count = quads;
        mesh.material_runs[0].settings = settings;
        camera = {vec3(-1, -1, 10), vec3(1, -1, 10), vec3(1, 1, 10), vec3(-1, 1, 10)};
        for (const Vec3& c : camera) screen.push_back({c.x * 32 + 320, c.y * 32 + 240, 0.3f, 0.1f});
        for (std::uint32_t q = 0; q < quads; ++q) kept.push_back({q, 0});
        run_counts = {quads};
        prepared.node = &node;
        prepared.mesh = &mesh;
        prepared.camera_positions = camera.data();
        prepared.screen = screen.data();
        prepared.kept = kept.data();
        prepared.kept_count = kept.size();
        prepared.run_counts = run_counts.data();
    }
    ~HandPrepared() { deinitMesh(mesh, allocator); }
};

TEST(MeshNodeDrawing, UnclippedQuadsFlushBeforeTheBatchPassesItsSize) {
    Drawing d;
    HandPrepared quads(30000, settingsOf(0, 0, 0, 0));
    ItemList items{&d.frame, {}};
    ASSERT_TRUE(d.drawer.drawMeshNode(quads.prepared, 1, items));
    ASSERT_EQ(d.presenter.draws.size(), 2u);
    EXPECT_EQ(d.presenter.draws[0].vertices.size(), 61440u);
    EXPECT_EQ(d.presenter.draws[0].indices.size(), 15360u * 6);
    EXPECT_EQ(d.presenter.draws[1].vertices.size(), 14640u * 4);
    EXPECT_EQ(d.presenter.draws[0].primitive, primitive_triangles);
    EXPECT_EQ(d.presenter.draws[0].state.depth_test, 1);
    EXPECT_EQ(items.items.length, 0u);
}

TEST(MeshNodeDrawing, ACornerCutAtTheNearPlaneGetsItsDepthAndReciprocal) {
    Drawing d;
    HandPrepared quad(1, settingsOf(0, 0, 1, 0));
    quad.camera[0] = vec3(-1, -1, 0.5f);  // nearer than the near plane at 1
    quad.kept[0].outcode = outcode::nearer;
    ItemList items{&d.frame, {}};
    ASSERT_TRUE(d.drawer.drawMeshNode(quad.prepared, 1, items));
    ASSERT_FALSE(d.presenter.draws.empty());
    int cut = 0;
    for (const RecordedDraw& draw : d.presenter.draws) {
        EXPECT_EQ(draw.primitive, primitive_fan);
        for (const ScreenVertex& v : draw.vertices) {
            if (v.view[2] != 1.0f) continue;
            ++cut;
            EXPECT_FLOAT_EQ(v.depth, 0.99999f);
            EXPECT_EQ(v.one_over_distance, 1.0f);
            EXPECT_EQ(v.color, 0u);  // lit without colours: black
        }
    }
    EXPECT_GT(cut, 0);
}

TEST(MeshNodeDrawing, SeeThroughRunsBecomeItemsAndCockpitNodesDrawTheirOwnAtOnce) {
    Drawing d;
    HandPrepared quads(3, settingsOf(0, 0, 0, 3));
    quads.camera[2].z = 30;
    ItemList items{&d.frame, {}};
    ASSERT_TRUE(d.drawer.drawMeshNode(quads.prepared, 1, items));
    EXPECT_TRUE(d.presenter.draws.empty());
    ASSERT_EQ(items.items.length, 3u);
    EXPECT_EQ(items.items[0].key, 15u);  // (10 + 10 + 30 + 10) / 4

    ItemList cockpit{&d.frame, {}};
    ASSERT_TRUE(d.drawer.drawMeshNode(quads.prepared, 2, cockpit));
    EXPECT_EQ(cockpit.items.length, 0u);
    EXPECT_EQ(d.presenter.draws.size(), 3u);
    EXPECT_EQ(d.presenter.draws[0].state.depth_test, 0);
    EXPECT_EQ(d.presenter.draws[0].state.receives, 2);
}

TEST(SceneDrawing, KeysRoundHalfToEvenAndEqualKeysKeepTheirOrder) {
    EXPECT_EQ(depthKey(10.5), 10u);
    EXPECT_EQ(depthKey(11.5), 12u);
    EXPECT_EQ(depthKey(-3), 0u);
    EXPECT_EQ(depthKey(1e12), 4294967295u);
    std::vector<DrawItem> items(5);
    const std::uint32_t keys[5] = {3, 7, 3, 9, 7};
    for (std::uint32_t i = 0; i < 5; ++i) {
        items[i].key = keys[i];
        items[i].index = i;
    }
    sortDrawItems(items.data(), items.size());
    const std::uint32_t order[5] = {3, 1, 4, 0, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(items[i].index, order[i]);
}

TEST(SceneDrawing, SeeThroughSpritesAreKeyedByDepthAndBias) {
    Drawing d;
    std::vector<Sprite> sprites(3);
    sprites[2].depth_bias = -20;
    SpriteList list;
    list.material.settings = settingsOf(0, 0, 0, 4);
    list.sprites = {sprites.data(), sprites.size()};
    const ProjectedSprite projected[3] = {{0, 10.5f, 0, {}}, {1, 11.5f, 0, {}}, {2, 10, 0, {}}};
    const IndexedList indexed{&list, projected, nullptr, 3};
    ItemList items{&d.frame, {}};
    ASSERT_TRUE(d.drawer.queueIndexedItems(indexed, 1, items));
    ASSERT_EQ(items.items.length, 3u);
    EXPECT_EQ(items.items[0].key, 10u);
    EXPECT_EQ(items.items[1].key, 12u);
    EXPECT_EQ(items.items[2].key, 0u);
    EXPECT_EQ(items.items[0].source, &list.material);
}

TEST(SceneDrawing, AStreakOfOnePixelSquaredIsAPoint) {
    Drawing d;
    d.view.scale = {256, 256};
    std::vector<Star> stars(2);
    SkyTile tile;
    tile.material.settings = settingsOf(0, 0, 1, 0);
    tile.stars = {stars.data(), stars.size()};
    const Streak streaks[2] = {{0, {0, 0}, {1.0f / 256, 0}, 1}, {1, {0, 0}, {1.0f / 128, 0}, 1}};
    const IndexedList indexed{&tile, nullptr, streaks, 2};
    ItemList items{&d.frame, {}};
    ASSERT_TRUE(d.drawer.queueItem(indexed, 0, items));
    ASSERT_EQ(d.presenter.draws.size(), 2u);
    EXPECT_EQ(d.presenter.draws[0].primitive, primitive_points);
    EXPECT_EQ(d.presenter.draws[1].primitive, primitive_lines);
}

TEST(SceneDrawing, ABackdropKeepsItsAspectAndFillsTheHeight) {
    test_support::CountingAllocator frame;
    RecordingPresenter presenter;
    SceneDrawer drawer(frame, presenter);
    DrawTexture backdrop;
    backdrop.levels.resize(1);
    backdrop.levels[0].width = 200;
    backdrop.levels[0].height = 100;
    SceneView view = plainView();
    view.backdrop = &backdrop;
    ASSERT_TRUE(drawer.beginView(view));
    ASSERT_EQ(presenter.draws.size(), 1u);
    const RecordedDraw& draw = presenter.draws[0];
    EXPECT_EQ(draw.primitive, primitive_fan);
    EXPECT_EQ(draw.vertices[0].x, -160.0f);
    EXPECT_EQ(draw.vertices[1].x, 800.0f);
    EXPECT_EQ(draw.vertices[2].y, 480.0f);
    EXPECT_EQ(draw.state.clamps, 1);
    EXPECT_EQ(draw.state.texture, &backdrop);
    EXPECT_FLOAT_EQ(view.depth_scale, 0.99999f);
}

TEST(SceneDrawing, APresenterTakingTwoOfFiveLightsMarksTheFirstTwoInOrder) {
    Drawing d;
    d.presenter.slots.set_lights = true;
    d.presenter.slots.shadow_settings = true;
    d.presenter.settings_answer = ShadowSettings{1024, {1500, 6000, 20000, 60000}, 0, 0};
    d.presenter.lights_to_take = 2;
    std::vector<SceneLight> lights(6);
    const auto point = [](float z) {
        SceneLight light;
        light.kind = SceneLightKind::point;
        light.position = vec3(0, 0, z);
        return light;
    };
    SceneLight directional;
    directional.kind = SceneLightKind::directional;
    directional.direction = vec3(0, 0, 2);
    directional.intensity = 3;
    lights = {point(50), point(10), directional, point(30), SceneLight{}, directional};
    ASSERT_TRUE(d.drawer.setSceneLights(lights.data(), lights.size()));
    EXPECT_EQ(lights[2].per_pixel, 1);
    EXPECT_EQ(lights[5].per_pixel, 1);
    EXPECT_EQ(lights[1].per_pixel + lights[0].per_pixel + lights[3].per_pixel, 0);
    ASSERT_EQ(d.presenter.lights.size(), 5u);  // the ambient light is passed over
    EXPECT_EQ(d.presenter.lights[0].kind, LightKind::directional);
    EXPECT_FLOAT_EQ(d.presenter.lights[0].data[2], 3.0f);
    EXPECT_EQ(d.presenter.lights[2].data[2], 10.0f);
    EXPECT_EQ(d.presenter.lights[4].data[2], 50.0f);
    EXPECT_EQ(d.view.lights_per_pixel, 1);
    EXPECT_EQ(d.view.shadow_settings.map_size, 1024u);
    EXPECT_EQ(d.view.shadow_settings.shadows_on, 1);

    // Without the presenter's lights, nothing is marked and the shadows are off.
    d.presenter.slots.set_lights = false;
    ASSERT_TRUE(d.drawer.setSceneLights(lights.data(), lights.size()));
    EXPECT_EQ(lights[2].per_pixel, 0);
    EXPECT_EQ(d.view.lights_per_pixel, 0);
    EXPECT_EQ(d.view.shadow_settings.shadows_on, 0);
}

}  // namespace

namespace {

TEST(MeshNodeDrawing, AChainThatWouldPassSixteenBitIndicesFlushesFirst) {
    Drawing d;
    HandPrepared quads(15250, settingsOf(0, 0, 0, 0));  // 61000 vertices batched
    // One more polygon: a fan of 5000 corners over the same four vertices.
    Mesh& mesh = quads.mesh;
    Mesh longer = *initMesh(quads.allocator, {15251, 4, 5000, 1});
    for (std::uint32_t q = 0; q < 15250; ++q) longer.polygons[q] = {0, 0, 0, 4};
    longer.polygons[15250] = {0, 0, 0, 5000};
    for (std::uint32_t k = 0; k < 5000; ++k) longer.indices[k] = static_cast<std::uint16_t>(k % 4);
    longer.material_runs[0].polygon_count = 15251;
    std::swap(mesh, longer);
    deinitMesh(longer, quads.allocator);
    quads.kept.push_back({15250, 0});
    quads.run_counts[0] = 15251;
    quads.prepared.kept = quads.kept.data();
    quads.prepared.kept_count = quads.kept.size();
    ItemList items{&d.frame, {}};
    ASSERT_TRUE(d.drawer.drawMeshNode(quads.prepared, 1, items));
    ASSERT_EQ(d.presenter.draws.size(), 2u);
    EXPECT_EQ(d.presenter.draws[0].vertices.size(), 61000u);
    EXPECT_EQ(d.presenter.draws[1].vertices.size(), 5000u);
    EXPECT_EQ(d.presenter.draws[1].indices.back(), 4999u);
}

TEST(SceneDrawing, MaterialShadingStandsInForTheSecondPass) {
    DrawTexture texture;
    texture.has_material_map = true;
    for (bool shaded : {false, true}) {
        SCOPED_TRACE(shaded);
        Drawing d;
        d.presenter.slots.shades_materials = true;
        d.presenter.materials_shaded = shaded;
        HandPrepared quad(1, settingsOf(1, 0, 0, 3, 3));
        quad.mesh.material_runs[0].material = {&texture, 2};
        quad.mesh.material_runs[0].material2 = {nullptr, 1};
        ItemList items{&d.frame, {}};
        ASSERT_TRUE(d.drawer.drawMeshNode(quad.prepared, 1, items));
        ASSERT_TRUE(d.drawer.drawItems(items.items.items, items.items.length, 1));
        EXPECT_EQ(d.presenter.draws.size(), shaded ? 1u : 2u);
    }
}

TEST(SceneDrawing, PickableTrianglesShrinkThePickDistance) {
    struct Case {
        float x, y;
        float expected;
    };
    // The quad covers 288..352 across and 208..272 down.
    const Case cases[] = {{320, 240, 0}, {360, 240, 8}, {400, 240, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Drawing d;
        d.view.pick_point = {c.x, c.y};
        d.view.pick_distance = 20;
        HandPrepared quad(1, settingsOf(0, 0, 0, 0));
        quad.node.flags = node_flag::pickable;
        ItemList items{&d.frame, {}};
        ASSERT_TRUE(d.drawer.drawMeshNode(quad.prepared, 1, items));
        EXPECT_FLOAT_EQ(d.view.pick_distance, c.expected);
    }
}

}  // namespace
