#include "engine/game/gameobj/node_transforms.h"

#include <cmath>

#include "engine/game/gameobj/world.h"

namespace engine {

namespace {

const Pose identity_pose{};

Pose worldFrameOf(const ModelNode& node) { return {node.world_position, node.world_axes}; }

}  // namespace

Pose hungModelFrame(const HungModel& hung) {
    return {hung.position + rotateByRows(hung.axes, hung.instance->centre_shift), hung.axes};
}

Pose composeNodeMatrix(const ModelNode& node, const Pose& parent) {
    const Mat3& local = node.transform.axes;
    Pose out;
    out.position = rotateByRows(parent.axes, node.transform.position) + parent.position;
    const bool identity_diagonal = local.m[0][0] == 1 && local.m[1][1] == 1 && local.m[2][2] == 1;
    out.axes = identity_diagonal ? parent.axes : composeRotations(parent.axes, local);
    return out;
}

void updateSceneTransforms(ModelInstance& instance, Vec3 position, const Mat3& axes) {
    instance.origin = position;
    instance.axes = axes;
    const Pose root{position, axes};
    for (std::uint64_t k : instance.node_order) {
        ModelNode& node = instance.nodes[k];
        const Pose parent = node.has_parent ? worldFrameOf(instance.nodes[node.parent]) : root;
        const Pose world = composeNodeMatrix(node, parent);
        node.world_position = world.position;
        node.world_axes = world.axes;
        node.draw.position = world.position;
        node.draw.axes = world.axes;
    }
    forEachHungModel(instance, [&](const HungModel& hung) {
        if (hung.node >= instance.nodes.count) return;
        const Pose placed = composeFrameWith(hungModelFrame(hung), worldFrameOf(instance.nodes[hung.node]));
        updateSceneTransforms(*hung.instance, placed.position, placed.axes);
    });
}

Pose nodeWorldMatrix(const ModelInstance& instance, std::uint64_t node, const Pose& base, std::uint64_t depth) {
    // Walked as a loop: gather the chain (at most `depth` parents), then compose from the top.
    std::uint64_t chain = node;
    std::uint64_t steps = 0;
    while (steps < depth && instance.nodes[chain].has_parent) {
        chain = instance.nodes[chain].parent;
        ++steps;
    }
    Pose frame = composeNodeMatrix(instance.nodes[chain], base);
    for (std::uint64_t level = steps; level-- > 0;) {
        std::uint64_t k = node;
        for (std::uint64_t i = 0; i < level; ++i) k = instance.nodes[k].parent;
        frame = composeNodeMatrix(instance.nodes[k], frame);
    }
    return frame;
}

Pose nodeMatrixUpChain(std::span<const ModelNode> nodes, std::uint64_t node, bool use_current_tick) {
    std::uint64_t count = nodes.size();
    Pose acc = identity_pose;
    if (count == 0) return acc;
    while (node < nodes.size()) {
        --count;
        const ModelNode& n = nodes[node];
        acc = composeFrameWith(acc, use_current_tick ? n.transform : n.previous_transform);
        if (!n.has_parent || count == 0) break;
        node = n.parent;
    }
    return acc;
}

Pose attachmentWorldFrame(std::span<const ModelNode> nodes, const HungModel& hung, const Pose& outer,
                          bool use_current_tick) {
    const Pose on_node = nodeMatrixUpChain(nodes, hung.node, use_current_tick);
    return composeFrameWith(composeFrameWith(hungModelFrame(hung), on_node), outer);
}

std::optional<Pose> attachedInstanceFrame(const ModelInstance& instance, const Pose& frame,
                                          const ModelInstance& target, bool use_current_tick) {
    if (&instance == &target) return frame;
    std::optional<Pose> found;
    const std::span<const ModelNode> nodes(instance.nodes.items, instance.nodes.count);
    forEachHungModel(instance, [&](const HungModel& hung) {
        if (found) return;
        const Pose placed = attachmentWorldFrame(nodes, hung, frame, use_current_tick);
        found = attachedInstanceFrame(*hung.instance, placed, target, use_current_tick);
    });
    return found;
}

std::optional<Pose> nodeWorldFrame(const ModelInstance& root, const Pose& frame, const ModelInstance& target,
                                   std::uint64_t node, bool use_current_tick) {
    const std::optional<Pose> holder = attachedInstanceFrame(root, frame, target, use_current_tick);
    if (!holder) return std::nullopt;
    const std::span<const ModelNode> nodes(target.nodes.items, target.nodes.count);
    return composeFrameWith(nodeMatrixUpChain(nodes, node, use_current_tick), *holder);
}

const ModelInstance* findAttachedInstance(const ModelInstance& instance, const void* key) {
    if (key == &instance || key == instance.model) return &instance;
    const ModelInstance* found = nullptr;
    forEachHungModel(instance, [&](const HungModel& hung) {
        if (!found) found = findAttachedInstance(*hung.instance, key);
    });
    return found;
}

std::optional<NodeLocation> locateNode(ModelInstance& instance, const ModelNode* node) {
    const ModelNode* first = instance.nodes.items;
    if (first && node >= first && node < first + instance.nodes.count)
        return NodeLocation{&instance, static_cast<std::uint64_t>(node - first)};
    // Hung models are searched grouped by the node they hang on, in node order.
    for (std::uint64_t i = 0; i < instance.nodes.count; ++i) {
        std::optional<NodeLocation> found;
        forEachHungModel(instance, [&](const HungModel& hung) {
            if (!found && hung.node == i) found = locateNode(*hung.instance, node);
        });
        if (found) return found;
    }
    return std::nullopt;
}

Pose poseFromObject(const TunnelEffect& tunnel, const World& world) {
    if (tunnel.rides_object == 0 || tunnel.object_slot >= object_slot_count) return tunnel.pose;
    const Pose& object = world.objects[tunnel.object_slot].drawn;
    // Half a turn about y with the single-precision sine and cosine of π.
    Mat3 half_turn;
    half_turn.m[0][0] = -1.0f, half_turn.m[0][2] = -8.742278e-8f;
    half_turn.m[2][0] = 8.742278e-8f, half_turn.m[2][2] = -1.0f;
    return {rotateByRows(object.axes, tunnel.offset) + object.position, composeRotations(object.axes, half_turn)};
}

}  // namespace engine
