// The starts of the plain flight orders (wandering, escort, attach, regroup, patrol, spins, mill),
// of Land and of Friendly Fire, with Friendly Fire's update: each start fills the order work its
// update steers by. Tick side, under the TickLock.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/game/ai/orders/orders.h"

namespace engine {

struct GameObject;
struct OrderRoutineTable;

void orderFlyAimlesslyInit(const SimContext& context, std::uint16_t slot);
// Word 1: the ship to escort (-1 none); word 0 the countdown of a group's pick.
void orderEscortInit(const SimContext& context, std::uint16_t slot);
// Words 0 to 2: the ship's offset from its target along the target's axes.
void orderObjectAttachInit(const SimContext& context, std::uint16_t slot);
// Words 0 to 2 a point short of the goal, 3 to 5 the goal, 6 the leader's ship record (-1 none).
void orderFormationRegroupInit(const SimContext& context, std::uint16_t slot);
// Word 21's low half: the ship's formation index; the goal in words 24 to 26.
void orderPatrolRouteInit(const SimContext& context, std::uint16_t slot);
// Rate index 0, 1 or 2: slow, medium or fast.
void orderRandomSpinInit(const SimContext& context, std::uint16_t slot, int rate);
// Word 0 the start tick, words 1 to 9 the frame looking from the target's aim point to the ship.
void orderMillInit(const SimContext& context, std::uint16_t slot);
// Word 0 the landing kind (-1: no way to land), 1 the end of the first phase, 3 the phase.
void orderLandInit(const SimContext& context, std::uint16_t slot);
// Word 0 the step (0 flying free, 1 pulled home, 2 sent to land), word 1 the step's end.
void orderFriendlyFireInit(const SimContext& context, std::uint16_t slot);
bool orderFriendlyFire(const SimContext& context, std::uint16_t slot, const InputState* input);

// The ship of a squad at place `countdown` of its walk, counted round when the walk is shorter;
// none for a squad without ships.
std::optional<std::uint16_t> pickSquadShip(const SimContext& context, std::uint16_t squad, std::int32_t countdown);
// The landing an object offers (a Landing): its type's own, else the game's carriers' by base.
std::optional<std::uint32_t> objectLanding(const SimContext& context, const GameObject& object);

// Puts these starts and Friendly Fire's update into the order routines' table.
void registerFlightStarts(OrderRoutineTable& table);

}  // namespace engine
