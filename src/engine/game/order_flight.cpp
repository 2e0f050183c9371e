#include "engine/game/order_flight.h"

#include <algorithm>
#include <cmath>

#include "engine/game/world.h"

namespace engine {
namespace {

// One unit of turn input per ten degrees off the goal.
constexpr float input_per_radian = 5.729578f;
// The turn rate's weight against the angle still to turn, so that the turn eases in.
constexpr float turn_damping = 4.0f;
// The least share of the throttle kept while the goal lies aside or is close.
constexpr float least_throttle = 0.1f;

}  // namespace

bool steerToward(const SimContext& context, std::uint16_t slot, Vec3 goal, float speed, std::uint32_t options) {
    if (!context.world || slot >= object_slot_count) return false;
    GameObject& ship = context.world->objects[slot];
    const Vec3 local = rotateByColumns(ship.current.axes, goal - ship.current.position);
    const float distance = std::sqrt(dot(local, local));
    ship.roll_command = 0;
    if (distance <= ship.radius) {
        ship.turn_command_x = ship.turn_command_y = 0;
        ship.throttle = (options & steer_option::slow_on_arrival) ? 0.0f : speed;
        return true;
    }
    const float ahead = local.z;
    if (ahead >= 0) {
        ship.turn_command_x =
            std::clamp((-std::atan2(local.y, ahead) - turn_damping * ship.turn_rate_x) * input_per_radian, -1.0f, 1.0f);
        ship.turn_command_y =
            std::clamp((std::atan2(local.x, ahead) - turn_damping * ship.turn_rate_y) * input_per_radian, -1.0f, 1.0f);
    } else {
        ship.turn_command_x = 0;
        ship.turn_command_y = local.x >= 0 ? 1.0f : -1.0f;
    }
    // Ease off while turning, so that a goal inside the turning circle is still reached.
    float share = std::clamp(ahead / distance, least_throttle, 1.0f);
    if (options & steer_option::slow_on_arrival)
        share = std::min(share, std::max(least_throttle, distance / (10.0f * std::max(ship.radius, 1.0f))));
    ship.throttle = speed * share;
    return false;
}

}  // namespace engine
