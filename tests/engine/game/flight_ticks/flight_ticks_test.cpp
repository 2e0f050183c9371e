// The in-flight passes as a run reaches them: ships collide, fire, launch and take hits while
// the world moves only through runWorldTicks, with the passes, the world services, the flying
// orders' trigger and the missile turrets' model filled as the run fills them.
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/controls_config.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/executor/object_events.h"
#include "engine/game/gameobj/damage.h"
#include "engine/game/flight/flight_services.h"
#include "engine/game/flight/missile_flight.h"
#include "engine/game/ticks/tick_world.h"
#include "engine/game/ticks/world_ticks.h"
#include "engine/run/frame_input.h"
#include "flight_world.h"
#include "mission_vm_fixture.h"

namespace {

using namespace flight_world;

constexpr std::uint16_t fire_key = 57;

// The ships' own motion (the curve following) is not built: here a ship flies straight at its
// velocity, once a step however often the collisions ask.
void flyStraight(const SimContext& context, std::uint16_t slot) {
    GameObject& o = context.world->objects[slot];
    if (o.pose_flags & 1) return;
    o.current.position = o.current.position + o.velocity;
    o.pose_flags |= 1;
}

struct FlightRun {
    FlightWorld& w;
    WorldTickHooks hooks;
    InputState input;
    ControlsConfig controls;
    FlightServices flight;

    explicit FlightRun(FlightWorld& world) : w(world) {
        // The slots stand empty as a mission's start leaves them.
        resetObjectSlots(*w.world, w.random);
        fillFlightPasses(hooks.passes);
        fillFlightWorldServices(w.services);
        fillFlightTrigger(flight);
        flight.follow_curve = &flyStraight;
        controls.bindings[action_fire_lasers].key = fire_key;
        flight.controls = &controls;
        setFlightServices(&flight);
        setMissileModelSource(&w.any_model, &w.source.options);
        // Ratings of 20: shields and armour of 119 each.
        for (const std::uint32_t type : {12, 13}) {
            ShipTypeStats& stats = w.tables->stats[type];
            stats.shield_rating = 20;
            stats.armour_rating = 20;
            stats.shield_recharge_time = 10;
            stats.gun_recharge_time = 10;
            stats.gun_energy = 100;
        }
    }
    ~FlightRun() {
        setMissileModelSource(nullptr, nullptr);
        setFlightServices(nullptr);
    }
    FlightRun(const FlightRun&) = delete;
    FlightRun& operator=(const FlightRun&) = delete;

