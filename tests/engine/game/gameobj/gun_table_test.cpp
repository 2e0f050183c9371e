#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/game/gameobj/gun_table.h"
#include "engine/game/gameobj/world.h"

namespace {

using namespace engine;

formats::StatsRecord missileRecord(float speed, float turn_rate, float flight_time, float shield, float hull, float range,
                                   float component) {
    formats::StatsRecord record{};
    const float fields[] = {speed, turn_rate, flight_time, shield, hull, 2, 0.25f, range, component};
    std::memcpy(record.data() + 64, fields, sizeof fields);
    return record;
}

formats::StatsRecord gunRecord(float range, float speed, float shield, float hull, float rate, float energy) {
    formats::StatsRecord record{};
    const float fields[] = {range, speed, shield, hull, rate, energy};
    std::memcpy(record.data() + 64, fields, sizeof fields);
    return record;
}

TEST(BuildGunTable, GivesGun16PlusIToModGunI) {
    auto world = std::make_unique<World>();
    std::vector<formats::StatsRecord> guns(17, gunRecord(1000, 50, 1, 2, 10, 3));
    guns[15] = gunRecord(900, 30, 4, 5, 20, 7);  // the mods' first gun
    guns[16] = gunRecord(800, 40, 6, 8, 5, 9);
    world->gun_table[18].shot_speed = -1;
    MissileTables missiles;
    resetMissileTables(*world, missiles);
    buildGunTable(*world, missiles, {guns, {}});
    EXPECT_EQ(world->gun_table[1].shot_speed, 50);
    EXPECT_EQ(world->gun_table[1].shot_life, 20);
    EXPECT_EQ(world->gun_table[15].refire_interval, 10);
    EXPECT_EQ(world->gun_table[16].shot_speed, 30);
    EXPECT_EQ(world->gun_table[16].shot_life, 30);
    EXPECT_EQ(world->gun_table[16].shield_damage, 4);
    EXPECT_EQ(world->gun_table[16].hull_damage, 5);
    EXPECT_EQ(world->gun_table[16].refire_interval, 5);
    EXPECT_EQ(world->gun_table[16].energy_per_shot, 7);
    EXPECT_EQ(world->gun_table[17].shot_speed, 40);
    EXPECT_EQ(world->gun_table[18].shot_speed, -1);  // no gun there
    EXPECT_EQ(world->gun_table[0].shot_speed, 0);
}

TEST(BuildGunTable, FillsEachMissileTypesRowsFromItsStatsAndKeepsItsFlightState) {
    auto world = std::make_unique<World>();
    auto missiles = std::make_unique<MissileTables>();
    resetMissileTables(*world, *missiles);
    ASSERT_TRUE(addModMissile(*world, *missiles, 6));
    std::vector<formats::StatsRecord> stats(12, missileRecord(400, 60, 12, 50, 60, 3000, 10));
    stats[0] = missileRecord(300, 90, 2.505f, 1, 2, 4000, 3);
    stats[11] = missileRecord(500, 0, 1, 7, 8, 100, 9);  // the mods' first, changed from its base
    stats.push_back(missileRecord(999, 1, 1, 1, 1, 1, 1));  // a record past the types there are
    buildGunTable(*world, *missiles, {{}, stats});

    struct Case {
        std::size_t type;
        std::int32_t flight_state, time_limit;
        float shield, armour, component, range, speed, turn;
    };
    const float ninety = 90.0f * std::numbers::pi_v<float> / 180 / 25;
    const float sixty = 60.0f * std::numbers::pi_v<float> / 180 / 25;
    for (const Case& c : {Case{0, 2, 251, 1, 2, 3, 4000, 300, ninety}, Case{10, 2, 1200, 50, 60, 10, 3000, 400, sixty},
                          Case{11, 2, 100, 7, 8, 9, 100, 500, 0}}) {
        SCOPED_TRACE(c.type);
        const MissileTableRow& row = world->missile_table[c.type];
        const MissileTypeRecord& flight = world->missile_flight[c.type];
        EXPECT_EQ(row.flight_state, c.flight_state);
        EXPECT_EQ(row.time_limit, c.time_limit);
        EXPECT_EQ(row.shield_damage, c.shield);
        EXPECT_EQ(row.armour_damage, c.armour);
        EXPECT_EQ(row.component_damage, c.component);
        EXPECT_EQ(row.range, c.range);
        EXPECT_EQ(flight.speed, c.speed);
        EXPECT_FLOAT_EQ(flight.turn_max_x, c.turn);
        EXPECT_FLOAT_EQ(flight.turn_max_y, c.turn);
        // A missile settles on its speed and its turn rather than standing still or never slowing.
        EXPECT_GT(flight.drag, 0);
        EXPECT_LT(flight.drag, 1);
        EXPECT_GT(flight.turn_ease_x, 0);
        EXPECT_LT(flight.turn_ease_x, 1);
    }
    EXPECT_EQ(world->missile_table.size(), 12u);
    EXPECT_EQ(world->missile_flight.size(), 12u);
}

TEST(BuildGunTable, AModsMissileTakesItsBasesRowsUntilTheTablesAreFull) {
    auto world = std::make_unique<World>();
    auto missiles = std::make_unique<MissileTables>();
    resetMissileTables(*world, *missiles);
    missiles->rows[5].flight_state = 9;
    missiles->rows[5].time_limit = 77;
    missiles->flight[5].drag = 0.25f;
    ASSERT_TRUE(addModMissile(*world, *missiles, 5));
    ASSERT_TRUE(addModMissile(*world, *missiles, -1));  // no base: spent at once, no flight
    EXPECT_EQ(world->missile_table[11].flight_state, 9);
    EXPECT_EQ(world->missile_table[11].time_limit, 77);
    EXPECT_EQ(world->missile_flight[11].drag, 0.25f);
    EXPECT_EQ(world->missile_table[12].flight_state, 11);
    EXPECT_EQ(world->missile_flight[12].speed, 0);
    ASSERT_EQ(world->mod_missile_bases.size(), 2u);
    EXPECT_EQ(world->mod_missile_bases[0], 5);
    EXPECT_EQ(world->mod_missile_bases[1], -1);

    while (addModMissile(*world, *missiles, 3)) {
    }
    EXPECT_EQ(world->missile_table.size(), missile_type_capacity);
    EXPECT_EQ(world->mod_missile_bases.size(), missile_type_capacity - game_missile_types);
    EXPECT_FALSE(addModMissile(*world, *missiles, 3));
    EXPECT_EQ(world->missile_table.size(), missile_type_capacity);

    // A fresh start forgets the mods' types.
    resetMissileTables(*world, *missiles);
    EXPECT_EQ(world->missile_table.size(), game_missile_types);
    EXPECT_TRUE(world->mod_missile_bases.empty());
}

TEST(BuildGunTable, AFasterFireRateNeverGivesALongerRefireInterval) {
    std::int32_t previous = refireInterval(0.01f);
    for (float rate = 0.01f; rate < 500; rate *= 1.07f) {
        const std::int32_t interval = refireInterval(rate);
        EXPECT_LE(interval, previous) << rate;
        EXPECT_GE(interval, 1) << rate;
        previous = interval;
    }
    EXPECT_EQ(refireInterval(3), 34);
    EXPECT_EQ(refireInterval(0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(refireInterval(-2), std::numeric_limits<std::int32_t>::max());
}

}  // namespace
