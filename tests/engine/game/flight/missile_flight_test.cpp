// Missiles in flight: the launch phases' timeline, homing or not, the hits of the missiles pass
// with the absorbers, and a launch that flies, hits and ends.
#include "engine/game/flight/missile_flight.h"

#include <gtest/gtest.h>

#include "engine/game/flight/effects_pass.h"
#include "engine/game/flight/flight_services.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/effects/shock_waves.h"
#include "flight_world.h"

namespace {

using namespace flight_world;

struct MissileWorld : FlightWorld {
    std::vector<MissileTableRow> table = std::vector<MissileTableRow>(11);
    std::vector<MissileTypeRecord> flight = std::vector<MissileTypeRecord>(11);
    std::uint16_t launcher = 0;

    MissileWorld() {
        for (MissileTableRow& row : table) {
            row.flight_state = 2;
            row.time_limit = 1000;
            row.shield_damage = 50;
            row.armour_damage = 50;
            row.component_damage = 50;
        }
        for (MissileTypeRecord& f : flight) f.speed = 100;
        world->missile_table = table;
        world->missile_flight = flight;
        launcher = ship(12, vec3(0, 0, 0));
    }
    std::uint8_t launch(std::int16_t type, std::uint16_t from, Vec3 at = vec3(0, 0, 0)) {
        const Pose pose{at, Mat3{}};
        const auto slot = createMissile(context, from, type, ModelInstance{}, pose, pose);
        EXPECT_TRUE(slot.has_value());
        return slot.value_or(0);
    }
    MissileSlot& missile(std::uint8_t slot) { return world->missiles[slot]; }
};

TEST(UpdateMissile, BoostsForFiftyTicksThenTakesItsFlightState) {
    MissileWorld w;
    const std::uint8_t m = w.launch(1, w.launcher);
    w.missile(m).homes = 0;  // homing without a target would end it
    setMissileState(w.context, m, missile_state_boost);
    for (std::uint32_t t = 1000; t < 1050; ++t) {
        w.clock.world_ticks = t;
        updateMissile(w.context, m);
        ASSERT_EQ(w.missile(m).state, 0) << t;
        ASSERT_FLOAT_EQ(w.missile(m).throttle, 2.0f);
    }
    w.clock.world_ticks = 1050;
    updateMissile(w.context, m);
    EXPECT_EQ(w.missile(m).state, 2);
}

TEST(UpdateMissile, ADropIsPushedForwardThenBackThenCoastsUntilTickHundred) {
    MissileWorld w;
    w.table[1].flight_state = 3;
    const std::uint8_t m = w.launch(1, w.launcher);
    w.missile(m).homes = 0;
    setMissileState(w.context, m, missile_state_drop);  // at tick 1000: the first push
    float z = w.missile(m).object.velocity.z;
    EXPECT_FLOAT_EQ(z, 0.5f);
    for (std::uint32_t t = 1001; t < 1100; ++t) {
        w.clock.world_ticks = t;
        updateMissile(w.context, m);
        const float now = w.missile(m).object.velocity.z;
        const std::uint32_t e = t - 1000;
        if (e < 25) EXPECT_FLOAT_EQ(now - z, 0.5f) << e;
        else if (e < 50) EXPECT_FLOAT_EQ(now - z, -0.5f) << e;
        else EXPECT_FLOAT_EQ(now, z) << e;
        EXPECT_FLOAT_EQ(w.missile(m).throttle, e < 50 ? 0.0f : 1.0f) << e;
        EXPECT_EQ(w.missile(m).state, 1) << e;
        z = now;
    }
    EXPECT_NEAR(z, 0, 1e-4f);
    w.clock.world_ticks = 1100;
    updateMissile(w.context, m);
    EXPECT_EQ(w.missile(m).state, 3);
}

TEST(CreateMissile, APlayersVovivoruFliesStraightAndAnyoneElsesHomes) {
    MissileWorld w;
    w.world->player_slot = w.launcher;
    w.world->player_ship_count = 1;
    const std::uint16_t ai = w.ship(13, vec3(100, 0, 0));
    EXPECT_EQ(w.missile(w.launch(0, w.launcher)).homes, 0);
    EXPECT_EQ(w.missile(w.launch(0, ai)).homes, 1);
    EXPECT_EQ(w.missile(w.launch(1, w.launcher)).homes, 1);
    EXPECT_EQ(damageKindOfMissileType(w.context, 0), static_cast<std::int32_t>(DamageKind::screamer));
    EXPECT_EQ(damageKindOfMissileType(w.context, 1), static_cast<std::int32_t>(DamageKind::missile));
}

TEST(CreateMissile, AFullTableOrABadTypeLaunchesNothing) {
    MissileWorld w;
    EXPECT_FALSE(createMissile(w.context, w.launcher, 11, ModelInstance{}, Pose{}, Pose{}).has_value());
    for (MissileSlot& m : w.world->missiles) m.live = 1;
    EXPECT_FALSE(createMissile(w.context, w.launcher, 1, ModelInstance{}, Pose{}, Pose{}).has_value());
}

TEST(SteerMissile, ATargetStraightBehindGivesFullYawTowardItsSide) {
    MissileWorld w;
    const std::uint16_t target = w.ship(13, vec3(10, 0, -1000));
    w.object(target).flags = 0x200;
    const std::uint8_t m = w.launch(1, w.launcher);
    w.missile(m).target_slot = target;
    steerMissile(w.context, m);
    EXPECT_FLOAT_EQ(w.missile(m).turn_command_x, 0);
    EXPECT_FLOAT_EQ(w.missile(m).turn_command_y, 1);
}

TEST(SteerMissile, AMissileAtAComponentSteersForItsNodeAndAtTheWholeShipForItsCentre) {
    for (const bool component : {true, false}) {
        SCOPED_TRACE(component ? "at a component" : "at the whole ship");
        MissileWorld w;
        const std::uint16_t target = w.ship(13, vec3(0, 0, 1000));
        GameObject& t = w.object(target);
        t.flags = 0x200;
        ModelNode& node = t.instance.nodes.items[0];
        node.world_position = vec3(500, 0, 1000);
        t.components[0] = &node;
        t.component_count = 1;
        const std::uint8_t m = w.launch(1, w.launcher);
        w.missile(m).target_slot = target;
        w.missile(m).target_component = component ? 0 : 0xFFFF;
        steerMissile(w.context, m);
        EXPECT_FLOAT_EQ(w.missile(m).turn_command_y, component ? 1.0f : 0.0f);
        EXPECT_EQ(w.missile(m).live, 1);
    }
}

TEST(MissilesPass, TheForeAbsorberTakesTheMissileFirstYetTheShieldTakesAllOfIt) {
    MissileWorld w;
    w.recordDamage();
    const std::uint16_t player = w.ship(13, vec3(0, 0, 1000), 50);
    w.world->player_slot = player;
    w.object(player).shields.values = {100, 100, 100, 100};
    w.record.fore_absorber = 30;
    w.world->object_count = static_cast<std::uint16_t>(player + 1);
    const std::uint8_t m = w.launch(1, w.launcher, vec3(0, 0, 1200));
    w.missile(m).homes = 0;
    setMissileState(w.context, m, 2);
    w.missile(m).state_tick = 1000;
    w.missile(m).object.drawn.position = vec3(0, 0, 1200);
    w.missile(m).object.current.position = vec3(0, 0, 1000);
    updateMissiles(w.context, 0);
    EXPECT_FLOAT_EQ(w.record.fore_absorber, 0);
    ASSERT_EQ(w.record.damage.size(), 1u);
    EXPECT_EQ(w.record.damage[0].quadrant, Quadrant::fore);
    EXPECT_FLOAT_EQ(w.record.damage[0].value, 50);
    EXPECT_EQ(w.missile(m).live, 0);
}

TEST(MissilesPass, AMissileThatReachesItsTimeLimitEndsBeforeAnyHit) {
    MissileWorld w;
    w.recordDamage();
    const std::uint16_t target = w.ship(13, vec3(0, 0, 100), 50);
    w.world->object_count = static_cast<std::uint16_t>(target + 1);
    w.table[1].time_limit = 10;
    const std::uint8_t m = w.launch(1, w.launcher, vec3(0, 0, 300));
    w.missile(m).homes = 0;
    setMissileState(w.context, m, 2);
    w.missile(m).state_tick = 990;
    w.missile(m).object.drawn.position = vec3(0, 0, 300);
    w.missile(m).object.current.position = vec3(0, 0, 100);
    updateMissiles(w.context, 0);
    EXPECT_TRUE(w.record.damage.empty());
    EXPECT_EQ(w.missile(m).live, 0);
}

TEST(MissilesPass, ALaunchedMissileFliesHitsAndEnds) {
    MissileWorld w;
    w.recordDamage();
    const std::uint16_t target = w.ship(13, vec3(0, 0, 3000), 60);
    w.object(target).flags = 0x200;
    w.object(target).side = 1;
    w.object(target).shields.values = {100, 100, 100, 100};
    w.world->object_count = static_cast<std::uint16_t>(target + 1);
    const std::uint8_t m = w.launch(1, w.launcher, vec3(0, 0, 20));
    setMissileState(w.context, m, missile_state_boost);
    w.missile(m).target_slot = target;
    // The steps move it by its throttle; the passes steer it and test its path.
    int ticks = 0;
    for (; ticks < 400 && w.missile(m).live; ++ticks) {
        w.clock.world_ticks = 1000 + static_cast<std::uint32_t>(ticks);
        if (ticks % 4 == 0) {
            MissileSlot& s = w.missile(m);
            s.object.current.position = s.object.current.position + s.object.current.axes.column(2) * (s.throttle * 100);
        }
        updateMissiles(w.context, float(ticks % 4) / 4);
    }
    EXPECT_EQ(w.missile(m).live, 0);
    ASSERT_EQ(w.record.damage.size(), 1u);
    EXPECT_EQ(w.record.damage[0].slot, target);
    EXPECT_EQ(w.record.damage[0].quadrant, Quadrant::aft);
    EXPECT_EQ(w.world->first_missile & 0x100, 0);
}

TEST(EffectsPass, AKindSevenBlastOfFiftyEmptiesAnAbsorberOfThirtyAndTheShieldTakesThirty) {
    MissileWorld w;
    w.recordDamage();
    const std::uint16_t player = w.ship(13, vec3(0, 0, 0), 10);
    w.world->player_slot = player;
    w.object(player).flags = 0;
    w.record.fore_absorber = 30;
    auto waves = std::make_unique<ShockWaves>();
    w.context.shock_waves = waves.get();
    ShockWave& wave = waves->slots[0];
    wave.live = 1;
    wave.kind = 7;
    wave.owner = w.launcher;
    wave.start_tick = 1000;
    wave.duration = 100;
    // (1 - q)^3 x full radius x 0.015 = 50 at q = 0.01.
    wave.full_radius = 50 / (0.015f * 0.970299f);
    wave.centre = vec3(0, 0, 0);
    w.clock.world_ticks = 1001;
    wave.inner_radius = 0;
    updateEffectsPass(w.context);
    EXPECT_FLOAT_EQ(w.record.fore_absorber, 0);
    bool fore = false;
    for (const Damage& d : w.record.damage)
        if (d.quadrant == Quadrant::fore) {
            fore = true;
            EXPECT_NEAR(d.value, 30, 1e-3f);
        }
    EXPECT_TRUE(fore);
}

}  // namespace

