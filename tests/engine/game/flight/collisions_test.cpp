// Collisions between objects: the impulse pair, the contacts that give none, mines and
// torpedoes, and the pushing apart.
#include "engine/game/flight/collisions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "flight_world.h"

namespace {

using namespace flight_world;

void listBroadPhase(World& world, std::initializer_list<std::uint16_t> slots) {
    std::uint16_t n = 0;
    for (const std::uint16_t s : slots) {
        const GameObject& o = world.objects[s];
        world.broad_phase[n] = BroadPhaseEntry{o.radius, o.current.position.x + o.radius, s};
        world.broad_phase_order[n] = n;
        ++n;
    }
    world.broad_phase_count = n;
}

TEST(CollisionResponse, EachImpulseIsJOnOneObjectAndMinusJOnTheOther) {
    struct Case {
        const char* what;
        Vec3 b_position;
        Vec3 a_motion;  // a's move over the step
        Vec3 normal;
    };
    const Case cases[] = {
        {"head on", vec3(15, 0, 0), vec3(5, 0, 0), vec3(1, 0, 0)},
        {"glancing", vec3(12, 6, 0), vec3(4, -1, 2), vec3(0.894f, 0.447f, 0)},
        {"from above", vec3(0, 0, 15), vec3(0, 0, 3), vec3(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlightWorld w;
        const std::uint16_t a = w.ship(12, vec3(0, 0, 0));
        const std::uint16_t b = w.ship(12, c.b_position);
        w.object(a).current.position = c.a_motion;
        const ContactImpulse r = collisionResponse(w.context, a, b, c.normal, vec3(0, 0, 0), vec3(0, 0, 0), 0);
        ASSERT_TRUE(r.applied);
        const Vec3 ja = w.object(a).collision_impulse, jb = w.object(b).collision_impulse;
        EXPECT_FLOAT_EQ(ja.x, -jb.x);
        EXPECT_FLOAT_EQ(ja.y, -jb.y);
        EXPECT_FLOAT_EQ(ja.z, -jb.z);
        EXPECT_FLOAT_EQ(ja.x, r.impulse.x);
        // The impulse pushes a back along the normal.
        EXPECT_LT(dot(r.impulse, c.normal), 0);
        EXPECT_EQ(w.object(a).collision_count, 1);
        EXPECT_EQ(w.object(b).collision_count, 1);
    }
}

TEST(CollisionResponse, NoDenominatorOrANonFiniteImpulseAppliesNothing) {
    struct Case {
        const char* what;
        float mass_a, mass_b;
        std::uint32_t flags_b;
        float inertia;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"both massless", 0, 0, 0, 0},
        {"one massless, the other immovable", 0, 1, 0x400000, 0},
        {"a not-a-number inertia", 1, 1, 0, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlightWorld w;
        const std::uint16_t a = w.ship(12, vec3(0, 0, 0));
        const std::uint16_t b = w.ship(12, vec3(15, 0, 0));
        w.object(a).mass = c.mass_a;
        w.object(b).mass = c.mass_b;
        w.object(b).flags |= c.flags_b;
        w.object(a).inverse_inertia.m[1][1] = c.inertia;
        w.object(a).current.position = vec3(5, 0, 0);
        // An offset from the centre so the inertia counts.
        const ContactImpulse r = collisionResponse(w.context, a, b, vec3(1, 0, 0), vec3(0, 3, 0), vec3(0, 0, 0), 0);
        EXPECT_FALSE(r.applied);
        EXPECT_EQ(w.object(a).collision_count, 0);
        EXPECT_EQ(w.object(b).collision_count, 0);
    }
}

TEST(CollisionResponse, ARipperTakesNoImpulseOnlyWhileGrabbingIsItsTopOrder) {
    for (const bool grabbing : {true, false}) {
        SCOPED_TRACE(grabbing ? "grabbing on top" : "grabbing beneath another order");
        FlightWorld w;
        const std::uint16_t ripper = w.ship(31, vec3(0, 0, 0));
        const std::uint16_t b = w.ship(12, vec3(15, 0, 0));
        GameObject& r = w.object(ripper);
        r.orders[0].words[0] = grabbing ? 12 : 2;
        r.orders[1].words[0] = grabbing ? 2 : 12;
        r.order_count = 2;
        r.current.position = vec3(5, 0, 0);
        const ContactImpulse j = collisionResponse(w.context, ripper, b, vec3(1, 0, 0), vec3(0, 0, 0), vec3(0, 0, 0), 0);
        ASSERT_TRUE(j.applied);
        EXPECT_EQ(r.collision_count, grabbing ? 0 : 1);
        EXPECT_EQ(w.object(b).collision_count, 1);
    }
}

TEST(CollideObjects, AMineHitsAFighterForFiveHundredOnItsForeAndIsDestroyedWithoutImpulse) {
    FlightWorld w;
    w.recordDamage();
    const std::uint16_t fighter = w.ship(12, vec3(0, 0, 0), 10, 1);
    const std::uint16_t mine = w.ship(14, vec3(1500, 0, 0), 2000, 7);
    listBroadPhase(*w.world, {fighter, mine});
    collideObjects(w.context);
    ASSERT_EQ(w.record.damage.size(), 1u);
    EXPECT_EQ(w.record.damage[0].slot, fighter);
    EXPECT_EQ(w.record.damage[0].quadrant, Quadrant::fore);
    EXPECT_EQ(w.record.damage[0].value, 500);
    EXPECT_EQ(w.record.damage[0].kind, static_cast<std::int32_t>(DamageKind::collision));
    EXPECT_EQ(w.record.destroyed, std::vector<std::uint16_t>{mine});
    EXPECT_EQ(w.object(fighter).collision_count, 0);
    EXPECT_EQ(w.object(mine).collision_count, 0);
}

TEST(CollideObjects, AMineNextToAnythingButAFighterIsIgnored) {
    FlightWorld w;
    w.recordDamage();
    const std::uint16_t capital = w.ship(12, vec3(0, 0, 0), 10, 2);
    const std::uint16_t mine = w.ship(14, vec3(1500, 0, 0), 2000, 7);
    listBroadPhase(*w.world, {capital, mine});
    collideObjects(w.context);
    EXPECT_TRUE(w.record.damage.empty());
    EXPECT_TRUE(w.record.destroyed.empty());
}

TEST(CollideObjects, ATorpedoDealsItsCrashOnceThoughOtherContactsRunMorePasses) {
    FlightWorld w;
    w.recordDamage();
    const std::uint16_t torpedo = w.ship(20, vec3(0, 0, 0), 10, 5);
    const std::uint16_t ship = w.ship(12, vec3(12, 0, 0), 10, 1);
    // Two fighters resting in contact far away keep the passes going.
    const std::uint16_t a = w.ship(12, vec3(5000, 0, 0), 10, 1);
    const std::uint16_t b = w.ship(12, vec3(5015, 0, 0), 10, 1);
    listBroadPhase(*w.world, {torpedo, ship, a, b});
    collideObjects(w.context);
    int crashes = 0;
    for (const Damage& d : w.record.damage)
        if (d.value == 5001) {
            ++crashes;
            EXPECT_EQ(d.slot, ship);
            EXPECT_EQ(d.quadrant, Quadrant::fore);
            EXPECT_EQ(d.kind, static_cast<std::int32_t>(DamageKind::crash));
        }
    EXPECT_EQ(crashes, 1);
    EXPECT_EQ(w.record.destroyed, std::vector<std::uint16_t>{torpedo});
}

TEST(CollideObjects, PairsThatNeverCollide) {
    struct Case {
        const char* what;
        std::uint32_t type_a, type_b;
        std::int16_t class_a, class_b;
        std::uint32_t flags_a, flags_b;
        bool linked;
    };
    const Case cases[] = {
        {"two torpedoes of a type", 20, 20, 5, 5, 0, 0, false},
        {"two debris", 21, 22, 6, 6, 0, 0, false},
        {"two satellites", 113, 113, 4, 4, 0, 0, false},
        {"two model_collision objects", 12, 13, 2, 2, 0x2, 0x2, false},
        {"linked objects", 12, 13, 1, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlightWorld w;
        w.recordDamage();
        const std::uint16_t a = w.ship(c.type_a, vec3(0, 0, 0), 10, c.class_a);
        const std::uint16_t b = w.ship(c.type_b, vec3(12, 0, 0), 10, c.class_b);
        w.object(a).flags |= c.flags_a;
        w.object(b).flags |= c.flags_b;
        if (c.linked) w.object(a).linked_slots[0] = b;
        w.object(a).current.position = vec3(3, 0, 0);
        listBroadPhase(*w.world, {a, b});
        collideObjects(w.context);
        EXPECT_TRUE(w.record.damage.empty());
        EXPECT_EQ(w.object(a).collision_count, 0);
        EXPECT_FLOAT_EQ(w.object(a).current.position.x, 3);
    }
}

TEST(CollideObjects, AGeneralContactDamagesBothAndPushesThemApart) {
    FlightWorld w;
    w.recordDamage();
    const std::uint16_t a = w.ship(12, vec3(0, 0, 0));
    const std::uint16_t b = w.ship(12, vec3(15, 0, 0));
    w.object(a).current.position = vec3(3, 0, 0);
    listBroadPhase(*w.world, {a, b});
    collideObjects(w.context);
    ASSERT_EQ(w.record.damage.size(), 2u);
    for (const Damage& d : w.record.damage) {
        // Each on the side facing the other.
        EXPECT_EQ(d.quadrant, d.slot == a ? Quadrant::right : Quadrant::left);
        EXPECT_EQ(d.kind, static_cast<std::int32_t>(DamageKind::collision));
    }
    EXPECT_NE(w.record.damage[0].slot, w.record.damage[1].slot);
    const Vec3 gap = w.object(b).current.position - w.object(a).current.position;
    EXPECT_GE(std::sqrt(dot(gap, gap)), 20.0f);
    EXPECT_FLOAT_EQ(w.object(a).previous.position.x, w.object(a).current.position.x);
    EXPECT_FLOAT_EQ(w.object(a).drawn.position.x, w.object(a).current.position.x);
}

TEST(CollisionDamage, TheForeAbsorberDrainsFirstAndTheHitThatEmptiesItGoesThroughWhole) {
    FlightWorld w;
    w.recordDamage();
    const std::uint16_t player = w.ship(12, vec3(0, 0, 0));
    w.world->player_slot = player;
    w.object(player).shields.values = {10, 10, 10, 10};
    w.record.fore_absorber = 30;
    collisionDamage(w.context, player, Quadrant::fore, 20, 20, 1, vec3(0, 0, 10), true);
    EXPECT_TRUE(w.record.damage.empty());
    EXPECT_FLOAT_EQ(w.record.fore_absorber, 10);
    collisionDamage(w.context, player, Quadrant::fore, 20, 20, 1, vec3(0, 0, 10), true);
    EXPECT_FLOAT_EQ(w.record.fore_absorber, 0);
    ASSERT_EQ(w.record.damage.size(), 1u);
    EXPECT_EQ(w.record.damage[0].value, 20);
}

TEST(QuadrantOfPoint, ByTheLargerOfTheBoundsScaledOffsets) {
    FlightWorld w;
    const std::uint16_t s = w.ship(12, vec3(0, 0, 0));
    GameObject& o = w.object(s);
    o.bounds_min = vec3(-10, -10, -40);
    o.bounds_max = vec3(10, 10, 40);
    struct Case {
        Vec3 point;
        Quadrant expected;
    };
    const Case cases[] = {{vec3(0, 0, 30), Quadrant::fore}, {vec3(0, 0, -30), Quadrant::aft},
                          {vec3(9, 0, 30), Quadrant::right}, {vec3(-9, 0, -30), Quadrant::left},
                          {vec3(5, 0, 20), Quadrant::fore}};
    for (const Case& c : cases) EXPECT_EQ(quadrantOfPoint(o, c.point), c.expected);
}

}  // namespace
