#include "engine/game/ai/orders/order_flight.h"

#include <algorithm>
#include <cmath>

#include "engine/controls/actions.h"
#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_fight.h"
#include "engine/game/ai/orders/order_places.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/executor/mission_events.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/executor/mission_vm.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/frame_input.h"
#include "engine/run/sound_queue.h"

namespace engine {
namespace {

const FlightServices no_flight_services{};
const FlightServices* flight_services = &no_flight_services;

bool validShip(const SimContext& context, std::uint16_t slot) { return context.world && slot < object_slot_count; }

// One unit of turn input per ten degrees off the goal.
constexpr float input_per_radian = 5.729578f;
// The turn rate's weight against the angle still to turn, so that the turn eases in.
constexpr float turn_damping = 4.0f;
// The least share of the throttle kept while the goal lies aside or is close.
constexpr float least_throttle = 0.1f;

// The actions Player Control reads, by their place in the built-in bindings.
namespace player_action {
constexpr std::size_t afterburners = 20;
constexpr std::size_t match_speed = 24;
constexpr std::size_t accelerate = 25;
constexpr std::size_t decelerate = 26;
constexpr std::size_t zero_throttle = 27;
constexpr std::size_t full_throttle = 28;
constexpr std::size_t roll_clockwise = 29;
constexpr std::size_t roll_anticlockwise = 30;
constexpr std::size_t nose_up = 31;
constexpr std::size_t nose_down = 32;
constexpr std::size_t rotate_clockwise = 33;
constexpr std::size_t rotate_anticlockwise = 34;
constexpr std::size_t fire_lasers = 38;
constexpr std::size_t full_power_to_guns = 51;
constexpr std::size_t full_power_to_engines = 52;
constexpr std::size_t full_power_to_shields = 53;
constexpr std::size_t equalize_power = 54;
}  // namespace player_action

// How far a tick of the throttle keys moves the throttle; the afterburner's throttle.
constexpr float throttle_step = 0.02f;
constexpr float afterburner_throttle = 2.0f;

// The power ball's three poles, 120 degrees apart: guns at the top (y is down), engines lower
// left, shields lower right.
constexpr float pole_x = 0.8660254f;
constexpr std::array<std::array<float, 2>, 3> power_poles = {{{0.0f, -1.0f}, {-pole_x, 0.5f}, {pole_x, 0.5f}}};

// The Player Control word that keeps the throttle the keys set, apart from the afterburner's;
// clear of Friendly Fire's two words, whose steps fly by Player Control under their own order.
constexpr std::size_t player_throttle_word = 2;

bool held(const InputState& input, const ControlsConfig& controls, std::size_t action) {
    const std::uint16_t key = controls.bindings[action].key;
    return key != 0 && key < input.keys.size() && input.keys[key] != 0;
}
float axis(const InputState& input, const ControlsConfig& controls, std::size_t plus, std::size_t minus) {
    return (held(input, controls, plus) ? 1.0f : 0.0f) - (held(input, controls, minus) ? 1.0f : 0.0f);
}
bool pressed(ControlsConfig& controls, std::size_t action) { return checkAction(controls, controls.bindings[action]); }

bool exploding(const GameObject& object) { return !(object.live & 1) || (object.flags & 0x40); }

// The place in its formation of the n-th ship: alternately left and right, 3000 units apart.
float formationOffset(std::int32_t index) {
    if (index < 0) return 0;
    const float side = (index & 1) ? 1.0f : -1.0f;
    return side * 3000.0f * static_cast<float>(index / 2 + 1);
}

void raiseOnShip(const SimContext& context, std::uint16_t ship, std::uint8_t condition, const std::uint32_t* values,
                 std::size_t count) {
    if (!context.mission || !context.mission->events || !context.mission->events->vm) return;
    raiseEventOnShip(*context.mission->events, ship, MissionEventArgs{values, count, condition, 255});
}
constexpr std::uint8_t condition_player_ready_to_jump = 8;
constexpr std::uint8_t condition_ship_reached = 4;
constexpr std::uint8_t condition_jumped_in = 9;
constexpr std::uint8_t condition_player_ready_to_warp = 11;

// Word 2: the Ripper's attachment record.
void freeAttachment(GameObject& ripper) {
    AttachmentSlots* slots = flightServices().attachment_slots;
    const std::int32_t index = workInt(ripper, 2);
    if (slots && index >= 0 && static_cast<std::size_t>(index) < attachment_slot_count) slots->records[static_cast<std::size_t>(index)].reset();
    setWorkInt(ripper, 2, -1);
}
AttachmentRecord* attachmentOf(const GameObject& ripper) {
    AttachmentSlots* slots = flightServices().attachment_slots;
    const std::int32_t index = workInt(ripper, 2);
    if (!slots || index < 0 || static_cast<std::size_t>(index) >= attachment_slot_count) return nullptr;
    auto& record = slots->records[static_cast<std::size_t>(index)];
    return record ? &*record : nullptr;
}

// How many ticks the pincers take to close.
constexpr float pincer_ticks = 100.0f;

}  // namespace

const FlightServices& flightServices() { return *flight_services; }
void setFlightServices(const FlightServices* services) { flight_services = services ? services : &no_flight_services; }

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

void setPowerFromBall(GameObject& ship, float x, float y) {
    const float length = std::sqrt(x * x + y * y);
    if (length > 1.0f) x /= length, y /= length;
    ship.power_setting = {x, y};
    std::array<float, 3> share{};
    for (std::size_t i = 0; i < 3; ++i) share[i] = 1.0f + x * power_poles[i][0] + y * power_poles[i][1];
    ship.gun_charge_rate = share[0];
    ship.engine_charge_rate = share[1];
    ship.shield_charge_rate = share[2];
}

void playerControls(const SimContext& context, std::uint16_t slot, const InputState& input, ControlsConfig& controls) {
    if (!validShip(context, slot)) return;
    using namespace player_action;
    GameObject& ship = context.world->objects[slot];
    ship.turn_command_x = axis(input, controls, nose_up, nose_down);
    ship.turn_command_y = axis(input, controls, rotate_clockwise, rotate_anticlockwise);
    ship.roll_command = axis(input, controls, roll_clockwise, roll_anticlockwise);

    float throttle = workFloat(ship, player_throttle_word);
    throttle += throttle_step * axis(input, controls, accelerate, decelerate);
    if (held(input, controls, zero_throttle)) throttle = 0;
    if (held(input, controls, full_throttle)) throttle = 1;
    throttle = std::clamp(throttle, 0.0f, 1.0f);
    setWorkFloat(ship, player_throttle_word, throttle);
    ship.throttle = held(input, controls, afterburners) && ship.afterburner_fuel > 0 ? afterburner_throttle : throttle;

    const FlightServices& services = flightServices();
    if (services.pull_gun_trigger) services.pull_gun_trigger(context, slot, held(input, controls, fire_lasers));

    if (pressed(controls, full_power_to_guns)) setPowerFromBall(ship, power_poles[0][0], power_poles[0][1]);
    if (pressed(controls, full_power_to_engines)) setPowerFromBall(ship, power_poles[1][0], power_poles[1][1]);
    if (pressed(controls, full_power_to_shields)) setPowerFromBall(ship, power_poles[2][0], power_poles[2][1]);
    if (pressed(controls, equalize_power)) setPowerFromBall(ship, 0, 0);
    (void)pressed(controls, match_speed);  // taken here so that the speed matching sees no stale press
    if (services.match_speed_with_target) services.match_speed_with_target(context, slot);
}

std::optional<SampleCommand> playerShipSound(const SimContext& context) {
    if (!context.world) return std::nullopt;
    const std::uint16_t slot = context.world->player_slot;
    if (slot >= object_slot_count || !(context.world->objects[slot].live & 1)) return std::nullopt;
    const std::uint32_t type = context.world->objects[slot].ship_type;
    SampleCommand sound;
    sound.sound = static_cast<std::uint16_t>(type <= 12 ? 31 + type : type == 45 ? 37 : 31);
    sound.loops = 0;
    return sound;
}

void raisePlayerReady(const SimContext& context, PlayerReady ready) {
    if (!context.world) return;
    raiseOnShip(context, context.world->player_slot,
                ready == PlayerReady::jump ? condition_player_ready_to_jump : condition_player_ready_to_warp, nullptr, 0);
}

// The events name a ship as the script's operands do: by its record's place in the image.
std::optional<std::uint32_t> shipRecordOffset(const SimContext& context, std::uint16_t slot) {
    if (!context.mission) return std::nullopt;
    const mission_image::Section ships = mission_image::section(*context.mission, formats::MissionSection::ships);
    if (!ships.fits(mission_image::size(*context.mission), 76) || slot >= ships.count) return std::nullopt;
    return ships.offset + 76u * slot;
}

void raiseJumpedIn(const SimContext& context, std::uint16_t slot) {
    if (const std::optional<std::uint32_t> value = shipRecordOffset(context, slot))
        raiseOnShip(context, slot, condition_jumped_in, &*value, 1);
}

void raiseShipReached(const SimContext& context, std::uint16_t reached, std::uint16_t by) {
    if (const std::optional<std::uint32_t> value = shipRecordOffset(context, by))
        raiseOnShip(context, reached, condition_ship_reached, &*value, 1);
}

void raiseShipEvent(const SimContext& context, std::uint16_t slot, std::uint8_t condition) {
    raiseOnShip(context, slot, condition, nullptr, 0);
}

std::optional<Vec3> patrolRouteStep(const SimContext& context, std::uint16_t slot, std::uint32_t waypoint) {
    if (!validShip(context, slot)) return std::nullopt;
    World& world = *context.world;
    std::optional<Vec3> place;
    if (waypoint < object_slot_count && (world.objects[waypoint].live & 1)) place = world.objects[waypoint].current.position;
    else if (flightServices().ship_record_position && waypoint <= 0xFFFF)
        place = flightServices().ship_record_position(context, static_cast<std::uint16_t>(waypoint));
    if (!place) return std::nullopt;
    GameObject& ship = world.objects[slot];
    const auto formation = static_cast<std::int16_t>(ship.order_work[21] & 0xFFFF);
    const Vec3 goal = *place + ship.current.axes.column(0) * formationOffset(formation);
    setWorkVec3(ship, route_goal_word, goal);
    return goal;
}

void followCurves(const SimContext& context, std::uint16_t slot) {
    if (!validShip(context, slot)) return;
    GameObject& object = context.world->objects[slot];
    if (!object.flight_stats || (object.flags & 0x10)) return;
    if (object.collision_count != 0) {
        object.collision_count = 0;
        if (object.mass != 0) object.velocity = object.velocity + object.collision_impulse * (1.0f / object.mass);
        const Vec3 spin = rotateByRows(object.inverse_inertia, object.collision_turn);
        const float angle = std::sqrt(dot(spin, spin));
        if (angle > 0) {
            // The turn about the spin's axis by its size, added to the step's rotation.
            const Vec3 k = spin * (1.0f / angle);
            const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
            Mat3 turn;
            turn.m[0][0] = t * k.x * k.x + c, turn.m[0][1] = t * k.x * k.y - s * k.z, turn.m[0][2] = t * k.x * k.z + s * k.y;
            turn.m[1][0] = t * k.x * k.y + s * k.z, turn.m[1][1] = t * k.y * k.y + c, turn.m[1][2] = t * k.y * k.z - s * k.x;
            turn.m[2][0] = t * k.x * k.z - s * k.y, turn.m[2][1] = t * k.y * k.z + s * k.x, turn.m[2][2] = t * k.z * k.z + c;
            object.step_rotation = composeRotations(turn, object.step_rotation);
        }
        object.collision_impulse = Vec3{};
        object.collision_turn = Vec3{};
    }
    if (flightServices().follow_curve) flightServices().follow_curve(context, slot);
}

bool orderLand(const SimContext& context, std::uint16_t slot) {
    if (!validShip(context, slot)) return true;
    GameObject& ship = context.world->objects[slot];
    auto& work = ship.order_work;
    if (workInt(ship, 0) == -1) return true;
    const Target target = entryTarget(ship.orders[0]);
    if (target.index >= object_slot_count || !(context.world->objects[target.index].live & 1)) return true;
    const FlightServices& services = flightServices();
    const GameObject& carrier = context.world->objects[target.index];
    const std::optional<Pose> bay = carrierBayPosition(carrier, 0);
    const std::optional<Vec3> place = bay ? bay->position : carrier.current.position;
    if (work[3] == 0) {
        // Hold off, turned toward the place, until the first phase is over.
        steerToward(context, slot, *place, 0.0f);
        if (orderNow(context) < work[1]) return false;
        work[3] = 1;
    }
    if (!steerToward(context, slot, *place, 1.0f, steer_option::slow_on_arrival)) return false;
    if (services.arm_ship) services.arm_ship(context, slot);
    return true;
}

bool orderEject(const SimContext& context, std::uint16_t slot) {
    if (!validShip(context, slot)) return true;
    GameObject& ship = context.world->objects[slot];
    ship.throttle = ship.roll_command = ship.turn_command_x = ship.turn_command_y = 0;
    if (ship.order_work[0] == 0) {
        ship.order_work[0] = 1;
        const FlightServices& services = flightServices();
        const bool tigers = services.flying_tigers && services.flying_tigers(context);
        if (services.eject_line) services.eject_line(context, slot, tigers);
    }
    return false;
}

bool orderRipperGrabsTargetObject(const SimContext& context, std::uint16_t slot) {
    if (!validShip(context, slot)) return true;
    World& world = *context.world;
    GameObject& ripper = world.objects[slot];
    auto& work = ripper.order_work;
    const std::uint16_t grabbed = entryTarget(ripper.orders[0]).index;
    const FlightServices& services = flightServices();
    if (grabbed >= object_slot_count || exploding(world.objects[grabbed])) {
        freeAttachment(ripper);
        const std::int32_t mode = workInt(ripper, 5);
        ripper.motion_mode = mode >= 0 && mode <= 9 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(mode)) : std::nullopt;
        return true;
    }
    if (work[1] == 0) {
        if (!steerToward(context, slot, workVec3(ripper, 6), 1.0f, steer_option::slow_on_arrival)) return false;
        work[1] = 1;
        work[0] = orderNow(context);
    }
    const float closing = std::min(1.0f, static_cast<float>(orderNow(context) - work[0]) / pincer_ticks);
    AttachmentRecord* record = attachmentOf(ripper);
    if (record) record->closing = closing;
    if (closing < 1.0f) return false;
    if (record) record->active = 1;
    world.objects[grabbed].invulnerability = static_cast<std::uint8_t>(work[4] & 0xFF);
    if (AttachmentSlots* slots = services.attachment_slots) {
        auto free_entry = std::find_if(slots->carry.begin(), slots->carry.end(), [](const CarryEntry& e) { return !e.in_use; });
        if (free_entry != slots->carry.end()) *free_entry = {slot, grabbed, 1};
    }
    return true;
}

