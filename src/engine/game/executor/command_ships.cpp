#include "engine/game/executor/command_ships.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/gameobj/model_instance.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "formats/mission_bind.h"

namespace engine {
namespace {

namespace image = mission_image;
using formats::MissionSection;

constexpr std::uint32_t no_other_ship = 0xFF00FFFF;

// What a walk of a squad does with the members it reaches.
struct SquadWalk {
    MissionVm& vm;
    // Walking a command's ships:
    const CommandCall* call = nullptr;
    CommandCall rest{};
    PerShipFunction step = nullptr;
    // Asking whether a ship is a member:
    std::uint16_t ship_object = 0;
    std::uint8_t ship_group = 255;
    std::uint8_t component = 255;
    bool found = false;
    // Tallying the members for an event on the squad:
    SquadTally* tally = nullptr;
    // Offering each ship to a visitor until one is taken:
    SquadShipVisit visit = nullptr;
    void* visit_data = nullptr;
};

// Offers a flight group's listed ships in list order; true once the visitor takes one.
bool offerFlightGroupShips(SquadWalk& walk, std::uint32_t count, std::uint32_t first) {
    const std::vector<std::uint16_t>& members = walk.vm.mission->flight_group_members;
    if (first > members.size()) first = static_cast<std::uint32_t>(members.size());
    if (count > members.size() - first) count = static_cast<std::uint32_t>(members.size() - first);
    for (std::uint32_t i = 0; i < count; ++i)
        if (walk.visit(walk.visit_data, members[first + i])) return true;
    return false;
}

void reachShip(MissionVm& vm, const CommandCall& rest, PerShipFunction step, std::uint16_t slot) {
    vm.walk_groups[slot] = vm.walk_has_first ? 0xFF000000u | static_cast<std::uint16_t>(vm.walk_first) : no_other_ship;
    if (!vm.walk_has_first) {
        vm.walk_first = static_cast<std::int16_t>(slot);
        vm.walk_has_first = true;
    }
    vm.walk_count++;
    step(rest, vm.context, vm.context.world->objects[slot], slot);
}

void walkFlightGroupShips(MissionVm& vm, const CommandCall& rest, std::uint32_t count, std::uint32_t first, PerShipFunction step) {
    const std::vector<std::uint16_t>& members = vm.mission->flight_group_members;
    if (first > members.size()) first = static_cast<std::uint32_t>(members.size());
    if (count > members.size() - first) count = static_cast<std::uint32_t>(members.size() - first);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t ship = members[first + i];
        if (vm.command_flag && ship < vm.context.world->player_ship_count) continue;
        if (ship > 399) continue;
        reachShip(vm, rest, step, ship);
    }
}

// The flight group record's member count and first member.
Result<void> walkFlightGroupRecord(MissionVm& vm, const CommandCall& rest, std::uint32_t record, PerShipFunction step) {
    const auto count = image::u8(vm, std::uint64_t{record} + 9);
    const auto first = image::u32(vm, std::uint64_t{record} + 12);
    if (!count || !first) return Error::OutsideImage;
    walkFlightGroupShips(vm, rest, *count, *first, step);
    return {};
}

constexpr std::uint32_t no_members = 0xFFFFFFFF;

// The first member of a squad in section 13, no_members when it has none.
Result<std::uint32_t> firstSquadMember(const MissionVm& vm, std::uint32_t squad) {
    const image::Section squads = image::section(vm, MissionSection::squads);
    const std::uint64_t record = std::uint64_t{squads.offset} + 12u * squad;
    const auto low = image::u8(vm, record + 8);
    if (!low) return Error::OutsideImage;
    if (*low == 255) return no_members;
    const auto first = image::u16(vm, record + 8);
    if (!first) return Error::OutsideImage;
    return std::uint32_t{*first};
}

bool onPath(const MissionVm& vm, std::size_t depth, std::uint16_t squad) {
    for (std::size_t i = 0; i < depth; ++i) {
        if (vm.squad_walk[i].squad == squad) return true;
    }
    return false;
}

// Walks the squad's members depth first in member order, squads within squads on the machine's
// stack; each squad is entered once along a path and at most 4096 are entered in one walk.
Result<void> walkSquad(SquadWalk& walk, std::uint16_t squad) {
    MissionVm& vm = walk.vm;
    const image::Section members = image::section(vm, MissionSection::squad_members);
    const bool has_members = members.fits(image::size(vm), 12);
    const image::Section groups = image::section(vm, MissionSection::flight_groups);
    const std::vector<formats::BoundObject>& objects = vm.mission->objects;

    OBR_TRY(const std::uint32_t first, firstSquadMember(vm, squad));
    std::size_t depth = 0;
    std::size_t entered = 0;
    vm.squad_walk[depth++] = {squad, first};
    while (depth > 0 && !walk.found) {
        SquadWalkFrame& frame = vm.squad_walk[depth - 1];
        const std::uint32_t i = frame.next_member;
        if (!has_members || i >= members.count) {
            --depth;
            continue;
        }
        const std::uint64_t record = std::uint64_t{members.offset} + 12u * i;
        if (*image::u16(vm, record + 4) != frame.squad) {
            --depth;
            continue;
        }
        frame.next_member++;
        const std::uint16_t object = *image::u16(vm, record);
        const std::uint8_t component = *image::u8(vm, record + 8);
        if (!walk.call && !walk.tally && !walk.visit && object == walk.ship_object && component == walk.component) {
            walk.found = true;
            break;
        }
        if (object >= objects.size() || !objects[object].valid) continue;
        const formats::BoundObject& member = objects[object];
        switch (member.kind) {
        case 2: {
            if (onPath(vm, depth, member.record)) break;
            if (entered >= squad_walk_limit) {
                if (!vm.squad_walk_reported) {
                    vm.squad_walk_reported = true;
                    core::logMessage(core::LogLevel::warning, "mission",
                                     "a walk of a squad's members stops after " + std::to_string(squad_walk_limit) +
                                         " squads: the mission's squads name one another too many times");
                }
                break;
            }
            ++entered;
            OBR_TRY(const std::uint32_t inner, firstSquadMember(vm, member.record));
            vm.squad_walk[depth++] = {member.record, inner};
            break;
        }
        case 1:
            if (!groups.present() || member.record >= groups.count) break;
            if (walk.call) {
                OBR_TRY_VOID(walkFlightGroupRecord(vm, walk.rest, groups.offset + 20u * member.record, walk.step));
            } else if (walk.visit) {
                const std::uint64_t group = std::uint64_t{groups.offset} + 20u * member.record;
                const auto count = image::u8(vm, group + 9);
                const auto first = image::u32(vm, group + 12);
                if (!count || !first) return Error::OutsideImage;
                walk.found = offerFlightGroupShips(walk, *count, *first);
            } else if (walk.tally) {
                const std::uint64_t group = std::uint64_t{groups.offset} + 20u * member.record;
                const auto count = image::u8(vm, group + 9);
                const auto first = image::u32(vm, group + 12);
                if (!count || !first) return Error::OutsideImage;
                addFlightGroupShips(*walk.tally, vm, *count, *first);
            } else if (walk.ship_group == member.record) {
                walk.found = true;
            }
            break;
        case 0: {
            if (walk.visit) {
                walk.found = walk.visit(walk.visit_data, member.record);
                break;
            }
            if (walk.tally) {
                addSquadMember(*walk.tally, vm, member.record, component);
                walk.tally->member_count++;
                break;
            }
            if (!walk.call || member.record > 399) break;
            const bool marked = component != 255 && vm.component_mark_count < vm.component_marks.size();
            if (marked) vm.component_marks[vm.component_mark_count++] = {vm.threads[walk.call->slot].depth, component};
            reachShip(vm, walk.rest, walk.step, member.record);
            if (marked) vm.component_mark_count--;
            break;
        }
        default: break;
        }
    }
    return {};
}

// Bit 0 of the ship record's flags byte, or for a component whether its bit of the record's
// component mask (all set when the mission starts) is clear. A record outside the ships section
// is not flagged.
bool memberFlagged(const MissionVm& vm, std::uint16_t ship, std::uint8_t component) {
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (!ships.fits(image::size(vm), 76) || ship >= ships.count) return false;
    const std::uint64_t record = std::uint64_t{ships.offset} + 76u * ship;
    if (component == 255) return (*image::u8(vm, record + 23) & 1) != 0;
    if (component >= 32) return false;  // no bit of the mask stands for it
    return ((*image::u32(vm, record + 48) >> component) & 1) == 0;
}

std::int32_t percentOf(float full, float left) {
    if (left < 0) return 100;
    if (!(full > 0)) return 0;  // nothing to measure against
    return static_cast<std::int32_t>((full - left) / full * 100.0f);
}

}  // namespace

