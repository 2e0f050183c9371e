// Ships in a world taking, flying and ending the flying orders through the per-tick runner.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/controls/controls_config.h"
#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_fight.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/run/frame_input.h"
#include "flight_fixture.h"

namespace {

using namespace engine;

constexpr std::uint16_t fighter = 1, enemy = 2, carrier = 6;
constexpr Order land = 8, player_control = 100;

int armed = 0;

struct RunnerWorld : flight_test::FlightWorld {
    OrderRoutineTable routines;
    FlightServices services;
    ControlsConfig controls;
    std::vector<CombatManeuver> maneuvers;
    static constexpr ManeuverInstruction lines[] = {{.op = ManeuverOp::label},
                                                    {.op = ManeuverOp::attack, .lo = 20, .hi = 40},
                                                    {.op = ManeuverOp::set_speed, .a = 0.5f, .b = 1.0f},
                                                    {.op = ManeuverOp::wait, .lo = 10, .hi = 20},
                                                    {.op = ManeuverOp::go_to, .target = 0}};
    RunnerWorld() {
        registerDispatchStarts(routines);
        registerFlightRoutines(routines);
        world->order_routines = &routines;
        maneuvers.assign(10, CombatManeuver{"m", 0, 100, 200, lines});
        setManeuverList(maneuvers);
        armed = 0;
        services.arm_ship = [](const SimContext&, std::uint16_t) { ++armed; };
        services.controls = &controls;
        setFlightServices(&services);
    }
    ~RunnerWorld() {
        setFlightServices(nullptr);
        setManeuverList({});
    }
    // One tick of the orders for the ship, then its flight.
    void tick(std::uint16_t slot, const InputState* input = nullptr) {
        objectOrders(context, input, slot);
        flight_test::flyTick(ship(slot));
        ++clock.world_ticks;
    }
};

TEST(FlyingOrders, AShipTakesFightFliesItsManeuversAndEndsWhenItsTargetIsGone) {
    RunnerWorld w;
    w.place(fighter, vec3(0, 0, 0));
    w.place(enemy, vec3(2000, 0, 8000), 100.0f, 2);
    ASSERT_EQ(orderPush(w.context, fighter, order_fight, {target_object, enemy, -1}), OrderPushed::taken);
    const float start = std::sqrt(dot(w.ship(enemy).current.position, w.ship(enemy).current.position));
    for (int t = 0; t < 60; ++t) w.tick(fighter);
    EXPECT_EQ(w.top(fighter), order_fight);
    EXPECT_EQ(w.ship(fighter).order_work[fight_word::state], fight_flying);
    const Vec3 d = w.ship(enemy).current.position - w.ship(fighter).current.position;
    EXPECT_LT(std::sqrt(dot(d, d)), start);  // it attacked
    w.ship(enemy).live = 0;
    w.tick(fighter);
    EXPECT_EQ(w.ship(fighter).order_count, 0);
}

TEST(FlyingOrders, AShipTakesLandReachesTheCarrierAndEndsRearmed) {
    RunnerWorld w;
    w.place(fighter, vec3(0, 0, -4000));
    w.place(carrier, vec3(0, 0, 4000), 500.0f);
    ASSERT_EQ(orderPush(w.context, fighter, land, {target_object, carrier, -1}), OrderPushed::taken);
    int t = 0;
    for (; t < 3000 && w.ship(fighter).order_count > 0; ++t) w.tick(fighter);
    EXPECT_LT(t, 3000);
    EXPECT_EQ(armed, 1);
}

TEST(FlyingOrders, PlayerControlFliesByTheTicksInput) {
    RunnerWorld w;
    w.place(fighter, vec3(0, 0, 0));
    w.world->player_slot = fighter;
    w.world->player_ship_count = 2;
    w.controls.bindings[25].key = 13;  // accelerate
    ASSERT_EQ(orderPush(w.context, fighter, player_control, {}), OrderPushed::taken);
    InputState input;
    input.keys[13] = 1;
    for (int t = 0; t < 25; ++t) w.tick(fighter, &input);
    EXPECT_NEAR(w.ship(fighter).throttle, 0.5f, 1e-5f);
    w.tick(fighter);  // a tick without input leaves the ship as it was
    EXPECT_NEAR(w.ship(fighter).throttle, 0.5f, 1e-5f);
    EXPECT_EQ(w.top(fighter), player_control);
}

}  // namespace
