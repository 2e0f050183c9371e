#include <gtest/gtest.h>

#include <cmath>

#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/object_poses.h"
#include "support/frame_expect.h"
#include "model_fixture.h"
#include "support/counting_allocator.h"

using namespace engine;
using test_support::expectNear;
using namespace model_fixture;
using test_support::CountingAllocator;

namespace {

constexpr float pi = 3.14159265f;

ObjectFrame frame(Vec3 position, const Mat3& axes) {
    ObjectFrame f;
    f.position = position;
    f.axes = axes;
    return f;
}

}  // namespace

TEST(ObjectPoses, BlendTable) {
    struct Case {
        const char* what;
        Mat3 a, b;
        float t;
        Mat3 expected;
    };
    // 179° about y comes apart into (−π, 1°, −π): the blend turns through those three halved.
    const float degree = pi / 180;
    Mat3 y179;
    y179.m[0][0] = y179.m[2][2] = std::cos(179 * degree);
    y179.m[0][2] = std::sin(179 * degree);
    y179.m[2][0] = -std::sin(179 * degree);
    const Case cases[] = {
        {"halfway about x", Mat3{}, matrixFromAngles(0.8f, 0, 0), 0.5f, matrixFromAngles(0.4f, 0, 0)},
        {"179 degrees about y", Mat3{}, y179, 0.5f, matrixFromAngles(-pi / 2, 0.5f * degree, -pi / 2)},
        {"179 degrees about y, all the way", Mat3{}, y179, 1, y179},
        {"179 degrees back", y179, Mat3{}, 0.5f,
         composeRotations(y179, matrixFromAngles(-pi / 2, -0.5f * degree, -pi / 2))},
        {"the whole way", matrixFromAngles(0.1f, 0.2f, 0.3f), matrixFromAngles(-0.4f, 0.5f, 1.2f), 1,
         matrixFromAngles(-0.4f, 0.5f, 1.2f)},
        {"a relative turn about an axis near y takes no third angle", Mat3{},
         matrixFromAngles(0.6f, pi / 2, 0), 0.5f, matrixFromAngles(0.3f, pi / 4, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pose blended = blendFrames({vec3(0, 0, 0), c.a}, {vec3(4, -8, 2), c.b}, c.t);
        expectNear(blended.axes, c.expected, 2e-4f);
        expectNear(blended.position, vec3(4 * c.t, -8 * c.t, 2 * c.t));
    }
}

TEST(ObjectPoses, EulerAnglesComeBackAndTheGimbalCaseHasNoThirdAngle) {
    const EulerAngles e = eulerFromAxes(matrixFromAngles(0.3f, -0.5f, 1.1f));
    EXPECT_NEAR(e.alpha, 0.3f, 1e-5);
    EXPECT_NEAR(e.beta, -0.5f, 1e-5);
    EXPECT_NEAR(e.gamma, 1.1f, 1e-5);
    // At β = 90° the root is at most 1.6e−5: x and z turns fold into α.
    const EulerAngles g = eulerFromAxes(matrixFromAngles(0.2f, pi / 2, 0.5f));
    EXPECT_EQ(g.gamma, 0.0f);
    EXPECT_NEAR(g.beta, pi / 2, 1e-3);
    EXPECT_NEAR(g.alpha, 0.7f, 1e-3);
}

TEST(ObjectPoses, PhaseZeroIsExactlyThePreviousFrame) {
    auto world = std::make_unique<World>();
    GameObject& object = world->objects[0];
    object.previous = frame(vec3(1.1f, 2.2f, 3.3f), matrixFromAngles(0.1f, 0.2f, 0.3f));
    object.current = frame(vec3(9, 9, 9), matrixFromAngles(1, 1, 1));
    object.pose_flags = 0x2;
    syncObjectPose(object, 0);
    EXPECT_EQ(object.drawn.axes, object.previous.axes);
    EXPECT_EQ(object.drawn.position.x, 1.1f);
    object.pose_flags = 0x4;
    syncObjectPose(object, 1);
    expectNear(object.drawn.axes, object.current.axes, 1e-5f);
    EXPECT_EQ(object.pose_flags, 0u);
    // Neither bit: the drawn pose stays, whatever the phase, but for an offset.
    object.drawn = Pose{};
    syncObjectPose(object, 0.5f);
    EXPECT_EQ(object.drawn.position.x, 0.0f);
    syncObjectPoseInScene(object, 0.5f, {vec3(1, 0, 0), 1}, 0);
    EXPECT_FLOAT_EQ(object.drawn.position.x, 2.1f);
    EXPECT_EQ(object.drawn.axes, Mat3{});
}

TEST(ObjectPoses, NodeAnglesAcrossPlusMinus170BlendThrough180) {
    CountingAllocator allocator;
    const std::vector<PartSpec> specs = {{"turret"}};
    const formats::ShpModel model = makeModel(specs);
    auto data = makeRenderData(specs, allocator);
    ModelInstance instance = *buildModelInstance(allocator, model, *data, {}, 0);
    ModelNode& node = instance.nodes[0];
    node.blend_by_angles = 1;
    node.previous_angles = vec3(0, 170 * pi / 180, 0);
    node.angles = vec3(0, -170 * pi / 180, 0);
    node.moved_for_draw = 1;
    syncNodePoses(instance, 0.5f);
    // Halfway is 180°: the x axis points back along −x.
    expectNear(node.pose_axes.column(0), vec3(-1, 0, 0), 1e-5f);
    // Phase 0 takes the previous transform as it is.
    node.previous_transform.position = vec3(3, 4, 5);
    node.previous_valid = 1;
    syncNodePoses(instance, 0);
    EXPECT_EQ(node.pose_position.y, 4.0f);
    EXPECT_EQ(node.previous_valid, 0);
    releaseModelInstance(instance, allocator);
}

TEST(ObjectPoses, CloakWobble) {
    struct Case {
        const char* what;
        std::uint32_t type;
        std::uint8_t active, direction;
        std::int32_t tick;
        bool wobbles;
    };
    const Case cases[] = {
        {"coming on", 1, 1, 0, 1100, true},
        {"going off, timed by its own start", 1, 1, 1, 2100, true},
        {"type 149 never", 149, 1, 0, 1100, false},
        {"a mods' type built on 149", 256, 1, 0, 1100, false},
        {"not fading", 1, 0, 0, 1100, false},
        {"before the start", 1, 1, 0, 999, false},
        {"past 250 ticks", 1, 1, 0, 1251, false},
        {"at the start", 1, 1, 0, 1000, false},
        {"at 250 ticks", 1, 1, 0, 1250, false},
    };
    const std::uint32_t mod_bases[] = {149};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto world = std::make_unique<World>();
        GameObject& object = world->objects[0];
        object.ship_type = c.type;
        object.cloak.cloak_active = c.active;
        object.cloak.cloak_direction = c.direction;
        object.cloak.cloak_start_ticks = {1000, 2000};
        syncObjectPoseInScene(object, 0, {}, c.tick, mod_bases);
        const bool moved = !(object.drawn.axes == Mat3{});
        if (c.wobbles)
            EXPECT_TRUE(moved);
        else
            expectNear(object.drawn.axes, Mat3{}, 1e-6f);
    }
    // The rows turn by the wobble amounts at a = 100.
    auto world = std::make_unique<World>();
    GameObject& object = world->objects[0];
    object.cloak.cloak_active = 1;
    syncObjectPoseInScene(object, 0, {}, 100);
    const float e = 0.4f, envelope = std::sin(pi * e);
    const float g = std::sin(20 * e) * envelope * 0.15f;
    const float h = std::sin(26 * e + 2.8f) * envelope * 0.15f;
    const float l = std::sin(14 * e + 0.9f) * envelope * 0.15f;
    expectNear(object.drawn.axes.row(0), vec3(1, h, l), 1e-6f);
    expectNear(object.drawn.axes.row(1), vec3(g, 1 + h * g, l * g), 1e-6f);
}

TEST(ObjectPoses, ALaunchingShipFollowsItsHostUntilTheHostIsGone) {
    auto world = std::make_unique<World>();
    GameObject& host = world->objects[3];
    host.drawn = {vec3(100, 0, 0), matrixFromAngles(0, pi / 2, 0)};
    GameObject& ship = world->objects[5];
    ship.order_count = 1;
    ship.orders[0].words[0] = 104;
    ship.orders[0].words[2] = 3;
    ship.host_slot = 3;
    ship.placed = 1;
    ship.order_state.launch_placing = 1;
    ship.order_state.relative = {vec3(0, 0, 10), Mat3{}};
    ASSERT_TRUE(placeLaunchingShip(*world, 5));
    expectNear(ship.drawn.position, vec3(110, 0, 0), 1e-4f);
    expectNear(ship.current.position, vec3(110, 0, 0), 1e-4f);
    expectNear(ship.previous.axes, host.drawn.axes, 0);
    host.flags |= 0x40;
    ship.drawn.position = vec3(1, 2, 3);
    EXPECT_FALSE(placeLaunchingShip(*world, 5));
    EXPECT_EQ(ship.drawn.position.x, 1.0f);
    // Landing, once past its third step.
    ship.orders[0].words[0] = 8;
    ship.order_state.landing_steps = 4;
    host.flags = 0;
    EXPECT_TRUE(placeLaunchingShip(*world, 5));
    ship.order_state.landing_steps = 3;
    EXPECT_FALSE(placeLaunchingShip(*world, 5));
    ship.order_count = 0;
    EXPECT_FALSE(placeLaunchingShip(*world, 5));
}

TEST(ObjectPoses, LookingStraightUpPitchesNinetyDegrees) {
    const Pose up = lookAtFrame(vec3(5, 5, 5), vec3(5, -10, 5));
    expectNear(up.axes.column(2), vec3(0, -1, 0));
    expectNear(up.axes.column(0), vec3(1, 0, 0));
    EXPECT_EQ(up.position.x, 5.0f);
}
