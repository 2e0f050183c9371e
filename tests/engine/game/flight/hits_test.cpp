// What follows a hit: component damage with its heavy, forcefield and protection rules, the shield
// hit ring and the forcefield hit ring.
#include "engine/game/flight/hits.h"

#include <gtest/gtest.h>

#include "flight_world.h"

namespace {

using namespace flight_world;

struct ComponentCase {
    const char* what;
    std::int32_t full_hit_points;
    float damage;
    DamageKind kind;
    std::uint32_t part_flags;
    std::uint32_t object_flags;
    std::uint8_t invulnerability;
    float left;
};

TEST(DamageComponent, HeavyForcefieldAndProtectionRules) {
    const ComponentCase cases[] = {
        {"3000 hit points ignore 400", 3000, 400, DamageKind::bullet, 0, 0, 0, 3000},
        {"and 600 without the heavy bit", 3000, 600, DamageKind::bullet, 0, 0, 0, 3000},
        {"but not with it", 3000, 600, DamageKind::bullet, 0x200, 0, 0, 2400},
        {"a crash of 600 hits", 3000, 600, DamageKind::crash, 0, 0, 0, 2400},
        {"a forcefield quarters 900", 1000, 900, DamageKind::bullet, 0, 0x4000, 0, 775},
        {"but takes 1000 whole", 1000, 1000, DamageKind::bullet, 0, 0x4000, 0, 0},
        {"collisions never reach a component", 1000, 100, DamageKind::collision, 0, 0, 0, 1000},
        {"a part that takes no damage", 1000, 100, DamageKind::bullet, 0x4, 0, 0, 1000},
        {"protected from all: kept at 0 or more", 100, 500, DamageKind::bullet, 0, 0, 2, 100},
        {"protected from all, a hit it survives", 100, 50, DamageKind::bullet, 0, 0, 2, 50},
        {"unprotected goes below 0", 100, 500, DamageKind::bullet, 0, 0, 0, -400},
    };
    for (const ComponentCase& c : cases) {
        SCOPED_TRACE(c.what);
        FlightWorld w;
        w.tables->stats[13].side = 1;
        const std::uint16_t s = w.ship(13, vec3(0, 0, 0));
        GameObject& o = w.object(s);
        o.flags |= c.object_flags;
        o.invulnerability = c.invulnerability;
        ModelNode& node = o.instance.nodes.items[0];
        node.full_hit_points = c.full_hit_points;
        node.hit_points = float(c.full_hit_points);
        node.part_flags = c.part_flags;
        damageComponent(w.context, s, NodeRef{&o.instance, 0}, c.damage, 0, static_cast<std::int32_t>(c.kind));
        EXPECT_FLOAT_EQ(node.hit_points, c.left);
        EXPECT_EQ(o.destroyed_component, c.left < 0 ? 1 : 0);
    }
}

TEST(DamageComponent, WhatAHandlerHandsBackOutsideItsRangesRunsNothing) {
    struct Case {
        const char* what;
        std::uint16_t slot;
        std::uint64_t node;
        std::int32_t kind;
    };
    const Case cases[] = {{"a slot of 400", 400, 0, 0}, {"a node outside the instance", 0, 7, 0}, {"a kind of 6", 0, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlightWorld w;
        const std::uint16_t s = w.ship(13, vec3(0, 0, 0));
        GameObject& o = w.object(s);
        ModelNode& node = o.instance.nodes.items[0];
        node.full_hit_points = 1000;
        node.hit_points = 1000;
        w.enableHook(hook::component_damage);
        w.handler = [&](HookCall& call) {
            auto& r = *static_cast<ComponentDamageRecord*>(call.arguments);
            r.slot = c.slot;
            r.node.node = c.node;
            r.kind = c.kind;
            runHookContinuation(call);
        };
        damageComponent(w.context, s, NodeRef{&o.instance, 0}, 100, 0, 0);
        EXPECT_EQ(w.calls.size(), 1u);
        EXPECT_FLOAT_EQ(node.hit_points, 1000);
    }
}

TEST(RecordShieldHit, TheSeventeenthHitOverwritesTheFirst) {
    FlightWorld w;
    const std::uint16_t s = w.ship(13, vec3(0, 0, 0));
    GameObject& o = w.object(s);
    o.shields.values = {5, 5, 5, 5};
    ASSERT_NE(o.shield_hits, nullptr);
    for (int i = 0; i < 17; ++i) {
        w.clock.world_ticks = 1000 + static_cast<std::uint32_t>(i);
        recordShieldHit(w.context, s, vec3(float(i), 0, 0));
    }
    EXPECT_FLOAT_EQ(o.shield_hits->ring[0].position.x, 16);
    EXPECT_EQ(o.shield_hits->ring[0].tick, 1016);
    EXPECT_FLOAT_EQ(o.shield_hits->ring[1].position.x, 1);
    EXPECT_EQ(o.shield_hits->write_counter, 17);
    EXPECT_EQ(o.shield_hits->hit, 1);
}

TEST(RecordShieldHit, NoShieldsNoRecord) {
    FlightWorld w;
    const std::uint16_t s = w.ship(13, vec3(0, 0, 0));
    GameObject& o = w.object(s);
    o.shields.values = {0, 0, 0, 0};
    recordShieldHit(w.context, s, vec3(1, 0, 0));
    EXPECT_EQ(o.shield_hits->write_counter, 0);
}

TEST(RecordForcefieldHit, TheFiftyFirstRecordTakesIndexZeroAndUnlinksItsNode) {
    FlightWorld w;
    w.specs = {{"hull", -1, 0, 0, 0, 2}, {"a", 0}, {"b", 0}};
    w.model = model_fixture::makeModel(w.specs);
    const std::uint16_t s = w.ship(13, vec3(0, 0, 0));
    GameObject& o = w.object(s);
    ASSERT_EQ(o.instance.nodes.count, 3u);
    for (std::uint64_t n = 0; n < 3; ++n) ASSERT_FALSE(o.instance.nodes.items[n].meshes.empty());
    // 50 hits alternating over nodes 1 and 2 fill the ring only when each takes a new record:
    // node 0 takes index 0, then nodes are relinked in turn.
    recordForcefieldHit(w.context, s, NodeRef{&o.instance, 0}, std::nullopt);
    EXPECT_EQ(o.instance.nodes.items[0].light_linked, 1);
    EXPECT_EQ(o.instance.nodes.items[0].light_index, 0);
    // A second hit on the same node reuses its record.
    recordForcefieldHit(w.context, s, NodeRef{&o.instance, 0}, 5);
    EXPECT_EQ(w.node_lights.next, 1);
    EXPECT_EQ(w.node_lights.records[0].hit_counter, 2u);
    for (int i = 1; i < 50; ++i) {
        // Unlink node 1 each time so it takes a fresh record.
        o.instance.nodes.items[1].light_linked = 0;
        recordForcefieldHit(w.context, s, NodeRef{&o.instance, 1}, std::nullopt);
    }
    EXPECT_EQ(w.node_lights.next, 0);
    recordForcefieldHit(w.context, s, NodeRef{&o.instance, 2}, std::nullopt);
    EXPECT_EQ(o.instance.nodes.items[0].light_linked, 0);
    EXPECT_EQ(o.instance.nodes.items[2].light_index, 0);
    EXPECT_EQ(w.node_lights.records[0].node.node, 2u);
    EXPECT_EQ(w.node_lights.records[0].end_tick, 1200);
}

}  // namespace
