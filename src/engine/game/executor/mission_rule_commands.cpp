// The commands of the mission's rules that stand on the machine and the world alone.
#include <string>

#include "core/log.h"
#include "engine/game/executor/mission_commands.h"
#include "engine/game/gameobj/world.h"

namespace engine {

std::uint32_t commandIsShipThisPlayer(const CommandCall& call) {
    const MissionVm& vm = *call.vm;
    // Never 0, so the thread never waits on it.
    if (!vm.mission_runs || !vm.context.world) return 2;
    const std::optional<std::uint16_t> slot = commandShipSlot(vm, call.operands[0]);
    return slot && *slot == vm.context.world->player_slot ? 1 : 2;
}

std::uint32_t commandMultiPlayerSync(const CommandCall&) { return command_result::wait; }

std::uint32_t commandPrintDebugMessage(const CommandCall& call) {
    if (const std::optional<std::string_view> text = stringOperand(*call.vm, call.operands[0]))
        core::logMessage(core::LogLevel::info, "mission", "DEBUG: " + std::string(*text));
    return command_result::run_on;
}

std::uint32_t commandFriendlyFire(const CommandCall& call) {
    MissionVm& vm = *call.vm;
    if (!vm.mission_runs || !vm.context.world) return command_result::run_on;
    World& world = *vm.context.world;
    if (world.player_slot < object_slot_count) world.objects[world.player_slot].friendly_fire_state = 1;
    return command_result::run_on;
}

}  // namespace engine