bool orderRipperAttachCargoPodToMammoth(const SimContext& context, std::uint16_t slot) {
    if (!validShip(context, slot)) return true;
    GameObject& ripper = context.world->objects[slot];
    if (!steerToward(context, slot, workVec3(ripper, 6), 1.0f, steer_option::slow_on_arrival)) return false;
    // Delivered: the Ripper lets go of what it carried.
    if (AttachmentSlots* slots = flightServices().attachment_slots)
        for (CarryEntry& entry : slots->carry)
            if (entry.in_use && entry.holder == slot) entry.in_use = 0;
    freeAttachment(ripper);
    return true;
}

namespace {

bool landUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    return orderLand(context, slot);
}
bool grabUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    return orderRipperGrabsTargetObject(context, slot);
}
bool ejectUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    return orderEject(context, slot);
}
bool playerControlUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState* input) {
    // Ticks without input, or a run without controls, leave the ship as the last tick set it.
    if (input && flightServices().controls) playerControls(context, slot, *input, *flightServices().controls);
    return false;
}
bool fightUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    return orderFight(context, slot);
}
bool deliveryUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    return orderRipperAttachCargoPodToMammoth(context, slot);
}

}  // namespace

void registerFlightRoutines(OrderRoutineTable& table) {
    table.update[8] = landUpdate;
    table.update[12] = grabUpdate;
    table.update[30] = ejectUpdate;
    table.update[100] = playerControlUpdate;
    table.update[order_fight] = fightUpdate;
    table.update[112] = deliveryUpdate;
}

}  // namespace engine
