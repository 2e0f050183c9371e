// Command operands that name ships: one ship, a flight group or a squad, each named by its
// record's offset in the mission image. A squad's members may be ships, flight groups or other
// squads; the walk keeps the squads it is inside on the machine's own fixed stack, enters each
// squad once along a path and stops after 4096 entered squads, so no mission can make it recurse.
#pragma once
#include <array>
#include <cstdint>

#include "core/result.h"
#include "engine/game/executor/mission_vm.h"

namespace engine {

struct GameObject;

// What every command handler gets: the operands in push order (the words past count are 0).
struct CommandCall {
    MissionVm* vm = nullptr;
    std::array<std::uint32_t, 5> operands{};
    std::uint8_t count = 0;
    std::uint8_t slot = 0;  // the calling thread's
};

// A command's step for one ship: the call holds the command's operands from the second on.
using PerShipFunction = void (*)(const CommandCall& call, const SimContext& context, GameObject& ship, std::uint16_t slot);

// Runs `step` once for each ship that the call's first operand names; nothing while the mission
// doesn't run. Sets the machine's first ship and ship count.
void forEachCommandShip(const CommandCall& call, PerShipFunction step);

// Whether the ship at `ship` is a member of the squad at `squad` with that component (255: the
// whole ship), through flight groups and squads within squads.
Result<bool> walkSquadMembers(MissionVm& vm, std::uint32_t squad, std::uint32_t ship, std::uint8_t component);

}  // namespace engine
