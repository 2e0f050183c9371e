// The commands that bring a mission's flight groups into the world and take them out again.
#include <algorithm>
#include <span>

#include "engine/game/executor/mission_commands.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/sound_queue.h"
#include "formats/mission_bind.h"

namespace engine {
namespace {

namespace image = mission_image;
using formats::MissionSection;

struct FlightGroupView {
    std::uint8_t wing = 255;
    std::span<const std::uint16_t> ships;  // the members, cut at the end of the mission's list
};

// The group at record offset `at`: its wing and members. A first member of -1 (or any past the
// list) gives no ships.
FlightGroupView flightGroupAt(const MissionVm& vm, std::uint64_t at) {
    FlightGroupView group;
    const auto wing = image::u8(vm, at + 8);
    const auto count = image::u8(vm, at + 9);
    const auto first = image::u32(vm, at + 12);
    if (!wing || !count || !first) return group;
    group.wing = *wing;
    const std::vector<std::uint16_t>& members = vm.mission->flight_group_members;
    const std::size_t from = std::min<std::size_t>(*first, members.size());
    const std::size_t n = std::min<std::size_t>(*count, members.size() - from);
    group.ships = std::span<const std::uint16_t>(members.data() + from, n);
    return group;
}

// The flight group record the operand names, by its offset; none unless it lies among the
// section's records inside the image.
std::optional<std::uint64_t> flightGroupOperand(const MissionVm& vm, std::uint32_t operand) {
    if (!vm.mission) return std::nullopt;
    const image::Section groups = image::section(vm, MissionSection::flight_groups);
    if (!groups.fits(image::size(vm), formats::record_size::flight_group)) return std::nullopt;
    const std::optional<std::uint32_t> index = image::recordIndex(groups, operand, formats::record_size::flight_group);
    if (!index) return std::nullopt;
    return std::uint64_t{groups.offset} + std::uint64_t{formats::record_size::flight_group} * *index;
}

// The wing table from the mission's groups of wings 0 to 2, in file order: the last group of the
// player's wing gives its first six ships.
void rebuildWings(MissionVm& vm, World& world) {
    world.wingmen = {};
    const image::Section groups = image::section(vm, MissionSection::flight_groups);
    for (std::uint32_t g = 0; g < groups.count; ++g) {
        const FlightGroupView group = flightGroupAt(vm, std::uint64_t{groups.offset} + formats::record_size::flight_group * g);
        if (group.wing > 2) continue;
        if (group.wing == 0) {
            world.wingmen = {};
            for (std::size_t i = 0; i < group.ships.size() && i < world.wingmen.size(); ++i) {
                world.wingmen[i] = SlotRef{group.ships[i], 1};
                if (group.ships[i] < object_slot_count) world.objects[group.ships[i]].wing = 0;
            }
        }
        for (const std::uint16_t ship : group.ships)
            if (ship < object_slot_count) world.objects[ship].wing = group.wing;
    }
}

}  // namespace

std::uint32_t commandCreateFlightGroup(const CommandCall& call) {
    MissionVm& vm = *call.vm;
    if (!vm.mission_runs || !vm.context.world) return command_result::run_on;
    const std::optional<std::uint64_t> record = flightGroupOperand(vm, call.operands[0]);
    if (!record) return command_result::run_on;
    const FlightGroupView group = flightGroupAt(vm, *record);
    if (vm.services.create_mission_ship)
        for (const std::uint16_t ship : group.ships) vm.services.create_mission_ship(vm.services.context, vm.context, *vm.mission, ship);
    rebuildWings(vm, *vm.context.world);
    return command_result::run_on;
}

std::uint32_t commandDestroyFlightGroup(const CommandCall& call) {
    MissionVm& vm = *call.vm;
    if (!vm.mission_runs || !vm.context.world) return command_result::run_on;
    const std::optional<std::uint64_t> record = flightGroupOperand(vm, call.operands[0]);
    if (!record) return command_result::run_on;
    for (const std::uint16_t ship : flightGroupAt(vm, *record).ships) {
        if (ship >= object_slot_count) continue;
        // Any of the group may be a planet, whose drawing the frame lets go of.
        if (vm.context.cues) pushDrawingCue(vm.context.cues, PlanetGoneCue{ship});
        if (vm.services.remove_object) vm.services.remove_object(vm.context, ship);
    }
    return command_result::run_on;
}

}  // namespace engine
