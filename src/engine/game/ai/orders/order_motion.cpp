#include "engine/game/ai/orders/order_motion.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/game/ai/orders/order_curves.h"
#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_dock.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_records.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"

namespace engine {
namespace {

constexpr std::uint32_t flag_large = 0x2;
constexpr std::uint32_t flag_carried = 0x4;
constexpr std::uint32_t flag_exploding = 0x40;
constexpr std::uint32_t flag_absent = 0x200000;
constexpr std::uint32_t pose_moved = 0x1;
constexpr std::uint8_t docking_motion = 8;

GameObject& objectAt(const SimContext& context, std::uint16_t slot) { return context.world->objects[slot]; }
std::int32_t now(const SimContext& context) { return static_cast<std::int32_t>(orderNow(context)); }

// The object an order aims at while it is there to aim at.
GameObject* liveObject(const SimContext& context, std::int32_t slot) {
    if (slot < 0 || slot >= static_cast<std::int32_t>(object_slot_count)) return nullptr;
    GameObject& object = context.world->objects[static_cast<std::size_t>(slot)];
    if (!(object.live & 1) || (object.flags & flag_exploding)) return nullptr;
    return &object;
}
GameObject* targetObject(const SimContext& context, const GameObject& ship) {
    return liveObject(context, entryTarget(ship.orders[0]).index);
}

// The flight model: the throttle eases the speed, the inputs turn the ship about its own axes,
// the velocity eases toward the nose at that speed so that a push fades.
void fly(GameObject& ship) {
    const float turn = (ship.flags & flag_large) ? capital_turn_per_step : full_turn_per_step;
    ship.speed = speed_kept * ship.speed + (1 - speed_kept) * ship.throttle * fullThrottleSpeed(ship);
    ship.turn_rate_x = speed_kept * ship.turn_rate_x + (1 - speed_kept) * ship.turn_command_x * turn;
    ship.turn_rate_y = speed_kept * ship.turn_rate_y + (1 - speed_kept) * ship.turn_command_y * turn;
    Mat3 axes = composeRotations(ship.current.axes, ship.step_rotation);
    axes = rotateAboutAxis(axes, 0, ship.turn_rate_x);
    axes = rotateAboutAxis(axes, 1, ship.turn_rate_y);
    axes = rotateAboutAxis(axes, 2, ship.roll_command * turn);
    ship.step_rotation = Mat3{};
    ship.current.axes = axes;
    ship.velocity = ship.velocity * speed_kept + axes.column(2) * ((1 - speed_kept) * ship.speed);
    ship.current.position = ship.current.position + ship.velocity;
}

// ---- to a place

constexpr float default_fly_throttle = 1.0f;
constexpr float heading_reach = 100000.0f;

bool flyUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    // The order's first state word: the speed as a share of full throttle, 0 for the default.
    const std::uint32_t bits = ship.orders[0].words[5] | static_cast<std::uint32_t>(ship.orders[0].words[6]) << 16;
    float speed = std::bit_cast<float>(bits);
    if (!(speed > 0) || !std::isfinite(speed)) speed = default_fly_throttle;
    if (const GameObject* target = targetObject(context, ship)) {
        steerToward(context, slot, target->current.position, speed);
        return false;
    }
    steerToward(context, slot, ship.current.position + workVec3(ship, 2) * heading_reach, speed);
    return false;
}

bool regroupUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    const float speed = ship.throttle > 0 ? ship.throttle : 1.0f;
    // Word 7's low half: 0 on the way to the point short of the goal, then 1.
    if ((ship.order_work[7] & 0xFFFF) == 0) {
        if (!steerToward(context, slot, workVec3(ship, 0), std::max(speed, 0.5f))) return false;
        ship.order_work[7] = (ship.order_work[7] & 0xFFFF0000u) | 1;
    }
    return steerToward(context, slot, workVec3(ship, 3), 0.5f, steer_option::slow_on_arrival);
}

// The route's next waypoint: the route's entry after `waypoint` in the mission's routes, round to
// the route's first.
std::optional<std::uint32_t> nextWaypoint(const SimContext& context, std::uint32_t waypoint) {
    const MissionVm* vm = order_records::mission(context);
    if (!vm) return std::nullopt;
    const std::vector<std::uint32_t>& routes = vm->mission->patrol_routes;
    const auto here = std::find_if(routes.begin(), routes.end(), [&](std::uint32_t e) { return (e & 0xFFFF) == waypoint; });
    if (here == routes.end()) return std::nullopt;
    const std::uint32_t route = *here >> 16;
    const auto same = [&](std::uint32_t e) { return (e >> 16) == route; };
    const auto after = std::find_if(here + 1, routes.end(), same);
    return (after != routes.end() ? *after : *std::find_if(routes.begin(), routes.end(), same)) & 0xFFFF;
}

