// Flying under orders: steering a ship toward a point, the player's own flying (Player Control
// and its power split), the player's engine sound, the ready and jumped-in events, patrol routes,
// curves, and the updates of Land, Eject and the Ripper's two orders. All of it runs on the tick
// thread; what it asks of areas built elsewhere goes through FlightServices.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/game/orders.h"
#include "engine/game/sim_context.h"
#include "engine/kelvane/kvcore.h"

namespace engine {

struct GameObject;
struct InputState;
struct ControlsConfig;

// steerToward's options.
namespace steer_option {
inline constexpr std::uint32_t slow_on_arrival = 1u << 0;  // the throttle falls off near the goal
}

// Sets the ship's throttle (to `speed`) and its roll, pitch and yaw inputs to turn it toward
// `goal`; gives true once the ship is within its radius of it.
bool steerToward(const SimContext& context, std::uint16_t slot, Vec3 goal, float speed, std::uint32_t options = 0);

}  // namespace engine