std::int32_t memberDamagePercent(const World& world, std::uint16_t ship, std::uint8_t component) {
    if (ship >= object_slot_count) return 0;
    const GameObject& object = world.objects[ship];
    if (component != 255) {
        const ModelNode* node = component < object.components.size() ? object.components[component] : nullptr;
        if (!node) return 0;
        return percentOf(static_cast<float>(node->full_hit_points), node->hit_points);
    }
    const auto& armour = object.armour.values;
    const float lowest = std::min({armour[0], armour[1], armour[2], armour[3]});
    if (object.ship_type == empty_ship_type || lowest < 0) return 100;
    const float full = object.type_stats ? 6.0f * static_cast<float>(object.type_stats->armour_rating) : 0.0f;
    return percentOf(full, lowest);
}

void addSquadMember(SquadTally& tally, const MissionVm& vm, std::uint16_t ship, std::uint8_t component) {
    if (!tally.active) return;
    if (tally.kind == squad_tally::all_flagged) {
        if (tally.all_flagged) tally.all_flagged = memberFlagged(vm, ship, component);
    } else if (tally.kind == squad_tally::damage && vm.context.world) {
        tally.damage_sum += memberDamagePercent(*vm.context.world, ship, component);
    }
}

void addFlightGroupShips(SquadTally& tally, const MissionVm& vm, std::uint32_t count, std::uint32_t first) {
    const std::vector<std::uint16_t>& members = vm.mission->flight_group_members;
    if (first > members.size()) first = static_cast<std::uint32_t>(members.size());
    if (count > members.size() - first) count = static_cast<std::uint32_t>(members.size() - first);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t ship = members[first + i];
        if (tally.kind == squad_tally::all_flagged) {
            tally.all_flagged = tally.all_flagged && memberFlagged(vm, ship, 255);
        } else if (tally.kind == squad_tally::damage && vm.context.world) {
            tally.damage_sum += memberDamagePercent(*vm.context.world, ship, 255);
        }
    }
    tally.member_count += count;
}

