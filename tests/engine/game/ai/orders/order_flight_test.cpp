#include "engine/game/ai/orders/order_flight.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "engine/controls/controls_config.h"
#include "engine/game/gameobj/objects.h"
#include "engine/run/frame_input.h"
#include "engine/run/sound_queue.h"
#include "flight_fixture.h"

namespace {

using namespace engine;
using flight_test::FlightWorld;

constexpr std::uint16_t ship_slot = 4;

float distanceBetween(Vec3 a, Vec3 b) { return std::sqrt(dot(a - b, a - b)); }

TEST(SteerToward, FromEveryPoseTheShipReachesWithinItsRadiusOfTheGoal) {
    struct Case {
        const char* what;
        Vec3 start;
        Mat3 axes;
        std::uint32_t options;
    };
    const Vec3 goal = vec3(1000, -2000, 5000);
    const Case cases[] = {
        {"straight ahead", vec3(1000, -2000, 0), Mat3{}, 0},
        {"straight behind", vec3(1000, -2000, 9000), Mat3{}, 0},
        {"to the right", vec3(-6000, -2000, 5000), Mat3{}, 0},
        {"above and turned away", vec3(1000, -12000, 5000), matrixFromAngles(0.5f, 2.5f, 1.0f), 0},
        {"below, rolled over", vec3(3000, 4000, 2000), matrixFromAngles(3.14159f, 0, 0), 0},
        {"close beside, slowing", vec3(1150, -2000, 5000), Mat3{}, steer_option::slow_on_arrival},
        {"far off, slowing", vec3(-30000, 20000, -40000), matrixFromAngles(1.0f, -2.0f, 0.3f), steer_option::slow_on_arrival},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlightWorld w;
        GameObject& ship = w.place(ship_slot, c.start);
        ship.current.axes = c.axes;
        bool reached = false;
        for (int t = 0; t < 5000 && !reached; ++t) {
            reached = steerToward(w.context, ship_slot, goal, 1.0f, c.options);
            if (!reached) flight_test::flyTick(ship);
        }
        EXPECT_TRUE(reached);
        EXPECT_LE(distanceBetween(ship.current.position, goal), ship.radius);
    }
}

TEST(SteerToward, SetsTheThrottleToTheSpeedWhenTheGoalIsAhead) {
    FlightWorld w;
    GameObject& ship = w.place(ship_slot, vec3(0, 0, 0));
    EXPECT_FALSE(steerToward(w.context, ship_slot, vec3(0, 0, 10000), 0.8f));
    EXPECT_FLOAT_EQ(ship.throttle, 0.8f);
    EXPECT_FLOAT_EQ(ship.turn_command_x, 0.0f);
    EXPECT_FLOAT_EQ(ship.turn_command_y, 0.0f);
    // A goal above (y is down) pitches the nose up; one to the right yaws right.
    steerToward(w.context, ship_slot, vec3(0, -5000, 5000), 1.0f);
    EXPECT_GT(ship.turn_command_x, 0.0f);
    steerToward(w.context, ship_slot, vec3(5000, 0, 5000), 1.0f);
    EXPECT_GT(ship.turn_command_y, 0.0f);
}

// ---- Player Control

// The keys of the test's bindings, by action.
struct Key {
    std::size_t action;
    std::uint16_t key;
};
constexpr Key bound_keys[] = {{20, 15}, {25, 13}, {26, 12}, {27, 14}, {28, 43}, {29, 201}, {30, 199}, {31, 208},
                              {32, 200}, {33, 203}, {34, 205}, {38, 57}, {51, 22}, {52, 23}, {53, 24}, {54, 26}};

std::vector<std::pair<std::uint16_t, bool>> triggers;

struct PlayerWorld : FlightWorld {
    ControlsConfig controls;
    FlightServices services;
    int speed_matches = 0;
    PlayerWorld() {
        for (const Key& k : bound_keys) controls.bindings[k.action].key = k.key;
        place(ship_slot, vec3(0, 0, 0));
        triggers.clear();
        services.pull_gun_trigger = [](const SimContext&, std::uint16_t slot, bool held) { triggers.push_back({slot, held}); };
        setFlightServices(&services);
    }
    ~PlayerWorld() { setFlightServices(nullptr); }
};

TEST(PlayerControl, TheShipObeysTheScriptedKeysTickByTick) {
    struct Step {
        const char* what;
        std::vector<std::uint16_t> keys;  // held this tick
        int ticks;
        float throttle, pitch, yaw, roll;
        bool trigger;
    };
    const Step script[] = {
        {"nothing held", {}, 1, 0, 0, 0, 0, false},
        {"accelerate for ten ticks", {13}, 10, 0.2f, 0, 0, 0, false},
        {"nose up, rotate clockwise, roll anticlockwise", {208, 203, 199}, 1, 0.2f, 1, 1, -1, false},
        {"nose down, rotate anticlockwise, firing", {200, 205, 57}, 1, 0.2f, -1, -1, 0, true},
        {"afterburner with fuel", {15}, 1, 2.0f, 0, 0, 0, false},
        {"the cruise throttle comes back", {}, 1, 0.2f, 0, 0, 0, false},
        {"decelerate below zero stays at zero", {12}, 20, 0, 0, 0, 0, false},
        {"full throttle", {43}, 1, 1, 0, 0, 0, false},
        {"zero throttle", {14}, 1, 0, 0, 0, 0, false},
    };
    PlayerWorld w;
    w.ship(ship_slot).afterburner_fuel = 100;
    for (const Step& step : script) {
        SCOPED_TRACE(step.what);
        InputState input;
        for (std::uint16_t key : step.keys) input.keys[key] = 1;
        for (int t = 0; t < step.ticks; ++t) playerControls(w.context, ship_slot, input, w.controls);
        const GameObject& ship = w.ship(ship_slot);
        EXPECT_NEAR(ship.throttle, step.throttle, 1e-5f);
        EXPECT_FLOAT_EQ(ship.turn_command_x, step.pitch);
        EXPECT_FLOAT_EQ(ship.turn_command_y, step.yaw);
        EXPECT_FLOAT_EQ(ship.roll_command, step.roll);
        ASSERT_FALSE(triggers.empty());
        EXPECT_EQ(triggers.back(), (std::pair<std::uint16_t, bool>{ship_slot, step.trigger}));
    }
}

TEST(PlayerControl, TheAfterburnerNeedsFuel) {
    PlayerWorld w;
    InputState input;
    input.keys[15] = 1;
    input.keys[43] = 1;
    playerControls(w.context, ship_slot, input, w.controls);
    EXPECT_FLOAT_EQ(w.ship(ship_slot).throttle, 1.0f);
}

TEST(PlayerControl, PowerKeysMoveTheBallAndTheSplitFollowsIt) {
    struct Case {
        std::uint16_t key;
        float x, y, guns, engines, shields;
    };
    const Case cases[] = {
        {22, 0, -1, 2.0f, 0.5f, 0.5f},
        {23, -0.8660254f, 0.5f, 0.5f, 2.0f, 0.5f},
        {24, 0.8660254f, 0.5f, 0.5f, 0.5f, 2.0f},
        {26, 0, 0, 1, 1, 1},
    };
    PlayerWorld w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        w.controls.keys_down = {};
        w.controls.keys_taken = {};
        w.controls.keys_down[c.key] = 1;
        playerControls(w.context, ship_slot, InputState{}, w.controls);
        const GameObject& ship = w.ship(ship_slot);
        EXPECT_NEAR(ship.power_setting[0], c.x, 1e-5f);
        EXPECT_NEAR(ship.power_setting[1], c.y, 1e-5f);
        EXPECT_NEAR(ship.gun_charge_rate, c.guns, 1e-5f);
        EXPECT_NEAR(ship.engine_charge_rate, c.engines, 1e-5f);
        EXPECT_NEAR(ship.shield_charge_rate, c.shields, 1e-5f);
    }
}