namespace {

TEST(HullContact, TheDeepestPenetrationSetsTheCountdownNotTheLastShipTested) {
    MissileWorld w;
    w.recordDamage();
    const std::uint16_t player = w.ship(12, vec3(0, 0, 0), 10);
    w.world->player_slot = player;
    // Player Control on top of an older order: the stack keeps its top first.
    w.object(player).orders[0].words[0] = 100;
    w.object(player).orders[1].words[0] = 2;
    w.object(player).order_count = 2;
    std::int32_t countdown = 0;
    w.context.hull_contact = &countdown;
    // Two moving ships of one model (a box of half size 1): the player lies 0.5 deep in the
    // first listed and 0.2 deep in the second.
    for (const float z : {0.5f, 0.8f}) {
        const std::uint16_t s = w.ship(13, vec3(0, 0, z), 5);
        GameObject& o = w.object(s);
        o.flags |= 0x2;
        o.speed = 1;
        o.speed_scale = 0;
        o.components[0] = &o.instance.nodes.items[0];
        o.component_count = 1;
        auto& part = const_cast<formats::ShpModel*>(o.instance.model)->parts[0];
        part.tree_nodes = {model_fixture::treeBox(-1, -1, -1, 1, 1, 1)};
    }
    w.clock.world_ticks = 1001;
    updateHullContact(w.context);
    EXPECT_EQ(countdown, 50);
    EXPECT_EQ(w.world->hull_contact, 1);
    // Tick 1001 is a multiple of 7: the scrape costs the fore quadrant 23 x the depth.
    ASSERT_EQ(w.record.damage.size(), 1u);
    EXPECT_EQ(w.record.damage[0].quadrant, Quadrant::fore);
    EXPECT_FLOAT_EQ(w.record.damage[0].value, 11.5f);
}

}  // namespace

