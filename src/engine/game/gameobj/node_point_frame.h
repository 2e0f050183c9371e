// The world frame of a point fixed on a model node (a muzzle, a launcher's mouth): the node's
// world frame from the object's pose, then the point's own offset and axes on it. The turrets
// give the point as a record of their own; the guns and missiles as the model's attachment.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/kelvane/kvcore/kvcore.h"

namespace formats {
struct ShpAttachment;
}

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

// The attachment's world frame, or none when its node's frame is not available (the instance is
// not the root's nor hung on it, or the node is outside it).
std::optional<Pose> nodePointFrame(const ModelInstance& root, const Pose& pose, const ModelInstance& holder,
                                   std::uint64_t node, const formats::ShpAttachment& point, bool use_current_tick = true);

}  // namespace engine
