// The guns pass, the firing of a shot with its candidates, and the shots pass.
#include "engine/game/flight/shots.h"

#include <gtest/gtest.h>

#include "engine/game/flight/effects_pass.h"
#include "engine/kelvane/scene/effect_meshes.h"
#include "flight_world.h"

namespace {

using namespace flight_world;

TEST(FireDueGuns, EnergyForOneButNotTwoFiresNeitherAndBothWait) {
    FlightWorld w;
    Gunship g(w, 2);
    g.object().gun_energy = 10;
    fireDueGuns(w.context, g.slot);
    EXPECT_EQ(g.liveShots(), 0u);
    EXPECT_FLOAT_EQ(g.object().gun_energy, 10);
    EXPECT_EQ(g.guns[0].next_fire, 1010);
    EXPECT_EQ(g.guns[1].next_fire, 1010);
    g.object().gun_energy = 13;
    w.clock.world_ticks = 1010;
    fireDueGuns(w.context, g.slot);
    EXPECT_EQ(g.liveShots(), 2u);
    EXPECT_FLOAT_EQ(g.object().gun_energy, 1);
}

TEST(FireDueGuns, ATriggerHeldUntilThisTickIsNotHeld) {
    FlightWorld w;
    Gunship g(w, 1);
    g.guns[0].hold_until = 1000;
    fireDueGuns(w.context, g.slot);
    EXPECT_EQ(g.liveShots(), 0u);
    EXPECT_EQ(g.guns[0].next_fire, 0);
}

TEST(FireDueGuns, APairAlternatesEvenThroughAMisfire) {
    FlightWorld w;
    Gunship g(w, 2);
    g.pairs[0] = 0u | (1u << 16);  // guns 0 and 1
    g.guns[0].pair_side = 0;
    g.guns[1].pair_side = 1;
    g.object().gun_condition = 1.0f;
    fireDueGuns(w.context, g.slot);
    EXPECT_EQ(g.liveShots(), 1u);
    EXPECT_EQ(w.world->shots[0].live, 1);
    EXPECT_EQ(g.object().pair_turn, 1);
    // A wrecked gun system misfires every time; the turn still passes.
    g.object().gun_condition = -1.0f;
    w.clock.world_ticks = 1010;
    fireDueGuns(w.context, g.slot);
    EXPECT_EQ(g.liveShots(), 1u);
    EXPECT_EQ(g.object().pair_turn, 0);
}

TEST(FireDueGuns, AimAssistStretchesTheRefireByThirtyFivePercentTruncated) {
    FlightWorld w;
    Gunship g(w, 1);
    g.object().aim_assist = 1;
    fireDueGuns(w.context, g.slot);
    EXPECT_EQ(g.guns[0].next_fire, 1013);
}

TEST(FireDueGuns, WithEveryShotRecordLiveNothingFiresButTheGunKeepsItsRhythm) {
    FlightWorld w;
    Gunship g(w, 1);
    for (ShotRecord& s : w.world->shots) s.live = 1;
    fireDueGuns(w.context, g.slot);
    EXPECT_EQ(g.guns[0].next_fire, 1010);
    EXPECT_FLOAT_EQ(g.object().gun_energy, 94);  // the energy is spent on the attempt
}

TEST(FireGuns, TheFirstTwentyShipsAheadInSlotOrderAreItsCandidates) {
    FlightWorld w;
    Gunship g(w, 1);
    std::vector<std::uint16_t> ahead;
    for (int i = 0; i < 25; ++i) ahead.push_back(w.ship(13, vec3(0, 0, 200.0f + 100.0f * float(i))));
    const std::uint16_t beside = w.ship(13, vec3(5000, 0, 500));
    (void)beside;
    w.world->object_count = static_cast<std::uint16_t>(ahead.back() + 2);
    fireGuns(w.context, g.slot, MountRef{&g.object().instance, 0, &w.muzzles[0]}, 1, false);
    const ShotRecord& shot = w.world->shots[0];
    ASSERT_EQ(shot.live, 1);
    ASSERT_EQ(shot.candidate_count, 20);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(shot.candidates[i].slot, ahead[i]);
        EXPECT_EQ(shot.candidates[i].part_flag, 0);
    }
    EXPECT_FLOAT_EQ(shot.current.z, 10);  // at the muzzle
    EXPECT_FLOAT_EQ(shot.velocity.z, 400);
    EXPECT_EQ(shot.end_tick, 1100);
}

TEST(FireGuns, ABulletFireHandlerCanKeepTheShotFromBeingFired) {
    FlightWorld w;
    Gunship g(w, 1);
    w.enableHook(5);
    w.handler = [](HookCall&) {};
    fireGuns(w.context, g.slot, MountRef{&g.object().instance, 0, &w.muzzles[0]}, 1, false);
    EXPECT_EQ(g.liveShots(), 0u);
    w.handler = nullptr;  // the continuation runs: the shot leaves
    fireGuns(w.context, g.slot, MountRef{&g.object().instance, 0, &w.muzzles[0]}, 1, false);
    EXPECT_EQ(g.liveShots(), 1u);
    EXPECT_EQ(w.gate.continuation_flag, 0);
}

