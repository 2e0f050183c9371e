#include "engine/game/collision/collision_boxes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/world.h"
#include "formats/shp.h"

namespace engine {

std::optional<OrientedBox> collisionBoxInWorld(const GameObject& ship, const Pose& frame, std::uint64_t node) {
    const ModelInstance& instance = ship.instance;
    if (ship.has_instance == 0 || instance.model == nullptr || node >= instance.nodes.count) return std::nullopt;
    if (node >= instance.model->parts.size()) return std::nullopt;
    const formats::ModelPart& part = instance.model->parts[node];
    if (part.tree_nodes.empty()) return std::nullopt;
    const formats::ShpTreeNode& root = part.tree_nodes[0];
    Mat3 axes;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) axes.m[r][c] = root.axis(r, c);
    const formats::ShpVec3 centre = root.centre(), half = root.halfExtents();
    const std::span<const ModelNode> nodes(instance.nodes.items, instance.nodes.count);
    const Pose on_node = composeFrameWith(nodeMatrixUpChain(nodes, node, true), frame);
    return OrientedBox{frameToWorld(on_node, vec3(centre.x, centre.y, centre.z)), vec3(half.x, half.y, half.z),
                       composeRotations(on_node.axes, axes)};
}

float updateCollisionBoxes(const GameObject& ship, const Pose& frame, Vec3 point, float margin) {
    float deepest = -std::numeric_limits<float>::infinity();
    for (std::uint64_t node = 0; ship.has_instance != 0 && node < ship.instance.nodes.count; ++node) {
        if (ship.instance.nodes.items[node].massless != 0) continue;
        const auto box = collisionBoxInWorld(ship, frame, node);
        if (!box) continue;
        const Vec3 offset = point - box->centre;
        const float half[3] = {box->half_sizes.x, box->half_sizes.y, box->half_sizes.z};
        float depth = std::numeric_limits<float>::infinity();
        bool number = true;  // a box that is not a number holds nothing
        for (int axis = 0; axis < 3; ++axis) {
            const float d = half[axis] + margin - std::fabs(dot(box->orientation.column(axis), offset));
            number = number && !std::isnan(d);
            depth = std::min(depth, d);
        }
        if (number && depth > deepest) deepest = depth;
    }
    return std::isinf(deepest) ? 0.0f : deepest;
}

}  // namespace engine
