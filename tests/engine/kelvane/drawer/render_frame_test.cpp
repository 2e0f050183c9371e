#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw2d/recording_presenter.h"
#include "engine/kelvane/drawer/scene_drawer.h"
#include "engine/kelvane/scene/kvshadow.h"
#include "engine/kelvane/scene/scene_render.h"
#include "scene_fixtures.h"

using namespace engine;
using scene_test::plainView;
using scene_test::settingsOf;
using Trace = std::vector<std::string>;

namespace {

struct Frame {
    scene_test::SizingAllocator frame;
    test_support::CountingAllocator long_lived;
    RecordingPresenter presenter;
    SceneDrawer drawer{long_lived, presenter};
    SceneView view = plainView();
    DrawList list;
    Result<void> overlay_answer;
    Frame() { presenter.tracing = true; }
    ~Frame() { deinitDrawList(list, long_lived); }

    Result<void> render(bool with_overlay = true) {
        OverlayCallback overlay;
        overlay.context = this;
        overlay.draw = [](void* context) {
            auto* self = static_cast<Frame*>(context);
            self->presenter.trace.push_back("overlay");
            return self->overlay_answer;
        };
        overlay.present = with_overlay ? 1 : 0;
        return renderFrame(frame, view, list, drawer, overlay);
    }
};

// One opaque sprite of half size 10 at `at`.
struct OneSprite {
    Sprite sprite;
    SpriteList list;
    explicit OneSprite(Vec3 at) {
        sprite.half_width = sprite.half_height = 10;
        sprite.alpha = 1;
        list.position = at;
        list.sprites = {&sprite, 1};
    }
};

TEST(FrameRendering, AnEmptyListBeginsDrawsTheOverlayAndEnds) {
    Frame f;
    f.presenter.slots.set_lights = true;
    ASSERT_TRUE(f.render());
    EXPECT_EQ(f.presenter.trace, (Trace{"beginFrame", "setLights 0 took 0", "drawBehind", "overlay", "presentFrame"}));
    EXPECT_TRUE(f.frame.sizes.empty());
    EXPECT_EQ(f.view.lights_per_pixel, 0);
}

TEST(FrameRendering, TheLastShadowCastingSunAddedWins) {
    Frame f;
    f.presenter.slots = {true, true, true, false, false, false};
    f.presenter.settings_answer = ShadowSettings{1024, {1500, 6000, 20000, 60000}, 0, 1};
    SceneLight first, last;
    first.kind = last.kind = SceneLightKind::directional;
    first.casts_shadows = last.casts_shadows = 1;
    first.intensity = last.intensity = 1;
    first.direction = vec3(1, 0, 0);
    last.direction = vec3(0, 0, 1);
    ASSERT_TRUE(addDrawItem(f.long_lived, f.list, &first, DrawKind::light, 0));
    ASSERT_TRUE(addDrawItem(f.long_lived, f.list, &last, DrawKind::light, 0));
    ASSERT_TRUE(f.render(false));
    EXPECT_EQ(f.presenter.trace, (Trace{"beginFrame", "setLights 2 took 2", "shadowSettings", "setShadowBoxes", "presentFrame"}));
    ASSERT_EQ(f.presenter.lights.size(), 2u);
    EXPECT_EQ(f.presenter.lights[0].data[2], 1.0f);  // the last added comes first
    ASSERT_NE(f.presenter.shadow_frame, nullptr);
    CasterBuilder expected;
    expected.view = f.view;
    fitShadowBoxes(expected, sunFrame(f.view, last.direction), f.list);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(f.presenter.shadow_frame->cascades[2].rows[row][c], expected.cascades[2].rows[row][c]);
}

TEST(FrameRendering, ShadowsWithoutASunHandNoBoxes) {
    Frame f;
    f.presenter.slots = {true, true, true, false, false, false};
    f.presenter.settings_answer = ShadowSettings{1024, {1500, 6000, 20000, 60000}, 0, 1};
    SceneLight plain;
    plain.kind = SceneLightKind::directional;
    plain.intensity = 1;
    plain.direction = vec3(0, 1, 0);
    ASSERT_TRUE(addDrawItem(f.long_lived, f.list, &plain, DrawKind::light, 0));
    ASSERT_TRUE(f.render(false));
    EXPECT_EQ(f.presenter.trace, (Trace{"beginFrame", "setLights 1 took 1", "shadowSettings", "presentFrame"}));
}

TEST(FrameRendering, UnavailableReflectionsRestoreTheViewAndEndOnce) {
    Frame f;
    f.presenter.slots.reflection_faces = true;  // answers no size for face 0
    OneSprite sprite(vec3(0, 0, 200));
    ASSERT_TRUE(appendDrawRef(f.list.reflection_items, f.long_lived, {&sprite.list, DrawTag::sprites}));
    const SceneView before = f.view;
    ASSERT_TRUE(f.render(false));
    EXPECT_EQ(f.presenter.trace, (Trace{"beginFrame", "reflectionFace 0", "reflectionFace none", "presentFrame"}));
    EXPECT_EQ(f.view.near, before.near);
    EXPECT_EQ(f.view.scale, before.scale);
    EXPECT_EQ(f.view.pose.axes, before.pose.axes);
}

TEST(FrameRendering, CubeFacesDrawTheirOwnViews) {
    Frame f;
    f.presenter.slots.reflection_faces = true;
    f.presenter.face_sizes.assign(6, 64u);
    OneSprite ahead(vec3(0, 0, 200)), right(vec3(200, 0, 0));
    ASSERT_TRUE(appendDrawRef(f.list.reflection_items, f.long_lived, {&ahead.list, DrawTag::sprites}));
    ASSERT_TRUE(appendDrawRef(f.list.reflection_items, f.long_lived, {&right.list, DrawTag::sprites}));
    ASSERT_TRUE(f.render(false));
    EXPECT_EQ(f.presenter.trace, (Trace{"beginFrame", "reflectionFace 0", "draw 3 4", "reflectionFace 1", "reflectionFace 2",
                                        "reflectionFace 3", "reflectionFace 4", "draw 3 4", "reflectionFace 5",
                                        "reflectionFace none", "presentFrame"}));
    const float scale = (64 - 0.1f) / 2;
    for (const RecordedDraw& draw : f.presenter.draws) {
        EXPECT_FLOAT_EQ(draw.vertices[0].x, -10.0f / 200 * scale + 32);
        EXPECT_FLOAT_EQ(draw.vertices[3].y, 10.0f / 200 * scale + 32);
    }
    EXPECT_EQ(f.view.near, 1.0f);
}

TEST(FrameRendering, ACubeListWithoutReflectionFacesIsIgnored) {
    Frame f;
    OneSprite sprite(vec3(0, 0, 200));
    ASSERT_TRUE(appendDrawRef(f.list.reflection_items, f.long_lived, {&sprite.list, DrawTag::sprites}));
    ASSERT_TRUE(f.render(false));
    EXPECT_EQ(f.presenter.trace, (Trace{"beginFrame", "presentFrame"}));
}

TEST(FrameRendering, ACollectErrorInLayerOneEndsTheFrameAfterLayerZero) {
    Frame f;
    test_support::CountingAllocator meshes;
    Mesh mesh = scene_test::triangleMesh(meshes, {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)}, {{0, 1, 2}});
    LodLevel level{&mesh, 1000};
    NodeDrawRecord node;
    node.lods = {&level, 1};
    node.radius = 2;
    node.position = vec3(0, 0, 50);
    OneSprite sky(vec3(0, 0, 200));
    ASSERT_TRUE(addDrawItem(f.long_lived, f.list, &sky.list, DrawKind::sprites, 0));
    ASSERT_TRUE(addDrawItem(f.long_lived, f.list, &node, DrawKind::node, 1));
    f.frame.fail_at = 2;  // the sprite's list and its indexed list, then the node's first array
    auto rendered = f.render();
    ASSERT_FALSE(rendered);
    EXPECT_EQ(rendered.error(), core::Error::OutOfMemory);
    EXPECT_EQ(f.presenter.trace, (Trace{"beginFrame", "draw 3 4"}));

