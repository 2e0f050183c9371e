#include "engine/game/ai/orders/order_launch.h"
#include "engine/game/gameobj/objects.h"

#include <string>

#include "core/log.h"
#include "engine/game/ai/orders/order_places.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/world.h"

namespace engine {
namespace {

constexpr std::uint32_t flag_launch_kind3 = 0x4;
constexpr std::uint32_t flag_targetable = 0x200;
// Order work of Launch: the phase, the end of the drawn wait, the ship's frame on its mount.
constexpr std::size_t word_go_tick = 1;
constexpr std::size_t word_phase = 2;
constexpr std::size_t word_relative_position = 3;
constexpr std::size_t word_relative_axes = 6;
constexpr std::size_t word_relative_set = 15;  // its low byte: words 3 to 14 hold the frame
constexpr std::size_t word_wait_end = 16;

GameObject& objectAt(const SimContext& context, std::uint16_t slot) { return context.world->objects[slot]; }

std::int32_t launchPointNumber(const GameObject& ship) {
    const std::int16_t component = ship.order_count > 0 ? entryTarget(ship.orders[0]).component : -1;
    return component < 0 ? 0 : component;
}

void warnLaunch(std::uint16_t slot, std::uint16_t carrier, const std::string& what) {
    core::logMessage(core::LogLevel::warning, "launch",
                     "object " + std::to_string(slot) + " cannot launch from object " + std::to_string(carrier) +
                         ": it has no " + what);
}

void setPose(GameObject& ship, const Pose& pose, bool every_pose) {
    ship.current.position = pose.position;
    ship.current.axes = pose.axes;
    if (!every_pose) return;
    ship.previous.position = pose.position;
    ship.previous.axes = pose.axes;
    ship.drawn = pose;
}

void mountOn(GameObject& ship, std::uint16_t carrier, std::optional<std::uint64_t> node) {
    ship.launch_mount = LaunchMount{node.value_or(0), static_cast<std::uint8_t>(node ? 1 : 0), carrier, 1};
}

bool placeOnPoint(const SimContext& context, std::uint16_t slot, std::uint16_t carrier, bool every_pose) {
    if (carrier >= object_slot_count) return false;
    GameObject& ship = objectAt(context, slot);
    const std::int32_t point = launchPointNumber(ship);
    const std::optional<Pose> frame = objectNodeTransform(*context.world, carrier, point);
    if (!frame) {
        warnLaunch(slot, carrier, "launch point " + std::to_string(point));
        return false;
    }
    setPose(ship, *frame, every_pose);
    mountOn(ship, carrier, launchPointNode(context.world->objects[carrier], point));
    return true;
}

// The frame the ship is held in: the holder's node, or the holder itself.
std::optional<Pose> holdingFrame(const World& world, const LaunchMount& mount) {
    if (!mount.valid || mount.holder >= object_slot_count) return std::nullopt;
    const GameObject& holder = world.objects[mount.holder];
    if (!mount.on_node) return holder.drawn;
    if (!modelBuilt(holder) || mount.node >= holder.instance.nodes.count) return std::nullopt;
    return nodeWorldFrame(holder.instance, holder.drawn, holder.instance, mount.node, true);
}

// The ship rides its mount: its frame on the holder, kept from the start, placed anew each tick.
void rideMount(const SimContext& context, GameObject& ship) {
    if (!(ship.order_work[word_relative_set] & 0xFF)) return;
    const std::optional<Pose> frame = holdingFrame(*context.world, ship.launch_mount);
    if (!frame) return;
    setPose(ship, composeFrameWith({workVec3(ship, word_relative_position), workMat3(ship, word_relative_axes)}, *frame),
            false);
}

std::int32_t drawWait(GameObject& ship) {
    return static_cast<std::int32_t>(drawShipRandom(ship) % 200);
}

void leaveCarrier(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    ship.launch_mount = {};
    ship.linked_slots[0] = -1;
    ship.flags |= flag_targetable;
    ship.throttle = 1.0f;
    pushLaunchTrailCue(context, slot, ship.current.position);
}

}  // namespace

bool placeAtLaunchPoint(const SimContext& context, std::uint16_t slot, std::uint16_t carrier) {
    return placeOnPoint(context, slot, carrier, false);
}

void setupLaunchInPlace(const SimContext& context, std::uint16_t slot, std::uint16_t carrier) {
    if (carrier < object_slot_count) mountOn(objectAt(context, slot), carrier, std::nullopt);
}

void setupHangarLaunch(const SimContext& context, std::uint16_t slot, std::uint16_t carrier) {
    placeAtLaunchPoint(context, slot, carrier);
}

void setupBayLaunch(const SimContext& context, std::uint16_t slot, std::uint16_t carrier) {
    if (carrier >= object_slot_count) return;
    GameObject& ship = objectAt(context, slot);
    const std::int32_t bay = launchPointNumber(ship);
    const std::optional<Pose> frame = carrierBayPosition(context.world->objects[carrier], bay);
    if (!frame) return warnLaunch(slot, carrier, "bay " + std::to_string(bay));
    setPose(ship, *frame, false);
    mountOn(ship, carrier, std::nullopt);
}

void setupTubeLaunch(const SimContext& context, std::uint16_t slot, std::uint16_t carrier) {
    if (carrier >= object_slot_count) return;
    GameObject& ship = objectAt(context, slot);
    const GameObject& holder = context.world->objects[carrier];
    const std::int32_t tube = launchPointNumber(ship);
    const std::optional<Vec3> position = nodePointWorld(holder, static_cast<std::uint64_t>(tube), 0.0f);
    if (!position) return warnLaunch(slot, carrier, "launch tube " + std::to_string(tube));
    setPose(ship, {*position, holder.drawn.axes}, false);
    mountOn(ship, carrier, std::nullopt);
}

void setupLaunchKind3(const SimContext& context, std::uint16_t slot, std::uint16_t carrier) {
    objectAt(context, slot).flags |= flag_launch_kind3;
    placeAtLaunchPoint(context, slot, carrier);
}

void setupLaunchKind4(const SimContext& context, std::uint16_t slot, std::uint16_t carrier) {
    placeAtLaunchPoint(context, slot, carrier);
}

void setupLaunchKind8(const SimContext& context, std::uint16_t slot, std::uint16_t carrier) {
    placeOnPoint(context, slot, carrier, true);
}

void setupLaunchKind9(const SimContext& context, std::uint16_t slot, std::uint16_t carrier) {
    placeOnPoint(context, slot, carrier, true);
}

bool orderLaunch(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    GameObject& ship = objectAt(context, slot);
    if (ship.order_count <= 0 || entryOrder(ship.orders[0]) != 104) return false;
    const std::int32_t now = static_cast<std::int32_t>(orderNow(context));
    const bool go = (ship.orders[0].words[5] & 0xFF) != 0;
    switch (workInt(ship, word_phase)) {
    case 0:
        rideMount(context, ship);
        if (!go) return false;
        setWorkInt(ship, word_wait_end, now + drawWait(ship));
        setWorkInt(ship, word_phase, 1);
        return false;
    case 1:
        rideMount(context, ship);
        if (now <= workInt(ship, word_wait_end) || now < workInt(ship, word_go_tick)) return false;
        setWorkInt(ship, word_phase, 2);
        [[fallthrough]];
    default:
        leaveCarrier(context, slot);
        return true;
    }
}

void registerLaunchRoutines(OrderRoutineTable& table) { table.update[104] = orderLaunch; }

}  // namespace engine
