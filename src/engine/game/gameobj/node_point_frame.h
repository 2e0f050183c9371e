// The world frame of a point fixed on a model node (a muzzle, a launcher's mouth): the node's
// world frame from the object's draw pose, then the point's own offset and axes on it.
#pragma once
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct GameObject;
struct ModelInstance;

struct PointFrame {
    Pose pose{{}, {}};
    bool valid = false;
};

// A point of `instance`'s node `node`, given in that node's frame.
struct NodePoint {
    const ModelInstance* instance = nullptr;
    std::uint64_t node = 0;
    Vec3 offset;
    Mat3 axes;
};

// All zeros and not valid when the node's frame can't be had (no such node, or an instance not
// hung on the object).
PointFrame nodePointFrame(const NodePoint& point, const GameObject& object, const Pose& draw_pose);

}  // namespace engine
