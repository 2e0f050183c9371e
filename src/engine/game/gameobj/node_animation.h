// Node animation: a node's local transform from its key frames, its aim angles and its part's
// fixed geometry (position, pivot, base frame). The tick loop advances the time and chooses the
// animation; these only evaluate and compose, touching one node and allocating nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/game/gameobj/model_instance.h"

namespace engine {

// Sets the node's key-frame rotation and offset from its current animation at `t` (frames), then
// re-poses it.
void animateModelNode(ModelInstance& instance, std::uint64_t node, float t);
// Poses every node at time 0 and takes that pose as its previous and drawing pose, not moved.
void poseModelAtRest(ModelInstance& instance);
// Re-poses the node from its current key-frame values and aim angles.
void resetNodeTransform(ModelInstance& instance, std::uint64_t node);
// The node's local transform for the given angles and offset; writes nothing.
Pose updateNodeTransform(const ModelInstance& instance, std::uint64_t node, Vec3 angles, Vec3 offset);

// Turning a turret or barrel: adds to the node's aim angles and holds each within the part's
// limits (an axis whose limits are equal wraps instead). turnNode also rebuilds the transform.
void turnNode(ModelInstance& instance, std::uint64_t node, Vec3 delta);
void offsetNodeAngles(ModelInstance& instance, std::uint64_t node, Vec3 delta);

// Makes the node's animation of that name (case ignored) its current one, with the given play
// mode (none: the animation's own), start frame (a negative one keeps the frame) and speed.
// A playing animation marks the node animated. False when the node has no such animation.
bool startPartAnimation(ModelInstance& instance, std::uint64_t node, std::string_view name, std::int32_t frame,
                        std::optional<std::uint8_t> mode, float speed);

}  // namespace engine