TEST(UpdateShots, AShotHitsAShieldedShipAheadAndEnds) {
    FlightWorld w;
    w.recordDamage();
    Gunship g(w, 1);
    const std::uint16_t target = w.ship(13, vec3(0, 0, 300), 50);
    w.object(target).shields.values = {20, 20, 20, 20};
    w.world->object_count = static_cast<std::uint16_t>(target + 1);
    fireGuns(w.context, g.slot, MountRef{&g.object().instance, 0, &w.muzzles[0]}, 1, false);
    ShotRecord& shot = w.world->shots[0];
    ASSERT_EQ(shot.candidate_count, 1);
    // The step moves it; the pass tests the path.
    shot.current = shot.current + shot.velocity;
    updateShots(w.context, 0);
    ASSERT_EQ(w.record.damage.size(), 1u);
    EXPECT_EQ(w.record.damage[0].slot, target);
    EXPECT_EQ(w.record.damage[0].quadrant, Quadrant::aft);
    EXPECT_EQ(shot.live, 0);
    EXPECT_EQ(w.object(target).shield_hits->write_counter, 1);
}

TEST(UpdateShots, AShotThatFlewPastACandidateDropsIt) {
    FlightWorld w;
    Gunship g(w, 1);
    const std::uint16_t target = w.ship(13, vec3(0, 0, 500), 50);
    w.world->object_count = static_cast<std::uint16_t>(target + 1);
    fireGuns(w.context, g.slot, MountRef{&g.object().instance, 0, &w.muzzles[0]}, 1, false);
    ShotRecord& shot = w.world->shots[0];
    ASSERT_EQ(shot.candidate_count, 1);
    shot.previous = vec3(0, 0, 1000);
    shot.current = vec3(0, 0, 1400);
    updateShots(w.context, 0);
    EXPECT_EQ(shot.candidate_count, 0);
    EXPECT_EQ(shot.live, 1);
}

}  // namespace

namespace {

TEST(FireGuns, WhatABulletFireHandlerHandsBackOutsideItsRangesFiresNothing) {
    struct Case {
        const char* what;
        std::uint16_t owner;
        std::uint8_t gun_type;
    };
    const Case cases[] = {{"an owner of 400", 400, 1}, {"gun type 0", 0, 0}, {"a mods' gun no table holds", 0, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlightWorld w;
        Gunship g(w, 1);
        w.enableHook(5);
        w.handler = [&](HookCall& call) {
            auto& r = *static_cast<BulletFireRecord*>(call.arguments);
            r.owner = c.owner;
            r.gun_type = c.gun_type;
            runHookContinuation(call);
        };
        fireGuns(w.context, g.slot, MountRef{&g.object().instance, 0, &w.muzzles[0]}, 1, false);
        EXPECT_EQ(g.liveShots(), 0u);
    }
}

TEST(UpdateNodeEmitters, CasesFlyOnlyWithEffectsOnAndOffLeaveTheRandomStateAlone) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "effects on" : "effects off");
        FlightWorld w;
        Gunship g(w, 1);
        std::vector<FlareParticle> particles(8);
        ParticlePool pool;
        pool.particles = {particles.data(), particles.size()};
        ParticleSets2 sets;
        sets.sets[1] = &pool;
        w.context.particles2 = &sets;
        const std::vector<formats::ShpAttachment> ejectors{model_fixture::attachment(formats::AttachmentKind::case_ejector, 0)};
        g.object().instance.nodes.items[0].attachments = ejectors;
        w.effects->enabled = on ? 1 : 0;
        const RandomState before = w.random;
        updateNodeEmitters(w.context, g.slot, g.object().instance, 0);
        EXPECT_EQ(w.random.s != before.s, on);
    }
}

}  // namespace

namespace {

TEST(UpdateShots, AShotThroughAModelCollisionShipsPartDamagesThatComponent) {
    FlightWorld w;
    w.triangleHull();
    Gunship g(w, 1);
    w.tables->stats[13].side = 1;
    const std::uint16_t target = w.ship(13, vec3(0, 0, 300), 50);
    GameObject& o = w.object(target);
    o.flags |= 0x2;
    o.instance.bounds_min = vec3(-50, -50, -50);
    o.instance.bounds_max = vec3(50, 50, 50);
    ModelNode& node = o.instance.nodes.items[0];
    node.full_hit_points = 1000;
    node.hit_points = 1000;
    w.world->object_count = static_cast<std::uint16_t>(target + 1);
    fireGuns(w.context, g.slot, MountRef{&g.object().instance, 0, &w.muzzles[0]}, 1, false);
    ShotRecord& shot = w.world->shots[0];
    ASSERT_EQ(shot.candidate_count, 1);
    EXPECT_EQ(shot.candidates[0].slot, target);
    EXPECT_EQ(shot.candidates[0].part_flag, 1);
    shot.current = shot.current + shot.velocity;
    updateShots(w.context, 0);
    EXPECT_EQ(shot.live, 0);
    EXPECT_FLOAT_EQ(node.hit_points, 990);
}

}  // namespace