TEST(PowerBall, TheBallStaysInTheCircleAndTheSplitAlwaysSumsToThree) {
    const std::array<float, 2> places[] = {{0, 0}, {0.3f, -0.2f}, {3, 4}, {-0.5f, 0.5f}, {0, 2}};
    for (const auto& p : places) {
        GameObject ship;
        setPowerFromBall(ship, p[0], p[1]);
        EXPECT_LE(std::hypot(ship.power_setting[0], ship.power_setting[1]), 1.0f + 1e-5f);
        EXPECT_NEAR(ship.gun_charge_rate + ship.engine_charge_rate + ship.shield_charge_rate, 3.0f, 1e-5f);
    }
    GameObject ship;
    setPowerFromBall(ship, 3, 4);
    EXPECT_NEAR(ship.power_setting[0], 0.6f, 1e-5f);
    EXPECT_NEAR(ship.power_setting[1], 0.8f, 1e-5f);
}

TEST(PlayerShipSound, TheLoopingEngineSoundFollowsTheShipType) {
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {{0, 31}, {5, 36}, {12, 43}, {13, 31}, {45, 37}, {300, 31}};
    for (const auto& [type, sound] : cases) {
        FlightWorld w;
        w.world->player_slot = 2;
        w.place(2, vec3(0, 0, 0)).ship_type = type;
        const auto command = playerShipSound(w.context);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->sound, sound);
        EXPECT_EQ(command->loops, 0);
    }
    FlightWorld w;
    w.world->player_slot = 2;
    EXPECT_FALSE(playerShipSound(w.context));
}