void sumSquadMembers(SquadTally& tally, MissionVm& vm, std::uint16_t squad) {
    const image::Section squads = image::section(vm, MissionSection::squads);
    if (!squads.fits(image::size(vm), 12) || squad >= squads.count) return;
    SquadWalk walk{vm};
    walk.tally = &tally;
    // A member section that runs past the image ends the walk with what it added so far.
    (void)walkSquad(walk, squad);
}

bool namesNothing(std::uint32_t operand) { return operand == 0 || operand == 0xFFFF || operand == 0xFFFFFFFF; }

CommandTarget commandTarget(const MissionVm& vm, std::uint32_t operand, CommandTarget fallback) {
    if (image::recordIndex(image::section(vm, MissionSection::ships), operand, formats::record_size::ship)) return fallback;
    if (const auto group = image::recordIndex(image::section(vm, MissionSection::flight_groups), operand,
                                              formats::record_size::flight_group))
        return CommandTarget{1, namesNothing(operand) ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(*group), -1};
    if (const auto squad = image::recordIndex(image::section(vm, MissionSection::squads), operand, formats::record_size::squad))
        return CommandTarget{2, namesNothing(operand) ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(*squad), -1};
    return fallback;
}

std::uint16_t uncheckedRecordIndex(const MissionVm& vm, MissionSection section, std::uint32_t operand, std::uint32_t record_bytes) {
    return static_cast<std::uint16_t>((operand - image::section(vm, section).offset) / record_bytes);
}

