#include "engine/game/ai/orders/order_dock.h"

#include <cmath>
#include <string>

#include "core/log.h"
#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_places.h"
#include "engine/game/ai/orders/order_records.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/executor/command_ships.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "formats/shp.h"

namespace engine {
namespace {

constexpr Order order_dock = 109;
constexpr std::uint8_t docking_motion = 8;
constexpr std::uint8_t pad_motion = 3;

namespace dock_kind {
constexpr std::uint8_t ship = 0, landing_pad = 1, type_29 = 2, type_29_on_132 = 3, type_188 = 4;
}

GameObject& objectAt(const SimContext& context, std::uint16_t slot) { return context.world->objects[slot]; }
bool isObjectSlot(std::uint32_t index) { return index < object_slot_count; }

std::uint32_t baseType(const SimContext& context, const GameObject& object) {
    return context.ship_tables ? typeByBase(*context.ship_tables, object.ship_type) : object.ship_type;
}

// The order's own state bytes in the top entry: byte 0 the dock kind, bytes 2-3 and 4 the pick.
OrderStackEntry& topEntry(GameObject& ship) { return ship.orders[0]; }
void setDockKind(GameObject& ship, std::uint8_t kind) {
    std::uint16_t& word = topEntry(ship).words[5];
    word = static_cast<std::uint16_t>((word & 0xFF00) | kind);
}
std::uint8_t dockKind(const GameObject& ship) { return static_cast<std::uint8_t>(ship.orders[0].words[5] & 0xFF); }
void setPick(GameObject& ship, std::uint16_t object, std::uint8_t point) {
    OrderStackEntry& entry = topEntry(ship);
    entry.words[6] = object;
    entry.words[7] = static_cast<std::uint16_t>((entry.words[7] & 0xFF00) | point);
}

// Whether another ship's Dock is at that point of the object.
bool pointTaken(const World& world, std::uint16_t docking, std::uint16_t object, std::int32_t point) {
    const std::size_t count = std::min<std::size_t>(world.object_count, object_slot_count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i == docking) continue;
        const GameObject& other = world.objects[i];
        if (other.order_count < 1 || entryOrder(other.orders[0]) != order_dock) continue;
        const Target t = entryTarget(other.orders[0]);
        if (t.index == object && t.component == point) return true;
    }
    return false;
}

struct Offer {
    const SimContext* context;
    std::uint16_t docking;
};
bool offerShip(void* data, std::uint16_t ship) {
    const Offer& offer = *static_cast<Offer*>(data);
    return pickFreeDockPoint(*offer.context, offer.docking, {target_object, ship, -1});
}

void chooseDock(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    const Target target = entryTarget(ship.orders[0]);
    if (target.kind == target_object && target.component >= 0) return;
    setPick(ship, 0, 0);
    Offer offer{&context, slot};
    if (target.kind == target_object) {
        offerShip(&offer, target.index);
    } else if (target.kind == target_flight_group && order_records::mission(context)) {
        for (std::uint16_t listed : order_records::groupShips(*context.mission, target.index))
            if (offerShip(&offer, listed)) break;
    } else if (target.kind == target_squad && order_records::mission(context) && static_cast<std::int16_t>(target.index) >= 0) {
        walkSquadShips(*context.mission, target.index, &offerShip, &offer);
    }
    // No candidate with a free point leaves the pick at object 0, point 0.
    OrderStackEntry& entry = topEntry(ship);
    entry.words[2] = entry.words[6];
    entry.words[3] = entry.words[7] & 0xFF;
}

void warnNoDockPoint(std::uint32_t slot) {
    core::logMessage(core::LogLevel::warning, "orders", "the object in slot " + std::to_string(slot) + " has no docking point");
}

// Where the ship sits while docked: its own dock point on the target's, its axes the dock's.
std::optional<Pose> holdPose(const SimContext& context, const GameObject& ship, std::uint16_t slot) {
    const std::optional<Pose> dock = dockPointTransform(context, slot);
    if (!dock) return std::nullopt;
    return Pose{dock->position - rotateByRows(dock->axes, workVec3(ship, 5)), dock->axes};
}

float approachDistance(const GameObject& ship) { return 20.0f * ship.radius + 1000.0f; }

bool dockTargetGone(const SimContext& context, const GameObject& ship) {
    const std::int32_t link = ship.linked_slots[0];
    if (link < 0 || !isObjectSlot(static_cast<std::uint32_t>(link))) return true;
    const GameObject& dock = context.world->objects[static_cast<std::size_t>(link)];
    return !(dock.live & 1) || (dock.flags & 0x40);
}

constexpr std::int32_t final_approach = 5;

bool flyDockApproach(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    const std::int32_t phase = workInt(ship, dock_word::phase);
    if (phase == dock_phase::failed || dockTargetGone(context, ship)) {
        if (phase == dock_phase::docked) {
            ship.motion_mode.reset();
            raiseShipEvent(context, slot, condition_undocked);
        }
        return true;
    }
    const std::optional<Pose> dock = dockPointTransform(context, slot);
    const std::optional<Pose> hold = holdPose(context, ship, slot);
    // A point that cannot be placed (the dock's model is not built) is waited for while the dock is there.
    if (!dock || !hold) return false;
    if (phase == dock_phase::docked) return false;
    const Vec3 forward = dock->axes.column(2), right = dock->axes.column(0);
    const float reach = approachDistance(ship);
    const float side = workInt(ship, dock_word::side) ? 1.0f : -1.0f;
    const Vec3 approach = hold->position - forward * reach;
    switch (phase) {
    case dock_phase::in_front:
        // Round the dock's side, clear of its hull, before coming in from behind.
        if (steerToward(context, slot, hold->position + forward * reach + right * (side * 2.0f * reach), 1.0f))
            setWorkInt(ship, dock_word::phase, dock_phase::far_aside);
        return false;
    case dock_phase::close_behind:
    case dock_phase::far_aside:
    case dock_phase::far_behind:
        if (steerToward(context, slot, approach, 1.0f, steer_option::slow_on_arrival))
            setWorkInt(ship, dock_word::phase, final_approach);
        return false;
    case final_approach:
        if (!steerToward(context, slot, hold->position, 0.3f, steer_option::slow_on_arrival)) return false;
        setWorkInt(ship, dock_word::phase, dock_phase::docked);
        ship.motion_mode = docking_motion;
        ship.current.position = hold->position;
        ship.current.axes = hold->axes;
        ship.velocity = Vec3{};
        ship.throttle = ship.roll_command = ship.turn_command_x = ship.turn_command_y = 0;
        raiseShipEvent(context, slot, condition_docked);
        return false;
    default:
        return true;
    }
}

// A landing pad: down onto its landing point, then held there.
bool settleOnPad(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    if (workInt(ship, dock_word::pad_state) != 0 || dockTargetGone(context, ship)) return true;
    const GameObject& pad = context.world->objects[static_cast<std::size_t>(ship.linked_slots[0])];
    const Vec3 point = frameToWorld(Pose{pad.current.position, pad.current.axes}, workVec3(ship, 2));
    if (ship.order_work[30] == 0) {
        if (!steerToward(context, slot, point, 0.3f, steer_option::slow_on_arrival)) return false;
        ship.order_work[30] = 1;
        raiseShipEvent(context, slot, condition_docked);
    }
    ship.current.position = point;
    ship.velocity = Vec3{};
    ship.throttle = ship.roll_command = ship.turn_command_x = ship.turn_command_y = 0;
    return false;
}

void dockStart(const SimContext& context, std::uint16_t slot, const OrderDefinition&) { orderDockInit(context, slot); }
bool dockUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    return orderDock(context, slot);
}

}  // namespace

