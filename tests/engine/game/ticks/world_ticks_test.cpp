#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/game/executor/mission_vm.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/ticks/world_ticks.h"
#include "engine/run/frame_input.h"
#include "engine/run/game_clock.h"

using namespace engine;

namespace {

std::vector<float> phases;
std::vector<std::uint16_t> visited;
std::vector<std::uint16_t> fired_nodes;

struct Ticks {
    std::unique_ptr<World> world = std::make_unique<World>();
    GameClock clock;
    InputState input;
    SimContext context;
    WorldTickHooks hooks;
    Ticks() {
        context.world = world.get();
        context.clock = &clock;
        world->object_count = 0;
        world->player_slot = 0xFFFF;
        phases.clear();
        visited.clear();
        fired_nodes.clear();
        hooks.passes.radio = [](const SimContext&, InputState*, const TickStep& step) { phases.push_back(step.phase); };
    }
    std::uint8_t run(std::uint32_t due, MissionVm* mission = nullptr) {
        clock.due_ticks += due;
        return runWorldTicks(clock, input, nullptr, context, 0, mission, hooks);
    }
};

}  // namespace

TEST(WorldTicks, NothingDueRunsNothingUnlessTheDebuggerHoldsTheScript) {
    Ticks t;
    EXPECT_EQ(t.run(0), 0);
    EXPECT_TRUE(phases.empty());
    auto vm = std::make_unique<MissionVm>();
    vm->stop_state = 1;
    EXPECT_EQ(t.run(0, vm.get()), 2);  // one held update
    EXPECT_EQ(t.clock.world_ticks, 0u);
}

TEST(WorldTicks, PausedTicksOnlyRaiseThePausedCount) {
    Ticks t;
    t.clock.paused = true;
    EXPECT_EQ(t.run(5), 0);
    EXPECT_EQ(t.clock.ticks_run, 5u);
    EXPECT_EQ(t.clock.paused_ticks, 5u);
    EXPECT_EQ(t.clock.world_ticks, 0u);
    EXPECT_TRUE(phases.empty());
}

TEST(WorldTicks, TicksStandAtQuartersOfTheStepAndTheFourthRunsTheStep) {
    Ticks t;
    t.run(5);
    EXPECT_EQ(phases, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f, 0.25f}));
    EXPECT_EQ(t.clock.update_tick, 5u);
    EXPECT_EQ(t.clock.ticks_since_update, 1u);
}

TEST(WorldTicks, TheCountdownVariableFallsOnceAMissionSecondWithoutAFloor) {
    Ticks t;
    std::array<std::int32_t, 256> variables{};
    t.context.game_variables = variables.data();
    t.run(250);
    EXPECT_EQ(variables[33], -2);
}

TEST(WorldTicks, ObjectPassesVisitTheSlotsBelowTheCountThenTheLast) {
    Ticks t;
    static ShipTypeStats stats;
    stats.shield_recharge_time = 10;
    stats.gun_recharge_time = 10;
    for (std::uint16_t s : {0, 1, 2, 3, 399}) t.world->objects[s].type_stats = &stats;
    t.hooks.passes.fire_due_guns = [](const SimContext&, InputState*, std::uint16_t slot) { visited.push_back(slot); };
    t.world->object_count = 3;
    t.run(4);
    EXPECT_EQ(visited, (std::vector<std::uint16_t>{0, 1, 2, 399}));
    visited.clear();
    t.world->objects[1].flags = 0x20;   // left out
    t.world->objects[2].flags = 0x2;    // no recharge and no guns
    t.run(4);
    EXPECT_EQ(visited, (std::vector<std::uint16_t>{0, 399}));
}

TEST(WorldTicks, LiveShotsMoveByTheirVelocityOnlyInTheStep) {
    Ticks t;
    ShotRecord& live = t.world->shots[3];
    live.live = 1;
    live.current = vec3(1, 2, 3);
    live.velocity = vec3(0, 0, 400);
    ShotRecord& free = t.world->shots[4];
    free.current = vec3(5, 5, 5);
    free.velocity = vec3(1, 1, 1);
    t.run(3);  // phases 0.25 to 0.75: no step
    EXPECT_FLOAT_EQ(live.current.z, 3);
    t.run(1);
    EXPECT_FLOAT_EQ(live.current.x, 1);
    EXPECT_FLOAT_EQ(live.current.z, 403);
    EXPECT_FLOAT_EQ(free.current.x, 5);
    t.run(4);
    EXPECT_FLOAT_EQ(live.current.z, 803);
}

