#include "engine/game/ai/orders/order_targets.h"

#include <gtest/gtest.h>

#include "object_world.h"

namespace {

using namespace engine;

TEST(ChangeTarget, ALockedSelectionChangesOnlyWithTheOverride) {
    TargetSelection selection;
    TargetChangeResult r = changeTarget(selection, 0x0304, {8, 1}, true, false, 10, {});
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.next, (TargetChoice{4, {8, 1}, 1, 10}));
    EXPECT_EQ(r.control >> 8 & 0xFF, 4u);

    r = changeTarget(selection, 0, {9, 1}, false, false, 11, {});
    EXPECT_EQ(r.changed, 0);
    EXPECT_EQ(selection.current.target.slot, 8);
    r = changeTarget(selection, 0, {9, 1}, false, true, 11, {});
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.previous.target.slot, 8);
    EXPECT_EQ(selection.current.target.slot, 9);

    selection.aim_point = vec3(1, 2, 3);
    changeTarget(selection, view_external, {9, 1}, false, false, 12, {});
    EXPECT_FALSE(selection.aim_point);
}

TEST(ChangeTargetQueued, RecordsEachChangeInTheRingOfSixteen) {
    TargetSelection selection;
    for (std::uint16_t i = 0; i < 17; ++i) EXPECT_EQ(changeTargetQueued(selection, 0, 3, {0, i, -1}), i + 1u);
    EXPECT_EQ(selection.changes[0].target.index, 16);
    EXPECT_EQ(selection.changes[1].target.index, 1);
}

TEST(TargetPartPosition, TheComponentsNodeFrameOnALiveModel) {
    object_world::TestWorld t;
    t.specs = {{"hull"}, {"turret", 0, 0, 10, 0}};
    t.model = model_fixture::makeModel(t.specs);
    const std::uint16_t slot = *t.create(12);
    GameObject& object = t.world->objects[slot];
    object.drawn.position = vec3(100, 0, 0);
    object.components[0] = &object.instance.nodes[1];
    object.component_count = 1;
    const std::optional<TargetPart> part = targetPartPosition(*t.world, {2, slot, 0});  // the kind is not looked at
    ASSERT_TRUE(part);
    EXPECT_EQ(part->slot, slot);
    EXPECT_EQ(part->node, &object.instance.nodes[1]);
    EXPECT_FLOAT_EQ(part->frame.position.x, 100);
    EXPECT_FLOAT_EQ(part->frame.position.y, 10);

    EXPECT_FALSE(targetPartPosition(*t.world, {0, slot, -1}));
    EXPECT_FALSE(targetPartPosition(*t.world, {0, slot, 1}));
    EXPECT_FALSE(targetPartPosition(*t.world, {0, 400, 0}));
    object.has_instance = 0;
    EXPECT_FALSE(targetPartPosition(*t.world, {0, slot, 0}));
}

}  // namespace
