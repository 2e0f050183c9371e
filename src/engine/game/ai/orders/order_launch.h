// Launching from a carrier: the set-ups that put a ship on its carrier's launch point, bay or
// tube and hold it there (its launch mount), and the Launch order's update, which waits for the
// go, draws the ship's own wait and lets it go. The launch point is the one the ship's top order
// entry names by its component (none counts as 0). Tick side, under the TickLock.
#pragma once
#include <cstdint>

#include "engine/game/ai/orders/order_dispatch.h"

namespace engine {

// Places the ship on the carrier's launch point and holds it on that point's node. False, with a
// warning, when the carrier lacks the point.
bool placeAtLaunchPoint(const SimContext& context, std::uint16_t slot, std::uint16_t carrier);

// The set-ups of the launch kinds: 0 in place, 1 hangar, 2 bay, 6 tube; 3 (flag 0x4 set), 4, 5 and
// 7 on the launch point; 8 and 9 on the launch point with every pose of the ship moved there.
void setupLaunchInPlace(const SimContext& context, std::uint16_t slot, std::uint16_t carrier);
void setupHangarLaunch(const SimContext& context, std::uint16_t slot, std::uint16_t carrier);
void setupBayLaunch(const SimContext& context, std::uint16_t slot, std::uint16_t carrier);
void setupTubeLaunch(const SimContext& context, std::uint16_t slot, std::uint16_t carrier);
void setupLaunchKind3(const SimContext& context, std::uint16_t slot, std::uint16_t carrier);
void setupLaunchKind4(const SimContext& context, std::uint16_t slot, std::uint16_t carrier);
void setupLaunchKind8(const SimContext& context, std::uint16_t slot, std::uint16_t carrier);
void setupLaunchKind9(const SimContext& context, std::uint16_t slot, std::uint16_t carrier);

// The Launch order's update (104): held on its mount until the go (the first byte of the top
// entry's order state), then a wait of 0 to 199 ticks drawn from the ship's own random state,
// then the launch: the ship leaves its carrier and the order ends.
bool orderLaunch(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition,
                 const InputState* input);

// Puts the launch routines into the game's order table.
void registerLaunchRoutines(OrderRoutineTable& table);

}  // namespace engine