    void run(std::uint32_t ticks) {
        w.clock.due_ticks += ticks;
        runWorldTicks(w.clock, input, nullptr, w.context, 0, nullptr, hooks);
    }
    // A live ship of the side whose shields don't recharge, so that a hit's numbers stand.
    std::uint16_t ship(std::uint32_t type, Vec3 at, float radius, std::int16_t side) {
        w.tables->stats[type].side = side;
        const std::uint16_t slot = w.ship(type, at, radius);
        GameObject& o = w.object(slot);
        o.shield_charge_rate = 0;
        o.flags |= 0x200;
        return slot;
    }
    const auto& shields(std::uint16_t slot) { return w.object(slot).shields.values; }
};

TEST(FlightTicks, ShipsOnACollisionCourseBounceApartAndTakeTheImpactOnTheirFacingShields) {
    struct Case {
        const char* what;
        bool player;           // the ship at the origin is the player's, the other his wingman
        float origin_damage;   // on the right shield of the ship at the origin
        float other_damage;    // on the left shield of the other
    };
    // Closing at 12 a step with masses of 1: J = 12 each way and a damage of 0.1 J / m = 1.2;
    // the player takes half at the medium difficulty, a friend hitting him a quarter.
    const Case cases[] = {
        {"two ships", false, 1.2f, 1.2f},
        {"the player and his wingman", true, 0.6f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlightWorld w;
        FlightRun r(w);
        const std::uint16_t a = r.ship(12, vec3(0, 0, 0), 10, 0);
        const std::uint16_t b = r.ship(13, vec3(30, 0, 0), 10, c.player ? 0 : 1);
        if (c.player) {
            w.world->player_slot = a;
            w.world->player_ship_count = 1;
        }
        w.object(a).velocity = vec3(6, 0, 0);
        w.object(b).velocity = vec3(-6, 0, 0);
        r.run(4);
        // The step moved them 18 apart; the contact pushed them out to 1.1 radii of their middle.
        EXPECT_FLOAT_EQ(w.object(a).current.position.x, 4);
        EXPECT_FLOAT_EQ(w.object(b).current.position.x, 26);
        EXPECT_FLOAT_EQ(w.object(a).velocity.x, -6);
        EXPECT_FLOAT_EQ(w.object(b).velocity.x, 6);
        EXPECT_EQ(w.object(a).collision_count, 0);
        EXPECT_FLOAT_EQ(r.shields(a)[1], 119 - c.origin_damage);
        EXPECT_FLOAT_EQ(r.shields(b)[0], 119 - c.other_damage);
        for (const std::size_t q : {0, 2, 3}) EXPECT_FLOAT_EQ(r.shields(a)[q], 119) << q;
        EXPECT_EQ(w.object(a).shield_hits->write_counter, 1);
        EXPECT_EQ(w.object(b).shield_hits->write_counter, 1);
        // They fly apart and meet no more.
        r.run(8);
        EXPECT_FLOAT_EQ(w.object(a).current.position.x, -8);
        EXPECT_FLOAT_EQ(w.object(b).current.position.x, 38);
        EXPECT_FLOAT_EQ(r.shields(a)[1], 119 - c.origin_damage);
        EXPECT_EQ(w.object(a).shield_hits->write_counter, 1);
    }
}

// The player's ship at the origin facing +z under Player Control, with one gun of type 1 (shots
// of 400 a step living 100 ticks, 10 shield and 10 hull damage, refire 10, 6 energy a shot) that
// fires when the trigger the fire key pulls holds it.
struct PlayerGun {
    Gunship gun;
    explicit PlayerGun(FlightRun& r) : gun(r.w, 1) {
        FlightWorld& w = r.w;
        gun.guns[0].hold_until = 0;
        gun.object().trigger_word = 0x10;  // every gun together
        w.world->player_slot = gun.slot;
        w.world->player_ship_count = 1;
        EXPECT_EQ(orderPush(w.context, gun.slot, 100, Target{}), OrderPushed::taken);
    }
};

TEST(FlightTicks, AHeldTriggerFiresAShotThatHitsTheShipAhead) {
    struct Case {
        const char* what;
        bool capital;       // a model_collision ship: the shot hits its part
        float aft_shield;   // the target's before; at or below 0 the shot reaches the hull
        float shield_after, armour_after, part_after;
    };
    const Case cases[] = {
        {"a shielded ship loses the gun's shield damage", false, 119, 109, 119, 1000},
        {"a ship with its aft shield down loses hull", false, -1, -1, 109, 1000},
        {"a capital ship's part loses hit points", true, 119, 119, 119, 990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlightWorld w;
        if (c.capital) w.triangleHull();
        FlightRun r(w);
        PlayerGun player(r);
        const std::uint16_t target = r.ship(13, vec3(0, 0, 300), 50, 1);
        GameObject& t = w.object(target);
        t.shields.values[3] = c.aft_shield;
        ModelNode& node = t.instance.nodes.items[0];
        node.full_hit_points = node.hit_points = 1000;
        if (c.capital) {
            t.flags |= 0x2;
            t.instance.bounds_min = vec3(-50, -50, -50);
            t.instance.bounds_max = vec3(50, 50, 50);
        }

        // With the fire key up nothing fires.
        r.run(4);
        EXPECT_EQ(player.gun.liveShots(), 0u);
        EXPECT_FLOAT_EQ(player.gun.object().gun_energy, 100);

        // Held: the step of tick 1008 fires, moves the shot 400 and the tick's shots pass finds
        // the target across its path.
        r.input.keys[fire_key] = 1;
        r.run(4);
        EXPECT_EQ(player.gun.liveShots(), 0u);
        EXPECT_FLOAT_EQ(player.gun.object().gun_energy, 94);
        EXPECT_EQ(player.gun.guns[0].next_fire, 1018);
        EXPECT_FLOAT_EQ(t.shields.values[3], c.shield_after);
        EXPECT_FLOAT_EQ(t.armour.values[3], c.armour_after);
        EXPECT_FLOAT_EQ(node.hit_points, c.part_after);
        for (const std::size_t q : {0, 1, 2}) EXPECT_FLOAT_EQ(t.shields.values[q], 119) << q;
        EXPECT_EQ(t.last_attacker, player.gun.slot);
        if (!c.capital && c.aft_shield > 0) {
            EXPECT_EQ(t.shield_hits->write_counter, 1);
        }

        // Let go: the hold runs out and the gun stays quiet.
        r.input.keys[fire_key] = 0;
        r.run(16);
        EXPECT_EQ(player.gun.guns[0].next_fire, 1018);
        EXPECT_FLOAT_EQ(t.shields.values[3], c.shield_after);
        EXPECT_FLOAT_EQ(t.armour.values[3], c.armour_after);
    }
}

TEST(FlightTicks, AShipShotInATickWorldFiresItsTriggerAndItsSquads) {
    FlightWorld w;
    FlightRun r(w);
    fillTriggerServices(w.services);
    PlayerGun player(r);
    const std::uint16_t target = r.ship(13, vec3(0, 0, 300), 50, 1);
    ASSERT_EQ(player.gun.slot, 0);
    ASSERT_EQ(target, 1);

    // Ship 1, the target, has a shot_at trigger that adds 1 to the global; squad 0, which holds
    // it, one that adds 10.
    using namespace vm_fixture;
    Machine m;
    m.mission.globals = {{"g", 0}};
    m.mission.ships = {shipOf(0), shipOf(1)};
    m.mission.squads = {{2, "sq"}};
    m.mission.objects = {{0, 0, 0}, {0, 1, 0}, {2, 1, 1}};
    m.mission.triggers = {{0, 1, m.addBlock(adding(1))}, {0, 1, m.addBlock(adding(10))}};
    m.squad_members = {{1, 0}};
    m.squad_first = {0};
    m.build();
    w.context.mission = m.vm.get();

    // The tick thread's world, as the run makes it, takes the mission with its pass's copy.
    GameTickWorld ticks(w.context, r.input, nullptr, r.hooks);
    const auto pass = [&](std::uint32_t due) {
        w.clock.due_ticks += due;
        ticks.takePassCopy();
        ticks.runWorldTicks(w.clock, false);
    };
    // The shot hits in the update of its step; the next tick's drain fires both triggers.
    r.input.keys[fire_key] = 1;
    pass(4);
    r.input.keys[fire_key] = 0;
    EXPECT_FLOAT_EQ(w.object(target).shields.values[3], 109);
    pass(4);
    EXPECT_EQ(m.global(0), 11);
    EXPECT_EQ(m.events->count, 0u);
    // The ship keeps the attacker and itself as the script names them.
    EXPECT_EQ(m.vm->event_values[1 * 10 + 0], m.ship(0));
    EXPECT_EQ(m.vm->event_values[1 * 10 + 3], m.ship(1));

    // Between a contact's tries damage raises nothing.
    m.vm->mute_shot_at = 1;
    damageObject(w.context, target, Quadrant::fore, 1, 1, player.gun.slot, 0);
    EXPECT_EQ(m.events->count, 0u);
    m.vm->mute_shot_at = 0;
    damageObject(w.context, target, Quadrant::fore, 1, 1, player.gun.slot, 0);
    EXPECT_EQ(m.events->count, 1u);
}

TEST(FlightTicks, AMissileTurretLaunchesAVovivoruThatFliesHitsAndEnds) {
    FlightWorld w;
    FlightRun r(w);
    std::vector<MissileTableRow> table(11);
    table[0] = MissileTableRow{2, 1000, 40, 40, 40, 10000};
    std::vector<MissileTypeRecord> flight(11);
    flight[0] = MissileTypeRecord{100, 0.5f, 0, 0, 0, 0};
    w.world->missile_table = table;
    w.world->missile_flight = flight;

    const std::uint16_t launcher = r.ship(12, vec3(0, 0, 0), 10, 0);
    GunMount mount;
    mount.mode = 3;
    mount.instance = &w.object(launcher).instance;
    mount.launcher_node = 0;
    w.object(launcher).guns = &mount;
    w.object(launcher).guns_count = 1;
    const std::uint16_t target = r.ship(13, vec3(0, 0, 3000), 60, 1);

    // The launcher finds the target ahead, then launches on one tracking tick in five.
    int ticks = 0;
    while (!(w.world->missiles[0].live & 1) && ticks < 200) r.run(1), ++ticks;
    ASSERT_EQ(w.world->missiles[0].live & 1, 1);
    const std::int32_t launched = static_cast<std::int32_t>(w.clock.world_ticks);
    const MissileSlot& m = w.world->missiles[0];
    EXPECT_EQ(m.missile_type, 0);
    EXPECT_EQ(m.launcher_slot, launcher);
    EXPECT_EQ(m.target_slot, target);
    EXPECT_EQ(m.homes, 1);
    EXPECT_EQ(m.state, missile_state_boost);
    EXPECT_EQ(mount.launcher.ammunition, 5);
    EXPECT_EQ(mount.launcher.state, 1);
    EXPECT_EQ(mount.launcher.next_tick, launched + 2000);
    const std::uint32_t generation = w.world->missile_generations[0];

    // Boosting, it gains 100 a step: 2,800 after seven steps, past the target's sphere on the
    // eighth, which the missiles pass of that step's tick finds.
    float farthest = 0;
    while ((m.live & 1) && ticks < 400) {
        farthest = std::max(farthest, m.object.current.position.z);
        r.run(1), ++ticks;
    }
    EXPECT_EQ(m.live & 1, 0);
    EXPECT_EQ(w.world->first_missile & 0x100, 0);
    EXPECT_NE(w.world->missile_generations[0], generation);
    EXPECT_FLOAT_EQ(farthest, 2800);
    EXPECT_LE(w.clock.world_ticks - static_cast<std::uint32_t>(launched), 32u);
    const GameObject& t = w.object(target);
    EXPECT_FLOAT_EQ(t.shields.values[3], 79);
    for (const std::size_t q : {0, 1, 2}) EXPECT_FLOAT_EQ(t.shields.values[q], 119) << q;
    EXPECT_FLOAT_EQ(t.armour.values[3], 119);
    EXPECT_EQ(t.last_attacker, launcher);
    EXPECT_EQ(t.shield_hits->write_counter, 1);
}

}  // namespace
