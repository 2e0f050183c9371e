// How ships move under their orders: the motion step that carries a ship by its throttle and
// turn inputs each simulation step (along its curve while it follows one, on its dock point while
// docked), and the updates of the orders that fly to a place, hold station by another ship or
// just move: each steers with steerToward from what its start left in the order work, writes
// only its own words and ends through the order stack. Tick side, under the TickLock.
#pragma once
#include <cstdint>

#include "engine/game/ai/orders/orders.h"

namespace engine {

struct GameObject;
struct OrderRoutineTable;

// The speed full throttle gives the ship, in units a step.
float fullThrottleSpeed(const GameObject& ship);
// Stands the ship still: no velocity, spin, inputs, speed or turn.
void stopMotion(GameObject& ship);

// The motion step of one ship, once a simulation step however often it is asked (the
// collisions ask again after they push). A ship held on its launch mount is left to its launch.
void moveShip(const SimContext& context, std::uint16_t slot);

// The turn a full input gives a ship in a step, and the share of its speed and velocity kept
// from one step to the next.
inline constexpr float full_turn_per_step = 0.08f;
inline constexpr float capital_turn_per_step = 0.01f;
inline constexpr float speed_kept = 0.8f;

// The holding updates' words: where the escort stands by its ship.
namespace escort_word {
inline constexpr std::size_t ship = 1;
}

// Puts the updates of the flying, station-holding and moving orders into the routines' table.
void registerMotionRoutines(OrderRoutineTable& table);

}  // namespace engine
