// Where a mount point of a model node stands in the world: a muzzle, a launcher's point. The
// point's offset and axes are given in its node's frame, which is found through the object's
// instance (or an instance hung on it) standing at the given pose.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/kelvane/kvcore/kvcore.h"

namespace formats {
struct ShpAttachment;
}

namespace engine {

struct ModelInstance;

// The point's world frame, or none when its node's frame is not available (the instance is not
// the root's nor hung on it, or the node is outside it).
std::optional<Pose> nodePointFrame(const ModelInstance& root, const Pose& pose, const ModelInstance& holder,
                                   std::uint64_t node, const formats::ShpAttachment& point, bool use_current_tick = true);

}  // namespace engine
