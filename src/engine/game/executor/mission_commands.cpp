#include "engine/game/executor/mission_commands.h"

#include <string>

#include "core/log.h"
#include "engine/game/executor/mission_events.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/game_clock.h"
#include "formats/mission_bind.h"
#include "formats/script_opcodes.h"

namespace engine {
namespace {

std::uint32_t notPortedYet(MissionVm& vm, std::uint8_t command) {
    std::uint64_t& word = vm.not_ported_reported[command / 64];
    const std::uint64_t bit = std::uint64_t{1} << (command % 64);
    if (!(word & bit)) {
        word |= bit;
        core::logMessage(core::LogLevel::info, "vm",
                         "the script command " + std::string(formats::commandInfo(command)->name) +
                             " is not ported yet: it does nothing");
    }
    return command_result::run_on;
}

// Asks the radio while a line or film plays; the thread comes back to the command at its next run.
std::uint32_t waitWhile(const CommandCall& call, bool (MissionRadio::*playing)(std::uint32_t) const) {
    MissionVm& vm = *call.vm;
    if (!vm.mission_runs || !vm.radio || !vm.context.clock) return command_result::run_on;
    if (!(vm.radio->*playing)(vm.context.clock->world_ticks)) return command_result::run_on;
    ScriptThread& t = vm.threads[call.slot];
    if (!t.running) return command_result::run_on;
    t.pc -= 2;
    return command_result::wait;
}

void stillJumpingOrLaunching(const CommandCall& call, const SimContext&, GameObject& ship, std::uint16_t) {
    if (ship.flags & (0x20 | 0x40 | 0x400)) return;
    if (ship.order_count <= 0) return;
    switch (ship.orders[0].words[0]) {
    case 4:    // warp_in
    case 5:    // warp_out
    case 36:   // make_boridin_section_break_away
    case 37:   // rotate_boridin_breakaway_warp_projector
    case 104:  // launch
        call.vm->still_moving = true;
        break;
    default: break;
    }
}

}  // namespace

void destroyTimers(MissionVm& vm, std::uint16_t function) {
    for (ScriptTimer& timer : vm.timers) {
        if (timer.part != 0xFFFFFFFF && timer.function == function) {
            timer.part = 0xFFFFFFFF;
            vm.timer_count--;
        }
    }
}

std::uint32_t commandNothing(const CommandCall&) { return command_result::run_on; }

std::uint32_t commandCreateTimer(const CommandCall& call) {
    MissionVm& vm = *call.vm;
    const auto function = static_cast<std::uint16_t>(call.operands[0]);
    destroyTimers(vm, function);
    for (ScriptTimer& timer : vm.timers) {
        if (timer.part != 0xFFFFFFFF) continue;
        const auto period = static_cast<std::uint16_t>(call.operands[2]);
        timer.part = call.operands[1];
        timer.period = period;
        timer.repeats = static_cast<std::uint16_t>(call.operands[3]);
        // A period of one second would otherwise run in the second it was made.
        timer.countdown = period == 1 ? 2 : period;
        timer.function = function;
        timer.last = 0;
        vm.timer_count++;
        break;
    }
    return command_result::run_on;
}

std::uint32_t commandDestroyTimer(const CommandCall& call) {
    destroyTimers(*call.vm, static_cast<std::uint16_t>(call.operands[0]));
    return command_result::run_on;
}

std::uint32_t commandWait(const CommandCall& call) {
    MissionVm& vm = *call.vm;
    vm.threads[call.slot].wake = vm.now + call.operands[0];
    return command_result::wait;
}

std::uint32_t commandWaitForSpeech(const CommandCall& call) { return waitWhile(call, &MissionRadio::speechPlaying); }
std::uint32_t commandWaitForMovie(const CommandCall& call) { return waitWhile(call, &MissionRadio::filmPlaying); }

std::uint32_t commandWaitForJumpOrLaunch(const CommandCall& call) {
    MissionVm& vm = *call.vm;
    vm.still_moving = false;
    forEachCommandShip(call, &stillJumpingOrLaunching);
    if (!vm.still_moving) return command_result::run_on;
    ScriptThread& t = vm.threads[call.slot];
    if (!t.running) return command_result::run_on;
    t.pc -= 4;  // back over the command and the push of its ships, so both run again
    return command_result::wait;
}

std::uint32_t commandKillAllScriptExecutionExceptMe(const CommandCall& call) {
    MissionVm& vm = *call.vm;
    for (std::uint8_t i = 0; i < script_thread_count; ++i) {
        if (i != call.slot && vm.threads[i].running) endScriptThread(vm, i);
    }
    return command_result::run_on;
}

const std::array<CommandHandler, 95> mission_command_handlers = [] {
    std::array<CommandHandler, 95> table{};
    table[0] = &commandNothing;
    table[1] = &commandCreateTimer;
    table[2] = &commandDestroyTimer;
    table[3] = &commandCreateFlightGroup;
    table[4] = &commandDestroyFlightGroup;
    table[5] = &commandWait;
    table[7] = &commandWaitForSpeech;
    table[9] = &commandWaitForMovie;
    table[15] = &commandSetTriggerState;
    table[23] = &commandInterruptTriggerCode;
    table[30] = &commandWhenPlayerLastJumped;
    table[58] = &commandWaitForJumpOrLaunch;
    table[79] = &commandSetAnyTriggerState;
    table[81] = &commandKillAllScriptExecutionExceptMe;
    table[86] = &commandNothing;
    return table;
}();

std::uint32_t vmCommand(MissionVm& vm, std::uint8_t slot, std::uint8_t command, const std::array<std::uint32_t, 5>& operands) {
    if (vm.mission_runs && vm.hooks && vm.hooks->hookEnabled(vm_command_hook)) {
        MissionHooks& gate = *vm.hooks;
        if (gate.continuation_hook == vm_command_hook && gate.continuation_running) {
            gate.continuation_hook = 0;
            gate.continuation_running = false;
        } else {
            VmCommandArguments arguments{command, operands};
            std::uint32_t result = command_result::run_on;
            MissionHookCall call{&gate, &arguments, &result, &vmCommandContinue, vm_command_hook, &vm, slot};
            gate.dispatchHook(call);
            return result;
        }
    }
    const CommandHandler handler = mission_command_handlers[command];
    if (!handler) return notPortedYet(vm, command);
    CommandCall call{&vm, operands, formats::commandInfo(command)->parameter_count, slot};
    return handler(call);
}

std::uint32_t vmCommandContinue(MissionHookCall& call) {
    // A handler may have rewritten the command or its slot: one that names no command or thread
    // runs nothing.
    if (!call.vm || !call.arguments || call.arguments->command >= formats::mission_command_count ||
        call.slot >= script_thread_count) {
        return call.result ? *call.result : command_result::run_on;
    }
    MissionHooks& gate = *call.gate;
    gate.continuation_hook = vm_command_hook;
    gate.continuation_running = true;
    const std::uint32_t result =
        vmCommand(*call.vm, call.slot, static_cast<std::uint8_t>(call.arguments->command), call.arguments->arguments);
    if (call.result) *call.result = result;
    gate.continuation_hook = 0;
    gate.continuation_running = false;
    return result;
}

}  // namespace engine
