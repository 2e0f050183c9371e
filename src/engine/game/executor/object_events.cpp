#include "engine/game/executor/object_events.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "core/log.h"
#include "engine/game/executor/command_ships.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/gameobj/model_instance.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/gameobj/world_services.h"

namespace engine {

namespace {

namespace image = mission_image;
using formats::MissionSection;

constexpr std::uint32_t ship_record_bytes = 76;
constexpr std::uint32_t flight_group_record_bytes = 20;
constexpr std::uint32_t squad_record_bytes = 12;
constexpr std::uint32_t squad_member_bytes = 12;

std::optional<SquadEventGroup> flightGroupOf(const MissionVm& vm, std::uint64_t ship_record) {
    const image::Section groups = image::section(vm, MissionSection::flight_groups);
    const auto group = image::u8(vm, ship_record + 20);
    if (!group || !groups.fits(image::size(vm), flight_group_record_bytes) || *group >= groups.count) return std::nullopt;
    const std::uint32_t record = groups.offset + flight_group_record_bytes * *group;
    const auto count = image::u8(vm, std::uint64_t{record} + 9);
    const auto first = image::u32(vm, std::uint64_t{record} + 12);
    if (!count || !first) return std::nullopt;
    return SquadEventGroup{true, true, record, *count, *first, *group};
}

// A squad's first member (its record's word at 8; a low byte of 255 means none) and how many
// member records from there name it.
SquadEventGroup squadGroup(const MissionVm& vm, std::uint32_t record, std::uint32_t index) {
    SquadEventGroup g{true, false, record, 0, 0, index};
    const auto low = image::u8(vm, std::uint64_t{record} + 8);
    const auto first = image::u16(vm, std::uint64_t{record} + 8);
    if (!low || !first || *low == 255) return g;
    g.first_member = *first;
    const image::Section members = image::section(vm, MissionSection::squad_members);
    if (!members.fits(image::size(vm), squad_member_bytes)) return g;
    for (std::uint32_t m = *first; m < members.count; ++m) {
        if (*image::u16(vm, std::uint64_t{members.offset} + squad_member_bytes * m + 4) != index) break;
        ++g.member_count;
    }
    return g;
}

constexpr std::uint8_t condition_shot_at = 0;
constexpr std::uint8_t condition_destroyed = 1;
constexpr std::uint8_t condition_camera_reached = 3;
constexpr std::uint8_t whole_ship = 255;
constexpr std::uint32_t no_ship = 0xFFFFFFFF;  // names no ship record, so no trigger's filter takes it

MissionVm* eventMachine(const SimContext& context) {
    MissionVm* vm = context.mission;
    return vm && vm->mission && vm->events && vm->events->vm ? vm : nullptr;
}

// The ship as the script names it: its record's offset in the image; none past the ships section.
std::uint32_t shipEntity(const MissionVm& vm, std::int32_t ship) {
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (ship < 0 || !ships.fits(image::size(vm), ship_record_bytes) || ship >= ships.count) return no_ship;
    return ships.offset + ship_record_bytes * static_cast<std::uint32_t>(ship);
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The place in the object's component list of the component of that name.
std::optional<std::uint8_t> componentNamed(const GameObject& object, std::string_view name) {
    const auto count = static_cast<std::size_t>(std::clamp<std::int16_t>(object.component_count, 0, whole_ship));
    for (std::size_t k = 0; k < std::min(count, object.components.size()); ++k)
        if (object.components[k] && sameName(object.components[k]->buffers.name, name)) return static_cast<std::uint8_t>(k);
    return std::nullopt;
}

// Attacker, shield damage, hull damage, victim: the damage words carry the victim's (or the
// component's) damage in percent, as a group's tally puts its members' average there.
void raiseShotAtEvent(const SimContext& context, std::uint16_t slot, std::uint16_t attacker,
                      std::optional<std::uint8_t> component) {
    MissionVm* vm = eventMachine(context);
    if (!vm || !context.world || slot >= object_slot_count) return;
    const std::uint8_t place = component.value_or(whole_ship);
    const auto damage = static_cast<std::uint32_t>(memberDamagePercent(*context.world, slot, place));
    const std::array<std::uint32_t, 4> values{shipEntity(*vm, attacker), damage, damage, shipEntity(*vm, slot)};
    raiseObjectEvent(*vm, slot, {values.data(), values.size(), condition_shot_at, place});
}

// Killer (the object's last attacker), victim; a named component that the object doesn't list
// raises nothing.
void raiseDestroyedEvent(const SimContext& context, std::uint16_t slot, std::string_view component) {
    MissionVm* vm = eventMachine(context);
    if (!vm || !context.world || slot >= object_slot_count) return;
    const GameObject& object = context.world->objects[slot];
    std::uint8_t place = whole_ship;
    if (!component.empty()) {
        const std::optional<std::uint8_t> named = componentNamed(object, component);
        if (!named) return;
        place = *named;
    }
    const std::array<std::uint32_t, 2> values{shipEntity(*vm, object.last_attacker), shipEntity(*vm, slot)};
    raiseObjectEvent(*vm, slot, {values.data(), values.size(), condition_destroyed, place});
}

void raiseCameraReachedEvent(const SimContext& context, std::uint16_t ship_record) {
    MissionVm* vm = eventMachine(context);
    if (!vm) return;
    raiseEventOnShip(*vm->events, ship_record, {nullptr, 0, condition_camera_reached, whole_ship});
}

bool shotAtMuted(const SimContext& context) { return context.mission && context.mission->mute_shot_at == 1; }

}  // namespace

SquadEventGroup raiseSquadEvents(MissionVm& vm, SquadEventWalk& walk) {
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (!ships.fits(image::size(vm), ship_record_bytes) || walk.ship >= ships.count) return {};
    const std::uint32_t ship_record = ships.offset + ship_record_bytes * walk.ship;
    if (!walk.group_done) {
        walk.group_done = true;
        if (auto group = flightGroupOf(vm, ship_record)) return *group;
    }
    const image::Section squads = image::section(vm, MissionSection::squads);
    if (!squads.fits(image::size(vm), squad_record_bytes)) return {};
    while (walk.next_squad < squads.count) {
        const std::uint32_t index = walk.next_squad++;
        const std::uint32_t record = squads.offset + squad_record_bytes * index;
        const Result<bool> member = walkSquadMembers(vm, record, ship_record, 255);
        if (!member) {
            core::logMessage(core::LogLevel::warning, "mission",
                             "the members of squad " + std::to_string(index) +
                                 " can't be read, so no event is raised on its triggers");
            continue;
        }
        if (*member) return squadGroup(vm, record, index);
    }
    return {};
}

SquadTally squadTallyFor(std::uint8_t condition) {
    SquadTally tally;
    switch (condition) {
    case 0: tally.kind = squad_tally::damage; break;
    case 1: tally.kind = squad_tally::all_flagged; break;
    case 16:
    case 17: tally.kind = squad_tally::none; break;
    default: return tally;
    }
    tally.active = true;
    return tally;
}

void fireGroupTriggers(MissionVm& vm, const MissionEvent& event) {
    const SquadTally start = squadTallyFor(event.condition);
    SquadEventWalk walk{event.ship};
    for (SquadEventGroup group = raiseSquadEvents(vm, walk); group.found; group = raiseSquadEvents(vm, walk)) {
        SquadTally tally = start;
        if (group.flight_group) {
            addFlightGroupShips(tally, vm, group.member_count, group.first_member);
        } else if (tally.active) {
            sumSquadMembers(tally, vm, static_cast<std::uint16_t>(group.index));
        }
        // Each group's triggers see its own average, never one left by the group before.
        std::array<std::uint32_t, 8> values = event.values;
        bool holds = true;
        if (tally.active && tally.kind != squad_tally::damage) {
            holds = tally.all_flagged;
        } else if (tally.kind == squad_tally::damage && tally.member_count > 0 && event.count >= 2) {
            const auto average = static_cast<std::uint32_t>(tally.damage_sum / static_cast<std::int32_t>(tally.member_count));
            values[0] = average;
            if (event.count != 2) values[1] = average;
        }
        vm.squad_condition_holds = holds;
        const auto subject = image::u16(vm, group.record);
        if (!subject || *subject == 0xFFFF) continue;
        fireTriggersWithEvents(vm, *subject, {values.data(), event.count, event.condition, 255});
    }
}

void raiseObjectEvent(MissionVm& vm, std::uint16_t ship, const MissionEventArgs& event) {
    if (!vm.events) return;
    MissionEventQueue& queue = *vm.events;
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (!ships.fits(image::size(vm), ship_record_bytes) || ship >= ships.count) return;
    const std::uint16_t subject = *image::u16(vm, std::uint64_t{ships.offset} + ship_record_bytes * ship);
    bool wanted = false;
    if (subject != 0xFFFF) {
        TriggerIterator it = storeEventValues(vm, subject, event);
        wanted = fireTriggers(it).has_value();
    }
    if (!wanted) {
        SquadEventWalk walk{ship};
        wanted = raiseSquadEvents(vm, walk).found;
    }
    if (!wanted) return;
    const std::uint64_t before = queue.count;
    queueMissionEvent(queue, false, ship, event);
    if (queue.count > before) queue.events[queue.count - 1].to_squads = true;
}

void fillTriggerServices(WorldServices& services) {
    services.raise_shot_at_event = &raiseShotAtEvent;
    services.raise_destroyed_event_named = &raiseDestroyedEvent;
    services.raise_camera_reached_event = &raiseCameraReachedEvent;
    services.shot_at_muted = &shotAtMuted;
}

}  // namespace engine
