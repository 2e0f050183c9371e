#include "engine/game/order_flight.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