TEST(WorldTicks, AZeroAxisStraightensToATinyForwardVector) {
    Mat3 axes;
    axes.m[0][2] = axes.m[1][2] = axes.m[2][2] = 0;  // no forward axis
    orthonormaliseAxes(axes);
    const float tiny = std::ldexp(1.0f, -120);
    EXPECT_EQ(axes.column(2).x, 0.0f);
    EXPECT_EQ(axes.column(2).z, tiny);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_FALSE(std::isnan(axes.m[r][c]));
}

TEST(WorldTicks, ShieldsRechargeFullyInTheirTimeAndStopAtTheCap) {
    Ticks t;
    ShipTypeStats stats;
    stats.shield_rating = 50;
    stats.shield_recharge_time = 10;
    GameObject& o = t.world->objects[0];
    o.type_stats = &stats;
    o.shield_charge_rate = 1;
    o.shield_condition = 1;
    for (int i = 0; i < 249; ++i) rechargeShields(t.context, 0);
    EXPECT_LT(o.shields.values[0], 299.0f);
    rechargeShields(t.context, 0);
    for (float v : o.shields.values) EXPECT_FLOAT_EQ(v, 299.0f);
    rechargeShields(t.context, 0);
    EXPECT_FLOAT_EQ(o.shields.values[2], 299.0f);
    o.invulnerability = 5;
    rechargeShields(t.context, 0);
    EXPECT_EQ(o.shields.values[3], 0.0f);
}

TEST(WorldTicks, GunEnergyRechargesWhileNotHeld) {
    ShipTypeStats stats;
    stats.gun_energy = 100;
    stats.gun_recharge_time = 4;
    GameObject o;
    o.type_stats = &stats;
    o.gun_condition = 1;
    o.gun_charge_rate = 1;
    rechargeGunEnergy(o);
    EXPECT_FLOAT_EQ(o.gun_energy, 1.0f);
    o.gun_charge_hold = 1;
    rechargeGunEnergy(o);
    EXPECT_FLOAT_EQ(o.gun_energy, 1.0f);
    o.gun_charge_hold = 0;
    o.gun_energy = 99.9f;
    rechargeGunEnergy(o);
    EXPECT_FLOAT_EQ(o.gun_energy, 100.0f);
}

namespace {

// One object whose single node plays a track of `length` frames with a case-ejector key event
// at `event_frame`.
struct AnimatedObject {
    Ticks t;
    formats::AnimationClip clip;
    ModelNode node;
    AnimatedObject(std::uint32_t length, std::int32_t event_frame, std::uint8_t mode, double from, float speed) {
        std::memcpy(clip.clip.bytes.data(), &length, 4);
        formats::ShpClipEvent event;
        const std::int32_t kind = 2;
        std::memcpy(event.bytes.data(), &event_frame, 4);
        std::memcpy(event.bytes.data() + 4, &kind, 4);
        clip.events.push_back(event);
        node.animations = std::span<const formats::AnimationClip>(&clip, 1);
        node.animated = 1;
        node.play_mode = mode;
        node.play_speed = speed;
        node.anim_clock = from;
        GameObject& o = t.world->objects[0];
        o.has_instance = 1;
        o.instance.nodes = {&node, 1};
        t.world->object_count = 1;
        t.hooks.passes.update_node_emitters = [](const SimContext&, std::uint16_t, ModelInstance&, std::uint16_t n) {
            fired_nodes.push_back(n);
        };
    }
    bool fires() {
        fired_nodes.clear();
        animateObjectNodes(t.context, t.hooks.passes, 0);
        return !fired_nodes.empty();
    }
};

}  // namespace

