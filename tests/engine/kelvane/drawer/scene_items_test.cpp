#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw2d/recording_presenter.h"
#include "engine/kelvane/drawer/scene_drawer.h"
#include "engine/kelvane/scene/scene_render.h"
#include "scene_fixtures.h"

using namespace engine;
using scene_test::plainView;
using scene_test::settingsOf;
using Trace = std::vector<std::string>;

namespace {

struct Scene {
    test_support::CountingAllocator frame, long_lived, meshes;
    RecordingPresenter presenter;
    SceneDrawer drawer{long_lived, presenter};
    SceneView view = plainView();
    DrawList list;
    Scene() { presenter.tracing = true; }
    ~Scene() { deinitDrawList(list, long_lived); }
    Result<void> render() {
        OverlayCallback overlay;
        overlay.context = this;
        overlay.draw = [](void* context) {
            static_cast<Scene*>(context)->presenter.trace.push_back("overlay");
            return Result<void>();
        };
        overlay.present = 1;
        return renderFrame(frame, view, list, drawer, overlay);
    }
};

struct StarTile {
    Star star;
    SkyTile tile;
    StarTile() {
        star.place = vec3(0, 0, 1);
        star.red = star.green = star.blue = 1;
        tile.material.settings = settingsOf(0, 0, 1, 0);
        tile.stars = {&star, 1};
        tile.flags = tile_flag::restart;
    }
};

TEST(SkyTiles, ARestartDrawsPointsThenStreaksFromThem) {
    Scene s;
    StarTile sky;
    ASSERT_TRUE(addDrawItem(s.long_lived, s.list, &sky.tile, DrawKind::tile, 0));
    ASSERT_TRUE(s.render());
    EXPECT_EQ(s.presenter.trace, (Trace{"beginFrame", "draw 0 1", "drawBehind", "overlay", "presentFrame"}));
    EXPECT_EQ(sky.tile.flags & tile_flag::restart, 0u);

    s.presenter.trace.clear();
    s.view.pose.axes = matrixFromAngles(0, 0.02f, 0);
    ASSERT_TRUE(s.render());
    EXPECT_EQ(s.presenter.trace, (Trace{"beginFrame", "draw 1 2", "drawBehind", "overlay", "presentFrame"}));
}

TEST(SkyTiles, StarsAtInfinityFacingSixtyDegreesAwayDrawNothing) {
    Scene s;
    StarTile sky;
    s.view.pose.axes = matrixFromAngles(0, 1.0471976f, 0);
    ASSERT_TRUE(addDrawItem(s.long_lived, s.list, &sky.tile, DrawKind::tile, 0));
    ASSERT_TRUE(s.render());
    EXPECT_EQ(s.presenter.trace, (Trace{"beginFrame", "drawBehind", "overlay", "presentFrame"}));
    EXPECT_EQ(sky.tile.flags & tile_flag::restart, 0u);
}

TEST(SpriteLists, SpritesBehindTheNearPlaneCallNothing) {
    Scene s;
    Sprite sprite;
    sprite.half_width = sprite.half_height = 10;
    SpriteList sprites;
    sprites.position = vec3(0, 0, 0.5f);
    sprites.sprites = {&sprite, 1};
    ASSERT_TRUE(addDrawItem(s.long_lived, s.list, &sprites, DrawKind::sprites, 1));
    ASSERT_TRUE(s.render());
    EXPECT_EQ(s.presenter.trace, (Trace{"beginFrame", "drawBehind", "overlay", "presentFrame"}));
    EXPECT_EQ(s.frame.allocations, 0);
}

TEST(SceneRendering, ModelNodesSpritesASkyTileAndLights) {
    Scene s;
    s.presenter.slots.set_lights = true;
    StarTile sky;
    Mesh mesh = scene_test::triangleMesh(s.meshes, {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)}, {{0, 1, 2}},
                                         settingsOf(0, 0, 1, 0));
    for (Vec3& n : mesh.normals) n = vec3(0, 0, -1);
    LodLevel level{&mesh, 1000};
    NodeDrawRecord node;
    node.lods = {&level, 1};
    node.radius = 2;
    node.position = vec3(0, 0, 50);
    node.flags = node_flag::lit;
    node.light_mask = 2;
    Sprite sprite;
    sprite.half_width = sprite.half_height = 5;
    sprite.alpha = 0.5f;
    SpriteList glow;
    glow.material.settings = settingsOf(0, 0, 0, 4);
    glow.position = vec3(0, 0, 60);
    glow.sprites = {&sprite, 1};
    SceneLight sun, lamp;
    sun.kind = SceneLightKind::directional;
    sun.mask = 1;
    sun.intensity = 1;
    sun.colour = {1, 1, 1};
    sun.direction = vec3(0, 0, -1);
    lamp.kind = SceneLightKind::point;
    lamp.mask = 1;
    lamp.intensity = 1;
    lamp.reach = 100;
    lamp.position = vec3(0, 0, 40);

    ASSERT_TRUE(addDrawItem(s.long_lived, s.list, &sun, DrawKind::light, 0));
    ASSERT_TRUE(addDrawItem(s.long_lived, s.list, &lamp, DrawKind::light, 0));
    ASSERT_TRUE(addDrawItem(s.long_lived, s.list, &sky.tile, DrawKind::tile, 0));
    ASSERT_TRUE(addDrawItem(s.long_lived, s.list, &node, DrawKind::node, 1));
    ASSERT_TRUE(addDrawItem(s.long_lived, s.list, &glow, DrawKind::sprites, 1));
    ASSERT_TRUE(s.render());
    // The sky first; in the world the node is drawn at once and the see-through glow after it.
    EXPECT_EQ(s.presenter.trace, (Trace{"beginFrame", "setLights 2 took 2", "draw 0 1", "draw 2 3", "draw 3 4", "drawBehind",
                                        "overlay", "presentFrame"}));
    ASSERT_EQ(s.presenter.draws.size(), 3u);
    const RecordedDraw& triangle = s.presenter.draws[1];
    EXPECT_EQ(triangle.vertices[0].light_mask, 2u);
    EXPECT_EQ(triangle.vertices[0].normal[2], -1.0f);
    EXPECT_EQ(triangle.state.depth_test, 1);
    EXPECT_EQ(s.presenter.draws[2].state.blended, true);
    EXPECT_EQ(s.presenter.draws[2].state.depth_write, 0);
    EXPECT_EQ(s.view.lights_per_pixel, 1);
    deinitMesh(mesh, s.meshes);
}

}  // namespace