std::optional<DockPoint> dockPoint(const GameObject& object, std::int32_t number) {
    const std::optional<NodeAttachment> found = nthAttachment(object, number, [](const formats::ShpAttachment& a, std::uint64_t) {
        return static_cast<formats::AttachmentKind>(a.kind()) == formats::AttachmentKind::dock_point;
    });
    if (!found) return std::nullopt;
    return DockPoint{found->node, attachmentFrame(*found->point)};
}

bool pickFreeDockPoint(const SimContext& context, std::uint16_t docking, const Target& candidate) {
    if (!isObjectSlot(candidate.index)) return false;
    const GameObject& object = context.world->objects[candidate.index];
    for (std::int32_t n = 0; dockPoint(object, n); ++n) {
        if (pointTaken(*context.world, docking, candidate.index, n)) continue;
        setPick(objectAt(context, docking), candidate.index, static_cast<std::uint8_t>(n));
        return true;
    }
    return false;
}

bool findDockPoints(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    const std::optional<DockPoint> own = dockPoint(ship, 0);
    if (!own) {
        warnNoDockPoint(slot);
        return false;
    }
    ship.order_work[dock_word::own_node] = static_cast<std::uint32_t>(own->node);
    setWorkVec3(ship, 5, own->frame.position);
    const Target target = entryTarget(ship.orders[0]);
    const std::optional<DockPoint> theirs =
        isObjectSlot(target.index) ? dockPoint(context.world->objects[target.index], target.component) : std::nullopt;
    if (!theirs) {
        warnNoDockPoint(isObjectSlot(target.index) ? target.index : slot);
        return false;
    }
    ship.order_work[dock_word::dock_node] = static_cast<std::uint32_t>(theirs->node);
    setWorkVec3(ship, 9, theirs->frame.position);
    setWorkMat3(ship, 12, theirs->frame.axes);
    if (flightServices().start_part_animation)
        flightServices().start_part_animation(context, target.index, theirs->node, "deploy", 4.0f);
    return true;
}

