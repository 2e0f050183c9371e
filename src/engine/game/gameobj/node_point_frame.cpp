#include "engine/game/gameobj/node_point_frame.h"

#include "engine/game/gameobj/model_instance.h"
#include "engine/game/gameobj/node_transforms.h"
#include "formats/shp.h"

namespace engine {

std::optional<Pose> nodePointFrame(const ModelInstance& root, const Pose& pose, const ModelInstance& holder,
                                   std::uint64_t node, const formats::ShpAttachment& point, bool use_current_tick) {
    if (node >= holder.nodes.count) return std::nullopt;
    const auto frame = nodeWorldFrame(root, pose, holder, node, use_current_tick);
    if (!frame) return std::nullopt;
    const formats::ShpVec3 p = point.position();
    Pose local;
    local.position = vec3(p.x, p.y, p.z);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) local.axes.m[r][c] = point.frame(r, c);
    return composeFrameWith(local, *frame);
}

}  // namespace engine
