// The mission commands: the dispatch behind hook vm_command and the table of handlers, one per
// command. Commands whose handlers aren't built here yet do nothing and say so once a mission.
#pragma once
#include <array>
#include <cstdint>

#include "engine/game/executor/command_ships.h"

namespace engine {

using CommandHandler = std::uint32_t (*)(const CommandCall& call);

// Indexed by command; empty entries are commands that are not ported yet.
extern const std::array<CommandHandler, 95> mission_command_handlers;

std::uint32_t commandNothing(const CommandCall& call);
std::uint32_t commandCreateTimer(const CommandCall& call);
std::uint32_t commandDestroyTimer(const CommandCall& call);
std::uint32_t commandWait(const CommandCall& call);
std::uint32_t commandWaitForSpeech(const CommandCall& call);
std::uint32_t commandWaitForMovie(const CommandCall& call);
std::uint32_t commandWaitForJumpOrLaunch(const CommandCall& call);
std::uint32_t commandKillAllScriptExecutionExceptMe(const CommandCall& call);

// Flight groups, weapons and launches.
std::uint32_t commandCreateFlightGroup(const CommandCall& call);
std::uint32_t commandDestroyFlightGroup(const CommandCall& call);

// Frees every timer of the key.
void destroyTimers(MissionVm& vm, std::uint16_t function);

}  // namespace engine
