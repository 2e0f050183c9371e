#include <gtest/gtest.h>

#include <cmath>

#include "engine/game/gameobj/node_animation.h"
#include "support/frame_expect.h"
#include "model_fixture.h"
#include "support/counting_allocator.h"

using namespace engine;
using test_support::expectNear;
using namespace model_fixture;
using test_support::CountingAllocator;

namespace {

// An instance of `specs` whose first node plays `clips`; released with the fixture.
struct Posed {
    CountingAllocator allocator;
    std::vector<PartSpec> specs;
    formats::ShpModel model;
    std::unique_ptr<ModelRenderData> data;
    ModelInstance instance;

    explicit Posed(std::vector<PartSpec> s, std::vector<formats::AnimationClip> clips = {}) : specs(std::move(s)) {
        model = makeModel(specs);
        model.parts[0].animation_clips = std::move(clips);
        data = makeRenderData(specs, allocator);
        instance = *buildModelInstance(allocator, model, *data, {}, 0);
    }
    ~Posed() { releaseModelInstance(instance, allocator); }
    ModelNode& node(std::uint64_t k) { return instance.nodes[k]; }
};

}  // namespace

TEST(NodeAnimation, KeysBlendByTime) {
    // Keys at 0, 10 and 20 turning x by 0.2, 0.4, 0.8 (y twice that) and moving x by 1, 2, 4.
    Posed p({{"arm"}}, {clip("swing", {{0, 0.2f, 1}, {10, 0.4f, 2}, {20, 0.8f, 4}})});
    struct Case {
        float t;
        float angle, offset;
    };
    const Case cases[] = {{5, 0.3f, 1.5f}, {25, 0.8f, 4}, {-3, 0.2f, 1}, {0, 0.2f, 1}, {20, 0.8f, 4}, {15, 0.6f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        animateModelNode(p.instance, 0, c.t);
        EXPECT_NEAR(p.node(0).anim_rotation.x, c.angle, 1e-6);
        EXPECT_NEAR(p.node(0).anim_rotation.y, 2 * c.angle, 1e-6);
        EXPECT_NEAR(p.node(0).anim_offset.x, c.offset, 1e-6);
    }
}

TEST(NodeAnimation, AFirstKeyAfterZeroBlendsInFromRest) {
    Posed p({{"arm"}}, {clip("open", {{8, 0.4f, 2}})});
    animateModelNode(p.instance, 0, 2);
    EXPECT_FLOAT_EQ(p.node(0).anim_rotation.x, 0.1f);
    EXPECT_FLOAT_EQ(p.node(0).anim_offset.x, 0.5f);
    EXPECT_EQ(p.node(0).moved, 1);
    EXPECT_EQ(p.node(0).moved_for_draw, 1);
}

TEST(NodeAnimation, NoAnimationLeavesTheAimAnglesAndThePartsPlace) {
    Posed p({{"base"}, {"arm", 0, 1, 2, 3}});
    p.node(1).aim_angles = vec3(0, 0, 0.5f);
    p.node(1).current_animation = 3;
    animateModelNode(p.instance, 1, 4);
    EXPECT_EQ(p.node(1).anim_rotation.z, 0.0f);
    // (B − P), turned only by the aim angles about the pivot at the part's own origin.
    expectNear(p.node(1).transform.position, vec3(1, 2, 3));
    expectNear(p.node(1).transform.axes.column(0), vec3(std::cos(0.5f), std::sin(0.5f), 0));
    expectNear(p.node(1).angles, vec3(0, 0, 0.5f));
}

TEST(NodeAnimation, AimedAxesAndMirroring) {
    Posed p({{"turret"}}, {clip("spin", {{0, 0.3f, 0}})});
    p.node(0).aim_axes = {0, 1, 0};
    p.node(0).aim_angles = vec3(0, 0.25f, 0);
    animateModelNode(p.instance, 0, 0);
    EXPECT_EQ(p.node(0).anim_rotation.y, 0.0f);
    expectNear(p.node(0).angles, vec3(0.3f, 0.25f, 0));

    Posed m({{"gun"}});
    m.node(0).aim_mirrored = 1;
    m.node(0).aim_angles = vec3(0.1f, 0.2f, 0.3f);
    resetNodeTransform(m.instance, 0);
    expectNear(m.node(0).angles, vec3(0.1f, -0.2f, -0.3f), 0);
}

TEST(NodeAnimation, TheTransformTurnsAboutThePivotAndTheBaseFrame) {
    Posed p({{"root"}});
    ModelNode& node = p.node(0);
    node.base_position = vec3(5, 0, 0);
    node.pivot = vec3(1, 0, 0);
    const Pose pose = updateNodeTransform(p.instance, 0, vec3(0, 0, 1.5707964f), vec3(0, 0, 0));
    // The part's pivot stays where it was; its origin swings about it.
    expectNear(pose.position + rotateByRows(pose.axes, node.pivot), vec3(6, 0, 0));
    // A base frame turned about z makes an x angle turn about the part's own x axis.
    node.base_frame = matrixFromAngles(0, 0, 1.5707964f);
    node.pivot = vec3(0, 0, 0);
    const Pose turned = updateNodeTransform(p.instance, 0, vec3(0.5f, 0, 0), vec3(0, 0, 0));
    const Mat3 expected = composeRotations(composeRotations(transpose(node.base_frame), matrixFromAngles(0.5f, 0, 0)),
                                           node.base_frame);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(turned.axes.m[r][c], expected.m[r][c], 1e-6);
    // A root's reference point is the instance's centre.
    p.instance.centre_shift = vec3(1, 1, 1);
    expectNear(updateNodeTransform(p.instance, 0, {}, {}).position, vec3(4, -1, -1));
}

TEST(NodeTurning, LimitsTable) {
    struct Case {
        const char* what;
        float lo, hi;  // degrees, all three axes
        float start, delta;
        float expected;
    };
    const Case cases[] = {
        {"held at the upper limit", -30, 30, 0.5f, 0.1f, 0.5235988f},
        {"held at the lower limit", -30, 30, -0.5f, -0.1f, -0.5235988f},
        {"within the limits", -30, 30, 0.1f, 0.1f, 0.2f},
        {"equal limits wrap above π", 0, 0, 3.0f, 0.5f, 3.5f - 6.2831855f},
        {"equal limits wrap below −π", 5, 5, -3.0f, -0.5f, -3.5f + 6.2831855f},
        {"exactly π stays", 0, 0, 3.1415927f, 0, 3.1415927f},
        {"reversed limits end at the upper", 20, 10, 0.0f, 0, 10 * 0.017453292f},
        {"reversed limits from below", 20, 10, -1.0f, 0, 10 * 0.017453292f},
        {"reversed limits from above", 20, 10, 1.0f, 0, 10 * 0.017453292f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Posed p({{"turret"}});
        ModelNode& node = p.node(0);
        node.part_vector_a = vec3(c.lo, c.lo, c.lo);
        node.part_vector_b = vec3(c.hi, c.hi, c.hi);
        node.aim_angles = vec3(c.start, c.start, c.start);
        offsetNodeAngles(p.instance, 0, vec3(c.delta, c.delta, c.delta));
        EXPECT_EQ(node.aim_angles.x, c.expected);
        EXPECT_EQ(node.aim_angles.y, c.expected);
        EXPECT_EQ(node.aim_angles.z, c.expected);
    }
}

TEST(NodeTurning, OffsettingLeavesTheTransformAndTurningRebuildsIt) {
    Posed p({{"turret"}}, {clip("sway", {{0, 0.3f, 0.5f}})});
    ModelNode& node = p.node(0);
    node.aim_axes = {0, 1, 0};
    animateModelNode(p.instance, 0, 0);
    node.moved = node.moved_for_draw = 0;
    const Pose before = node.transform;
    offsetNodeAngles(p.instance, 0, vec3(0, 0.2f, 0));
    EXPECT_EQ(node.transform.axes, before.axes);
    EXPECT_EQ(node.moved, 0);
    node.anim_rotation.y = 0.7f;  // a key-frame turn about the aimed axis is dropped
    turnNode(p.instance, 0, vec3(0, 0.1f, 0));
    EXPECT_EQ(node.anim_rotation.y, 0.0f);
    EXPECT_NEAR(node.angles.y, 0.3f, 1e-6);
    EXPECT_NEAR(node.angles.x, 0.3f, 1e-6);
    EXPECT_EQ(node.offset.x, 0.5f);
    EXPECT_EQ(node.moved, 1);
    EXPECT_EQ(node.moved_for_draw, 1);
    const Pose expected = updateNodeTransform(p.instance, 0, node.angles, node.offset);
    EXPECT_EQ(node.transform.axes, expected.axes);
}

TEST(NodeTurning, TurningMarksTheNodeAndItsAncestorsOnce) {
    Posed p({{"hull"}, {"mount", 0}, {"barrel", 1}, {"other"}});
    turnNode(p.instance, 2, vec3(0.1f, 0, 0));
    EXPECT_EQ(p.node(0).animated, 1);
    EXPECT_EQ(p.node(1).animated, 1);
    EXPECT_EQ(p.node(2).animated, 1);
    EXPECT_EQ(p.node(3).animated, 0);
    // Already marked: no ancestor is walked.
    p.node(0).animated = 0;
    turnNode(p.instance, 2, vec3(0.1f, 0, 0));
    EXPECT_EQ(p.node(0).animated, 0);
}

TEST(NodeTurning, AParentCycleMarksNoMoreNodesThanThereAre) {
    Posed p({{"a", 1}, {"b", 0}});
    turnNode(p.instance, 0, vec3(0.1f, 0, 0));
    EXPECT_EQ(p.node(0).animated, 1);
    EXPECT_EQ(p.node(1).animated, 1);
}