void orderDockInit(const SimContext& context, std::uint16_t slot) {
    World& world = *context.world;
    GameObject& ship = world.objects[slot];
    chooseDock(context, slot);
    const Target target = entryTarget(ship.orders[0]);
    if (!isObjectSlot(target.index)) return;
    const GameObject& dock = world.objects[target.index];
    const std::uint32_t own_type = baseType(context, ship), their_type = baseType(context, dock);
    if (own_type == 29) {
        setDockKind(ship, their_type == 132 ? dock_kind::type_29_on_132 : dock_kind::type_29);
        setWorkInt(ship, dock_word::phase, findDockPoints(context, slot) ? 0 : dock_phase::failed);
        ship.linked_slots[0] = target.index;
        return;
    }
    if (own_type == 188) return setDockKind(ship, dock_kind::type_188);
    const bool pad = their_type == 24;
    setDockKind(ship, pad ? dock_kind::landing_pad : dock_kind::ship);
    if (pad) {
        ship.linked_slots[0] = target.index;
        setWorkInt(ship, dock_word::pad_state, 6);
        ship.motion_mode = pad_motion;
        const std::optional<DockPoint> point = dockPoint(dock, target.component);
        if (!point) return;
        // The ship sits on the pad with its underside.
        setWorkVec3(ship, 2, point->frame.position - vec3(0, ship.bounds_max.y, 0));
        ship.order_work[5] = static_cast<std::uint32_t>(point->node);
        setWorkInt(ship, dock_word::pad_state, 0);
        return;
    }
    if (!findDockPoints(context, slot)) {
        setWorkInt(ship, dock_word::phase, dock_phase::failed);
        return;
    }
    // The approach and the hold work from the dock point's frame on the object docked with.
    ship.linked_slots[0] = target.index;
    const std::optional<Pose> frame = dockPointTransform(context, slot);
    if (!frame) return;
    const Vec3 d = ship.current.position - frame->position;
    const float v = dot(d, frame->axes.column(0)), w = dot(d, frame->axes.column(2));
    setWorkInt(ship, dock_word::side, v > 0 ? 1 : 0);
    std::int32_t phase = w < 0 ? dock_phase::close_behind : dock_phase::in_front;
    if (w < -100000.0f) phase = std::fabs(v / w) > 0.2f ? dock_phase::far_aside : dock_phase::far_behind;
    setWorkInt(ship, dock_word::phase, phase);
}

bool orderDock(const SimContext& context, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count) return true;
    GameObject& ship = objectAt(context, slot);
    switch (dockKind(ship)) {
    case dock_kind::landing_pad: return settleOnPad(context, slot);
    case dock_kind::type_188: return true;
    default: return flyDockApproach(context, slot);
    }
}

std::optional<Pose> dockHoldPose(const SimContext& context, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count) return std::nullopt;
    return holdPose(context, context.world->objects[slot], slot);
}

void registerDockRoutines(OrderRoutineTable& table) {
    table.start[order_dock] = dockStart;
    table.update[order_dock] = dockUpdate;
}

}  // namespace engine
