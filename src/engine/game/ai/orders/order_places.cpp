#include "engine/game/ai/orders/order_places.h"

#include <cmath>

#include "engine/game/ai/orders/order_work.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"

namespace engine {
namespace {

using formats::AttachmentKind;

constexpr std::uint64_t bay_node = 4;
constexpr std::uint64_t tube_pair_distance = 6;

// A pod point on nodes 0, 1 and 5 carries one of the game's pods (cargo, Rus and fuel pods); any
// other pod point, like every launch point, is a place to launch from.
bool podNodeCarriesPod(std::uint64_t node) { return node == 0 || node == 1 || node == 5; }

bool isLaunchPoint(const formats::ShpAttachment& point, std::uint64_t node) {
    const auto kind = static_cast<AttachmentKind>(point.kind());
    if (kind == AttachmentKind::launch_point) return true;
    return kind == AttachmentKind::pod && (node >= 20 || !podNodeCarriesPod(node));
}

std::optional<Pose> nodeFrame(const GameObject& object, std::uint64_t node) {
    if (!modelBuilt(object) || node >= object.instance.nodes.count) return std::nullopt;
    return nodeWorldFrame(object.instance, object.drawn, object.instance, node, true);
}

// The centre of a node's box in the world, when the node stands and its part has a box.
std::optional<Vec3> boxCentreWorld(const GameObject& object, std::uint64_t node) {
    const ModelInstance& instance = object.instance;
    if (!modelBuilt(object) || node >= instance.nodes.count || instance.nodes[node].destroyed) return std::nullopt;
    if (!instance.model || node >= instance.model->parts.size()) return std::nullopt;
    const auto& boxes = instance.model->parts[node].tree_nodes;
    if (boxes.empty()) return std::nullopt;
    const std::optional<Pose> frame = nodeFrame(object, node);
    if (!frame) return std::nullopt;
    const formats::ShpVec3 c = boxes.front().centre();
    return frameToWorld(*frame, vec3(c.x, c.y, c.z));
}

std::optional<NodeAttachment> findLaunchPoint(const GameObject& object, std::int32_t point) {
    return nthAttachment(object, point, isLaunchPoint);
}

}  // namespace

Pose attachmentFrame(const formats::ShpAttachment& point) {
    Pose frame;
    const formats::ShpVec3 p = point.position();
    frame.position = vec3(p.x, p.y, p.z);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) frame.axes.m[r][c] = point.frame(r, c);
    return frame;
}

std::optional<NodeAttachment> nthAttachment(const GameObject& object, std::int32_t n,
                                            bool (*accept)(const formats::ShpAttachment& point, std::uint64_t node)) {
    if (n < 0 || !modelBuilt(object)) return std::nullopt;
    std::int32_t left = n;
    for (std::uint64_t k = 0; k < object.instance.nodes.count; ++k) {
        const ModelNode& node = object.instance.nodes[k];
        if (node.destroyed) continue;
        for (const formats::ShpAttachment& attachment : node.attachments)
            if (accept(attachment, k) && left-- == 0) return NodeAttachment{k, &attachment};
    }
    return std::nullopt;
}

bool modelBuilt(const GameObject& object) { return (object.has_instance & 1) && object.instance.nodes.count > 0; }

std::optional<Pose> dockPointTransform(const SimContext& context, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count) return std::nullopt;
    const World& world = *context.world;
    const GameObject& ship = world.objects[slot];
    const std::int32_t link = ship.linked_slots[0];
    if (link < 0 || link >= static_cast<std::int32_t>(object_slot_count)) return std::nullopt;
    const GameObject& dock = world.objects[static_cast<std::size_t>(link)];
    const std::optional<Pose> node = nodeFrame(dock, ship.order_work[8]);
    if (!node) return std::nullopt;
    return composeFrameWith(Pose{workVec3(ship, 9), workMat3(ship, 12)}, *node);
}

std::optional<Pose> carrierBayPosition(const GameObject& object, std::int32_t bay) {
    // The game's carriers have the one bay; its number only has to be a bay's.
    if (bay < 0 || !modelBuilt(object) || object.instance.nodes.count <= bay_node) return std::nullopt;
    const std::optional<Vec3> centre = boxCentreWorld(object, bay_node);
    if (!centre) return std::nullopt;
    return Pose{*centre, nodeFrame(object, bay_node)->axes};
}

std::int32_t launchPointCount(const GameObject& object) {
    if (!modelBuilt(object)) return 0;
    std::int32_t count = 0;
    for (std::uint64_t k = 0; k < object.instance.nodes.count; ++k) {
        const ModelNode& node = object.instance.nodes[k];
        if (node.destroyed) continue;
        for (const formats::ShpAttachment& point : node.attachments)
            if (isLaunchPoint(point, k)) ++count;
    }
    return count;
}

std::optional<std::uint64_t> launchPointNode(const GameObject& object, std::int32_t point) {
    const std::optional<NodeAttachment> found = findLaunchPoint(object, point);
    if (!found) return std::nullopt;
    return found->node;
}

std::optional<Pose> objectNodeTransform(const World& world, std::uint16_t slot, std::int32_t point) {
    if (slot >= object_slot_count) return std::nullopt;
    const GameObject& object = world.objects[slot];
    const std::optional<NodeAttachment> found = findLaunchPoint(object, point);
    if (!found) return std::nullopt;
    const std::optional<Pose> frame = nodeFrame(object, found->node);
    if (!frame) return std::nullopt;
    return composeFrameWith(attachmentFrame(*found->point), *frame);
}

std::optional<Vec3> nodePointWorld(const GameObject& object, std::uint64_t node, float offset) {
    const std::optional<Vec3> a = boxCentreWorld(object, node);
    const std::optional<Vec3> b = boxCentreWorld(object, node + tube_pair_distance);
    if (!a || !b) return std::nullopt;
    const Vec3 along = *b - *a;
    const float length = std::sqrt(dot(along, along));
    const Vec3 middle = *a + along * 0.5f;
    if (length <= 0) return middle;
    return middle + along * (offset / length);
}

std::optional<std::uint8_t> launchPointKind(std::span<const CarrierLaunchPoints> carriers, const ShipTables* tables,
                                            std::uint32_t ship_type, std::int32_t point) {
    if (point < 0) return std::nullopt;
    const std::uint32_t type = tables ? typeByBase(*tables, ship_type) : ship_type;
    for (const CarrierLaunchPoints& carrier : carriers)
        if (carrier.ship_type == type)
            return static_cast<std::size_t>(point) < carrier.kinds.size()
                       ? std::optional<std::uint8_t>(carrier.kinds[static_cast<std::size_t>(point)])
                       : std::nullopt;
    return std::nullopt;
}

}  // namespace engine
