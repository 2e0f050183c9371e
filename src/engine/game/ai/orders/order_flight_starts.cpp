#include "engine/game/ai/orders/order_flight_starts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/log.h"
#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_places.h"
#include "engine/game/ai/orders/order_records.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/camera/camera_view.h"
#include "engine/game/executor/command_ships.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/radio_lines.h"
#include "engine/game/gameobj/world.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "mods/ship_type_records.h"

namespace engine {
namespace {

namespace records = order_records;
using formats::MissionSection;

constexpr std::uint32_t flag_no_orders = 0x10000000;
constexpr std::uint32_t flag_silent = 0x20;
constexpr Order order_land = 8;
constexpr Order order_jump_out = 20;

GameObject& objectAt(const SimContext& context, std::uint16_t slot) { return context.world->objects[slot]; }
std::int32_t now(const SimContext& context) { return static_cast<std::int32_t>(orderNow(context)); }
bool isObjectSlot(std::uint32_t index) { return index < object_slot_count; }

std::uint32_t random15(const SimContext& context) {
    return context.random ? static_cast<std::uint32_t>(nextRandom(*context.random) & 0x7FFF) : 0;
}

void warn(const std::string& text) { core::logMessage(core::LogLevel::warning, "orders", text); }

// The throttle that gives `speed` at full engines; none for a ship whose top speed is 0 or not a
// number, which would make the throttle endless or not a number.
float throttleFor(const GameObject& ship, float speed) {
    const float top = ship.flight_stats->top_speed;
    if (top == 0 || !std::isfinite(top)) return 0;
    return speed / top;
}

// ---- Escort's pick from a group

bool countShip(void* data, std::uint16_t) {
    ++*static_cast<std::int32_t*>(data);
    return false;
}
struct Pick {
    std::int32_t left = 0;
    std::uint16_t ship = 0;
};
bool takeAtPlace(void* data, std::uint16_t ship) {
    Pick& pick = *static_cast<Pick*>(data);
    pick.ship = ship;
    return pick.left-- == 0;
}

// ---- Formation Regroup's leader

// The point of the ship's formation nearest the formation's origin.
std::optional<std::uint32_t> pointNearestOrigin(const MissionVm& vm, std::uint32_t point) {
    const std::optional<std::uint64_t> own = records::record(vm, MissionSection::formation_points, point, records::point_bytes);
    if (!own) return std::nullopt;
    const std::uint16_t formation = mission_image::u16(vm, *own).value_or(0xFFFF);
    const std::optional<std::uint64_t> f = records::record(vm, MissionSection::formations, formation, records::formation_bytes);
    if (!f) return std::nullopt;
    const std::uint32_t points = records::count(vm, MissionSection::formation_points, records::point_bytes);
    std::optional<std::uint32_t> best;
    float best_length = 0;
    for (std::uint32_t p = mission_image::u16(vm, *f + 4).value_or(0xFFFF); p < points; ++p) {
        const std::uint64_t at = *records::record(vm, MissionSection::formation_points, p, records::point_bytes);
        if (mission_image::u16(vm, at) != formation) continue;
        const Vec3 offset = records::vec3At(vm, at + 4);
        const float length = std::sqrt(dot(offset, offset));
        if (!best || length < best_length) best = p, best_length = length;
    }
    return best;
}

// ---- Friendly Fire

constexpr std::array<std::string_view, 11> friendly_fire_lines = {
    "ff_013.ut", "ff_014.ut", "ff_015.ut", "ff_016.ut", "ff_017.ut", "ff_018.ut",
    "ff_019.ut", "ff_020.ut", "ff_021.ut", "ff_022.ut", "ff_023.ut"};
constexpr std::int32_t free_flight_ticks = 300;
constexpr std::int32_t pulled_home_ticks = 700;
constexpr float player_share = 0.7f;
constexpr float jump_home_distance = 1000000.0f;

// The player's carrier slot, when it is set (whether or not the carrier takes ships aboard).
std::optional<std::uint16_t> playerCarrierSlot(const SimContext& context) {
    if (!context.camera || !context.camera->home_ship_known || !isObjectSlot(context.camera->home_ship)) return std::nullopt;
    return context.camera->home_ship;
}

void pullTowardCarrier(const SimContext& context, std::uint16_t slot, const InputState* input) {
    GameObject& ship = objectAt(context, slot);
    if (input && flightServices().controls) playerControls(context, slot, *input, *flightServices().controls);
    const std::optional<std::uint16_t> carrier = playerCarrierSlot(context);
    if (!carrier || !objectLanding(context, context.world->objects[*carrier])) return;
    const float throttle = ship.throttle, roll = ship.roll_command, pitch = ship.turn_command_x, yaw = ship.turn_command_y;
    steerToward(context, slot, context.world->objects[*carrier].current.position, 1.0f);
    const float steer = 1.0f - player_share;
    ship.throttle = player_share * throttle;
    ship.roll_command = player_share * roll + steer * ship.roll_command;
    ship.turn_command_x = player_share * pitch + steer * ship.turn_command_x;
    ship.turn_command_y = player_share * yaw + steer * ship.turn_command_y;
}

void sendHome(const SimContext& context, std::uint16_t slot) {
    World& world = *context.world;
    GameObject& ship = world.objects[slot];
    ship.flags &= ~flag_no_orders;
    orderPop(context, slot);
    const std::optional<std::uint16_t> carrier = playerCarrierSlot(context);
    if (!carrier || !objectLanding(context, world.objects[*carrier])) return;
    GameObject& home = world.objects[*carrier];
    home.flags &= ~flag_silent;
    if (orderPush(context, slot, order_land, {target_object, *carrier, -1}) != OrderPushed::taken)
        warnOrderRefused(world, slot, order_land);
    const Vec3 d = home.current.position - ship.current.position;
    if (std::sqrt(dot(d, d)) > jump_home_distance &&
        orderPush(context, slot, order_jump_out, {target_object, slot, -1}) != OrderPushed::taken)
        warnOrderRefused(world, slot, order_jump_out);
    ship.flags |= flag_no_orders;
}

// ---- the table's entries

template <void (*Start)(const SimContext&, std::uint16_t)>
void start(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    Start(context, slot);
}
template <int Rate>
void spinStart(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    orderRandomSpinInit(context, slot, Rate);
}
bool friendlyFireUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState* input) {
    return orderFriendlyFire(context, slot, input);
}

}  // namespace

