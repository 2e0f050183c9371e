#include "engine/game/camera/camera_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace engine {
namespace {

float length(Vec3 v) { return std::sqrt(dot(v, v)); }

struct CameraRig {
    Camera camera;
    CameraControl control;
    CameraState state;
    CameraInputs in;
    CameraRig() {
        in.control = &control;
        in.requests = &state;
        in.world_shown = true;
    }
    void view(View v, std::uint32_t ticks_since_start, float fraction = 0) {
        control.view = v;
        control.view_start = 1000;
        in.world_ticks = 1000 + ticks_since_start;
        in.fraction = fraction;
    }
    void push(CameraRequest request) { state.requests[state.request_count++ % 16] = request; }
};

TEST(CameraUpdate, PullBackStartsBehindAndSwingsOut) {
    CameraRig rig;
    rig.in.ship_position = vec3(10, 20, 30);
    rig.view(8, 0);
    updateCamera(rig.camera, rig.in);
    EXPECT_FLOAT_EQ(rig.camera.pose.position.z, 30 - 3000);
    EXPECT_EQ(rig.camera.pose.axes, Mat3{});

    rig.view(8, 100);
    updateCamera(rig.camera, rig.in);
    const Vec3 away = rig.camera.pose.position - rig.in.ship_position;
    EXPECT_NEAR(length(away), 4000, 0.01);
    // The camera's forward axis has turned by half a radian about the ship's y axis.
    EXPECT_NEAR(std::acos(rig.camera.pose.axes.column(2).z), 0.5, 1e-5);
    EXPECT_NEAR(dot(away * (1.0f / 4000), rig.camera.pose.axes.column(2)), -1, 1e-5);
}

TEST(CameraUpdate, AfterburnerChaseSettlesWhateverTheThrottle) {
    struct Case { std::uint32_t type; float throttle; float settled; };
    const Case cases[] = {{1, 0.0f, -2400}, {1, 1.0f, -2400}, {2, 0.3f, -2400}, {9, 0.5f, -3000}, {45, 0.7f, -4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CameraRig rig;
        rig.in.ship_type = c.type;
        rig.in.throttle = c.throttle;
        rig.in.afterburner = true;
        rig.view(4, 0);
        for (int i = 0; i < 400; ++i) updateCamera(rig.camera, rig.in);
        EXPECT_NEAR(rig.camera.chase_distance, c.settled, 0.01);
    }
}

TEST(CameraUpdate, PitchTargetScalesByItsSign) {
    CameraRig rig;
    rig.view(4, 0);
    rig.in.pitch_rate = 0.01f;  // target −0.057 × 0.5
    updateCamera(rig.camera, rig.in);
    EXPECT_NEAR(rig.camera.orbit[0], -0.057f * 0.5f * 0.05f, 1e-7);
    rig.camera.orbit = {};
    rig.in.pitch_rate = -0.01f;  // target 0.057 × 1.5
    updateCamera(rig.camera, rig.in);
    EXPECT_NEAR(rig.camera.orbit[0], 0.057f * 1.5f * 0.05f, 1e-7);
}

TEST(CameraUpdate, OrbitDistanceIsHeldBetweenItsLimits) {
    struct Case { View view; float asked; float expected; };
    const Case cases[] = {{6, 0, 180}, {12, 0, 180}, {6, 1e9f, 580}, {12, 1e9f, 380}, {6, NAN, 580}, {12, 250, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.view) << " " << c.asked);
        CameraControl::Orbit request;
        request.distance = c.asked;
        request.yaw = 30;
        request.pitch = 10;
        const Pose pose = orbitView(request, c.view, vec3(5, 5, 5), 100);
        EXPECT_NEAR(length(pose.position - vec3(5, 5, 5)), c.expected, 0.01);
        // It looks back at the centre.
        EXPECT_NEAR(dot(pose.axes.column(2), (vec3(5, 5, 5) - pose.position) * (1.0f / c.expected)), 1, 1e-5);
    }
}

TEST(CameraUpdate, LetterboxStopsAtItsBounds) {
    struct Case { float blend; float rate; std::uint32_t ticks; float blend_after; float rate_after; };
    const Case cases[] = {{0.095f, 10, 1, 0.1f, 0}, {0.005f, -10, 1, 0, 0}, {0.05f, 1, 10, 0.06f, 1}, {0.05f, 0, 10, 0.05f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        CameraRig rig;
        rig.camera.view_blend = c.blend;
        rig.camera.view_blend_target = c.rate;
        rig.in.frame_ticks = c.ticks;
        rig.view(50, 0);  // a script's view: only the common steps
        updateCamera(rig.camera, rig.in);
        EXPECT_NEAR(rig.camera.view_blend, c.blend_after, 1e-6);
        EXPECT_EQ(rig.camera.view_blend_target, c.rate_after);
    }
}

TEST(CameraUpdate, ScriptViewKeepsItsPoseButShakes) {
    CameraRig rig;
    rig.camera.pose.position = vec3(1, 2, 3);
    rig.in.view_shake = 5;
    rig.view(44, 0);
    updateCamera(rig.camera, rig.in);
    EXPECT_EQ(rig.camera.pose.position, vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(rig.camera.shake, 1.98f);
}

TEST(CameraUpdate, CockpitSwayWithoutAGenerator) {
    CockpitSwayRecord sway;
    sway.eye = vec3(1, 2, 3);
    sway.inner_rest = vec3(4, 5, 6);
    float kick = 2;
    std::array<Pose, 2> out{};
    cockpitSway(sway, kick, 1, nullptr, out);
    EXPECT_EQ(out[0].position, vec3(-1, -2, -3));
    EXPECT_EQ(out[0].axes, Mat3{});
    EXPECT_EQ(out[1].position, vec3(4, 5, 6 - 60));
    EXPECT_FLOAT_EQ(kick, 1.9f);
}

TEST(CameraUpdate, JumpInCloseAndPickupDistances) {
    struct Case { View view; std::uint32_t t; float distance; };
    const Case cases[] = {{23, 60, std::sqrt(200.0f * 200 + 500.0f * 500 + 1300.0f * 1300)},
                          {23, 90, std::sqrt(200.0f * 200 + 500.0f * 500 + 1400.0f * 1400)},
                          {28, 4000, 2000}, {28, 4500, 1000}, {28, 6000, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        CameraRig rig;
        rig.view(c.view, c.t);
        updateCamera(rig.camera, rig.in);
        EXPECT_NEAR(length(rig.camera.pose.position), c.distance, 0.05);
    }
}

TEST(CameraUpdate, LandingShipIsLeftAloneFromItsEnd) {
    CameraRig rig;
    rig.camera.pose.position = vec3(7, 8, 9);
    rig.view(37, 1500);
    updateCamera(rig.camera, rig.in);
    EXPECT_EQ(rig.camera.pose.position, vec3(7, 8, 9));
}

CameraRequest viewChange(View from, CameraObject from_object, View to, CameraObject to_object) {
    CameraRequest r;
    r.previous_view = from;
    r.previous_object = from_object;
    r.new_view = to;
    r.new_object = to_object;
    return r;
}

TEST(CameraRequests, OnlyTheNewestSixteenApplyInOrder) {
    CameraRig rig;
    for (int i = 0; i < 20; ++i) {
        CameraRequest r;
        r.kind = 3;
        r.view = 34;
        r.base = vec3(static_cast<float>(i), 0, 0);
        rig.push(r);
    }
    // Record the placements as they apply by making the last one different.
    applyCameraRequests(rig.camera, rig.state, &rig.control);
    EXPECT_EQ(rig.camera.camera_requests_taken, 20u);
    EXPECT_FLOAT_EQ(rig.camera.pose.position.x, 19 - 1700);
    // Nothing new: nothing moves.
    rig.camera.pose.position = {};
    applyCameraRequests(rig.camera, rig.state, &rig.control);
    EXPECT_EQ(rig.camera.pose.position, Vec3{});
}

TEST(CameraRequests, TheNewestSixteenInTheirOrder) {
    // View changes: the control's view ends as the last one, having passed through the others.
    CameraRig rig;
    for (int i = 0; i < 20; ++i) rig.push(viewChange(0, {}, static_cast<View>(i), {}));
    rig.camera.chase_distance = 7;
    applyCameraRequests(rig.camera, rig.state, &rig.control);
    EXPECT_EQ(rig.control.view, 19);
    // View 4 (the chase) was among the newest sixteen, so the distance was reset.
    EXPECT_EQ(rig.camera.chase_distance, 1500.0f);

    CameraRig old;
    for (int i = 0; i < 20; ++i) old.push(viewChange(0, {}, i == 3 ? 4 : 12, {}));
    old.camera.chase_distance = 7;
    applyCameraRequests(old.camera, old.state, &old.control);
    EXPECT_EQ(old.camera.chase_distance, 7.0f);  // the chase request was overwritten
}

TEST(CameraRequests, ACounterResetBehindTheReaderTakesWhatCameSince) {
    CameraRig rig;
    rig.camera.camera_requests_taken = 50;
    rig.state.request_count = 0;
    CameraRequest r;
    r.kind = 5;
    r.view = 39;
    r.base = vec3(1, 1, 1);
    rig.push(r);
    applyCameraRequests(rig.camera, rig.state, &rig.control);
    EXPECT_EQ(rig.camera.pose.position, vec3(8001, 8001, 8001));
    EXPECT_EQ(rig.camera.camera_requests_taken, 1u);
}

TEST(CameraRequests, ChaseToChaseOnOneObjectKeepsTheDistance) {
    struct Case { const char* what; CameraRequest request; float distance; };
    const Case cases[] = {
        {"same object", viewChange(4, {3, 1}, 4, {3, 1}), 900},
        {"no objects", viewChange(4, {}, 4, {}), 900},
        {"another object", viewChange(4, {3, 1}, 4, {5, 1}), 1500},
        {"object then none", viewChange(4, {3, 1}, 4, {}), 1500},
        {"from the cockpit", viewChange(0, {3, 1}, 4, {3, 1}), 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraRig rig;
        rig.camera.chase_distance = 900;
        rig.camera.orbit = {1, 2, 3};
        rig.push(c.request);
        applyCameraRequests(rig.camera, rig.state, &rig.control);
        EXPECT_EQ(rig.camera.chase_distance, c.distance);
        EXPECT_EQ(rig.camera.orbit, (std::array<float, 3>{}));
    }
}

TEST(CameraRequests, ScriptedViewsLetterbox) {
    struct Case { View view; float blend; float target; };
    const Case cases[] = {{8, 0.05f, 1}, {43, 0.05f, 1}, {12, 0, 0}, {44, 0, 0}, {41, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.view));
        CameraRig rig;
        rig.camera.view_blend = 0.05f;
        rig.push(viewChange(0, {}, c.view, {}));
        applyCameraRequests(rig.camera, rig.state, &rig.control);
        EXPECT_EQ(rig.camera.view_blend, c.blend);
        EXPECT_EQ(rig.camera.view_blend_target, c.target);
        EXPECT_EQ(rig.camera.view_changed, 1);
    }
}

TEST(CameraRequests, LookDirections) {
    CameraRig rig;
    CameraRequest r;
    r.kind = 2;
    r.view = 29;
    r.base = r.point = vec3(4, 4, 4);
    rig.push(r);
    applyCameraRequests(rig.camera, rig.state, &rig.control);
    EXPECT_EQ(rig.camera.look.x, 0);
    EXPECT_GT(rig.camera.look.z, 0);
    EXPECT_FALSE(std::isnan(rig.camera.look.z));

    // pod_shot again, now along a real direction
    r.point = vec3(4, 4, 0);
    rig.push(r);
    applyCameraRequests(rig.camera, rig.state, &rig.control);
    EXPECT_EQ(rig.camera.look, vec3(0, 0, 1));
}

TEST(CameraRequests, LaunchBayPlacesBySide) {
    for (std::uint8_t side : {0, 1}) {
        CameraRig rig;
        CameraRequest r;
        r.kind = 3;
        r.view = 32;
        r.side = side;
        rig.push(r);
        applyCameraRequests(rig.camera, rig.state, &rig.control);
        EXPECT_EQ(rig.camera.pose.position, vec3(side ? -750.0f : 750.0f, -600, -300));
    }
}

TEST(ComponentHighlight, AReusedSlotRestoresNothingButReleasesItsBlocks) {
    auto world = std::make_unique<World>();
    struct CountingAllocator final : core::Allocator {
        int released = 0;
        void* allocate(std::size_t size, std::size_t align) override { return core::heapAllocator().allocate(size, align); }
        void release(void* block, std::size_t size, std::size_t align) override {
            ++released;
            core::heapAllocator().release(block, size, align);
        }
    } allocator;
    world->allocator = &allocator;
    world->object_generations[3] = 8;
    ComponentHighlight highlight;
    highlight.slot = 3;
    highlight.generation = 7;
    highlight.saved_count = 2;
    for (int i = 0; i < 2; ++i) {
        highlight.saved[i].replacement = allocator.allocate(32, alignof(std::max_align_t));
        highlight.saved[i].replacement_size = 32;
    }
    clearComponentHighlight(highlight, *world);
    EXPECT_EQ(allocator.released, 2);
    EXPECT_EQ(highlight.slot, -1);
    EXPECT_EQ(highlight.saved_count, 0u);
}

}  // namespace
}  // namespace engine
