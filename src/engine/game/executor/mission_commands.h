// The mission commands: the dispatch behind hook vm_command and the table of handlers, one per
// command. Commands whose handlers aren't built here yet do nothing and say so once a mission.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/game/executor/command_ships.h"

namespace engine {

struct OrderStackEntry;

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
std::uint32_t commandSetupLaunch(const CommandCall& call);
std::uint32_t commandStartLaunch(const CommandCall& call);
std::uint32_t commandFire(const CommandCall& call);
std::uint32_t commandDisableListing(const CommandCall& call);
std::uint32_t commandSetActionCentre(const CommandCall& call);

// Orders.
std::uint32_t commandSetAI(const CommandCall& call);
std::uint32_t commandClearAI(const CommandCall& call);
std::uint32_t commandSetPatrolRoute(const CommandCall& call);
std::uint32_t commandResetCodePriority(const CommandCall& call);
std::uint32_t commandFly(const CommandCall& call);
// Ship states.
std::uint32_t commandDisableEngines(const CommandCall& call);
std::uint32_t commandDisableMissiles(const CommandCall& call);
std::uint32_t commandDisableGuns(const CommandCall& call);
std::uint32_t commandDisableEject(const CommandCall& call);
std::uint32_t commandDoNotDisturb(const CommandCall& call);
std::uint32_t commandSetShipAvoidance(const CommandCall& call);
std::uint32_t commandSetHostile(const CommandCall& call);
std::uint32_t commandSetTargetable(const CommandCall& call);
std::uint32_t commandSetInvulnerability(const CommandCall& call);
std::uint32_t commandDisableObject(const CommandCall& call);
std::uint32_t commandSetNavPoint(const CommandCall& call);
std::uint32_t commandSetEscortPoint(const CommandCall& call);
std::uint32_t commandPositionRelative(const CommandCall& call);
std::uint32_t commandDisableLights(const CommandCall& call);
std::uint32_t commandTurretSetTarget(const CommandCall& call);
std::uint32_t commandSetPilot(const CommandCall& call);
std::uint32_t commandFaceShip(const CommandCall& call);
std::uint32_t commandReleaseShip(const CommandCall& call);

// Movement.
std::uint32_t commandShipFollowCurve(const CommandCall& call);
std::uint32_t commandMovingShipFollowCurve(const CommandCall& call);
std::uint32_t commandMovingShipBackupCurve(const CommandCall& call);
std::uint32_t commandDock(const CommandCall& call);
std::uint32_t commandSnapToPoint(const CommandCall& call);

// Mission rules.
std::uint32_t commandIsShipThisPlayer(const CommandCall& call);
std::uint32_t commandMultiPlayerSync(const CommandCall& call);
std::uint32_t commandPrintDebugMessage(const CommandCall& call);
std::uint32_t commandFriendlyFire(const CommandCall& call);

// Animations.
std::uint32_t commandStartShipAnimation(const CommandCall& call);
std::uint32_t commandStartShipAnimationReverse(const CommandCall& call);
std::uint32_t commandStopShipAnimation(const CommandCall& call);

// A command's text operand: the bytes from `operand` up to the first zero, which must lie in the
// mission's image; otherwise none, and a warning once a mission.
std::optional<std::string_view> stringOperand(MissionVm& vm, std::uint32_t operand);

// The first 32 bits of an order's state (a Fly's speed).
void setEntryStateWord(OrderStackEntry& entry, std::uint32_t value);

// Frees every timer of the key.
void destroyTimers(MissionVm& vm, std::uint16_t function);

}  // namespace engine
