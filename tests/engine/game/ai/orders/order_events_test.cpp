#include <gtest/gtest.h>

#include "engine/game/ai/orders/order_flight.h"
#include "mission_vm_fixture.h"

using namespace vm_fixture;

namespace {

// Ship 0 (the player's) and ship 1, each with a trigger on every condition raised here.
void withReadyTriggers(Machine& m) {
    m.mission.globals = {{"g", 0}};
    Code c = storing();
    c.emit(O::return_);
    const std::uint16_t at = m.addBlock(c);
    m.mission.ships = {shipOf(0, 255), shipOf(1, 255)};
    for (std::uint8_t condition : {8, 9, 11}) m.mission.triggers.push_back({condition, 0, at});
    for (std::uint8_t condition : {8, 9, 11}) m.mission.triggers.push_back({condition, 0, at});
    m.mission.objects = {{0, 3, 0}, {0, 3, 3}};
    m.build();
}

TEST(OrderEvents, JumpedInNamesTheShipByItsRecord) {
    Machine m;
    withReadyTriggers(m);
    engine::raiseJumpedIn(m.context, 1);
    ASSERT_EQ(m.events->count, 1u);
    EXPECT_EQ(m.events->events[0].condition, 9);
    EXPECT_EQ(m.events->events[0].ship, 1);
    EXPECT_EQ(m.events->events[0].values[0], m.ship(1));
    // A slot past the mission's ships, or no machine at all, raises nothing.
    engine::raiseJumpedIn(m.context, 5);
    m.context.mission = nullptr;
    engine::raiseJumpedIn(m.context, 1);
    EXPECT_EQ(m.events->count, 1u);
}

TEST(OrderEvents, PlayerReadyGoesToThePlayersTriggers) {
    Machine m;
    withReadyTriggers(m);
    m.world->player_slot = 0;
    engine::raisePlayerReady(m.context, engine::PlayerReady::jump);
    engine::raisePlayerReady(m.context, engine::PlayerReady::warp);
    ASSERT_EQ(m.events->count, 2u);
    EXPECT_EQ(m.events->events[0].condition, 8);
    EXPECT_EQ(m.events->events[1].condition, 11);
    EXPECT_EQ(m.events->events[0].ship, 0);
}

}  // namespace
