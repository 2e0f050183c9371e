#include <gtest/gtest.h>

#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/world.h"
#include "support/frame_expect.h"
#include "model_fixture.h"
#include "support/counting_allocator.h"

using namespace engine;
using test_support::expectNear;
using namespace model_fixture;
using test_support::CountingAllocator;

namespace {

// A hull with a mount at (0, -2, 0) and a barrel 3 ahead of the mount, each posed at rest; a
// second model of the same shape hangs on the barrel 1 to the right.
struct Tree {
    CountingAllocator allocator;
    std::vector<PartSpec> specs = {{"hull"}, {"mount", 0, 0, -2, 0}, {"barrel", 1, 0, -2, 3}};
    formats::ShpModel model = makeModel(specs);
    std::unique_ptr<ModelRenderData> data = makeRenderData(specs, allocator);
    ModelInstance root = posed();
    ModelInstance hung = posed();
    SubModel sub;

    Tree() {
        sub.position = vec3(1, 0, 0);
        sub.instance = &hung;
        sub.part_index = 2;
        root.sub_models.items = &sub;
        root.sub_models.count = 1;
    }
    ~Tree() {
        root.sub_models = {};
        releaseModelInstance(root, allocator);
        releaseModelInstance(hung, allocator);
    }
    ModelInstance posed() {
        ModelInstance instance = *buildModelInstance(allocator, model, *data, {}, 0);
        for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
            animateModelNode(instance, k, 0);
            instance.nodes[k].previous_transform = instance.nodes[k].transform;
        }
        return instance;
    }
};

}  // namespace

TEST(NodeTransforms, SceneTransformsPlaceNodesAndHungModels) {
    Tree t;
    const Mat3 turn = matrixFromAngles(0, 1.5707964f, 0);  // z ahead becomes x
    updateSceneTransforms(t.root, vec3(100, 0, 0), turn);
    EXPECT_EQ(t.root.origin.x, 100.0f);
    EXPECT_EQ(t.root.axes, turn);
    expectNear(t.root.nodes[1].world_position, vec3(100, -2, 0));
    expectNear(t.root.nodes[2].world_position, vec3(103, -2, 0));
    // The hung model's origin sits 1 to the barrel's right, turned with it.
    expectNear(t.hung.origin, vec3(103, -2, -1));
    expectNear(t.hung.nodes[2].world_position, vec3(106, -4, -1));
}

TEST(NodeTransforms, AnIdentityDiagonalTakesTheParentsAxesBitForBit) {
    Tree t;
    const Pose parent{vec3(1, 2, 3), matrixFromAngles(0.3f, 0.2f, 0.1f)};
    const Pose composed = composeNodeMatrix(t.root.nodes[1], parent);
    EXPECT_EQ(composed.axes, parent.axes);
    t.root.nodes[1].transform.axes = matrixFromAngles(0.5f, 0, 0);
    EXPECT_NE(composeNodeMatrix(t.root.nodes[1], parent).axes, parent.axes);
}

TEST(NodeTransforms, AParentListedAfterItsChildComposesOnTheLastCallsFrame) {
    Tree t;
    updateSceneTransforms(t.root, vec3(0, 0, 0), Mat3{});
    std::swap(t.root.node_order[1], t.root.node_order[2]);  // barrel before its mount
    t.root.nodes[1].transform.position = vec3(0, -5, 0);
    updateSceneTransforms(t.root, vec3(0, 0, 0), Mat3{});
    expectNear(t.root.nodes[2].world_position, vec3(0, -2, 3));
    expectNear(t.root.nodes[1].world_position, vec3(0, -5, 0));
}

