// A world of ships that fly by their inputs, for the order routines that steer them.
#pragma once
#include <cmath>

#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/game_clock.h"
#include "order_fixture.h"

namespace flight_test {

// How far a tick turns a ship at full input, and how far full throttle carries it.
inline constexpr float turn_per_tick = 0.1f;
inline constexpr float speed_per_tick = 50.0f;

// One tick of plain flight: the inputs turn the ship about its own axes, the throttle carries it
// along its nose.
inline void flyTick(engine::GameObject& ship) {
    ship.turn_rate_x = ship.turn_command_x * turn_per_tick;
    ship.turn_rate_y = ship.turn_command_y * turn_per_tick;
    engine::Mat3 axes = engine::rotateAboutAxis(ship.current.axes, 0, ship.turn_rate_x);
    axes = engine::rotateAboutAxis(axes, 1, ship.turn_rate_y);
    axes = engine::rotateAboutAxis(axes, 2, ship.roll_command * turn_per_tick);
    ship.current.axes = axes;
    ship.current.position = ship.current.position + axes.column(2) * (ship.throttle * speed_per_tick);
}

struct FlightWorld : order_test::OrderWorld {
    engine::GameClock clock;
    FlightWorld() { context.clock = &clock; }
    engine::GameObject& place(std::uint16_t slot, engine::Vec3 position, float radius = 100.0f, std::int32_t side = 1) {
        engine::GameObject& ship = this->ship(slot);
        ship.live = 1;
        ship.current.position = position;
        ship.radius = radius;
        ship.side = side;
        ship.random_seed = 1234u + slot;
        return ship;
    }
    void give(std::uint16_t slot, engine::Order order, engine::Target target = {}) {
        engine::GameObject& ship = this->ship(slot);
        engine::setEntry(ship.orders[0], order, target, 0);
        ship.order_count = 1;
    }
};

}  // namespace flight_test
