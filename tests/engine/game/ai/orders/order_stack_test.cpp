#include "engine/game/ai/orders/order_stack.h"

#include <gtest/gtest.h>

#include "order_fixture.h"
#include "support/log_capture.h"

namespace {

using namespace engine;
using order_test::OrderWorld;
using order_test::RecordedEvent;

constexpr Order fly = 6, land = 8, toggle_cloak = 16, warp_out = 5, dock = 109, explode = 11, fight = 105, escort = 9;

TEST(OrderStack, SameOrderAndTargetOnTopIsTakenAndNothingRestarts) {
    OrderWorld w;
    w.world->order_serial = 0;
    w.pushStarted(7, fight, {0, 3, -1});
    w.ship(7).orders[0].words[5] = 42;
    w.ship(7).order_work[0] = 9;
    EXPECT_EQ(orderPush(w.context, 7, fight, {0, 3, -1}), OrderPushed::taken);
    EXPECT_EQ(w.ship(7).order_count, 1);
    EXPECT_EQ(w.ship(7).orders[0].words[5], 42);
    EXPECT_EQ(w.ship(7).order_work[0], 9u);
    EXPECT_EQ(w.ship(7).order_starting, 0);
    EXPECT_TRUE(w.hooks.events.empty());
}

TEST(OrderStack, PriorityZeroGivesWayWithItsExitAndEnding) {
    OrderWorld w;
    w.pushStarted(7, fight, {0, 3, -1});
    EXPECT_EQ(orderPush(w.context, 7, fight, {0, 3, 2}), OrderPushed::taken);
    EXPECT_EQ(w.ship(7).order_count, 2);
    EXPECT_EQ(entryTarget(w.ship(7).orders[0]).component, 2);
    EXPECT_EQ(w.hooks.events, (std::vector<RecordedEvent>{{OrderEvent::order_ended, 7, fight}}));
    EXPECT_EQ(w.ship(7).order_starting, 1);

    // When the covering order pops, Fight starts again.
    w.ship(7).order_starting = 0;
    EXPECT_TRUE(popOrderStack(w.context, 7));
    EXPECT_EQ(w.top(7), fight);
    EXPECT_EQ(w.ship(7).order_starting, 1);
}

TEST(OrderStack, EqualPriorityIsAConflictAndTheWarningNamesBoth) {
    OrderWorld w;
    test_support::LogCapture log;
    w.pushStarted(7, dock, {0, 2, -1});
    pushOrderOrWarn(w.context, 7, land, {0, 2, -1});
    EXPECT_EQ(w.ship(7).order_count, 1);
    EXPECT_EQ(w.top(7), dock);
    EXPECT_TRUE(log.contains("Cannot set ai Land on ship 7: Still Dock")) << log.text();
    EXPECT_TRUE(w.hooks.events.empty());
}

TEST(OrderStack, WarningNamesOrdersWithoutADisplayNameByTheirOwnName) {
    OrderWorld w;
    test_support::LogCapture log;
    w.pushStarted(4, dock);
    warnOrderRefused(*w.world, 4, 3);
    warnOrderRefused(*w.world, 4, 250);
    EXPECT_TRUE(log.contains("Cannot set ai launch_jack_hammer on ship 4: Still Dock"));
    EXPECT_TRUE(log.contains("Cannot set ai order 250 on ship 4: Still Dock"));
}

TEST(OrderStack, ExplodeClearsTheWayEvenOverExplode) {
    OrderWorld w;
    w.pushStarted(3, explode);
    EXPECT_EQ(orderPush(w.context, 3, explode, {0, 1, -1}), OrderPushed::taken);
    EXPECT_EQ(w.ship(3).order_count, 2);
    EXPECT_EQ(w.hooks.events.size(), 1u);
}

TEST(OrderStack, AnyOrderCoversOneThatHasNotStarted) {
    OrderWorld w;
    orderPush(w.context, 3, dock, {});
    EXPECT_EQ(orderPush(w.context, 3, land, {}), OrderPushed::taken);
    EXPECT_TRUE(w.hooks.events.empty());
}

TEST(OrderStack, OneShotOverFightKeepsFightsWork) {
    OrderWorld w;
    w.pushStarted(5, fight, {0, 9, -1});
    w.ship(5).order_work[3] = 77;
    w.ship(5).combat_target = 9;
    EXPECT_EQ(orderPush(w.context, 5, toggle_cloak, {}), OrderPushed::taken);
    EXPECT_EQ(w.ship(5).order_starting, 0);
    EXPECT_TRUE(popOrderStack(w.context, 5));
    EXPECT_EQ(w.top(5), fight);
    EXPECT_EQ(w.ship(5).order_work[3], 77u);
    EXPECT_EQ(w.ship(5).combat_target, 9);
    EXPECT_EQ(w.ship(5).order_starting, 0);
    // Only the one-shot order itself ended; Fight never gave way.
    EXPECT_EQ(w.hooks.events, (std::vector<RecordedEvent>{{OrderEvent::order_ended, 5, toggle_cloak}}));
}

TEST(OrderStack, TwentyFirstEntryRefusedUnlessADuplicateLiesBelow) {
    OrderWorld w;
    for (std::uint16_t i = 0; i < 20; ++i) orderPush(w.context, 2, escort, {0, i, -1});
    ASSERT_EQ(w.ship(2).order_count, 20);
    EXPECT_EQ(orderPush(w.context, 2, escort, {0, 100, -1}), OrderPushed::refused);
    EXPECT_EQ(w.ship(2).order_count, 20);
    EXPECT_EQ(orderPush(w.context, 2, escort, {0, 4, -1}), OrderPushed::taken);
    EXPECT_EQ(w.ship(2).order_count, 20);
    EXPECT_EQ(entryTarget(w.ship(2).orders[0]).index, 4);
    EXPECT_EQ(entryTarget(w.ship(2).orders[1]).index, 19);
}

TEST(OrderStack, PushSerialsComeFromTheWorldsCounter) {
    OrderWorld w;
    orderPush(w.context, 1, escort, {});
    EXPECT_EQ(entryPushSerial(w.ship(1).orders[0]), 0);
    w.world->order_serial = 0;
    orderPush(w.context, 2, escort, {});
    orderPush(w.context, 3, escort, {});
    EXPECT_EQ(entryPushSerial(w.ship(3).orders[0]), 1);
    EXPECT_EQ(*w.world->order_serial, 2u);
}

TEST(OrderStack, PlayersShipTakesOnlyOrdersForPlayers) {
    OrderWorld w;
    w.world->player_ship_count = 1;
    EXPECT_EQ(orderPush(w.context, 0, fly, {}), OrderPushed::refused);
    EXPECT_EQ(orderPush(w.context, 0, 60, {}), OrderPushed::refused);
    EXPECT_EQ(orderPush(w.context, 0, fight, {}), OrderPushed::taken);
    EXPECT_EQ(orderPush(w.context, 0, warp_out, {}), OrderPushed::taken);
    EXPECT_EQ(orderPush(w.context, 1, fly, {}), OrderPushed::taken);
}

TEST(OrderStack, ExplodingOrEjectedObjectsTakeNoOrders) {
    OrderWorld w;
    for (const std::uint32_t flag : {0x40u, 0x800u, 0x10000000u}) {
        w.ship(6).flags = flag;
        EXPECT_EQ(orderPush(w.context, 6, explode, {}), OrderPushed::refused);
        EXPECT_EQ(makeWayForOrder(w.context, 6, 0, false).value(), false);
    }
}

TEST(OrderStack, HandlersOfThePushHookCanTakeItOver) {
    OrderWorld w;
    w.hooks.enabled = {hook_order_push};
    w.hooks.take_over = true;
    EXPECT_EQ(orderPush(w.context, 6, fly, {}), OrderPushed::refused);
    EXPECT_EQ(w.ship(6).order_count, 0);
    w.hooks.take_over = false;
    EXPECT_EQ(orderPush(w.context, 6, fly, {}), OrderPushed::taken);
    EXPECT_EQ(w.hooks.dispatched, (std::vector<std::uint16_t>{hook_order_push, hook_order_push}));
    EXPECT_FALSE(w.hooks.continuation_running);
}

TEST(OrderStack, RemoveObjectEndsOnlyTheStartedTopOrder) {
    OrderWorld w;
    w.hooks.enabled = {hook_order_pop};
    orderPush(w.context, 8, escort, {0, 1, -1});
    orderPush(w.context, 8, fly, {0, 2, -1});
    w.pushStarted(8, fight, {0, 3, -1});
    const std::uint32_t generation = w.world->object_generations[8];
    removeObject(w.context, 8);
    EXPECT_EQ(w.hooks.events, (std::vector<RecordedEvent>{{OrderEvent::object_removed, 8, 0}, {OrderEvent::order_ended, 8, fight}}));
    EXPECT_EQ(w.ship(8).order_count, 0);
    EXPECT_EQ(w.world->object_generations[8], generation + 1);
    EXPECT_EQ(w.ship(8).ship_type, empty_ship_type);
    EXPECT_EQ(w.ship(8).flags & 0x27Cu, 0x7Cu);

    w.hooks.events.clear();
    removeObject(w.context, 8);
    EXPECT_TRUE(w.hooks.events.empty());
}

TEST(OrderStack, ResolvedTargets) {
    const MissionSections sections{4, 2};
    struct Case { const char* what; TargetView view; Target expected; };
    const Case cases[] = {
        {"unchanged object", {3, std::nullopt, std::nullopt, std::nullopt, {0, 3, -1}}, {0, 3, -1}},
        {"object changed", {5, 1, std::nullopt, std::nullopt, {0, 3, -1}}, {0, 5, 1}},
        {"group wins over squad", {std::nullopt, std::nullopt, 2, 1, {0, 3, -1}}, {1, 2, -1}},
        {"squad", {std::nullopt, std::nullopt, std::nullopt, 1, {0, 0xFFFF, -1}}, {2, 1, -1}},
        {"nothing left", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {0, 3, -1}}, {0, 0xFFFF, -1}},
        {"slot 400", {400, std::nullopt, std::nullopt, std::nullopt, {0, 0xFFFF, -1}}, {0, 0xFFFF, -1}},
        {"slot 399", {399, std::nullopt, std::nullopt, std::nullopt, {0, 0xFFFF, -1}}, {0, 399, -1}},
        {"group past the mission's", {std::nullopt, std::nullopt, 4, std::nullopt, {0, 0xFFFF, -1}}, {1, 0xFFFF, -1}},
        {"squad past the mission's", {std::nullopt, std::nullopt, std::nullopt, 2, {0, 0xFFFF, -1}}, {2, 0xFFFF, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(resolveOrderTarget(c.view, sections), c.expected);
    }
}

}  // namespace