// ---- routes and curves

TEST(PatrolRouteStep, AWaypointObjectsLivePlaceMovedByTheShipsPlaceInItsFormation) {
    FlightWorld w;
    w.place(ship_slot, vec3(0, 0, 0));
    w.place(9, vec3(100, 200, 300));
    struct Case {
        std::int16_t formation;
        float x;
    };
    for (const Case& c : {Case{-1, 100}, Case{0, -2900}, Case{1, 3100}, Case{2, -5900}, Case{3, 6100}}) {
        SCOPED_TRACE(c.formation);
        w.ship(ship_slot).order_work[21] = static_cast<std::uint16_t>(c.formation);
        const auto goal = patrolRouteStep(w.context, ship_slot, 9);
        ASSERT_TRUE(goal);
        EXPECT_FLOAT_EQ(goal->x, c.x);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(w.ship(ship_slot).order_work[route_goal_word]), c.x);
    }
}

TEST(PatrolRouteStep, OtherWaypointsComeFromTheirShipRecords) {
    FlightWorld w;
    w.place(ship_slot, vec3(0, 0, 0));
    w.ship(ship_slot).order_work[21] = 0xFFFF;
    EXPECT_FALSE(patrolRouteStep(w.context, ship_slot, 9));  // no object there, no records
    FlightServices services;
    services.ship_record_position = [](const SimContext&, std::uint16_t record) -> std::optional<Vec3> {
        return vec3(static_cast<float>(record), 0, 0);
    };
    setFlightServices(&services);
    const auto goal = patrolRouteStep(w.context, ship_slot, 450);
    setFlightServices(nullptr);
    ASSERT_TRUE(goal);
    EXPECT_FLOAT_EQ(goal->x, 450.0f);
}

TEST(FollowCurves, GatheredCollisionsPushAndTurnTheObjectOnce) {
    FlightWorld w;
    FlightStats stats;
    GameObject& ship = w.place(ship_slot, vec3(0, 0, 0));
    ship.flight_stats = &stats;
    ship.mass = 2;
    ship.collision_count = 3;
    ship.collision_impulse = vec3(4, 0, 0);
    ship.collision_turn = vec3(0, 0, 0.1f);
    ship.inverse_inertia = Mat3{};
    followCurves(w.context, ship_slot);
    EXPECT_FLOAT_EQ(ship.velocity.x, 2.0f);
    EXPECT_EQ(ship.collision_count, 0);
    EXPECT_FLOAT_EQ(ship.collision_impulse.x, 0.0f);
    EXPECT_FLOAT_EQ(ship.collision_turn.z, 0.0f);
    EXPECT_NEAR(ship.step_rotation.m[1][0], std::sin(0.1f), 1e-6f);

    // Without its stats, or with flag 0x10, an object is left as it is.
    GameObject& other = w.place(5, vec3(0, 0, 0));
    other.collision_count = 1;
    other.collision_impulse = vec3(4, 0, 0);
    followCurves(w.context, 5);
    EXPECT_EQ(other.collision_count, 1);
    other.flight_stats = &stats;
    other.flags = 0x10;
    followCurves(w.context, 5);
    EXPECT_EQ(other.collision_count, 1);
}