constexpr std::size_t patrol_waypoint = 18;  // the waypoint flown to; -1 the order's own
constexpr std::size_t patrol_speed = 22;     // the start's throttle, kept for the whole route

bool patrolUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    if (workInt(ship, patrol_waypoint) == -1) {
        const auto first = static_cast<std::int16_t>(entryTarget(ship.orders[0]).index);
        if (first < 0) return true;
        setWorkInt(ship, patrol_waypoint, first);
        setWorkFloat(ship, patrol_speed, ship.throttle > 0 ? ship.throttle : 1.0f);
        if (!patrolRouteStep(context, slot, static_cast<std::uint32_t>(first))) return true;
    }
    if (!steerToward(context, slot, workVec3(ship, route_goal_word), workFloat(ship, patrol_speed))) return false;
    const std::optional<std::uint32_t> next = nextWaypoint(context, static_cast<std::uint32_t>(workInt(ship, patrol_waypoint)));
    if (!next || !patrolRouteStep(context, slot, *next)) return true;
    setWorkInt(ship, patrol_waypoint, static_cast<std::int32_t>(*next));
    return false;
}

constexpr std::int32_t jump_out_ticks = 300;

bool jumpOutUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    const bool there = steerToward(context, slot, workVec3(ship, 3), 1.0f);
    if (!there && now(context) - workInt(ship, 2) < jump_out_ticks) return false;
    // Gone through: out of the mission's sight until something brings the ship back.
    ship.flags = (ship.flags & ~flag_carried) | flag_absent;
    stopMotion(ship);
    return true;
}

bool jumpInUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    const Vec3 arrival = workVec3(ship, 3);
    if (!(arrival == Vec3{})) {
        for (ObjectFrame* frame : {&ship.current, &ship.previous}) frame->position = arrival;
        ship.drawn.position = arrival;
    }
    ship.flags &= ~(flag_absent | flag_carried);
    raiseJumpedIn(context, slot);
    return true;
}

// ---- holding station

// An escort's place by its ship: to one side by both radii, a little behind.
Vec3 escortStation(const GameObject& escort, const GameObject& ship, std::uint16_t slot) {
    const float side = (slot & 1) ? 1.0f : -1.0f;
    const float apart = 2.0f * (ship.radius + escort.radius) + 500.0f;
    return ship.current.position + ship.current.axes.column(0) * (side * apart) - ship.current.axes.column(2) * apart;
}

// Near its station a ship formates on its leader: it takes the leader's heading and speed and
// closes the rest of the way a share a tick, since a ship can't fly sideways onto its place.
constexpr float station_reach_radii = 20.0f;
constexpr float station_closing = 0.05f;

bool holdStation(const SimContext& context, std::uint16_t slot, const GameObject& leader, Vec3 station) {
    GameObject& ship = objectAt(context, slot);
    const Vec3 off = station - ship.current.position;
    if (dot(off, off) > station_reach_radii * station_reach_radii * ship.radius * ship.radius) {
        steerToward(context, slot, station, 1.0f, steer_option::slow_on_arrival);
        return false;
    }
    ship.current.axes = leader.current.axes;
    ship.current.position = ship.current.position + off * station_closing;
    ship.velocity = leader.velocity;
    ship.speed = leader.speed;
    const float full = fullThrottleSpeed(ship);
    ship.throttle = full > 0 ? std::clamp(leader.speed / full, 0.0f, 1.0f) : 0.0f;
    ship.roll_command = ship.turn_command_x = ship.turn_command_y = 0;
    ship.turn_rate_x = ship.turn_rate_y = 0;
    return false;
}

bool escortUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    const GameObject* escorted = liveObject(context, workInt(ship, escort_word::ship));
    if (!escorted || escorted == &ship) return true;
    return holdStation(context, slot, *escorted, escortStation(ship, *escorted, slot));
}

bool formationUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    const GameObject* leader = targetObject(context, ship);
    if (!leader || leader == &ship) return true;
    return holdStation(context, slot, *leader, leader->current.position + leader->current.axes.column(0) * workFloat(ship, 0));
}

bool attachUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    const GameObject* object = targetObject(context, ship);
    if (!object || object == &ship) return true;
    // Stuck on: carried with the object at its offset in the object's axes.
    ship.current.position = frameToWorld(Pose{object->current.position, object->current.axes}, workVec3(ship, 0));
    ship.velocity = object->velocity;
    ship.throttle = ship.roll_command = ship.turn_command_x = ship.turn_command_y = 0;
    return false;
}

