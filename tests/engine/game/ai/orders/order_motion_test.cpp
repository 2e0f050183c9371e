// Ships given orders through the stack start them and fly them by the run's motion step: escorts
// hold their stations, patrols go round their routes, ships regroup, fly, jump, land and stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_motion.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/gameobj/objects.h"
#include "mission_vm_fixture.h"

namespace {

using namespace engine;
using vm_fixture::Machine;
using vm_fixture::shipOf;

float distance(Vec3 a, Vec3 b) {
    const Vec3 d = a - b;
    return std::sqrt(dot(d, d));
}

// A mission of ships 0 to 2 in flight group 0 (its route's waypoints too), spread along x, with
// every ship flying at up to 200 units a step.
struct MotionWorld : Machine {
    FlightStats stats{200.0f};
    FlightServices services;
    explicit MotionWorld(std::uint16_t ships = 12) {
        for (std::uint16_t i = 0; i < ships; ++i) {
            mission_fixture::Ship s = shipOf(0xFFFF, i < 3 ? 0 : 255);
            s.type = i < 3 ? 997 : 1;  // the group's ships are also its patrol route
            s.x = 5000.0f * i;
            mission.ships.push_back(s);
        }
        mission.flight_groups = {{0, "wing"}};
        mission.objects = {{1, 0, 0}};
        build();
        world->object_count = ships;
        for (std::uint16_t i = 0; i < ships; ++i) {
            GameObject& o = world->objects[i];
            o.live = 1;
            o.flags = 0x200;
            o.radius = 100.0f;
            o.flight_stats = &stats;
            o.speed_scale = 1.0f;
            o.current.position = o.previous.position = o.drawn.position = vec3(5000.0f * i, 0, 0);
        }
        setFlightServices(&services);
    }
    ~MotionWorld() { setFlightServices(nullptr); }
    GameObject& ship(std::uint16_t s) { return world->objects[s]; }
    Order top(std::uint16_t s) { return ship(s).order_count > 0 ? entryOrder(ship(s).orders[0]) : 0; }
    // One tick as the run has it: every ship's orders, and its motion on each fourth tick.
    void tick() {
        for (std::uint16_t s = 0; s < world->object_count; ++s) objectOrders(context, nullptr, s);
        if (clock.world_ticks % 4 == 0)
            for (std::uint16_t s = 0; s < world->object_count; ++s) {
                ship(s).pose_flags = 0;
                moveShip(context, s);
            }
        ++clock.world_ticks;
    }
    void run(int ticks) {
        for (int t = 0; t < ticks; ++t) tick();
    }
};

TEST(OrdersInFlight, EscortsOfAGroupPickItsShipsByTheirSerialsAndHoldTheirStations) {
    MotionWorld m;
    m.world->order_serial = 0;
    for (std::uint16_t e = 5; e < 10; ++e) ASSERT_EQ(orderPush(m.context, e, 9, {target_flight_group, 0, -1}), OrderPushed::taken);
    m.world->order_serial.reset();
    m.run(1);
    const std::int32_t expected[] = {0, 1, 2, 0, 1};
    for (std::uint16_t e = 5; e < 10; ++e) EXPECT_EQ(workInt(m.ship(e), 1), expected[e - 5]) << e;
    m.run(2000);  // time to reach the stations
    const Vec3 before = m.ship(5).current.position;
    for (int t = 0; t < 1000; ++t) {
        m.tick();
        for (std::uint16_t e = 5; e < 10; ++e) {
            const GameObject& escort = m.ship(e);
            const GameObject& escorted = m.ship(static_cast<std::uint16_t>(workInt(escort, 1)));
            // Its station: beside and behind its ship, as the escort update places it.
            const float side = (e & 1) ? 1.0f : -1.0f;
            const float apart = 2.0f * (escorted.radius + escort.radius) + 500.0f;
            const Vec3 station = escorted.current.position + vec3(side * apart, 0, -apart);
            ASSERT_LE(distance(escort.current.position, station), escort.radius) << "escort " << e << " tick " << t;
        }
    }
    EXPECT_LT(distance(before, m.ship(5).current.position), m.ship(5).radius);
    // The escorted ship gone, its escorts' orders end.
    m.ship(0).live = 0;
    m.run(1);
    EXPECT_EQ(m.ship(5).order_count, 0);
    EXPECT_EQ(m.top(8), 0);
    EXPECT_EQ(m.top(6), 9);
}

TEST(OrdersInFlight, APatrolGoesRoundItsRoute) {
    MotionWorld m;
    ASSERT_EQ(orderPush(m.context, 10, 15, {target_object, 1, -1}), OrderPushed::taken);
    std::vector<std::int32_t> visited;
    for (int t = 0; t < 20000 && visited.size() < 5; ++t) {
        m.tick();
        const std::int32_t now = workInt(m.ship(10), 18);
        if (now != -1 && (visited.empty() || visited.back() != now)) visited.push_back(now);
    }
    EXPECT_EQ(visited, (std::vector<std::int32_t>{1, 2, 0, 1, 2}));
    EXPECT_EQ(m.top(10), 15);
}

TEST(OrdersInFlight, FormationHoldsItsPlaceBesideTheLeaderAndFlyHeadsOn) {
    MotionWorld m;
    m.world->order_serial = 1;  // +3000 along the leader's right axis
    ASSERT_EQ(orderPush(m.context, 4, 27, {target_object, 3, -1}), OrderPushed::taken);
    m.world->order_serial.reset();
    m.run(3000);
    EXPECT_LT(distance(m.ship(4).current.position, m.ship(3).current.position + vec3(3000, 0, 0)), m.ship(4).radius);

    const Vec3 start = m.ship(7).current.position;
    ASSERT_EQ(orderPush(m.context, 7, 6, {}), OrderPushed::taken);
    m.run(400);
    EXPECT_GT(m.ship(7).current.position.z - start.z, 1000.0f);  // along its nose
    EXPECT_NEAR(m.ship(7).current.position.x, start.x, 1.0f);
}

TEST(OrdersInFlight, JumpsTakeShipsOutOfSightAndBringThemIn) {
    MotionWorld m;
    ASSERT_EQ(orderPush(m.context, 8, 20, {target_object, 8, -1}), OrderPushed::taken);
    m.run(400);
    EXPECT_NE(m.ship(8).flags & 0x200000, 0u);
    EXPECT_EQ(m.ship(8).order_count, 0);

    ASSERT_EQ(orderPush(m.context, 9, 19, {target_object, 2, -1}), OrderPushed::taken);
    m.run(2);
    EXPECT_EQ(m.ship(9).flags & 0x200004, 0u);
    EXPECT_EQ(m.ship(9).current.position, m.ship(2).drawn.position);
    EXPECT_EQ(m.ship(9).order_count, 0);
}

TEST(OrdersInFlight, ALandingStartedByItsOrderEndsOnTheCarrier) {
    MotionWorld m;
    static int armed = 0;
    armed = 0;
    m.services.arm_ship = [](const SimContext&, std::uint16_t) { ++armed; };
    constexpr std::uint16_t carrier = 11, lander = 10;
    ShipTypeStats carrier_type;
    carrier_type.landing = 0;  // the Zeruvu's kind: nothing more it needs
    m.ship(carrier).type_stats = &carrier_type;
    m.ship(carrier).radius = 500.0f;
    ASSERT_EQ(orderPush(m.context, lander, 8, {target_object, carrier, -1}), OrderPushed::taken);
    m.run(1);
    EXPECT_EQ(workInt(m.ship(lander), 0), 0);
    EXPECT_EQ(workInt(m.ship(lander), 1), 700);
    for (int t = 0; t < 6000 && m.ship(lander).order_count > 0; ++t) m.tick();
    EXPECT_EQ(m.ship(lander).order_count, 0);
    EXPECT_EQ(armed, 1);
    EXPECT_LE(distance(m.ship(lander).current.position, m.ship(carrier).current.position), 1000.0f);
}

TEST(OrdersInFlight, MotionsSpinRollBackUpAndStop) {
    MotionWorld m;
    struct Case {
        Order order;
        bool turns;
        float min_z, max_z;  // how far along its nose it goes in 200 ticks
    };
    const Case cases[] = {{24, true, -1.0f, 1.0f}, {18, true, -1.0f, 1.0f}, {45, false, -1e9f, -100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const std::uint16_t s = 6;
        m.ship(s) = m.ship(s);
        m.ship(s).current.axes = Mat3{};
        m.ship(s).current.position = vec3(0, 0, 0);
        stopMotion(m.ship(s));
        while (m.ship(s).order_count > 0) orderPop(m.context, s);
        ASSERT_EQ(orderPush(m.context, s, c.order, {}), OrderPushed::taken);
        m.run(200);
        EXPECT_EQ(m.top(s), c.order);
        EXPECT_EQ(!(m.ship(s).current.axes == Mat3{}), c.turns);
        EXPECT_GE(m.ship(s).current.position.z, c.min_z);
        EXPECT_LE(m.ship(s).current.position.z, c.max_z);
    }
    // Order 44 stops the ship at once and ends.
    ASSERT_EQ(orderPush(m.context, 6, 44, {}), OrderPushed::taken);
    m.run(1);
    EXPECT_EQ(m.ship(6).velocity, Vec3{});
    EXPECT_EQ(m.ship(6).throttle, 0.0f);
    EXPECT_NE(m.top(6), 44);
}

}  // namespace
