// Docking: the Dock order's start, which settles the object and dock point the ship goes to (a
// whole flight group or squad gives the first ship with a free point) and finds the points in
// both models, and its update, which flies the approach and holds the ship on the point. Tick
// side, under the TickLock.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/game/ai/orders/orders.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct GameObject;
struct OrderRoutineTable;

// The words of the order work the Dock start sets and its update reads.
namespace dock_word {
inline constexpr std::size_t pad_state = 0;  // a landing pad: 6 until placed, then 0
inline constexpr std::size_t phase = 2;      // the approach; 8: no way to dock
inline constexpr std::size_t own_node = 4;   // the ship's own dock point: node, then its position in 5 to 7
inline constexpr std::size_t dock_node = 8;  // the target's point: node, position in 9 to 11, axes in 12 to 20
inline constexpr std::size_t side = 21;      // 1 when the ship comes from the dock's right
}  // namespace dock_word
namespace dock_phase {
inline constexpr std::int32_t in_front = 0, close_behind = 1, far_aside = 2, far_behind = 3, docked = 4, failed = 8;
}

// The n-th dock point of an object's model (intact nodes in order, then list order): its node and
// its frame in that node.
struct DockPoint {
    std::uint64_t node = 0;
    Pose frame;
};
std::optional<DockPoint> dockPoint(const GameObject& object, std::int32_t number);

void orderDockInit(const SimContext& context, std::uint16_t slot);
// Takes the candidate (an object slot) when its model has a dock point no other ship docks at:
// writes it and the point into the docking ship's top entry and answers true.
bool pickFreeDockPoint(const SimContext& context, std::uint16_t docking, const Target& candidate);
// Both dock points into the order work, and the target's node starts its "deploy" animation;
// false, with a warning, when either is missing.
bool findDockPoints(const SimContext& context, std::uint16_t slot);
// The update: true when the order ends.
bool orderDock(const SimContext& context, std::uint16_t slot);
// Where a docked ship is held: its own dock point on the one it docked at.
std::optional<Pose> dockHoldPose(const SimContext& context, std::uint16_t slot);

void registerDockRoutines(OrderRoutineTable& table);

}  // namespace engine