// ---- Land and Eject

int armed = 0;

struct LandWorld : FlightWorld {
    FlightServices services;
    static constexpr std::uint16_t carrier = 6;
    LandWorld() {
        armed = 0;
        services.arm_ship = [](const SimContext&, std::uint16_t) { ++armed; };
        setFlightServices(&services);
        place(ship_slot, vec3(0, 0, -3000));
        place(carrier, vec3(0, 0, 3000), 500.0f);
        give(ship_slot, 8, {target_object, carrier, -1});
    }
    ~LandWorld() { setFlightServices(nullptr); }
};

TEST(OrderLand, NoWayToLandEndsAtOnce) {
    LandWorld w;
    w.ship(ship_slot).order_work[0] = static_cast<std::uint32_t>(-1);
    EXPECT_TRUE(orderLand(w.context, ship_slot));
    EXPECT_EQ(armed, 0);
}

TEST(OrderLand, HoldsUntilItsFirstPhaseEndsThenReachesItsPlaceAndEndsRearmed) {
    LandWorld w;
    w.ship(ship_slot).order_work[1] = 50;
    for (; w.clock.world_ticks < 50; ++w.clock.world_ticks) {
        EXPECT_FALSE(orderLand(w.context, ship_slot));
        flight_test::flyTick(w.ship(ship_slot));
    }
    EXPECT_FLOAT_EQ(w.ship(ship_slot).current.position.z, -3000.0f);
    bool ended = false;
    for (int t = 0; t < 2000 && !ended; ++t, ++w.clock.world_ticks) {
        ended = orderLand(w.context, ship_slot);
        if (!ended) flight_test::flyTick(w.ship(ship_slot));
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(armed, 1);
    EXPECT_LE(distanceBetween(w.ship(ship_slot).current.position, w.ship(LandWorld::carrier).current.position),
              w.ship(ship_slot).radius);
}

TEST(OrderEject, ThePilotDriftsAndSaysItsLineOnceByTheFlyingTigersRule) {
    static std::vector<bool> lines;
    lines.clear();
    for (bool tigers : {false, true}) {
        FlightWorld w;
        FlightServices services;
        services.flying_tigers = tigers ? +[](const SimContext&) { return true; } : nullptr;
        services.eject_line = [](const SimContext&, std::uint16_t, bool t) { lines.push_back(t); };
        setFlightServices(&services);
        w.place(ship_slot, vec3(0, 0, 0)).throttle = 1;
        EXPECT_FALSE(orderEject(w.context, ship_slot));
        EXPECT_FALSE(orderEject(w.context, ship_slot));
        EXPECT_FLOAT_EQ(w.ship(ship_slot).throttle, 0.0f);
        setFlightServices(nullptr);
    }
    EXPECT_EQ(lines, (std::vector<bool>{false, true}));
}

// ---- the Ripper

struct RipperWorld : FlightWorld {
    FlightServices services;
    AttachmentSlots slots;
    static constexpr std::uint16_t ripper = 3, pod = 8;
    RipperWorld() {
        services.attachment_slots = &slots;
        setFlightServices(&services);
        place(ripper, vec3(0, 0, 0));
        place(pod, vec3(0, 0, 4000)).invulnerability = 2;
        give(ripper, 12, {target_object, pod, -1});
        auto& work = ship(ripper).order_work;
        work[2] = 7;
        slots.records[7] = AttachmentRecord{};
        work[4] = 1;  // the pod's invulnerability before the grab
        work[5] = 9;
        work[6] = std::bit_cast<std::uint32_t>(0.0f);
        work[7] = std::bit_cast<std::uint32_t>(0.0f);
        work[8] = std::bit_cast<std::uint32_t>(3000.0f);
    }
    ~RipperWorld() { setFlightServices(nullptr); }
};

TEST(OrderRipperGrabsTargetObject, FliesToTheGrabPointClosesThePincersAndHolds) {
    RipperWorld w;
    int t = 0;
    for (; t < 2000 && w.ship(RipperWorld::ripper).order_work[1] == 0; ++t, ++w.clock.world_ticks) {
        EXPECT_FALSE(orderRipperGrabsTargetObject(w.context, RipperWorld::ripper));
        flight_test::flyTick(w.ship(RipperWorld::ripper));
    }
    ASSERT_LT(t, 2000);
    const std::uint32_t closing_from = w.ship(RipperWorld::ripper).order_work[0];
    w.clock.world_ticks = closing_from + 50;
    EXPECT_FALSE(orderRipperGrabsTargetObject(w.context, RipperWorld::ripper));
    EXPECT_FLOAT_EQ(w.slots.records[7]->closing, 0.5f);
    EXPECT_EQ(w.slots.records[7]->active, 0);
    EXPECT_EQ(w.ship(RipperWorld::pod).invulnerability, 2);
    w.clock.world_ticks = closing_from + 100;
    EXPECT_TRUE(orderRipperGrabsTargetObject(w.context, RipperWorld::ripper));
    EXPECT_EQ(w.slots.records[7]->active, 1);
    EXPECT_EQ(w.ship(RipperWorld::pod).invulnerability, 1);
    EXPECT_EQ(w.slots.carry[0].holder, RipperWorld::ripper);
    EXPECT_EQ(w.slots.carry[0].carried, RipperWorld::pod);
    EXPECT_EQ(w.slots.carry[0].in_use, 1);
}

TEST(OrderRipperGrabsTargetObject, AGrabBrokenOffFreesTheRecordAndGivesTheMotionModeBack) {
    struct Case {
        std::uint32_t saved;
        std::optional<std::uint8_t> given_back;
    };
    for (const Case& c : {Case{9, 9}, Case{0, 0}, Case{static_cast<std::uint32_t>(-1), std::nullopt}, Case{12, std::nullopt}}) {
        RipperWorld w;
        w.ship(RipperWorld::ripper).order_work[5] = c.saved;
        w.ship(RipperWorld::ripper).motion_mode = 3;
        w.ship(RipperWorld::pod).flags |= 0x40;  // exploding
        EXPECT_TRUE(orderRipperGrabsTargetObject(w.context, RipperWorld::ripper));
        EXPECT_FALSE(w.slots.records[7]);
        EXPECT_EQ(static_cast<std::int32_t>(w.ship(RipperWorld::ripper).order_work[2]), -1);
        EXPECT_EQ(w.ship(RipperWorld::ripper).motion_mode, c.given_back);
    }
}

TEST(OrderRipperAttachCargoPodToMammoth, DeliversAtTheAimPointAndLetsGo) {
    RipperWorld w;
    w.give(RipperWorld::ripper, 112, {target_object, 9, 0});
    w.slots.carry[4] = {RipperWorld::ripper, RipperWorld::pod, 1};
    w.slots.carry[5] = {2, 11, 1};
    bool ended = false;
    for (int t = 0; t < 2000 && !ended; ++t) {
        ended = orderRipperAttachCargoPodToMammoth(w.context, RipperWorld::ripper);
        if (!ended) flight_test::flyTick(w.ship(RipperWorld::ripper));
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(w.slots.carry[4].in_use, 0);
    EXPECT_EQ(w.slots.carry[5].in_use, 1);
    EXPECT_FALSE(w.slots.records[7]);
}

}  // namespace
