// Places on objects that the orders fly to and from: dock points, a carrier's bay, launch points
// and launch tubes, each as a world frame from the object's drawn pose (its model pose). Every
// answer is none when the model is not built or the place is not there; nothing here changes the
// World.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "engine/game/gameobj/world.h"

namespace engine {

struct SimContext;
struct ShipTables;

// The world frame of the dock point that the ship's Dock start chose: the object in its link slot
// (below 400), the node in order work word 8, the point's position in words 9 to 11 and its axes
// in words 12 to 20.
std::optional<Pose> dockPointTransform(const SimContext& context, std::uint16_t slot);

// A carrier's landing or launch bay, from the box of its model's node 4.
std::optional<Pose> carrierBayPosition(const GameObject& object, std::int32_t bay);

// The n-th launch point of the object's model: the launch points of its intact nodes (and the pod
// points that carry no pod) in node order and list order.
std::optional<Pose> objectNodeTransform(const World& world, std::uint16_t slot, std::int32_t point);
// The node that carries the n-th launch point.
std::optional<std::uint64_t> launchPointNode(const GameObject& object, std::int32_t point);
// How many launch points the object's model has; 0 when the model is not built.
std::int32_t launchPointCount(const GameObject& object);

// The point halfway between the box centres of a node and of the node six places after it,
// moved by `offset` along the line from the first to the second.
std::optional<Vec3> nodePointWorld(const GameObject& object, std::uint64_t node, float offset);

// The launch point kinds of one carrier type, point by point.
struct CarrierLaunchPoints {
    std::uint32_t ship_type = 0;
    std::span<const std::uint8_t> kinds;
};
// The kind of a carrier type's launch point; a mods' type answers for its base type (through
// `tables` when given). None for a type the table lacks or a point past its list.
std::optional<std::uint8_t> launchPointKind(std::span<const CarrierLaunchPoints> carriers, const ShipTables* tables,
                                            std::uint32_t ship_type, std::int32_t point);

// The n-th of the points of the object's intact nodes that `accept` takes, in node order and list
// order, with the node that carries it; and a point's frame in its node.
struct NodeAttachment {
    std::uint64_t node = 0;
    const formats::ShpAttachment* point = nullptr;
};
std::optional<NodeAttachment> nthAttachment(const GameObject& object, std::int32_t n,
                                            bool (*accept)(const formats::ShpAttachment& point, std::uint64_t node));
Pose attachmentFrame(const formats::ShpAttachment& point);

// Whether the object's model instance is built and has nodes.
bool modelBuilt(const GameObject& object);

}  // namespace engine
