// The collision boxes of a ship in world space and how deep a point lies inside them.
#include "engine/game/collision/collision_boxes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "carrier_fixture.h"

namespace {

using namespace carrier_fixture;

// A box 2 units wide with the part's own axes.
formats::ShpTreeNode alignedBox(float x, float y, float z) {
    formats::ShpTreeNode node = box(x, y, z);
    for (int i = 0; i < 3; ++i) model_fixture::putF32(node, 4 + 16 * static_cast<std::size_t>(i), 1);
    return node;
}

// The carrier's node 4 stands at (1000, 0, 400) in its drawn frame, its box 20 above it.
Carrier boxedCarrier() {
    return Carrier([](formats::ShpModel& m) {
        m.parts[4].tree_nodes = {alignedBox(0, 20, 0)};
        m.parts[0].tree_nodes = {alignedBox(0, 0, 0)};
    });
}

TEST(CollisionBoxes, APointInsideAGrownBoxIsAsDeepAsItsNearestFace) {
    Carrier c = boxedCarrier();
    const Pose frame = c.object().drawn;
    struct Case {
        const char* what;
        Vec3 point;
        float margin;
        float depth;
    };
    const Case cases[] = {
        {"the centre of node 4's box", vec3(1000, 20, 400), 0, 1},
        {"half way to its top", vec3(1000, 20.5f, 400), 0, 0.5f},
        {"on its face", vec3(1001, 20, 400), 0, 0},
        {"outside, the margin short of it", vec3(1000, 25, 400), 2, -2},
        {"outside, within the margin", vec3(1000, 22, 400), 2, 1},
        {"node 0's box, the deeper of the two", vec3(1000, 0.25f, 0), 0, 0.75f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_NEAR(updateCollisionBoxes(c.object(), frame, k.point, k.margin), k.depth, 1e-4f);
    }
}

TEST(CollisionBoxes, TheBoxesTurnAndMoveWithTheFrameGiven) {
    Carrier c = boxedCarrier();
    Pose frame;
    frame.position = vec3(-50, 10, 5);
    frame.axes = matrixFromAngles(0.3f, 1.1f, -0.4f);
    const Vec3 centre = frameToWorld(frame, vec3(0, 20, 400));
    EXPECT_NEAR(updateCollisionBoxes(c.object(), frame, centre, 0), 1, 1e-3f);
    const auto box = collisionBoxInWorld(c.object(), frame, 4);
    ASSERT_TRUE(box);
    expectNear(box->centre, centre);
    // The box's own y axis is the frame's.
    expectNear(box->orientation.column(1), frame.axes.column(1));
    EXPECT_FALSE(collisionBoxInWorld(c.object(), frame, 1));  // a part without a tree
    EXPECT_FALSE(collisionBoxInWorld(c.object(), frame, 7));  // no such node
}

TEST(CollisionBoxes, MasslessNodesAndShipsWithoutBoxesHoldNothing) {
    Carrier c = boxedCarrier();
    const Pose frame = c.object().drawn;
    c.object().instance.nodes[4].massless = 1;
    EXPECT_LT(updateCollisionBoxes(c.object(), frame, vec3(1000, 20, 400), 0), 0);
    Carrier boxless;
    EXPECT_EQ(updateCollisionBoxes(boxless.object(), frame, vec3(1000, 0, 0), 5), 0);
    GameObject unbuilt;
    EXPECT_EQ(updateCollisionBoxes(unbuilt, frame, vec3(0, 0, 0), 5), 0);
}

}  // namespace
