#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/kelvane/scene/kvshadow.h"
#include "scene_fixtures.h"

using namespace engine;
using scene_test::plainView;
using scene_test::settingsOf;
using scene_test::triangleMesh;

namespace {

SceneView shadowView() {
    SceneView view = plainView();
    view.shadow_settings.map_size = 1024;
    view.shadow_settings.cascade_ends = {1500, 6000, 20000, 60000};
    view.shadow_settings.shadows_on = 1;
    return view;
}

SceneLight overheadSun() {
    SceneLight sun;
    sun.kind = SceneLightKind::directional;
    sun.casts_shadows = 1;
    sun.intensity = 1;
    sun.direction = vec3(0.3f, -0.8f, 0.52f);
    return sun;
}

TEST(ShadowBoxes, TheSunsRightAxisLeavesYForXOnlyNearlyOverhead) {
    const SceneView view = plainView();
    const float just_under = std::nextafter(0.9f, 0.0f);
    const float side = std::sqrt(1 - just_under * just_under);
    // Just under 0.9 the right axis is built from y: it has no y part.
    LightFrame frame = sunFrame(view, vec3(side, just_under, 0));
    EXPECT_NEAR(frame.right.y, 0, 1e-6);
    // At 0.9 it is built from x: it has no x part.
    frame = sunFrame(view, vec3(std::sqrt(1 - 0.81f), 0.9f, 0));
    EXPECT_NEAR(frame.right.x, 0, 1e-6);
    EXPECT_NEAR(dot(frame.right, frame.right), 1, 1e-5);
    // A zero direction is a tiny one along z: the light travels along −z.
    frame = sunFrame(view, vec3(0, 0, 0));
    EXPECT_LT(frame.forward.z, 0);
}

TEST(ShadowBoxes, AMoveThatKeepsTheTexelFloorsKeepsMapCoordinates) {
    SceneView view = shadowView();
    const SceneLight sun = overheadSun();
    DrawList list;
    CasterBuilder before;
    before.view = view;
    fitShadowBoxes(before, sunFrame(view, sun.direction), list);
    const float texel = before.cascades[0].texel;
    view.pose.position = vec3(texel * 0.01f, 0, 0);  // far too small a move to cross a texel floor
    CasterBuilder after;
    after.view = view;
    fitShadowBoxes(after, sunFrame(view, sun.direction), list);
    const Vec3 world = vec3(100, 50, 700);
    const Vec3 p0 = toCameraFrame(shadowView(), world), p1 = toCameraFrame(view, world);
    for (int row = 0; row < 2; ++row) {
        const auto& a = before.cascades[0].rows[row];
        const auto& b = after.cascades[0].rows[row];
        EXPECT_NEAR(a[0] * p0.x + a[1] * p0.y + a[2] * p0.z + a[3], b[0] * p1.x + b[1] * p1.y + b[2] * p1.z + b[3], 1e-5);
    }
    EXPECT_FLOAT_EQ(before.cascades[3].far, 60000);
}

struct Casters {
    test_support::CountingAllocator allocator;
    Mesh mesh;
    LodLevel level;
    Casters() {
        mesh = triangleMesh(allocator, {vec3(0, 0, 0), vec3(10, 0, 0), vec3(0, 10, 0), vec3(10, 10, 0)}, {{0, 1, 2}, {1, 3, 2}});
        level = {&mesh, 1000};
    }
    ~Casters() { deinitMesh(mesh, allocator); }
    NodeDrawRecord node(Vec3 at) const {
        NodeDrawRecord n;
        n.lods = {&level, 1};
        n.position = at;
        n.radius = 15;
        n.flags = node_flag::lit;
        n.light_mask = 0;
        return n;
    }
};

ShadowFrame* shadowsOf(core::Allocator& frame, const DrawList& list, const SceneLight& sun, SceneView view = shadowView()) {
    auto shadows = buildShadowFrame(frame, view, list, std::span<const SceneLight>(&sun, 1), sun);
    EXPECT_TRUE(shadows);
    return shadows ? *shadows : nullptr;
}

TEST(ShadowCasters, WhoCastsIntoWhichMaps) {
    Casters casters;
    const SceneLight sun = overheadSun();
    const NodeDrawRecord world_a = casters.node(vec3(0, 0, 500)), world_b = casters.node(vec3(20, 0, 500));
    NodeDrawRecord unlit = casters.node(vec3(0, 0, 500));
    unlit.light_mask = 0xffffffffu;
    const NodeDrawRecord cockpit = casters.node(vec3(0, 0, 5));
    const NodeDrawRecord player = casters.node(vec3(0, 0, 5));
    struct Case {
        const char* what;
        std::vector<const NodeDrawRecord*> world, hidden;
        std::vector<std::uint8_t> maps;  // of each range
        std::uint32_t first_count;
    };
    const Case cases[] = {
        {"neighbours with the same maps merge", {&world_a, &world_b}, {}, {0}, 12},
        {"a mask of all ones casts nothing", {&unlit}, {}, {}, 0},
        {"a hidden player's ship casts into the cascades only", {}, {&player}, {0}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::CountingAllocator long_lived, frame;
        DrawList list;
        for (const NodeDrawRecord* node : c.world) ASSERT_TRUE(addDrawItem(long_lived, list, node, DrawKind::node, 1));
        for (const NodeDrawRecord* node : c.hidden) ASSERT_TRUE(appendGrowing(long_lived, list.shadow_casters, node, 16));
        ASSERT_TRUE(addDrawItem(long_lived, list, &cockpit, DrawKind::node, 2));
        SceneView view = shadowView();
        view.shadow_settings.cockpit_map = 1;
        const ShadowFrame* shadows = shadowsOf(frame, list, sun, view);
        ASSERT_NE(shadows, nullptr);
        ASSERT_EQ(shadows->has_cockpit, 1);
        // The last range is always the cockpit node's, into the cockpit's map alone.
        ASSERT_EQ(shadows->range_count, c.maps.size() + 1);
        EXPECT_EQ(shadows->ranges[shadows->range_count - 1].maps, shadow_map::cockpit);
        if (!c.maps.empty()) {
            EXPECT_EQ(shadows->ranges[0].count, c.first_count);
            EXPECT_EQ(shadows->ranges[0].maps & shadow_map::cockpit, 0);
            EXPECT_NE(shadows->ranges[0].maps & shadow_map::cascades, 0);
        }
        deinitDrawList(list, long_lived);
    }
}

TEST(ShadowCasters, SeeThroughRunsCastWithTheNodesFade) {
    Casters casters;
    casters.mesh.material_runs[0].settings = settingsOf(0, 0, 1, 3);
    test_support::CountingAllocator long_lived, frame;
    const SceneLight sun = overheadSun();
    NodeDrawRecord node = casters.node(vec3(0, 0, 100));
    node.casts_see_through = 1;
    node.fade = 0.5f;
    DrawList list;
    ASSERT_TRUE(addDrawItem(long_lived, list, &node, DrawKind::node, 1));
    const ShadowFrame* shadows = shadowsOf(frame, list, sun);
    ASSERT_EQ(shadows->corner_count, 4u);
    EXPECT_EQ(shadows->corners[0].strength, 0.5f);
    node.fade = 0;
    shadows = shadowsOf(frame, list, sun);
    EXPECT_EQ(shadows->range_count, 0u);
    deinitDrawList(list, long_lived);
}

TEST(ShadowCasters, RefusedMemoryIsOutOfMemory) {
    Casters casters;
    test_support::CountingAllocator long_lived, frame;
    frame.fail_at = 0;
    const SceneLight sun = overheadSun();
    NodeDrawRecord node = casters.node(vec3(0, 0, 100));
    DrawList list;
    ASSERT_TRUE(addDrawItem(long_lived, list, &node, DrawKind::node, 1));
    auto shadows = buildShadowFrame(frame, shadowView(), list, std::span<const SceneLight>(&sun, 1), sun);
    ASSERT_FALSE(shadows);
    EXPECT_EQ(shadows.error(), core::Error::OutOfMemory);
    deinitDrawList(list, long_lived);
}

}  // namespace
