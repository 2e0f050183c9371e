// Segment tests against boxes placed in the world, shared by the orders and the shots.
#pragma once
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

// A box with its own axes: the orientation's columns, the half sizes along them.
struct OrientedBox {
    Vec3 centre;
    Vec3 half_sizes;
    Mat3 orientation;
};

// Whether the segment from `a` to `b` meets the box, its surface included.
bool segmentHitsBox(const OrientedBox& box, Vec3 a, Vec3 b);

}  // namespace engine
