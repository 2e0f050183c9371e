// The commands that give ships their orders or take them away, through the order stack that the
// machine's services reach.
#include <string>

#include "core/log.h"
#include "engine/game/executor/mission_commands.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/gameobj/world.h"
#include "formats/mission_bind.h"

namespace engine {
namespace {

using formats::MissionSection;

constexpr std::uint16_t order_fly = 6;
constexpr std::uint16_t order_patrol_route = 15;

std::uint32_t pushOrder(const CommandCall& call, std::uint16_t slot, std::uint16_t order, CommandTarget target) {
    const MissionCommandServices& services = call.vm->services;
    if (!services.push_order) return order_push::refused;
    return services.push_order(call.vm->context, slot, order, target);
}

// The rest of a SetAI: the order, the flag, the target.
void setAIOnShip(const CommandCall& rest, const SimContext&, GameObject&, std::uint16_t slot) {
    const MissionVm& vm = *rest.vm;
    const std::uint32_t aimed = rest.operands[2];
    CommandTarget target;
    if (!namesNothing(aimed)) {
        const CommandTarget ship{0, uncheckedRecordIndex(vm, MissionSection::ships, aimed, formats::record_size::ship),
                                 markedComponent(vm, rest.slot, 3)};
        target = commandTarget(vm, aimed, ship);
    }
    pushOrder(rest, slot, static_cast<std::uint16_t>(rest.operands[0]), target);
}

void clearAIOnShip(const CommandCall& rest, const SimContext& context, GameObject& ship, std::uint16_t slot) {
    if (slot < context.world->player_ship_count || !rest.vm->services.make_way) return;
    const Result<bool> way = rest.vm->services.make_way(context, slot);
    if (!way) {
        core::logMessage(core::LogLevel::warning, "mission",
                         "mission ship " + std::to_string(slot) + " keeps its orders: " + std::string(errorName(way.error())));
        return;
    }
    if (*way) ship.order_count = 0;
}

void setPatrolRouteOnShip(const CommandCall& rest, const SimContext&, GameObject&, std::uint16_t slot) {
    const MissionVm& vm = *rest.vm;
    if (namesNothing(rest.operands[0])) return;
    const std::uint16_t group =
        uncheckedRecordIndex(vm, MissionSection::flight_groups, rest.operands[0], formats::record_size::flight_group);
    const std::vector<std::uint32_t>& routes = vm.mission->patrol_routes;
    for (std::size_t i = 0; i < routes.size(); ++i) {
        if (((routes[i] >> 16) & 0xFF) != group) continue;
        pushOrder(rest, slot, order_patrol_route, CommandTarget{0, static_cast<std::uint16_t>(i), -1});
        return;
    }
}

void resetCodePriorityOnShip(const CommandCall&, const SimContext&, GameObject&, std::uint16_t) {}

void flyOnShip(const CommandCall& rest, const SimContext&, GameObject& ship, std::uint16_t slot) {
    const MissionVm& vm = *rest.vm;
    const std::uint32_t point = rest.operands[0];
    const std::uint16_t index =
        namesNothing(point) ? std::uint16_t{0xFFFF} : uncheckedRecordIndex(vm, MissionSection::ships, point, formats::record_size::ship);
    if (pushOrder(rest, slot, order_fly, CommandTarget{0, index, -1}) != order_push::taken || ship.order_count < 1) return;
    setEntryStateWord(ship.orders[0], rest.operands[1]);
}

}  // namespace

void setEntryStateWord(OrderStackEntry& entry, std::uint32_t value) {
    entry.words[5] = static_cast<std::uint16_t>(value);
    entry.words[6] = static_cast<std::uint16_t>(value >> 16);
}

std::uint32_t commandSetAI(const CommandCall& call) {
    MissionVm& vm = *call.vm;
    if (!vm.mission_runs || !vm.context.world) return command_result::run_on;
    // Each push of one walk takes the next serial, from 0.
    vm.context.world->order_serial = 0;
    forEachCommandShip(call, &setAIOnShip);
    vm.context.world->order_serial.reset();
    return command_result::run_on;
}

std::uint32_t commandClearAI(const CommandCall& call) {
    forEachCommandShip(call, &clearAIOnShip);
    return command_result::run_on;
}

std::uint32_t commandSetPatrolRoute(const CommandCall& call) {
    forEachCommandShip(call, &setPatrolRouteOnShip);
    return command_result::run_on;
}

std::uint32_t commandResetCodePriority(const CommandCall& call) {
    forEachCommandShip(call, &resetCodePriorityOnShip);
    return command_result::run_on;
}

std::uint32_t commandFly(const CommandCall& call) {
    forEachCommandShip(call, &flyOnShip);
    return command_result::run_on;
}

}  // namespace engine
