#include "engine/game/ai/orders/order_fight.h"

#include <gtest/gtest.h>

#include <vector>

#include "flight_fixture.h"

namespace {

using namespace engine;
using flight_test::FlightWorld;

constexpr std::uint16_t fighter = 1, enemy = 2, friendly = 3;

using Op = ManeuverOp;
ManeuverInstruction line(Op op) { return {.op = op}; }
ManeuverInstruction inputs(Op op, float a, float b) { return {.op = op, .a = a, .b = b}; }
ManeuverInstruction ticks(Op op, std::uint16_t lo, std::uint16_t hi) { return {.op = op, .lo = lo, .hi = hi}; }
ManeuverInstruction jump(Op op, std::uint8_t target, std::uint8_t condition = 0) {
    return {.op = op, .target = target, .condition = condition};
}

// The ship's generator advanced n times from `seed`.
std::uint32_t seedAfter(std::uint32_t seed, int n) {
    for (int i = 0; i < n; ++i) seed = seed * 214013u + 2531011u;
    return seed;
}

// A fighter under Fight against a live enemy, flying maneuver 0 of a list it is given.
struct FightWorld : FlightWorld {
    std::vector<CombatManeuver> maneuvers;
    FightWorld() {
        place(fighter, vec3(0, 0, 0));
        place(enemy, vec3(0, 0, 20000), 100.0f, 2);
        give(fighter, order_fight, {target_object, enemy, -1});
    }
    ~FightWorld() {
        setManeuverList({});
        setFightServices(nullptr);
    }
    std::span<std::uint32_t, 36> work() { return std::span<std::uint32_t, 36>(ship(fighter).order_work); }
    // Starts the fighter on a maneuver made of `lines`: every maneuver of the list is it, so
    // whatever the choice, it flies them.
    void fly(std::span<const ManeuverInstruction> lines, std::uint8_t mirror = 0) {
        maneuvers.assign(10, CombatManeuver{"test", mirror, 10000, 10000, lines});
        setManeuverList(maneuvers);
        work()[fight_word::state] = fight_choose;
    }
    void tick() {
        orderFight(context, fighter);
        flight_test::flyTick(ship(fighter));
        ++clock.world_ticks;
    }
};

TEST(ManeuverRun, RunsAtMost256LinesInATick) {
    FightWorld w;
    const ManeuverInstruction lines[] = {line(Op::label), inputs(Op::set_yaw, 1, 1), jump(Op::go_to, 0)};
    w.fly(lines);
    const std::uint32_t seed = w.ship(fighter).random_seed;
    orderFight(w.context, fighter);
    // The start's mirror draw, then line 0 and 255 more lines: 128 of them draw for the yaw.
    EXPECT_EQ(w.ship(fighter).random_seed, seedAfter(seed, 1 + 128));
    EXPECT_EQ(w.work()[fight_word::state], fight_flying);
    EXPECT_EQ(w.work()[fight_word::position], 1u);
}

TEST(ManeuverRun, JumpsGoOnAfterTheirTargetAndRunningPastTheEndEndsTheManeuver) {
    FightWorld w;
    const ManeuverInstruction lines[] = {
        inputs(Op::set_speed, 0.25f, 0.25f), jump(Op::go_to, 3), inputs(Op::set_speed, 0.5f, 0.5f),
        line(Op::label),                     jump(Op::else_jump, 5), inputs(Op::set_speed, 0.75f, 0.75f),
        inputs(Op::set_roll, 0.5f, 0.5f)};
    w.fly(lines);
    orderFight(w.context, fighter);
    EXPECT_FLOAT_EQ(w.ship(fighter).throttle, 0.25f);  // lines 2 and 5 were jumped over
    EXPECT_FLOAT_EQ(w.ship(fighter).roll_command, 0.5f);
    EXPECT_EQ(w.work()[fight_word::state], fight_choose);
}

TEST(ManeuverRun, EndScriptEndsTheManeuverAndTheNextUpdateChoosesAgain) {
    FightWorld w;
    const ManeuverInstruction lines[] = {line(Op::end_script), inputs(Op::set_speed, 2, 2)};
    w.fly(lines);
    w.ship(fighter).throttle = 1;
    orderFight(w.context, fighter);
    EXPECT_FLOAT_EQ(w.ship(fighter).throttle, 1.0f);
    EXPECT_EQ(w.work()[fight_word::state], fight_choose);
}

bool crashing = false;

TEST(ManeuverRun, IfGoingToCrashJumpsUnlessTheShipIsAboutToCrash) {
    struct Case {
        const char* what;
        std::uint8_t condition;
        bool about_to_crash;
        float throttle;
    };
    const Case cases[] = {
        {"not crashing: jumps past the block", 0, false, 0.5f},
        {"crashing: runs the block", 0, true, 0.25f},
        {"any other condition always jumps", 1, true, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FightWorld w;
        static FightServices services;
        services.about_to_crash = [](const SimContext&, std::uint16_t) { return crashing; };
        setFightServices(&services);
        crashing = c.about_to_crash;
        const ManeuverInstruction lines[] = {jump(Op::if_going_to_crash, 2, c.condition), inputs(Op::set_speed, 0.25f, 0.25f),
                                             jump(Op::else_jump, 3), inputs(Op::set_speed, 0.5f, 0.5f), line(Op::end_if),
                                             ticks(Op::wait, 10, 10)};
        w.fly(lines);
        orderFight(w.context, fighter);
        EXPECT_FLOAT_EQ(w.ship(fighter).throttle, c.throttle);
    }
}

TEST(ManeuverRun, MirrorFlagsTurnTheSignsOfTheirInputsButNeverTheThrottle) {
    for (std::uint32_t mirror = 0; mirror < 8; ++mirror) {
        SCOPED_TRACE(mirror);
        FightWorld w;
        const ManeuverInstruction lines[] = {inputs(Op::set_yaw, 0.5f, 0.5f), inputs(Op::set_pitch, 0.25f, 0.25f),
                                             inputs(Op::set_roll, 0.75f, 0.75f), inputs(Op::set_speed, 1, 1),
                                             ticks(Op::wait, 5, 5)};
        w.fly(lines, 7);
        orderFight(w.context, fighter);  // starts and runs; now set the flags by hand and run again
        w.work()[fight_word::mirror] = mirror;
        w.work()[fight_word::position] = 0xFFFFFFFFu;
        w.work()[fight_word::behaviour] = 255;
        maneuverRun(w.context, fighter);
        const GameObject& ship = w.ship(fighter);
        EXPECT_FLOAT_EQ(ship.turn_command_y, (mirror & 1) ? -0.5f : 0.5f);
        EXPECT_FLOAT_EQ(ship.turn_command_x, (mirror & 2) ? -0.25f : 0.25f);
        EXPECT_FLOAT_EQ(ship.roll_command, (mirror & 4) ? -0.75f : 0.75f);
        EXPECT_FLOAT_EQ(ship.throttle, 1.0f);
    }
}

TEST(ManeuverRun, AStartKeepsOnlyTheRecordsMirrorInputs) {
    for (int run = 0; run < 20; ++run) {
        FightWorld w;
        w.ship(fighter).random_seed = 77u * static_cast<std::uint32_t>(run);
        const ManeuverInstruction lines[] = {ticks(Op::wait, 5, 5)};
        w.fly(lines, 0b101);
        orderFight(w.context, fighter);
        EXPECT_EQ(w.work()[fight_word::mirror] & ~0b101u, 0u);
    }
}

TEST(ManeuverRun, AWaitHoldsTheScriptForItsTicks) {
    FightWorld w;
    const ManeuverInstruction lines[] = {ticks(Op::wait, 3, 3), inputs(Op::set_speed, 0.5f, 0.5f), ticks(Op::wait, 100, 100)};
    w.fly(lines);
    w.ship(fighter).throttle = 0;
    orderFight(w.context, fighter);
    for (int t = 1; t < 3; ++t) {
        w.clock.world_ticks = static_cast<std::uint32_t>(t);
        orderFight(w.context, fighter);
        EXPECT_FLOAT_EQ(w.ship(fighter).throttle, 0.0f);
    }
    w.clock.world_ticks = 3;
    orderFight(w.context, fighter);
    EXPECT_FLOAT_EQ(w.ship(fighter).throttle, 0.5f);
}

// The timed behaviours fly for their ticks, then the script goes on.
TEST(ManeuverRun, TimedBehavioursHoldForTheirTicksThenTheScriptGoesOn) {
    for (Op op : {Op::run_away, Op::attack, Op::out_of_action_sphere, Op::avoid, Op::attack_medium_fighter}) {
        SCOPED_TRACE(static_cast<int>(op));
        FightWorld w;
        const ManeuverInstruction lines[] = {ticks(op, 4, 4), inputs(Op::set_speed, 0.125f, 0.125f), ticks(Op::wait, 100, 100)};
        w.fly(lines);
        for (int t = 0; t < 4; ++t) {
            w.tick();
            EXPECT_NE(w.ship(fighter).throttle, 0.125f) << "tick " << t;
        }
        w.tick();
        EXPECT_FLOAT_EQ(w.ship(fighter).throttle, 0.125f);
    }
}

TEST(ManeuverRun, AttackFliesAtTheTargetAndRunAwayFromIt) {
    for (Op op : {Op::attack, Op::run_away}) {
        FightWorld w;
        w.ship(enemy).current.position = vec3(3000, 0, 3000);
        const ManeuverInstruction lines[] = {ticks(op, 60, 60)};
        w.fly(lines);
        const float before = std::sqrt(dot(w.ship(enemy).current.position, w.ship(enemy).current.position));
        for (int t = 0; t < 60; ++t) w.tick();
        const Vec3 d = w.ship(enemy).current.position - w.ship(fighter).current.position;
        if (op == Op::attack) EXPECT_LT(std::sqrt(dot(d, d)), before);
        else EXPECT_GT(std::sqrt(dot(d, d)), before);
    }
}

// The behaviours that fly until they arrive: an attack run, a new run's start, the ship to run to.
TEST(ManeuverRun, ArrivingBehavioursHoldUntilTheyReachTheirPlace) {
    struct Case {
        const char* what;
        ManeuverInstruction behaviour;
    };
    const Case cases[] = {
        {"attack massive", line(Op::attack_massive)},
        {"new attack run", {.op = Op::new_attack_run, .flag = 0}},
        {"run to ship", line(Op::run_to_ship)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FightWorld w;
        w.ship(enemy).current.position = vec3(0, 0, 12000);
        w.place(friendly, vec3(4000, 0, -6000), 100.0f, 1);
        w.world->object_count = 20;
        const ManeuverInstruction lines[] = {c.behaviour, inputs(Op::set_speed, 0.125f, 0.125f), ticks(Op::wait, 100, 100)};
        w.fly(lines);
        // Chosen as maneuver 9 would be, with its ship picked.
        w.work()[fight_word::state] = fight_chosen;
        w.work()[fight_word::maneuver] = 0;
        w.work()[fight_word::length] = 20000;
        w.work()[fight_word::run_to_ship] = friendly;
        int t = 0;
        for (; t < 5000 && w.ship(fighter).throttle != 0.125f; ++t) w.tick();
        EXPECT_LT(t, 5000);
        const GameObject& ship = w.ship(fighter);
        if (c.behaviour.op == Op::attack_massive) {
            const Vec3 d = w.ship(enemy).current.position - ship.current.position;
            EXPECT_LE(std::sqrt(dot(d, d)), 2200.0f + 50.0f);
        } else if (c.behaviour.op == Op::run_to_ship) {
            const Vec3 d = w.ship(friendly).current.position - ship.current.position;
            EXPECT_LE(std::sqrt(dot(d, d)), ship.radius + 50.0f);
        } else {
            const Vec3 d = w.ship(enemy).current.position - ship.current.position;
            EXPECT_NEAR(std::sqrt(dot(d, d)), 50000.0f, ship.radius + 50.0f);
        }
    }
}

TEST(ManeuverRun, ANewAttackRunWithFlagOneStartsTwiceABigTargetsSizeOut) {
    FightWorld w;
    w.ship(enemy).radius = 40000;
    const ManeuverInstruction lines[] = {{.op = Op::new_attack_run, .flag = 1}};
    w.fly(lines);
    orderFight(w.context, fighter);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(w.work()[fight_word::run_out]), 80000.0f);
}

TEST(ManeuverRun, TheMaxTicksOfALongWaitEndTheManeuver) {
    FightWorld w;
    const ManeuverInstruction lines[] = {ticks(Op::wait, 1000, 1000)};
    w.fly(lines);
    for (CombatManeuver& m : w.maneuvers) m.min_ticks = m.max_ticks = 10;
    w.work()[fight_word::state] = fight_choose;
    for (int t = 0; t < 10; ++t) w.tick();
    EXPECT_EQ(w.work()[fight_word::state], fight_flying);
    orderFight(w.context, fighter);  // tick 10: the maneuver's time is up and the next is chosen
    EXPECT_EQ(w.work()[fight_word::end_tick], 20u);
}

TEST(ManeuverRun, AHandlerThatTakesTheRunOverFliesTheShipItself) {
    FightWorld w;
    const ManeuverInstruction lines[] = {inputs(Op::set_speed, 0.5f, 0.5f), ticks(Op::wait, 10, 10)};
    w.fly(lines);
    w.hooks.enabled = {hook_maneuver_run};
    w.hooks.take_over = true;
    orderFight(w.context, fighter);
    EXPECT_EQ(w.hooks.dispatched, std::vector<std::uint16_t>{hook_maneuver_run});
    EXPECT_FLOAT_EQ(w.ship(fighter).throttle, 0.0f);
}

// ---- choosing

struct LengthCase {
    const char* what;
    std::uint16_t min_ticks, max_ticks;
};

TEST(ChooseManeuver, TheLengthIsDrawnFromTheRecordsRange) {
    const LengthCase cases[] = {
        {"equal bounds give them", 400, 400},
        {"a range", 400, 1000},
        {"a reversed range keeps the remainder's sign", 1000, 400},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        FightWorld w;
        const ManeuverInstruction lines[] = {ticks(Op::wait, 10, 10)};
        w.maneuvers.assign(6, CombatManeuver{"m", 0, c.min_ticks, c.max_ticks, lines});
        setManeuverList(w.maneuvers);
        const std::uint32_t seed = w.ship(fighter).random_seed;
        chooseManeuver(w.context, w.ship(fighter), w.work(), fighter, {target_object, enemy, -1});
        EXPECT_EQ(w.work()[fight_word::maneuver], static_cast<std::uint32_t>(Maneuver::attack_pursue));
        const auto r = static_cast<std::int32_t>((seedAfter(seed, 1) >> 16) & 0x7FFF);
        const std::int32_t expected = c.min_ticks == c.max_ticks ? c.min_ticks : c.min_ticks + r % (c.max_ticks - c.min_ticks);
        EXPECT_EQ(w.work()[fight_word::length], static_cast<std::uint32_t>(expected));
    }
}

TEST(ChooseManeuver, SomeChoicesSetTheirOwnLength) {
    FightWorld w;
    const ManeuverInstruction lines[] = {ticks(Op::wait, 10, 10)};
    w.maneuvers.assign(10, CombatManeuver{"m", 0, 1, 2, lines});
    setManeuverList(w.maneuvers);
    w.ship(enemy).radius = 5000;
    chooseManeuver(w.context, w.ship(fighter), w.work(), fighter, {target_object, enemy, -1});
    EXPECT_EQ(w.work()[fight_word::maneuver], static_cast<std::uint32_t>(Maneuver::attack_massive_object));
    EXPECT_EQ(w.work()[fight_word::length], 20000u);

    w.ship(fighter).current.position = vec3(0, 0, 150000);
    chooseManeuver(w.context, w.ship(fighter), w.work(), fighter, {target_object, enemy, -1});
    EXPECT_EQ(w.work()[fight_word::maneuver], static_cast<std::uint32_t>(Maneuver::out_of_action_sphere));
    EXPECT_EQ(w.work()[fight_word::length], 500u);
}

TEST(ChooseManeuver, AChoicePastTheListOrWithoutOneLeavesNoManeuver) {
    FightWorld w;
    const ManeuverInstruction lines[] = {ticks(Op::wait, 10, 10)};
    w.maneuvers.assign(5, CombatManeuver{"m", 0, 100, 200, lines});  // attack_pursue (5) is past it
    setManeuverList(w.maneuvers);
    w.work()[fight_word::length] = 77;
    chooseManeuver(w.context, w.ship(fighter), w.work(), fighter, {target_object, enemy, -1});
    EXPECT_EQ(w.work()[fight_word::maneuver], no_maneuver);
    EXPECT_EQ(w.work()[fight_word::length], 0u);
    EXPECT_EQ(w.work()[fight_word::state], fight_choose);

    setManeuverList({});
    chooseManeuver(w.context, w.ship(fighter), w.work(), fighter, {target_object, enemy, -1});
    EXPECT_EQ(w.work()[fight_word::maneuver], no_maneuver);
}

TEST(ChooseManeuver, AHandlerThatStopsTheChoiceWithoutAResultLeavesNoManeuver) {
    FightWorld w;
    const ManeuverInstruction lines[] = {ticks(Op::wait, 10, 10)};
    w.maneuvers.assign(10, CombatManeuver{"m", 0, 100, 200, lines});
    setManeuverList(w.maneuvers);
    w.hooks.enabled = {hook_fight_choose_maneuver};
    w.hooks.take_over = true;
    orderFight(w.context, fighter);
    EXPECT_EQ(w.hooks.dispatched, std::vector<std::uint16_t>{hook_fight_choose_maneuver});
    EXPECT_EQ(w.work()[fight_word::maneuver], no_maneuver);
    // Fight chooses again at its next update.
    w.hooks.take_over = false;
    orderFight(w.context, fighter);
    EXPECT_EQ(w.work()[fight_word::maneuver], static_cast<std::uint32_t>(Maneuver::attack_pursue));
}

TEST(ChooseManeuver, RunToShipPicksTheNearestShipOfTheSameSide) {
    FightWorld w;
    const ManeuverInstruction lines[] = {ticks(Op::wait, 10, 10)};
    w.maneuvers.assign(10, CombatManeuver{"m", 0, 100, 200, lines});
    setManeuverList(w.maneuvers);
    w.place(friendly, vec3(0, 500, 0));
    w.place(4, vec3(0, 100, 0), 100.0f, 2);  // nearer, but of the enemy's side
    w.place(5, vec3(0, 5000, 0));
    // A handler that answers run to ship.
    struct RunToShip : order_test::RecordingHooks {
        void dispatchHook(OrderHookCall& call) override { call.result = static_cast<std::uint32_t>(Maneuver::run_to_ship); }
    } hooks;
    hooks.enabled = {hook_fight_choose_maneuver};
    w.world->order_hooks = &hooks;
    chooseManeuver(w.context, w.ship(fighter), w.work(), fighter, {target_object, enemy, -1});
    EXPECT_EQ(w.work()[fight_word::maneuver], 9u);
    EXPECT_EQ(w.work()[fight_word::run_to_ship], friendly);
}

TEST(OrderFight, EndsWhenItsTargetIsGone) {
    FightWorld w;
    const ManeuverInstruction lines[] = {ticks(Op::wait, 10, 10)};
    w.fly(lines);
    EXPECT_FALSE(orderFight(w.context, fighter));
    w.ship(enemy).live = 0;
    EXPECT_TRUE(orderFight(w.context, fighter));
}

}  // namespace