std::optional<std::uint32_t> objectLanding(const SimContext& context, const GameObject& object) {
    if (object.type_stats && object.type_stats->landing) return object.type_stats->landing;
    const std::uint32_t type = context.ship_tables ? typeByBase(*context.ship_tables, object.ship_type) : object.ship_type;
    return mods::gameShipTypeLanding(type);
}

void orderFlyAimlesslyInit(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    setWorkInt(ship, 0, static_cast<std::int32_t>(drawShipRandom(ship) % 3 + 1));
    setWorkVec3(ship, 2, ship.current.position);
    setWorkMat3(ship, 5, ship.current.axes);
    setWorkInt(ship, 1, 1);
    drawShipRandom(ship);
    // Half the time the wandering turns the other way.
    if (ship.random_seed & 0x10000)
        for (std::size_t word : {5, 8, 11}) setWorkFloat(ship, word, -workFloat(ship, word));
    ship.throttle = 0.4f + 0.3f * static_cast<float>(random15(context)) / 32767.0f;
}

std::optional<std::uint16_t> pickSquadShip(const SimContext& context, std::uint16_t squad, std::int32_t countdown) {
    if (!records::mission(context) || countdown < 0) return std::nullopt;
    MissionVm& vm = *context.mission;
    std::int32_t ships = 0;
    walkSquadShips(vm, squad, &countShip, &ships);
    if (ships == 0) return std::nullopt;
    Pick pick{countdown % ships};
    if (!walkSquadShips(vm, squad, &takeAtPlace, &pick)) return std::nullopt;
    return pick.ship;
}

