// Command operands that name ships: one ship, a flight group or a squad, each named by its
// record's offset in the mission image. A squad's members may be ships, flight groups or other
// squads; the walk keeps the squads it is inside on the machine's own fixed stack, enters each
// squad once along a path and stops after 4096 entered squads, so no mission can make it recurse.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "core/result.h"
#include "engine/game/executor/mission_vm.h"

namespace formats {
enum class MissionSection : std::uint8_t;
}

namespace engine {

struct GameObject;
struct World;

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

// The values that name no ship, flight group or squad: 0, 0xFFFF and 0xFFFFFFFF.
bool namesNothing(std::uint32_t operand);
// The target an operand names: the fallback for a ship (the caller made it, with its component)
// or an operand in no section; {1, group, -1} and {2, squad, -1} for a flight group or squad.
CommandTarget commandTarget(const MissionVm& vm, std::uint32_t operand, CommandTarget fallback);
// The index an operand gives in a section of `record_bytes` records, counted from the section's
// offset (0xFFFF when the directory lacks it) and cut to 16 bits, whether or not it lies there.
std::uint16_t uncheckedRecordIndex(const MissionVm& vm, formats::MissionSection section, std::uint32_t operand,
                                   std::uint32_t record_bytes);
// The object slot a ship operand names (no check that it lies in the ships section), below 400.
std::optional<std::uint16_t> commandShipSlot(const MissionVm& vm, std::uint32_t operand);
// The component the script marked for operand `operand` of the command that thread `slot` runs
// (the first such mark), else -1.
std::int16_t markedComponent(const MissionVm& vm, std::uint8_t slot, std::uint8_t operand);

// Whether the ship at `ship` is a member of the squad at `squad` with that component (255: the
// whole ship), through flight groups and squads within squads.
Result<bool> walkSquadMembers(MissionVm& vm, std::uint32_t squad, std::uint32_t ship, std::uint8_t component);

// Offers the ships of a squad (its index in the squads section) in the walk's order: a member
// ship as itself, a member flight group as its listed ships, a member squad by its own members;
// stops at the first ship the visitor takes (answers true), and then answers true.
using SquadShipVisit = bool (*)(void* data, std::uint16_t ship);
bool walkSquadShips(MissionVm& vm, std::uint16_t squad, SquadShipVisit visit, void* data);

// What an event raised on a flight group or squad gathers from the group's members before its
// triggers fire: how many there are, their damage in percent added up, and whether every one is
// flagged (its ship record's bit 0 set, or for a component the component's bit of the record's
// mask clear: the component is gone).
namespace squad_tally {
inline constexpr std::uint8_t damage = 0;
inline constexpr std::uint8_t all_flagged = 1;
inline constexpr std::uint8_t none = 2;
}  // namespace squad_tally
struct SquadTally {
    std::uint32_t member_count = 0;
    std::int32_t damage_sum = 0;  // wide enough for every ship of a mission at 100 %
    std::uint8_t kind = squad_tally::none;
    bool active = false;
    bool all_flagged = true;
};

// A member's damage in percent, 0 to 100: 100 for a ship that is gone or whose weakest armour
// quadrant is below 0; a component (not 255) by its hit points.
std::int32_t memberDamagePercent(const World& world, std::uint16_t ship, std::uint8_t component);
// Adds one member ship (component 255) or one component of it to an active tally; not counted here.
void addSquadMember(SquadTally& tally, const MissionVm& vm, std::uint16_t ship, std::uint8_t component);
// Adds a flight group's ships, `count` of the mission's member list from `first` (cut to the list).
void addFlightGroupShips(SquadTally& tally, const MissionVm& vm, std::uint32_t count, std::uint32_t first);
// Adds every member of the squad (its index in the squads section), through flight groups and
// squads within squads, each squad entered once along a path; nothing for a damaged section.
void sumSquadMembers(SquadTally& tally, MissionVm& vm, std::uint16_t squad);

}  // namespace engine
