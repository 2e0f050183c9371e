#include <gtest/gtest.h>

#include <set>
#include <string>

#include "scripting/api/hook_table.h"

using namespace scripting;

TEST(HookTable, EveryNumberRoundTripsThroughItsName) {
    std::set<std::string_view> names;
    for (std::size_t n = 0; n < hook_count; ++n) {
        const std::string_view name = hookName(Hook(n));
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second);
        EXPECT_EQ(hookByName(name), std::optional<Hook>(Hook(n)));
    }
    EXPECT_EQ(hookName(0), "object_damage");
    EXPECT_EQ(hookName(88), "player_controls");
    EXPECT_EQ(hookName(168), "trigger_fired");
}

TEST(HookTable, NamesAreMatchedExactly) {
    struct Case {
        std::string_view name;
        std::optional<Hook> expected;
    };
    const Case cases[] = {
        {"docked", Hook(157)},
        {"order_immediately_set_ship_to_zero_velocity_and_rotation", Hook(86)},
        {"object_damage", Hook(0)},
        {"Object_damage", std::nullopt},
        {"object_damage ", std::nullopt},
        {"object", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hookByName(c.name), c.expected);
    }
}

TEST(HookTable, GroupsDecideEventsAndKinds) {
    EXPECT_FALSE(hookIsEvent(*hookByName("medal_ceremony")));
    EXPECT_TRUE(hookIsEvent(*hookByName("shot_at")));
    for (std::size_t n = 0; n < hook_count; ++n) {
        const HookKind expected = n <= 133 ? 0 : n <= 136 ? 1 : n <= 159 ? 2 : 3;
        EXPECT_EQ(hookEntry(Hook(n)).kind, expected) << n;
        EXPECT_EQ(hookIsEvent(Hook(n)), n >= 137) << n;
    }
}

TEST(HookTable, ExactlyTenHooksConcernNoObject) {
    std::set<std::string_view> none;
    for (std::size_t n = 0; n < hook_count; ++n) {
        if (!hookEntry(Hook(n)).concerns_object) none.insert(hookName(Hook(n)));
    }
    const std::set<std::string_view> expected = {"radio_say",       "permission_to_land", "vm_command",
                                                 "restart_screen",  "mission_lost",       "career_over",
                                                 "medal_ceremony",  "camera_reached",     "mission_started",
                                                 "mission_ended"};
    EXPECT_EQ(none, expected);
}
