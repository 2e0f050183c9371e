#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/game/gameobj/gun_table.h"
#include "engine/game/gameobj/world.h"

namespace {

using namespace engine;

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
    buildGunTable(*world, guns);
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