    // With memory, the node is drawn in layer 1 after the sky.
    f.frame.fail_at = -1;
    f.presenter.trace.clear();
    ASSERT_TRUE(f.render());
    EXPECT_EQ(f.presenter.trace, (Trace{"beginFrame", "draw 3 4", "draw 2 3", "drawBehind", "overlay", "presentFrame"}));
    deinitMesh(mesh, meshes);
}

TEST(FrameRendering, AnOverlayErrorLeavesTheFrameUnended) {
    Frame f;
    f.overlay_answer = core::Error::OutOfMemory;
    auto rendered = f.render();
    ASSERT_FALSE(rendered);
    EXPECT_EQ(f.presenter.trace, (Trace{"beginFrame", "drawBehind", "overlay"}));
}

TEST(FrameRendering, FollowedRecordsAreTurnedIntoTheCamerasFrame) {
    Frame f;
    f.view.pose.position = vec3(10, 0, 0);
    f.view.pose.axes = matrixFromAngles(0, 1.5707964f, 0);
    FollowedRecord record;
    record.position = vec3(10, 0, 5);
    record.vector = vec3(0, 0, 1);
    ASSERT_TRUE(addDrawItem(f.long_lived, f.list, &record, DrawKind::followed, 0));
    ASSERT_TRUE(f.render(false));
    const Vec3 expected = rotateByColumns(f.view.pose.axes, vec3(0, 0, 5));
    EXPECT_NEAR(record.view_position.x, expected.x, 1e-5);
    EXPECT_NEAR(record.view_position.z, expected.z, 1e-5);
    EXPECT_NEAR(record.view_vector.x, rotateByColumns(f.view.pose.axes, vec3(0, 0, 1)).x, 1e-6);
}

}  // namespace
