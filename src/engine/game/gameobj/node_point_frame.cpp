#include "engine/game/gameobj/node_point_frame.h"

#include "engine/game/gameobj/model_instance.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/world.h"
#include "formats/shp.h"

namespace engine {

PointFrame nodePointFrame(const NodePoint& point, const GameObject& object, const Pose& draw_pose) {
    PointFrame out;
    out.pose.axes = zeroMat3();
    if (!point.instance || !(object.has_instance & 1)) return out;
    const std::optional<Pose> node = nodeWorldFrame(object.instance, draw_pose, *point.instance, point.node, true);
    if (!node) return out;
    const Mat3& m = node->axes;
    const auto turn = [&](Vec3 v) {
        return vec3(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                    m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
    };
    out.pose.position = node->position + turn(point.offset);
    for (int c = 0; c < 3; ++c) {
        const Vec3 axis = turn(point.axes.column(c));
        out.pose.axes.m[0][c] = axis.x;
        out.pose.axes.m[1][c] = axis.y;
        out.pose.axes.m[2][c] = axis.z;
    }
    out.valid = true;
    return out;
}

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