// ---- motions

constexpr float wander_reach = 20000.0f;

bool flyAimlesslyUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    const Vec3 home = workVec3(ship, 2);
    const Vec3 d = ship.current.position - home;
    if (dot(d, d) > wander_reach * wander_reach) {
        const float throttle = ship.throttle;
        steerToward(context, slot, home, throttle);
        ship.throttle = throttle;
        return false;
    }
    // A lazy turn, its rate by word 0 and its way by the start's right axis.
    const Vec3 right = vec3(workFloat(ship, 5), workFloat(ship, 8), workFloat(ship, 11));
    const float way = dot(right, ship.current.axes.column(0)) >= 0 ? 1.0f : -1.0f;
    ship.turn_command_x = ship.roll_command = 0;
    ship.turn_command_y = 0.05f * static_cast<float>(workInt(ship, 0)) * way;
    return false;
}

bool keepInputs(const SimContext&, std::uint16_t, const OrderDefinition&, const InputState*) { return false; }

bool slowRotateUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    ship.throttle = ship.turn_command_x = ship.turn_command_y = 0;
    ship.roll_command = 0.1f;
    return false;
}

constexpr float mill_turn_per_tick = 0.002f;

bool millUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    const GameObject* target = targetObject(context, ship);
    if (!target || (target->flags & 0x10000E40u) != 0x200u) return true;
    // Round the target at a steady distance, in the frame the start took.
    const Mat3 frame = workMat3(ship, 1);
    const float angle = static_cast<float>(now(context) - workInt(ship, 0)) * mill_turn_per_tick;
    const Vec3 out = frame.column(2) * std::cos(angle) + frame.column(0) * std::sin(angle);
    const float distance = 3.0f * (target->radius + ship.radius) + 2000.0f;
    steerToward(context, slot, target->current.position + out * distance, 0.5f);
    return false;
}

bool matchSpeedUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    const GameObject* target = targetObject(context, ship);
    if (!target || target == &ship) return true;
    const float full = fullThrottleSpeed(ship);
    const float speed = full > 0 ? std::clamp(target->speed / full, 0.0f, 1.0f) : 0.0f;
    steerToward(context, slot, target->current.position + target->velocity * 10.0f, speed);
    ship.throttle = speed;
    return false;
}

bool backwardsUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    ship.roll_command = ship.turn_command_x = ship.turn_command_y = 0;
    ship.throttle = -0.3f;
    return false;
}

bool stopUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    stopMotion(objectAt(context, slot));
    return true;
}

}  // namespace

float fullThrottleSpeed(const GameObject& ship) {
    if (!ship.flight_stats) return 0;
    const float full = ship.flight_stats->top_speed * ship.speed_scale;
    return std::isfinite(full) ? full : 0.0f;
}

void stopMotion(GameObject& ship) {
    ship.velocity = {};
    ship.step_rotation = Mat3{};
    ship.throttle = ship.roll_command = ship.turn_command_x = ship.turn_command_y = 0;
    ship.speed = ship.turn_rate_x = ship.turn_rate_y = 0;
}

void moveShip(const SimContext& context, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count) return;
    GameObject& ship = context.world->objects[slot];
    if ((ship.pose_flags & pose_moved) || ship.launch_mount.valid) return;
    ship.pose_flags |= pose_moved;
    if (followsCurve(context, slot)) return stepAlongCurve(context, slot);
    if (ship.motion_mode == docking_motion) {
        if (const std::optional<Pose> hold = dockHoldPose(context, slot)) {
            ship.velocity = hold->position - ship.current.position;
            ship.current.position = hold->position;
            ship.current.axes = hold->axes;
            return;
        }
    }
    fly(ship);
}

void registerMotionRoutines(OrderRoutineTable& table) {
    table.update[1] = flyAimlesslyUpdate;
    table.update[6] = flyUpdate;
    table.update[9] = escortUpdate;
    table.update[13] = attachUpdate;
    table.update[14] = regroupUpdate;
    table.update[15] = patrolUpdate;
    table.update[18] = slowRotateUpdate;
    for (Order order : {19, 40}) table.update[order] = jumpInUpdate;
    for (Order order : {20, 41}) table.update[order] = jumpOutUpdate;
    for (Order order : {22, 23, 24}) table.update[order] = keepInputs;
    table.update[27] = formationUpdate;
    table.update[32] = matchSpeedUpdate;
    table.update[44] = stopUpdate;
    table.update[45] = backwardsUpdate;
    table.update[120] = millUpdate;
}

}  // namespace engine
