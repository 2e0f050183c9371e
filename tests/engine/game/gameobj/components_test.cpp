#include <gtest/gtest.h>

#include "engine/game/gameobj/components.h"
#include "object_world.h"

namespace {

using namespace engine;
using object_world::TestWorld;

// A capital ship: a hull with two components below it, one of them carrying a third.
struct CapitalWorld : TestWorld {
    CapitalWorld() {
        specs = {{"hull", -1, 0, 0, 0, 10}, {"Dark Low Body", 0, 0, 0, 5, 4, 0.5f, 2},
                 {"bridge", 0, 0, 2, 0, 1, 0.5f, 2 | (1u << 12)}, {"mast", 1, 0, 1, 0, 1, 0.5f, 2}};
        model = model_fixture::makeModel(specs);
        model.header.bytes[20] = 1;  // a model with components
    }
    GameObject& created(std::uint32_t type) {
        auto slot = create(type);
        EXPECT_TRUE(slot);
        return world->objects[*slot];
    }
};

TEST(Components, ACapitalShipListsItsDestructibleNodes) {
    CapitalWorld t;
    GameObject& object = t.created(12);
    EXPECT_EQ(object.flags & 0x400002u, 0x400002u);
    ASSERT_EQ(object.component_count, 3);
    EXPECT_EQ(object.components[0], &object.instance.nodes[1]);
    EXPECT_EQ(object.components[2], &object.instance.nodes[3]);
    EXPECT_EQ(object.instance.nodes[1].other_state[0], 1);
    EXPECT_EQ(object.instance.nodes[2].other_state[1], 1);
    EXPECT_EQ(object.instance.nodes[1].other_state[1], 0);
    EXPECT_TRUE(anyNodeIntact(object));
}

TEST(Components, TheDarkReignWeighsItsLowBodyTwice) {
    CapitalWorld plain;
    const float mass = plain.created(12).mass;
    CapitalWorld dark;
    GameObject& object = dark.created(68);
    EXPECT_FLOAT_EQ(object.mass, mass + 4);
}

TEST(Components, FindModelNodeSkipsDestroyedNodes) {
    CapitalWorld t;
    GameObject& object = t.created(12);
    auto found = findModelNode(object.instance, "bridge");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->instance, &object.instance);
    EXPECT_EQ(found->node, 2u);
    object.instance.nodes[2].destroyed = 1;
    EXPECT_FALSE(findModelNode(object.instance, "bridge"));
    EXPECT_FALSE(findModelNode(object.instance, "nothing"));
}

TEST(Components, ThePassDestroysComponentsBelowZeroAndMarksThemKnockedOut) {
    CapitalWorld t;
    GameObject& object = t.created(12);
    object.instance.nodes[1].hit_points = -1;
    checkDestroyedComponents(object);  // no mark: nothing happens
    EXPECT_EQ(object.instance.nodes[1].destroyed, 0);
    object.destroyed_component = 1;
    checkDestroyedComponents(object);
    EXPECT_EQ(object.destroyed_component, 0);
    EXPECT_EQ(object.instance.nodes[1].knocked_out, 1);
    EXPECT_EQ(object.instance.nodes[1].destroyed, 1);
    EXPECT_EQ(object.instance.nodes[3].destroyed, 1);  // the mast stands on it
    EXPECT_EQ(object.components[0], nullptr);
    EXPECT_EQ(object.instance.nodes[2].destroyed, 0);
    EXPECT_TRUE(anyNodeIntact(object));
    EXPECT_EQ(destroyNamedComponents(object, "bridge"), 1);
    EXPECT_FALSE(anyNodeIntact(object));
}

TEST(Components, SetNodeSubtreeFlagReachesEveryNodeBelow) {
    CapitalWorld t;
    GameObject& object = t.created(12);
    setNodeSubtreeFlag(object.instance, 1, 0x100, true);
    EXPECT_EQ(object.instance.nodes[1].part_flags & 0x100, 0x100u);
    EXPECT_EQ(object.instance.nodes[3].part_flags & 0x100, 0x100u);
    EXPECT_EQ(object.instance.nodes[2].part_flags & 0x100, 0u);
    setNodeSubtreeFlag(object.instance, 0, 0x100, false);
    for (std::uint64_t k = 0; k < 4; ++k) EXPECT_EQ(object.instance.nodes[k].part_flags & 0x100, 0u) << k;
}

TEST(Components, TheIntactCapitalsAreCollectedWhenAsked) {
    CapitalWorld t;
    t.world->collect_capitals = 1;
    auto slot = t.create(12);
    ASSERT_TRUE(slot);
    EXPECT_EQ(t.world->intact_capital_count, 1u);
    EXPECT_EQ(t.world->intact_capitals[0], *slot);
}

}  // namespace