namespace {

TEST(DamageLevels, ShieldsAboveNinetyPercentHoldALevelThreeShipAtOneAndAZeroAtZero) {
    struct Case {
        const char* what;
        std::uint8_t before;
        float shields, armour;
        std::uint8_t after;
    };
    // Ratings of 10: full is 60.
    const Case cases[] = {
        {"recovered shields, armour at 40 %", 3, 57, 24, 1},
        {"the same from level 0", 0, 57, 24, 0},
        {"shields down, armour at 40 %", 0, 0, 24, 3},
        {"armour at 60 %", 0, 0, 36, 2},
        {"armour at 80 %", 0, 0, 48, 1},
        {"armour whole", 3, 0, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissileWorld w;
        w.tables->stats[13].shield_rating = 10;
        w.tables->stats[13].armour_rating = 10;
        const std::uint16_t s = w.ship(13, vec3(0, 0, 0));
        GameObject& o = w.object(s);
        o.flags = 0;
        o.damage_level = c.before;
        o.shields.values = {c.shields, 0, c.shields, c.shields};
        o.armour.values = {c.armour, c.armour, c.armour, c.armour};
        updateDamageLevels(w.context);
        EXPECT_EQ(o.damage_level, c.after);
    }
}

TEST(RearmLandedShip, TheRacksAreRefittedWithTheMissilesTheyWereFittedWith) {
    FlightWorld w;
    w.model.parts[0].attachments = {object_world::hardpoint(4), object_world::hardpoint(5)};
    const std::uint16_t ship = w.ship(12, vec3(0, 0, 0));
    GameObject& o = w.world->objects[ship];
    ASSERT_EQ(o.rack_count, 2);
    const std::array<std::uint32_t, 2> full{o.racks[0].missile_count, o.racks[1].missile_count};
    o.racks[0].missile_count = 0;
    o.racks[1].missile_count = 0;
    rearmLandedShip(w.context, ship);
    EXPECT_EQ(o.racks[0].missile_type, 4);
    EXPECT_EQ(o.racks[1].missile_type, 5);
    EXPECT_EQ(o.racks[0].missile_count, full[0]);
    EXPECT_EQ(o.racks[1].missile_count, full[1]);
    EXPECT_EQ(o.rack_count, 2);
}

}  // namespace
