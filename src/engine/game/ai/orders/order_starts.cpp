// The starts that the dispatcher carries out itself: each writes the order work its update reads.
#include <algorithm>
#include <cmath>

#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_motion.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/collision/box_tests.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/run/sound_queue.h"

namespace engine {
namespace {

constexpr float formation_spacing = 3000.0f;
constexpr std::uint32_t flag_absent = 0x200000;
constexpr std::uint32_t flag_carried = 0x4;
constexpr std::uint32_t flag_no_push = 0x400000;
constexpr std::size_t jump_out_byte_word = 31;
constexpr std::uint8_t jump_out_sound = 29;  // of the positioned bank  // state byte 124: the ship follows the player out

GameObject& objectAt(const SimContext& context, std::uint16_t slot) { return context.world->objects[slot]; }
std::int32_t now(const SimContext& context) { return static_cast<std::int32_t>(orderNow(context)); }
Vec3 forwardAxis(const Mat3& axes) { return axes.column(2); }
bool isObjectSlot(std::uint16_t index) { return index < object_slot_count; }

void setFollowByte(GameObject& ship, std::uint8_t value) {
    ship.order_work[jump_out_byte_word] = (ship.order_work[jump_out_byte_word] & ~0xFFu) | value;
}

void startHeading(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    GameObject& ship = objectAt(context, slot);
    setWorkVec3(ship, 2, forwardAxis(ship.current.axes));
}

void startFirstStep(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    setWorkInt(objectAt(context, slot), 0, 0);
}

// Serials 0, 1, 2, 3 ... stand at -1, +1, -2, +2 ... spacings to the side.
void startFormation(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    GameObject& ship = objectAt(context, slot);
    const std::int32_t serial = entryPushSerial(ship.orders[0]);
    const std::int32_t k = (serial + 2) / 2;
    setWorkFloat(ship, 0, static_cast<float>(serial % 2 ? k : -k) * formation_spacing);
    setWorkInt(ship, 1, 0);
    setWorkInt(ship, 2, 0);
}

void startLightsOn(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    GameObject& ship = objectAt(context, slot);
    setWorkInt(ship, 1, now(context) + 500);
    setWorkInt(ship, 2, 0);
    setWorkInt(ship, 3, 5);
    setWorkInt(ship, 4, 100);
}

void startRipperDrop(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    GameObject& ship = objectAt(context, slot);
    setWorkInt(ship, 1, 0);
    setWorkInt(ship, 0, now(context));
    ship.throttle = ship.roll_command = ship.turn_command_x = ship.turn_command_y = 0;
    ship.motion_mode = 3;
    ship.flags |= flag_no_push;
}

void startAvoid(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    GameObject& ship = objectAt(context, slot);
    setWorkInt(ship, 1, now(context) + 50);
    setWorkInt(ship, 0, 0);
}

void startFullThrottle(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    objectAt(context, slot).throttle = 1.0f;
}

void startAbandoned(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    setWorkInt(objectAt(context, slot), 0, now(context) + 200);
}

void startEndOfDrop(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    GameObject& ship = objectAt(context, slot);
    ship.flags &= ~flag_no_push;
    setWorkInt(ship, 1, 0);
    setWorkInt(ship, 0, now(context));
}

// Ships jumping in on one object arrive side by side: serials 0, 1, 2, 3, 4 ... at 0, -1, +1,
// -2, +2 ... spacings along the object's right axis.
void startJumpIn(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    GameObject& ship = objectAt(context, slot);
    ship.flags |= flag_absent | flag_carried;
    const OrderStackEntry& entry = ship.orders[0];
    const std::uint16_t target = entryTarget(entry).index;
    if (isObjectSlot(target)) {
        const std::int32_t serial = entryPushSerial(entry);
        const std::int32_t m = (serial + 1) / 2;
        const float d = static_cast<float>(serial % 2 ? -m : m);
        const Pose& at = context.world->objects[target].drawn;
        setWorkVec3(ship, 3, at.position + at.axes.column(0) * (d * formation_spacing));
    }
    setWorkInt(ship, 1, 0);
}

// The row behind the player that a follower's serial stands in (1 to 9), with its place in the
// row; none from serial 45 on.
struct RowPlace {
    std::int32_t row = 0;
    std::int32_t place = 0;
};
std::optional<RowPlace> jumpOutRow(std::int32_t serial) {
    if (serial < 1) return RowPlace{1, 0};
    std::int32_t first = 0;
    for (std::int32_t row = 1; row <= 9; first += row, ++row)
        if (serial < first + row) return RowPlace{row, serial - first};
    return std::nullopt;
}

void placeFollower(GameObject& ship, Vec3 player_position, Vec3 aim, std::int32_t serial) {
    const std::optional<RowPlace> place = jumpOutRow(serial);
    if (!place) return;
    const Vec3 d = aim - player_position;
    const float yaw = std::atan2(d.x, d.z);
    const float pitch = std::atan2(d.y, d.x * std::sin(yaw) + d.z * std::cos(yaw));
    const Vec3 right = vec3(std::cos(yaw), 0, -std::sin(yaw));
    const Vec3 down = vec3(-std::sin(yaw) * std::sin(pitch), std::cos(pitch), -std::cos(yaw) * std::sin(pitch));
    const Vec3 forward = vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    const float across = static_cast<float>(2 * place->place - (place->row - 1)) * formation_spacing;
    const float back = static_cast<float>(-place->row) * formation_spacing;
    Mat3 axes;
    for (int r = 0; r < 3; ++r) {
        const float* components[3] = {&right.x, &down.x, &forward.x};
        for (int c = 0; c < 3; ++c) axes.m[r][c] = components[c][r];
    }
    const Vec3 position = player_position + right * across + forward * back;
    for (ObjectFrame* frame : {&ship.current, &ship.previous}) frame->position = position, frame->axes = axes;
    ship.drawn = {position, axes};
    stopMotion(ship);
    ship.velocity = forward * 150.0f;
    if (ship.flight_stats) {
        const float full = fullThrottleSpeed(ship);
        if (full > 0) ship.throttle = 150.0f / full;
    }
}

// The jump's sound at the ship, or just ahead of the player's own ship.
void queueJumpOutSound(const SimContext& context, std::uint16_t slot) {
    if (!context.sounds) return;
    const GameObject& ship = context.world->objects[slot];
    const bool players = slot == context.world->player_slot;
    Vec3 at = ship.current.position;
    if (players) at = at + forwardAxis(ship.drawn.axes) * 200.0f;
    const Vec3 forward = forwardAxis(ship.current.axes);
    PositionedSoundCommand sound;
    sound.placement.position = {at.x, at.y, at.z};
    sound.placement.velocity = {ship.velocity.x, ship.velocity.y, ship.velocity.z};
    sound.placement.direction = {forward.x, forward.y, forward.z};
    sound.placement.has_direction = true;
    sound.placement.radius = (ship.has_instance & 1) ? ship.instance.radius : 0.0f;
    sound.row = jump_out_sound;
    sound.volume = 1.0f;
    sound.start_tick = now(context);
    sound.owner = slot;
    sound.emitter_class = players ? 2 : 0;
    pushSoundCommand(context.sounds, sound);
}

// Whatever stands in a follower's way out is taken out of the mission with what hangs on it, so
// the row can't jump through it.
void clearJumpOutPath(const SimContext& context, std::uint16_t follower, std::uint16_t target) {
    constexpr std::uint32_t gone_flags = 0x200420;  // absent, disabled or gone
    World& world = *context.world;
    const GameObject& ship = world.objects[follower];
    const Vec3 from = ship.current.position;
    const Vec3 to = from + forwardAxis(ship.current.axes) * 500000.0f;
    const std::size_t count = std::min<std::size_t>(world.object_count, world.objects.size());
    for (std::size_t i = 0; i < count; ++i) {
        GameObject& other = world.objects[i];
        if (other.flags & gone_flags) continue;
        if (other.order_count > 0 && entryOrder(other.orders[0]) == 20 && entryTarget(other.orders[0]).index == target)
            continue;
        if (!(other.has_instance & 1) || !other.instance.model) continue;
        const ModelInstance& model = other.instance;
        if (!(model.bounds_min.x <= model.bounds_max.x && model.bounds_min.y <= model.bounds_max.y &&
              model.bounds_min.z <= model.bounds_max.z))
            continue;
        const Vec3 centre = (model.bounds_min + model.bounds_max) * 0.5f;
        const OrientedBox box{frameToWorld(other.drawn, centre), (model.bounds_max - model.bounds_min) * 0.5f,
                              other.drawn.axes};
        if (!segmentHitsBox(box, from, to)) continue;
        const auto slot = static_cast<std::uint16_t>(i);
        if (worldServices().hide_with_attached)
            worldServices().hide_with_attached(context, slot);
        else
            other.flags |= flag_absent;
    }
}

void startJumpOut(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    World& world = *context.world;
    GameObject& ship = world.objects[slot];
    ship.throttle = 0;
    setWorkInt(ship, 1, 0);
    setWorkInt(ship, 2, now(context));
    setFollowByte(ship, 0);
    const OrderStackEntry& entry = ship.orders[0];
    const std::uint16_t target = entryTarget(entry).index;
    const std::uint16_t player_slot = world.player_slot;
    const GameObject* player = player_slot < object_slot_count ? &world.objects[player_slot] : nullptr;
    const bool follows = player && player->order_count > 0 && entryOrder(player->orders[0]) == 20 &&
                         entryTarget(player->orders[0]).index == target;
    if (follows) {
        ship.flags |= flag_carried;
        setFollowByte(ship, 1);
        const Vec3 player_position = player->current.position;
        const Vec3 aim = isObjectSlot(target) && target != player_slot
                             ? world.objects[target].current.position
                             : player_position + forwardAxis(player->current.axes) * 100000.0f;
        setWorkVec3(ship, 3, aim);
        placeFollower(ship, player_position, aim, entryPushSerial(entry));
        clearJumpOutPath(context, slot, target);
    } else {
        const Vec3 aim = isObjectSlot(target) && target != slot
                             ? world.objects[target].current.position
                             : ship.current.position + forwardAxis(ship.current.axes) * 10000000.0f;
        setWorkVec3(ship, 3, aim);
    }
    queueJumpOutSound(context, slot);
    const WorldServices& services = worldServices();
    if (slot == player_slot && services.start_jump_out_view) services.start_jump_out_view(context, slot);
    if (slot < world.player_ship_count && services.set_cloaked) services.set_cloaked(context, slot, false);
}

}  // namespace

void registerDispatchStarts(OrderRoutineTable& table) {
    table.start[6] = startHeading;
    for (Order order : {21, 115, 116}) table.start[order] = startFirstStep;
    table.start[27] = startFormation;
    table.start[35] = startLightsOn;
    table.start[39] = startRipperDrop;
    table.start[102] = startAvoid;
    table.start[103] = startFullThrottle;
    table.start[106] = startAbandoned;
    table.start[111] = startEndOfDrop;
    for (Order order : {19, 40}) table.start[order] = startJumpIn;
    for (Order order : {20, 41}) table.start[order] = startJumpOut;
}

}  // namespace engine