void orderEscortInit(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    const Target target = entryTarget(ship.orders[0]);
    if (target.kind == target_object) {
        setWorkInt(ship, 1, static_cast<std::int16_t>(target.index));
        return;
    }
    setWorkInt(ship, 1, -1);
    const std::int32_t serial = static_cast<std::int16_t>(entryPushSerial(ship.orders[0]));
    setWorkInt(ship, 0, serial);
    if (serial < 0 || !records::mission(context)) return;
    const MissionVm& vm = *context.mission;
    if (target.kind == target_flight_group) {
        const std::span<const std::uint16_t> ships = records::groupShips(vm, target.index);
        if (ships.empty()) return;
        setWorkInt(ship, 1, ships[static_cast<std::size_t>(serial) % ships.size()]);
        setWorkInt(ship, 0, -1);
    } else if (target.kind == target_squad && static_cast<std::int16_t>(target.index) >= 0) {
        const std::optional<std::uint16_t> picked = pickSquadShip(context, target.index, serial);
        if (!picked) return;
        setWorkInt(ship, 1, *picked);
        setWorkInt(ship, 0, -1);
    }
}

void orderObjectAttachInit(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    const std::uint16_t target = entryTarget(ship.orders[0]).index;
    if (!isObjectSlot(target)) return;
    const GameObject& object = context.world->objects[target];
    const Vec3 d = ship.current.position - object.current.position;
    for (int k = 0; k < 3; ++k) setWorkFloat(ship, static_cast<std::size_t>(k), dot(d, object.current.axes.column(k)));
}