TEST(WorldTicks, NodeTracksFireTheirKeyEventsOverTheFramesPassed) {
    struct Case {
        const char* what;
        std::uint32_t length;
        std::uint8_t mode;
        double from;
        float speed;
        std::vector<std::int32_t> firing;  // the event frames that fire
        double stands_at;
    };
    const Case cases[] = {
        {"a loop wraps", 10, 2, 8, 5, {8, 9, 0, 1, 2}, 3},
        {"a loop without a wrap", 10, 2, 2, 3, {2, 3, 4}, 5},
        {"once stops at the end", 10, 1, 8, 5, {8, 9}, 10},
        {"a track without frames", 0, 2, 0, 5, {}, 5},
        {"back and forth fires nothing", 10, 3, 8, 5, {}, 13},
    };
    for (const Case& c : cases) {
        for (std::int32_t frame = 0; frame < 10; ++frame) {
            AnimatedObject a(c.length, frame, c.mode, c.from, c.speed);
            const bool expected = std::find(c.firing.begin(), c.firing.end(), frame) != c.firing.end();
            EXPECT_EQ(a.fires(), expected) << c.what << ", event at " << frame;
            EXPECT_DOUBLE_EQ(a.node.anim_clock, c.stands_at) << c.what;
        }
    }
    AnimatedObject once(10, 0, 1, 8, 5);
    once.fires();
    EXPECT_EQ(once.node.play_speed, 0.0f);  // a track played once stops
    EXPECT_FALSE(once.fires());
    EXPECT_EQ(once.node.animated, 0);       // and then stops animating
}

TEST(WorldTicks, TakeKeyPress) {
    constexpr std::uint8_t key = 30, lshift = 42, rctrl = 157;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> held;
        bool taken_before;
        std::uint16_t modifier;
        bool press;
        bool result;
        bool taken_after;
    };
    const Case cases[] = {
        {"a plain press", {key}, false, 0, true, true, true},
        {"a key that is up", {}, false, 0, true, false, false},
        {"taken already", {key}, true, 0, true, false, true},
        {"a plain press with Shift held", {key, lshift}, false, 0, true, false, false},
        {"a Shift press", {key, lshift}, false, 1, true, true, true},
        {"a Shift press without Shift", {key}, false, 1, true, false, false},
        {"a Ctrl press by the right Ctrl", {key, rctrl}, false, 2, true, true, true},
        {"an unknown modifier", {key, lshift}, false, 4, true, false, false},
        {"a release taken back", {key}, true, 0, false, true, false},
    };
    for (const Case& c : cases) {
        InputState input;
        for (std::uint8_t k : c.held) input.keys[k] = 1;
        input.tick_latches[key] = c.taken_before;
        EXPECT_EQ(takeKeyPress(input, key, c.modifier, c.press), c.result) << c.what;
        EXPECT_EQ(input.tick_latches[key] != 0, c.taken_after) << c.what;
    }
    // A press that a modifier took keeps a plain release from being taken back.
    InputState input;
    input.keys[key] = input.keys[lshift] = 1;
    ASSERT_TRUE(takeKeyPress(input, key, 1, true));
    EXPECT_FALSE(takeKeyPress(input, key, 0, false));
    // The step's refresh frees what is up.
    input.keys[key] = input.keys[lshift] = 0;
    refreshHeldActions(input);
    EXPECT_EQ(input.tick_latches[key], 0);
    EXPECT_EQ(input.tick_latches[256], 0);
}

TEST(WorldTicks, TheInputHandOverEmptiesTheMainThreadsMotion) {
    InputState tick, frame;
    frame.keys[5] = 1;
    frame.frame_latches[256] = 3;
    frame.mouse_dx = 1.5f;
    frame.buttons = 7;
    tick.mouse_dx = 0.25f;
    handOverInput(tick, frame);
    EXPECT_EQ(tick.keys[5], 1);
    EXPECT_EQ(tick.frame_latches[256], 1);
    EXPECT_FLOAT_EQ(tick.mouse_dx, 1.75f);
    EXPECT_EQ(frame.mouse_dx, 0.0f);
    EXPECT_EQ(tick.buttons, 3);
}
