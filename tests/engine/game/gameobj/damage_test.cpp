#include <gtest/gtest.h>

#include "engine/game/gameobj/damage.h"
#include "engine/game/gameobj/world_services.h"
#include "object_world.h"

namespace {

using namespace engine;
using object_world::TestWorld;

struct Order {
    std::uint16_t slot;
    EndingOrder order;
    bool may_spin;
};
std::vector<Order> given_orders;
std::vector<std::pair<std::uint16_t, std::uint16_t>> shot_at_events;

// Installs recording doubles of the orders and the triggers for one test.
struct RecordingServices {
    WorldServices services;
    RecordingServices() {
        given_orders.clear();
        shot_at_events.clear();
        services.give_ending_order = [](const SimContext&, std::uint16_t slot, EndingOrder order, bool may_spin) {
            given_orders.push_back({slot, order, may_spin});
        };
        services.raise_shot_at_event = [](const SimContext&, std::uint16_t slot, std::uint16_t attacker,
                                          std::optional<std::uint8_t>) { shot_at_events.emplace_back(slot, attacker); };
        setWorldServices(&services);
    }
    ~RecordingServices() { setWorldServices(nullptr); }
};

// Two ships made live: the player's ship in slot 0 (friendly) and a hostile in slot 1.
struct DamageWorld : TestWorld {
    RecordingServices services;
    DamageWorld() {
        world->player_slot = 0;
        world->player_ship_count = 1;
        tables->stats[12].armour_rating = 10;
        tables->stats[13].side = 1;
        tables->stats[13].armour_rating = 10;
        (void)create(12);
        (void)create(13);
        (void)create(12);  // a friend in slot 2
    }
    GameObject& object(std::uint16_t slot) { return world->objects[slot]; }
};

TEST(DamageByDifficulty, ScalesBulletsOnHostilesAndEverythingOnThePlayersShip) {
    DamageWorld t;
    struct Case {
        Difficulty difficulty;
        std::uint16_t slot;
        DamageKind kind;
        float expected;
    };
    const Case cases[] = {
        {0, 1, DamageKind::bullet, 15},    {1, 1, DamageKind::bullet, 10},   {2, 1, DamageKind::bullet, 7.5f},
        {0, 1, DamageKind::missile, 10},   {0, 0, DamageKind::bullet, 3.75f}, {1, 0, DamageKind::crash, 5},
        {2, 0, DamageKind::missile, 7.5f}, {0, 2, DamageKind::bullet, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.difficulty << " " << c.slot << " " << static_cast<int>(c.kind));
        t.context.difficulty = c.difficulty;
        EXPECT_FLOAT_EQ(damageByDifficulty(t.context, c.slot, static_cast<std::int32_t>(c.kind), 10), c.expected);
    }
    EXPECT_EQ(damageByDifficulty(t.context, 400, 0, 10), 0);
}

TEST(DamageByDifficulty, AHandlersResultIsWhatTheCallerGetsAndTheContinuationScalesTheRecord) {
    DamageWorld t;
    t.enableHook(hook::damage_by_difficulty);
    t.context.difficulty = 0;
    t.handler = [](HookCall& call) {
        static_cast<DamageByDifficultyRecord*>(call.arguments)->value = 2;
        runHookContinuation(call);
    };
    EXPECT_FLOAT_EQ(damageByDifficulty(t.context, 1, 0, 10), 3);
    t.handler = [](HookCall& call) { *call.result = 42; };
    EXPECT_FLOAT_EQ(damageByDifficulty(t.context, 1, 0, 10), 42);
    t.handler = [](HookCall&) {};  // stopped: the result stays 0
    EXPECT_FLOAT_EQ(damageByDifficulty(t.context, 1, 0, 10), 0);
}

TEST(DamageObject, TheShieldTakesTheHitAndWhatItCouldNotHoldGoesToTheArmourUnscaled) {
    DamageWorld t;
    t.context.difficulty = 1;
    GameObject& hostile = t.object(1);
    hostile.shields.values[2] = 5;
    hostile.armour.values[2] = 100;
    damageObject(t.context, 1, Quadrant::fore, 10, 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(hostile.shields.values[2], -5);
    EXPECT_FLOAT_EQ(hostile.armour.values[2], 97.5f);
    EXPECT_EQ(hostile.last_attacker, 0);
    EXPECT_EQ(hostile.recent_damage, 12.5f);
    ASSERT_EQ(shot_at_events.size(), 2u);  // the armour's and the shield's
    EXPECT_EQ(shot_at_events[0], (std::pair<std::uint16_t, std::uint16_t>{1, 0}));

    hostile.invulnerability = invulnerable_unnamed;
    hostile.shields.values[3] = 5;
    damageObject(t.context, 1, Quadrant::aft, 10, 1, 0, 0);
    EXPECT_FLOAT_EQ(hostile.shields.values[3], 5);

    shot_at_events.clear();
    damageObject(t.context, 1, static_cast<Quadrant>(4), 10, 1, 0, 0);
    damageObject(t.context, 400, Quadrant::fore, 10, 1, 0, 0);
    EXPECT_TRUE(shot_at_events.empty());
}

TEST(DamageObjectArmor, InvulnerabilitySparesTheArmour) {
    DamageWorld t;
    t.context.difficulty = 1;
    GameObject& hostile = t.object(1);
    struct Case {
        std::uint8_t invulnerability;
        float armour;
        std::uint16_t attacker;
        float expected;
    };
    const Case cases[] = {
        {invulnerable_unnamed, 5, 0, 5},     // never changed
        {invulnerable_full, 5, 0, 5},        // a hit that would break it is refused
        {invulnerable_full, 15, 0, 5},       // one that leaves it is taken
        {invulnerable_player_can_hit, 5, 2, 5},  // only a player's ship breaks it
        {invulnerable_player_can_hit, 5, 0, -5},
        {0, 5, 2, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.invulnerability} << " " << c.armour << " " << c.attacker);
        hostile.invulnerability = c.invulnerability;
        hostile.armour.values[0] = c.armour;
        damageObjectArmor(t.context, 1, Quadrant::left, 10, c.attacker, 0);
        EXPECT_FLOAT_EQ(hostile.armour.values[0], c.expected);
    }
}

TEST(DamageObjectArmor, ArmourBelowZeroExplodesTheObjectOrEjectsThePlayer) {
    DamageWorld t;
    t.object(1).armour.values[1] = 1;
    damageObjectArmor(t.context, 1, Quadrant::right, 10, 0, 1);
    ASSERT_EQ(given_orders.size(), 1u);
    EXPECT_EQ(given_orders[0].slot, 1);
    EXPECT_EQ(given_orders[0].order, EndingOrder::explode);
    EXPECT_TRUE(given_orders[0].may_spin);

    given_orders.clear();
    destroyObject(t.context, 0, false, false);
    destroyObject(t.context, 0, true, true);
    ASSERT_EQ(given_orders.size(), 2u);
    EXPECT_EQ(given_orders[0].order, EndingOrder::eject_player);
    EXPECT_EQ(given_orders[1].order, EndingOrder::explode);
    EXPECT_TRUE(given_orders[1].may_spin);
}

TEST(DamageObject, TheContinuationDoesWhatAHandlerLeftInTheRecord) {
    DamageWorld t;
    t.context.difficulty = 1;
    t.enableHook(hook::object_damage);
    t.enableHook(hook::object_destroyed);
    t.handler = [](HookCall& call) {
        if (call.hook == hook::object_damage) static_cast<ObjectDamageRecord*>(call.arguments)->value = 1;
        if (call.hook == hook::object_destroyed) static_cast<ObjectDestroyedRecord*>(call.arguments)->may_spin = 0;
        runHookContinuation(call);
    };
    GameObject& hostile = t.object(1);
    hostile.shields.values[2] = 5;
    damageObject(t.context, 1, Quadrant::fore, 10, 1, 0, 0);
    EXPECT_FLOAT_EQ(hostile.shields.values[2], 4);
    ASSERT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.calls[0].hook, hook::object_damage);
    destroyObject(t.context, 1, true, false);
    ASSERT_EQ(given_orders.size(), 1u);
    EXPECT_FALSE(given_orders[0].may_spin);

    t.handler = [](HookCall&) {};  // a handler that stops the call: nothing happens
    damageObject(t.context, 1, Quadrant::fore, 10, 1, 0, 0);
    EXPECT_FLOAT_EQ(hostile.shields.values[2], 4);
}

TEST(NoteFriendlyFire, OnlyThePlayersHitsOnFriendsSetTheState) {
    DamageWorld t;
    t.context.difficulty = 1;
    GameObject& player = t.object(0);
    t.object(2).shields.values[0] = -1;
    t.object(2).armour.values[0] = 1000;
    damageObjectArmor(t.context, 2, Quadrant::left, 59, 1, 0);  // a hostile's hits
    EXPECT_EQ(player.friendly_fire_state, 0);
    damageObjectArmor(t.context, 1, Quadrant::left, 100, 0, 0);  // the player's hit on a hostile
    EXPECT_EQ(player.friendly_fire_state, 0);
    damageObjectArmor(t.context, 2, Quadrant::left, 30, 0, 0);
    EXPECT_EQ(player.friendly_fire_state, 0);
    damageObjectArmor(t.context, 2, Quadrant::left, 30, 0, 0);  // 60: the friend's full armour
    EXPECT_EQ(player.friendly_fire_state, 1);
}

}  // namespace