void orderFormationRegroupInit(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    setWorkInt(ship, 6, -1);
    if (!records::mission(context)) return;
    const MissionVm& vm = *context.mission;
    const std::optional<std::uint64_t> own = records::record(vm, MissionSection::ships, slot, records::ship_bytes);
    if (!own) return;
    const std::int16_t point_index = records::i16At(vm, *own + 52);
    if (point_index < 0) return;
    const std::optional<std::uint64_t> point =
        records::record(vm, MissionSection::formation_points, static_cast<std::uint32_t>(point_index), records::point_bytes);
    if (!point) return;
    const std::uint32_t group = mission_image::u8(vm, *own + 20).value_or(255);
    const std::span<const std::uint16_t> listed = records::groupShips(vm, group);
    const std::uint32_t ship_count = records::count(vm, MissionSection::ships, records::ship_bytes);
    if (listed.empty() || listed.front() >= ship_count) return;

    Vec3 low = vec3(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    Vec3 high = low * -1.0f;
    for (std::uint16_t member : listed) {
        if (member >= ship_count) continue;
        const Vec3 p = records::vec3At(vm, *records::record(vm, MissionSection::ships, member, records::ship_bytes) + 8);
        low = vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const Vec3 goal = low + (high - low) * 0.5f + records::vec3At(vm, *point + 4);
    setWorkVec3(ship, 0, goal - vec3(0, 0, 10000.0f));
    setWorkVec3(ship, 3, goal);
    ship.order_work[7] &= 0x00FF0000u;
    // The leader flies the point nearest the formation's origin.
    if (const std::optional<std::uint32_t> lead = pointNearestOrigin(vm, static_cast<std::uint32_t>(point_index))) {
        for (std::uint16_t member : listed) {
            if (member >= ship_count) continue;
            const std::uint64_t at = *records::record(vm, MissionSection::ships, member, records::ship_bytes);
            if (records::i16At(vm, at + 52) == static_cast<std::int32_t>(*lead)) {
                setWorkInt(ship, 6, member);
                break;
            }
        }
    }
    if (ship.flight_stats) ship.throttle = throttleFor(ship, 0.0f);
}

void orderPatrolRouteInit(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    setWorkInt(ship, 18, -1);
    setWorkInt(ship, 19, -1);
    if (ship.flight_stats) ship.throttle = throttleFor(ship, 60.000004f);
    if (!records::mission(context)) return;
    const MissionVm& vm = *context.mission;
    const std::optional<std::uint64_t> own = records::record(vm, MissionSection::ships, slot, records::ship_bytes);
    const std::uint16_t formation = own ? static_cast<std::uint16_t>(records::i16At(vm, *own + 52)) : 0xFFFF;
    ship.order_work[21] = (ship.order_work[21] & 0xFFFF0000u) | formation;
    const auto waypoint = static_cast<std::int16_t>(entryTarget(ship.orders[0]).index);
    if (waypoint < 0) return;
    if (static_cast<std::uint32_t>(waypoint) < records::count(vm, MissionSection::ships, records::ship_bytes))
        patrolRouteStep(context, slot, static_cast<std::uint32_t>(waypoint));
    ship.order_work[21] &= 0x00FFFFFFu;
}

void orderRandomSpinInit(const SimContext& context, std::uint16_t slot, int rate) {
    static constexpr float rates[] = {0.3f, 0.5f, 0.9f};
    GameObject& ship = objectAt(context, slot);
    const float r1 = static_cast<float>(drawShipRandom(ship)), r2 = static_cast<float>(drawShipRandom(ship)),
                r3 = static_cast<float>(drawShipRandom(ship));
    const float k = rates[std::clamp(rate, 0, 2)] / 32767.0f;
    ship.throttle = 0;
    ship.roll_command = 0.1f + k * r2;
    ship.turn_command_x = 0.1f + k * r1;
    ship.turn_command_y = 0.1f + k * r3;
}

void orderMillInit(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    const Target target = entryTarget(ship.orders[0]);
    if (!isObjectSlot(target.index)) return;
    const GameObject& object = context.world->objects[target.index];
    // Targetable and neither exploding, disabled, ejected nor out of the orders; cloaked will do.
    if ((object.flags & 0x10000E40u) != 0x200u) return;
    if (target.component >= 0) {
        if (target.component >= object.component_count || static_cast<std::size_t>(target.component) >= object.components.size())
            return;
        const ModelNode* node = object.components[static_cast<std::size_t>(target.component)];
        if (!node || node->destroyed) return;
    }
    setWorkInt(ship, 0, now(context));
    const FlightServices& services = flightServices();
    std::optional<Vec3> aim;
    if (services.aim_point_on_object) aim = services.aim_point_on_object(context, target);
    const Vec3 d = ship.current.position - aim.value_or(object.current.position);
    const float yaw = std::atan2(d.x, d.z);
    const float pitch = std::atan2(d.y, d.x * std::sin(yaw) + d.z * std::cos(yaw));
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    Mat3 frame;
    frame.m[0][0] = cy, frame.m[0][1] = -sy * sp, frame.m[0][2] = sy * cp;
    frame.m[1][0] = 0, frame.m[1][1] = cp, frame.m[1][2] = sp;
    frame.m[2][0] = -sy, frame.m[2][1] = -cy * sp, frame.m[2][2] = cy * cp;
    setWorkMat3(ship, 1, frame);
}

void orderLandInit(const SimContext& context, std::uint16_t slot) {
    World& world = *context.world;
    GameObject& ship = world.objects[slot];
    const Target target = entryTarget(ship.orders[0]);
    const std::string cannot = "object " + std::to_string(slot) + " cannot land on what its order aims at";
    const std::optional<std::uint32_t> landing =
        isObjectSlot(target.index) ? objectLanding(context, world.objects[target.index]) : std::nullopt;
    if (!landing) {
        setWorkInt(ship, 0, -1);
        return warn(cannot);
    }
    setWorkInt(ship, 0, static_cast<std::int32_t>(*landing));
    const GameObject& carrier = world.objects[target.index];
    const std::uint8_t ending = context.camera ? context.camera->ending : 0;
    const bool friendly_fire_ending = ending == 6 || ending == 7;
    auto begin = [&](bool at_once) {
        setWorkInt(ship, 3, 0);
        setWorkInt(ship, 1, at_once ? now(context) : now(context) + 700);
    };
    switch (static_cast<mods::Landing>(*landing)) {
    case mods::Landing::zeruvu: {
        begin(false);
        const FlightServices& services = flightServices();
        if (slot != world.player_slot || !context.ship_tables || !services.type_models || !context.random) return;
        constexpr std::uint32_t zeruvu_landing_bay = 213;
        const Result<std::uint16_t> bay =
            createObject(world, *context.ship_tables, *services.type_models, SlotRequest{object_slot_count - 1, true},
                         zeruvu_landing_bay, 0, Vec3{}, *context.random);
        if (bay) world.objects[*bay].flags |= 0x4;
        else warn("the Zeruvu's landing bay is left out: " + std::string(errorName(bay.error())));
        return;
    }
    case mods::Landing::corvell:
        if (nodePointWorld(carrier, 0, 0.0f)) return begin(friendly_fire_ending);
        setWorkInt(ship, 0, -1);
        return warn(cannot + ": it has no launch tube 0");
    case mods::Landing::bay:
    case mods::Landing::badanov: {
        const std::int32_t n = target.component == -1 ? 0 : target.component;
        const bool badanov = *landing == static_cast<std::uint32_t>(mods::Landing::badanov);
        const bool found = badanov ? carrierBayPosition(carrier, n).has_value()
                                   : objectNodeTransform(world, target.index, n).has_value();
        if (found) return begin(target.component != -1 || friendly_fire_ending);
        setWorkInt(ship, 0, -1);
        return warn(cannot + (badanov ? ": it has no bay" : ": it has no launch point " + std::to_string(n)));
    }
    }
}

void orderFriendlyFireInit(const SimContext& context, std::uint16_t slot) {
    World& world = *context.world;
    GameObject& ship = world.objects[slot];
    setWorkInt(ship, 0, 0);
    setWorkInt(ship, 1, now(context) + free_flight_ticks);
    if (ship.friendly_fire_state != 2 && ship.friendly_fire_state != 3) {
        sayRandomLine(context, friendly_fire_lines);
        return;
    }
    // The carrier's own bridge calls the pilot back: the Corvell's officer, or the fleet's.
    const std::optional<std::uint16_t> carrier = playerCarrierSlot(context);
    constexpr std::uint32_t corvell = 12;
    const bool corvell_bridge =
        carrier && (context.ship_tables ? typeByBase(*context.ship_tables, world.objects[*carrier].ship_type)
                                        : world.objects[*carrier].ship_type) == corvell;
    objectSaysLine(context, corvell_bridge ? 27 : 28, "abrt_001.ut", RadioMode::queued, -1);
}

bool orderFriendlyFire(const SimContext& context, std::uint16_t slot, const InputState* input) {
    GameObject& ship = objectAt(context, slot);
    const std::int32_t tick = now(context);
    switch (workInt(ship, 0)) {
    case 0:
        if (workInt(ship, 1) >= tick) {
            if (input && flightServices().controls) playerControls(context, slot, *input, *flightServices().controls);
            return false;
        }
        setWorkInt(ship, 0, 1);
        setWorkInt(ship, 1, tick + pulled_home_ticks);
        return false;
    case 1:
        if (workInt(ship, 1) >= tick) {
            pullTowardCarrier(context, slot, input);
            return false;
        }
        setWorkInt(ship, 0, 2);
        return false;
    case 2:
        // The order pops itself so that Land (and the jump home) go on top of what is below it.
        sendHome(context, slot);
        return false;
    default:
        return false;
    }
}

void registerFlightStarts(OrderRoutineTable& table) {
    table.start[1] = start<orderFlyAimlesslyInit>;
    table.start[8] = start<orderLandInit>;
    table.start[9] = start<orderEscortInit>;
    table.start[13] = start<orderObjectAttachInit>;
    table.start[14] = start<orderFormationRegroupInit>;
    table.start[15] = start<orderPatrolRouteInit>;
    table.start[22] = spinStart<0>;
    table.start[23] = spinStart<1>;
    table.start[24] = spinStart<2>;
    table.start[117] = start<orderFriendlyFireInit>;
    table.start[120] = start<orderMillInit>;
    table.update[117] = friendlyFireUpdate;
}

}  // namespace engine
