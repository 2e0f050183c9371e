#include "engine/game/ai/orders/orders.h"

#include <gtest/gtest.h>

namespace {

using namespace engine;

TEST(OrderNames, NamesAndNumbersWithoutOne) {
    struct Case { Order order; std::string_view name; };
    const Case cases[] = {
        {45, "fly_ship_backwards"}, {46, "order 46"}, {99, "order 99"}, {100, "player_control"},
        {122, "deathmatch_dark_reign_target"}, {123, "order 123"}, {201, "order 201"}, {65535, "order -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        std::string out;
        writeOrderName(out, c.order);
        EXPECT_EQ(out, c.name);
    }
}

TEST(OrderTable, SeventyRecordsInTableOrderWithTheirRules) {
    const std::span<const OrderDefinition> table = orderDefinitions();
    ASSERT_EQ(table.size(), 70u);
    EXPECT_EQ(table[0].order, 0);
    EXPECT_EQ(table[45].order, 45);
    EXPECT_EQ(table[46].order, 100);
    EXPECT_EQ(table[69].order, 200);
    EXPECT_EQ(table[69].name, "");
    EXPECT_EQ(gameOrderDefinition(3)->name, "");
    EXPECT_EQ(gameOrderDefinition(105)->name, "Fight");
    EXPECT_EQ(gameOrderDefinition(106)->name, "Eject");
    EXPECT_EQ(gameOrderDefinition(46), nullptr);

    struct Rule { Order order; OrderFlags flags; std::uint32_t priority; bool exit; bool update = true; };
    const Rule rules[] = {
        {4, order_flag::players, 1, false}, {8, order_flag::players, 1, false}, {11, order_flag::players, 99, false},
        {16, order_flag::one_shot, 0, false}, {2, order_flag::one_shot, 0, false}, {30, order_flag::players, 98, false},
        {106, 0, 98, false}, {118, 0, 97, false}, {109, 0, 1, true}, {105, 0, 0, false}, {12, 0, 0, true},
        {6, 0, 0, false}, {117, 0, 1, false}, {121, 0, 0, true},
        // Updates without a body: their hooks stay, their routine doesn't exist.
        {34, order_flag::players, 0, false, false}, {101, 0, 0, false, false}, {122, 0, 0, false, false},
        {200, 0, 0, false, false},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.order);
        const OrderDefinition* definition = gameOrderDefinition(r.order);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->flags & (order_flag::players | order_flag::one_shot), r.flags);
        EXPECT_EQ(definition->priority, r.priority);
        EXPECT_EQ(definition->has_exit, r.exit);
        EXPECT_EQ(definition->has_update, r.update);
    }
}

}  // namespace
