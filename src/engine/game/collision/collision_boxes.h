// A ship's collision boxes in world space, for the hull contact of a ship flying into a big one:
// the root box of each part's box tree (the part's bounds), carried by the part's node.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/game/collision/box_tests.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct GameObject;

// Node `node`'s collision box in world space, on the node's frame of this tick under `frame`;
// none for a node whose part has no box tree.
std::optional<OrientedBox> collisionBoxInWorld(const GameObject& ship, const Pose& frame, std::uint64_t node);

// Takes every node's collision box (massless nodes passed over) into world space under `frame`
// and gives how far `point` lies inside the boxes grown by `margin` on every side: its depth in
// the box it is deepest in, to that box's nearest face; 0 or less outside every box (0 for a ship
// without boxes).
float updateCollisionBoxes(const GameObject& ship, const Pose& frame, Vec3 point, float margin);

}  // namespace engine
