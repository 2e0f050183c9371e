#include "engine/game/frame/target_requests.h"

#include <gtest/gtest.h>

#include <memory>

namespace engine {
namespace {

struct Rig {
    Camera camera;
    CameraState state;
    TargetSelection selection;
    HudSelection hud;
    ViewInputs inputs;
    TargetRequestContext context;
    Rig() {
        inputs.camera = &camera;
        context.state = &state;
        context.selection = &selection;
        context.hud = &hud;
    }
};

TargetRequest request(View view, std::int32_t target, std::uint8_t apply_now, std::uint8_t mark = 0) {
    TargetRequest r;
    r.mode = view;
    r.target = target;
    r.view = view;
    r.apply_now = apply_now;
    r.mark = mark;
    return r;
}

TEST(TargetRequests, AQueuedChangeBecomesACameraRequest) {
    Rig rig;
    queueCameraView(rig.camera, request(12, 0x10000 | 5, 0, 1));
    applyTargetRequests(rig.inputs, rig.context);
    EXPECT_EQ(rig.state.target_requests_taken, 1u);
    ASSERT_EQ(rig.state.request_count, 1u);
    EXPECT_EQ(rig.state.requests[0].new_view, 12);
    EXPECT_EQ(rig.state.requests[0].new_object, (CameraObject{5, 1}));
    EXPECT_EQ(rig.state.target_mark, 1);
    // The camera takes it the same frame.
    CameraControl control;
    applyCameraRequests(rig.camera, rig.state, &control);
    EXPECT_EQ(control.view, 12);
    // The same change again changes nothing and queues nothing.
    queueCameraView(rig.camera, request(12, 0x10000 | 5, 0));
    applyTargetRequests(rig.inputs, rig.context);
    EXPECT_EQ(rig.state.request_count, 1u);
}

TEST(TargetRequests, AnAppliedChangeRefreshesTheHighlightOnly) {
    Rig rig;
    auto world = std::make_unique<World>();
    rig.camera.has_highlight = 1;
    rig.camera.highlight_world = world.get();
    rig.camera.highlight.slot = 2;
    queueCameraView(rig.camera, request(4, 0x10000 | 2, 1));
    applyTargetRequests(rig.inputs, rig.context);
    EXPECT_EQ(rig.state.request_count, 0u);
    EXPECT_EQ(rig.camera.highlight.slot, -1);  // not the cockpit: the highlight is cleared
}

TEST(TargetRequests, OnlyTheNewestSixteenAndTheInputsAreHandedOver) {
    Rig rig;
    for (int i = 0; i < 20; ++i) queueCameraView(rig.camera, request(12, 0x10000 | i, 0));
    rig.inputs.pose_present = 1;
    rig.inputs.pose.position = vec3(1, 2, 3);
    rig.inputs.hud_present = 1;
    rig.inputs.hud_word = 7;
    applyTargetRequests(rig.inputs, rig.context);
    EXPECT_EQ(rig.state.request_count, 16u);
    EXPECT_EQ(rig.selection.current.target, (CameraObject{19, 1}));
    EXPECT_EQ(rig.state.override_present, 1);
    EXPECT_EQ(rig.state.override_pose.position, vec3(1, 2, 3));
    EXPECT_EQ(rig.hud.word, 7u);
    EXPECT_EQ(rig.inputs.pose_present, 0);
    EXPECT_EQ(rig.inputs.hud_present, 0);
}

}  // namespace
}  // namespace engine