TEST(NodeTransforms, UpChainUsesTheTicksFramesAndStopsOnALoop) {
    Tree t;
    expectNear(nodeMatrixUpChain({t.root.nodes.items, 3}, 2, true).position, vec3(0, -2, 3));
    t.root.nodes[2].transform.position = vec3(0, 0, 9);
    expectNear(nodeMatrixUpChain({t.root.nodes.items, 3}, 2, true).position, vec3(0, -2, 9));
    expectNear(nodeMatrixUpChain({t.root.nodes.items, 3}, 2, false).position, vec3(0, -2, 3));
    EXPECT_EQ(nodeMatrixUpChain({}, 0, true).axes, Mat3{});
    // hull → barrel → mount → hull ...: three steps and no more.
    t.root.nodes[0].has_parent = 1;
    t.root.nodes[0].parent = 2;
    t.root.nodes[0].transform.position = vec3(100, 0, 0);
    expectNear(nodeMatrixUpChain({t.root.nodes.items, 3}, 2, true).position, vec3(100, -2, 9));
    // Three parents climbed from the barrel end on the barrel again, composed onto the base.
    expectNear(nodeWorldMatrix(t.root, 2, Pose{}, 3).position, vec3(100, -2, 18));
    expectNear(nodeWorldMatrix(t.root, 2, Pose{}, 1).position, vec3(0, -2, 9));
}

TEST(NodeTransforms, WorldFramesOfNodesOnHungModels) {
    Tree t;
    const Pose frame{vec3(10, 0, 0), Mat3{}};
    const auto barrel = nodeWorldFrame(t.root, frame, t.hung, 2, true);
    ASSERT_TRUE(barrel);
    expectNear(barrel->position, vec3(11, -4, 6));
    expectNear(nodeWorldFrame(t.root, frame, t.root, 1, true)->position, vec3(10, -2, 0));
    ModelInstance stranger;
    EXPECT_FALSE(nodeWorldFrame(t.root, frame, stranger, 0, true));
    // A carried instance counts only while live.
    t.root.sub_models = {};
    CarriedInstance carried;
    carried.instance = &t.hung;
    carried.part_index = 1;
    t.root.carried = {&carried, 1};
    EXPECT_FALSE(nodeWorldFrame(t.root, frame, t.hung, 0, true));
    carried.live = 1;
    expectNear(nodeWorldFrame(t.root, frame, t.hung, 0, true)->position, vec3(10, -2, 0));
    t.root.carried = {};
}

TEST(NodeTransforms, FindingInstancesAndNodes) {
    Tree t;
    EXPECT_EQ(findAttachedInstance(t.root, &t.root), &t.root);
    EXPECT_EQ(findAttachedInstance(t.root, &t.hung), &t.hung);
    // By model, the root comes before any hung model built from the same one.
    EXPECT_EQ(findAttachedInstance(t.root, &t.model), &t.root);
    EXPECT_EQ(findAttachedInstance(t.root, &t.specs), nullptr);
    const auto found = locateNode(t.root, &t.hung.nodes[1]);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->instance, &t.hung);
    EXPECT_EQ(found->node, 1u);
    ModelNode stray;
    EXPECT_FALSE(locateNode(t.root, &stray));
    // A hung model naming a node past the count is never searched.
    t.sub.part_index = 3;
    EXPECT_FALSE(locateNode(t.root, &t.hung.nodes[1]));
}

TEST(NodeTransforms, ATunnelRidingAnObjectFacesBack) {
    auto world = std::make_unique<World>();
    TunnelEffect tunnel;
    tunnel.rides_object = 1;
    tunnel.object_slot = 6;
    tunnel.offset = vec3(0, 0, 10);
    const Pose pose = poseFromObject(tunnel, *world);
    expectNear(pose.position, vec3(0, 0, 10));
    expectNear(pose.axes.column(2), vec3(0, 0, -1));
    expectNear(pose.axes.column(0), vec3(-1, 0, 0));
    tunnel.rides_object = 0;
    tunnel.pose.position = vec3(5, 5, 5);
    EXPECT_EQ(poseFromObject(tunnel, *world).position.x, 5.0f);
}