std::optional<std::uint16_t> commandShipSlot(const MissionVm& vm, std::uint32_t operand) {
    if (namesNothing(operand)) return std::nullopt;
    const std::uint16_t index = uncheckedRecordIndex(vm, MissionSection::ships, operand, formats::record_size::ship);
    if (index >= object_slot_count) return std::nullopt;
    return index;
}

std::int16_t markedComponent(const MissionVm& vm, std::uint8_t slot, std::uint8_t operand) {
    if (slot >= script_thread_count) return -1;
    const unsigned at = unsigned{vm.threads[slot].depth} + operand;
    for (std::uint8_t i = 0; i < vm.component_mark_count && i < vm.component_marks.size(); ++i)
        if (vm.component_marks[i].stack_index == at) return vm.component_marks[i].component;
    return -1;
}

void forEachCommandShip(const CommandCall& call, PerShipFunction step) {
    MissionVm& vm = *call.vm;
    if (!vm.mission_runs || !vm.context.world || call.count == 0) return;
    const std::uint32_t v = call.operands[0];
    if (v == 0 || v == 0xFFFFFFFF || v == 0xFFFF) return;
    vm.walk_has_first = false;
    vm.walk_count = 0;
    CommandCall rest = call;
    for (std::size_t i = 0; i + 1 < rest.operands.size(); ++i) rest.operands[i] = rest.operands[i + 1];
    rest.operands.back() = 0;
    rest.count = static_cast<std::uint8_t>(call.count - 1);

    Result<void> walked{};
    if (const auto ship = image::recordIndex(image::section(vm, MissionSection::ships), v, 76)) {
        if (*ship > 399) return;
        vm.walk_groups[*ship] = no_other_ship;
        vm.walk_first = static_cast<std::int16_t>(*ship);
        vm.walk_has_first = true;
        vm.walk_count++;
        step(rest, vm.context, vm.context.world->objects[*ship], static_cast<std::uint16_t>(*ship));
    } else if (image::recordIndex(image::section(vm, MissionSection::flight_groups), v, 20)) {
        walked = walkFlightGroupRecord(vm, rest, v, step);
    } else if (const auto squad = image::recordIndex(image::section(vm, MissionSection::squads), v, 12)) {
        SquadWalk walk{vm};
        walk.call = &call;
        walk.rest = rest;
        walk.step = step;
        walked = walkSquad(walk, static_cast<std::uint16_t>(*squad));
    }
    if (!walked) {
        core::logMessage(core::LogLevel::warning, "vm",
                         "a command's ships are walked no further: " + std::string(errorName(walked.error())));
    }
}

bool walkSquadShips(MissionVm& vm, std::uint16_t squad, SquadShipVisit visit, void* data) {
    if (!vm.mission || !visit) return false;
    const image::Section squads = image::section(vm, MissionSection::squads);
    if (!squads.fits(image::size(vm), 12) || squad >= squads.count) return false;
    SquadWalk walk{vm};
    walk.visit = visit;
    walk.visit_data = data;
    // A member section that runs past the image ends the walk with what it offered so far.
    (void)walkSquad(walk, squad);
    return walk.found;
}

Result<bool> walkSquadMembers(MissionVm& vm, std::uint32_t squad, std::uint32_t ship, std::uint8_t component) {
    const auto index = image::recordIndex(image::section(vm, MissionSection::squads), squad, 12);
    if (!index) {
        // The record itself must lie inside the image even when it lies in no squads section.
        if (!image::inside(vm, std::uint64_t{squad} + 8, 2)) return Error::OutsideImage;
        return false;
    }
    const auto object = image::u16(vm, ship);
    const auto group = image::u8(vm, std::uint64_t{ship} + 20);
    if (!object || !group) return Error::OutsideImage;
    SquadWalk walk{vm};
    walk.ship_object = *object;
    walk.ship_group = *group;
    walk.component = component;
    OBR_TRY_VOID(walkSquad(walk, static_cast<std::uint16_t>(*index)));
    return walk.found;
}

}  // namespace engine
