#include "engine/game/ai/orders/order_fight.h"
#include "engine/game/gameobj/objects.h"

#include <algorithm>
#include <cmath>

#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/gameobj/world.h"

namespace engine {
namespace {

std::span<const CombatManeuver> maneuvers_in_use;
const FightServices no_fight_services{};
const FightServices* fight_services = &no_fight_services;

constexpr std::size_t max_lines_per_tick = 256;
constexpr std::uint32_t no_behaviour = 255;
constexpr std::uint32_t no_ship = 0xFFFF;
// How far beyond the two hulls an attack run counts as arrived.
constexpr float attack_reach = 2000.0f;
constexpr float action_sphere_radius = 100000.0f;
constexpr float massive_radius = 500.0f;

std::span<std::uint32_t, 36> workOf(GameObject& ship) { return std::span<std::uint32_t, 36>(ship.order_work); }

// The object a ship fights, when it is still a live object slot.
const GameObject* liveTarget(const World& world, Target target) {
    if (target.index >= object_slot_count) return nullptr;
    const GameObject& object = world.objects[target.index];
    return (object.live & 1) ? &object : nullptr;
}

float shareOf(std::uint32_t r) { return static_cast<float>(r) / 32767.0f; }

std::uint32_t ticksBetween(GameObject& ship, std::uint16_t lo, std::uint16_t hi) {
    const std::uint32_t r = drawShipRandom(ship);
    if (hi <= lo) return lo;
    return lo + static_cast<std::uint32_t>(shareOf(r) * static_cast<float>(hi - lo));
}

Vec3 positionOf(const GameObject& object) { return object.current.position; }

float length(Vec3 v) { return std::sqrt(dot(v, v)); }

// The nearest other live ship of the same side: where maneuver 9 runs to.
std::uint32_t pickRunToShip(const World& world, std::uint16_t slot) {
    const GameObject& ship = world.objects[slot];
    std::uint32_t best = no_ship;
    float best_distance = 0;
    const std::size_t count = std::min<std::size_t>(world.object_count, object_slot_count);
    for (std::size_t i = 0; i < count; ++i) {
        const GameObject& other = world.objects[i];
        if (i == slot || !(other.live & 1) || other.side != ship.side) continue;
        const Vec3 d = positionOf(other) - positionOf(ship);
        const float distance = dot(d, d);
        if (best == no_ship || distance < best_distance) {
            best = static_cast<std::uint32_t>(i);
            best_distance = distance;
        }
    }
    return best;
}

void endManeuver(std::span<std::uint32_t, 36> work) {
    work[fight_word::state] = fight_choose;
    work[fight_word::behaviour] = no_behaviour;
}

// Flies the behaviour of the current line for the tick; true once it is done.
bool flyBehaviour(const SimContext& context, std::uint16_t slot, std::uint32_t op) {
    World& world = *context.world;
    GameObject& ship = world.objects[slot];
    auto work = workOf(ship);
    const Target target = entryTarget(ship.orders[0]);
    const GameObject* aimed = liveTarget(world, target);
    const Vec3 here = positionOf(ship);
    const bool timed_out = orderNow(context) >= work[fight_word::wait_until];
    switch (static_cast<ManeuverOp>(op)) {
    case ManeuverOp::run_away:
        if (aimed) steerToward(context, slot, here + (here - positionOf(*aimed)), 1.0f);
        return timed_out;
    case ManeuverOp::attack:
    case ManeuverOp::attack_medium_fighter:
        if (aimed) {
            steerToward(context, slot, positionOf(*aimed), 1.0f);
            const Vec3 to = positionOf(*aimed) - here;
            const float d = length(to);
            const bool ahead = d > 0 && dot(to, ship.current.axes.column(2)) > 0.95f * d;
            if (flightServices().pull_gun_trigger) flightServices().pull_gun_trigger(context, slot, ahead);
        }
        return timed_out;
    case ManeuverOp::out_of_action_sphere:
        steerToward(context, slot, vec3(0, 0, 0), 1.0f);
        return timed_out;
    case ManeuverOp::avoid:
        if (ship.collision_course.count > 0) {
            const auto other = static_cast<std::size_t>(ship.collision_course.slots[0]);
            if (other < object_slot_count) steerToward(context, slot, here + (here - positionOf(world.objects[other])), 1.0f);
        }
        return timed_out;
    case ManeuverOp::attack_massive: {
        if (!aimed) return true;
        steerToward(context, slot, positionOf(*aimed), 1.0f);
        return length(positionOf(*aimed) - here) <= aimed->radius + ship.radius + attack_reach;
    }
    case ManeuverOp::new_attack_run: {
        if (!aimed) return true;
        Vec3 away = here - positionOf(*aimed);
        const float d = length(away);
        away = d > 0 ? away * (1.0f / d) : ship.current.axes.column(2) * -1.0f;
        const float distance = workFloat(ship, fight_word::run_out);
        return steerToward(context, slot, positionOf(*aimed) + away * distance, 1.0f, steer_option::slow_on_arrival);
    }
    case ManeuverOp::run_to_ship: {
        const std::uint32_t other = work[fight_word::run_to_ship];
        if (other >= object_slot_count || !(world.objects[other].live & 1)) return true;
        return steerToward(context, slot, positionOf(world.objects[other]), 1.0f, steer_option::slow_on_arrival);
    }
    default:
        return true;
    }
}

void setInput(GameObject& ship, const ManeuverInstruction& line, std::uint32_t mirror, float scale) {
    const float value = line.a + shareOf(drawShipRandom(ship)) * (line.b - line.a);
    switch (line.op) {
    case ManeuverOp::set_yaw: ship.turn_command_y = value * scale * ((mirror & 1) ? -1.0f : 1.0f); break;
    case ManeuverOp::set_pitch: ship.turn_command_x = value * scale * ((mirror & 2) ? -1.0f : 1.0f); break;
    case ManeuverOp::set_roll: ship.roll_command = value * scale * ((mirror & 4) ? -1.0f : 1.0f); break;
    default: ship.throttle = value; break;
    }
}

// Runs one line; true when the script waits (or the maneuver ended) for the rest of the tick.
bool runLine(const SimContext& context, std::uint16_t slot, const ManeuverInstruction& line) {
    GameObject& ship = context.world->objects[slot];
    auto work = workOf(ship);
    const FightServices& services = fightServices();
    switch (line.op) {
    case ManeuverOp::set_yaw:
    case ManeuverOp::set_pitch:
    case ManeuverOp::set_roll:
        setInput(ship, line, work[fight_word::mirror], services.input_scale ? services.input_scale(context, slot) : 1.0f);
        return false;
    case ManeuverOp::set_speed:
        setInput(ship, line, 0, 1.0f);
        return false;
    case ManeuverOp::wait:
        work[fight_word::wait_until] = orderNow(context) + ticksBetween(ship, line.lo, line.hi);
        work[fight_word::behaviour] = static_cast<std::uint32_t>(ManeuverOp::wait);
        return true;
    case ManeuverOp::go_to:
    case ManeuverOp::else_jump:
        work[fight_word::position] = line.target;
        return false;
    case ManeuverOp::if_going_to_crash:
        if (line.condition != 0 || !(services.about_to_crash && services.about_to_crash(context, slot)))
            work[fight_word::position] = line.target;
        return false;
    case ManeuverOp::set_afterburner:
        work[fight_word::afterburner] =
            line.flag == 1 && (!services.afterburner_allowed || services.afterburner_allowed(context, slot)) ? 1 : 0;
        return false;
    case ManeuverOp::set_mirror:
        work[fight_word::mirror] = drawShipRandom(ship) & 7;
        return false;
    case ManeuverOp::cloak:
        if (services.set_cloak) services.set_cloak(context, slot, line.flag == 1);
        return false;
    case ManeuverOp::run_away:
    case ManeuverOp::attack:
    case ManeuverOp::out_of_action_sphere:
    case ManeuverOp::avoid:
    case ManeuverOp::attack_medium_fighter:
        work[fight_word::wait_until] = orderNow(context) + ticksBetween(ship, line.lo, line.hi);
        [[fallthrough]];
    case ManeuverOp::attack_massive:
    case ManeuverOp::new_attack_run:
    case ManeuverOp::run_to_ship: {
        if (line.op == ManeuverOp::new_attack_run) {
            float distance = 50000.0f;
            const GameObject* aimed = liveTarget(*context.world, entryTarget(ship.orders[0]));
            if (line.flag == 1 && aimed) distance = std::max(distance, 2.0f * aimed->radius);
            setWorkFloat(ship, fight_word::run_out, distance);
        }
        const auto op = static_cast<std::uint32_t>(line.op);
        work[fight_word::behaviour] = flyBehaviour(context, slot, op) ? no_behaviour : op;
        return true;
    }
    case ManeuverOp::end_script:
        endManeuver(work);
        return true;
    default:  // labels and endif
        return false;
    }
}

void runManeuver(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = context.world->objects[slot];
    auto work = workOf(ship);
    const auto list = maneuverList();
    if (work[fight_word::maneuver] >= list.size()) {
        endManeuver(work);
        return;
    }
    const auto lines = list[work[fight_word::maneuver]].instructions;
    const std::uint32_t behaviour = work[fight_word::behaviour];
    if (behaviour == static_cast<std::uint32_t>(ManeuverOp::wait)) {
        if (orderNow(context) < work[fight_word::wait_until]) return;
    } else if (behaviour != no_behaviour) {
        if (!flyBehaviour(context, slot, behaviour)) return;
    }
    work[fight_word::behaviour] = no_behaviour;
    for (std::size_t run = 0; run < max_lines_per_tick; ++run) {
        const std::uint32_t next = work[fight_word::position] + 1;
        if (next >= lines.size()) {
            endManeuver(work);
            return;
        }
        work[fight_word::position] = next;
        if (runLine(context, slot, lines[next])) return;
    }
}

// Draws the maneuver's mirror set and end and puts its script before its first line.
void startManeuver(const SimContext& context, GameObject& ship) {
    auto work = workOf(ship);
    const auto list = maneuverList();
    const std::uint8_t allowed = work[fight_word::maneuver] < list.size() ? list[work[fight_word::maneuver]].mirror : 0;
    work[fight_word::mirror] = allowed & drawShipRandom(ship) & 7;
    work[fight_word::end_tick] = orderNow(context) + work[fight_word::length];
    work[fight_word::position] = 0xFFFFFFFFu;
    work[fight_word::behaviour] = no_behaviour;
    work[fight_word::wait_until] = 0;
    work[fight_word::afterburner] = 0;
    work[fight_word::state] = fight_flying;
}

}  // namespace

void setManeuverList(std::span<const CombatManeuver> maneuvers) { maneuvers_in_use = maneuvers; }
std::span<const CombatManeuver> maneuverList() { return maneuvers_in_use; }

const FightServices& fightServices() { return *fight_services; }
void setFightServices(const FightServices* services) { fight_services = services ? services : &no_fight_services; }

std::uint16_t fightChooseManeuver(const SimContext& context, std::uint16_t slot) {
    World& world = *context.world;
    GameObject& ship = world.objects[slot];
    const GameObject* aimed = liveTarget(world, entryTarget(ship.orders[0]));
    if (!aimed) return no_maneuver;
    auto work = workOf(ship);
    auto chosen = [&](Maneuver maneuver, std::uint32_t ticks) {
        work[fight_word::length] = ticks;
        work[fight_word::length_chosen] = 1;
        return static_cast<std::uint16_t>(maneuver);
    };
    if (length(positionOf(ship)) > action_sphere_radius) return chosen(Maneuver::out_of_action_sphere, 500);
    if (aimed->radius >= massive_radius) return chosen(Maneuver::attack_massive_object, 20000);
    if (ship.recent_damage > 0) {
        ship.recent_damage = 0;
        return static_cast<std::uint16_t>(drawShipRandom(ship) % 3);
    }
    return static_cast<std::uint16_t>(Maneuver::attack_pursue);
}

void chooseManeuver(const SimContext& context, GameObject& ship, std::span<std::uint32_t, 36> order_work,
                    std::uint16_t slot, Target target) {
    order_work[fight_word::length_chosen] = 0;
    OrderHookCall call;
    call.hook = hook_fight_choose_maneuver;
    call.context = context;
    call.slot = slot;
    call.order = order_fight;
    call.target = target;
    call.result = no_maneuver;
    call.body = [](OrderHookCall& c) -> std::uint32_t { return fightChooseManeuver(c.context, c.slot); };
    const std::uint32_t choice = runGated(call);
    const auto list = maneuverList();
    if (choice >= list.size()) {
        order_work[fight_word::maneuver] = no_maneuver;
        order_work[fight_word::length] = 0;
        order_work[fight_word::state] = fight_choose;
        return;
    }
    order_work[fight_word::maneuver] = choice;
    const CombatManeuver& record = list[choice];
    if (!order_work[fight_word::length_chosen]) {
        const std::int32_t lo = record.min_ticks;
        const std::int32_t hi = record.max_ticks;
        const std::int32_t ticks = lo == hi ? lo : lo + static_cast<std::int32_t>(drawShipRandom(ship)) % (hi - lo);
        order_work[fight_word::length] = static_cast<std::uint32_t>(ticks);
    }
    order_work[fight_word::run_to_ship] =
        choice == static_cast<std::uint32_t>(Maneuver::run_to_ship) ? pickRunToShip(*context.world, slot) : no_ship;
    order_work[fight_word::state] = fight_chosen;
}

bool orderFight(const SimContext& context, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count) return true;
    GameObject& ship = context.world->objects[slot];
    const Target target = entryTarget(ship.orders[0]);
    if (!liveTarget(*context.world, target)) return true;
    auto work = workOf(ship);
    if (work[fight_word::state] == fight_flying && orderNow(context) >= work[fight_word::end_tick]) endManeuver(work);
    if (work[fight_word::state] == fight_choose) chooseManeuver(context, ship, work, slot, target);
    if (work[fight_word::state] == fight_chosen) startManeuver(context, ship);
    if (work[fight_word::state] == fight_flying) maneuverRun(context, slot);
    return false;
}

void maneuverRun(const SimContext& context, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count) return;
    OrderHookCall call;
    call.hook = hook_maneuver_run;
    call.context = context;
    call.slot = slot;
    call.order = order_fight;
    call.body = [](OrderHookCall& c) -> std::uint32_t {
        runManeuver(c.context, c.slot);
        return 0;
    };
    runGated(call);
}

}  // namespace engine
