// Model node world transforms: turns an instance's tree of nodes, and the models hung on them,
// into frames. The drawing side gives every node its world frame once a frame; the simulation
// side answers where a node of a ship is from the nodes' frames of the current or the previous
// tick. Nothing here allocates; parent chains are walked in loops no longer than the node count,
// and only hanging (a model on a model) recurses.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "engine/game/gameobj/model_instance.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct World;

// A model hung on a node, as the walks see it: a sub-model, or a carried instance that is live.
struct HungModel {
    Vec3 position;  // in the node's frame
    ModelInstance* instance = nullptr;
    std::uint64_t node = 0;
    Mat3 axes;  // in the node's frame
};

// Calls `visit` for every hung model in walk order: the sub-models, then the live carried ones.
template <typename Visit>
void forEachHungModel(const ModelInstance& instance, Visit&& visit) {
    for (const SubModel& s : instance.sub_models)
        if (s.instance) visit(HungModel{s.position, s.instance, s.part_index, s.frame});
    for (const CarriedInstance& c : instance.carried)
        if (c.live && c.instance) visit(HungModel{c.position, c.instance, c.part_index, c.frame});
}

// The hung model's frame on its node: its origin from before re-centring lands on `position`.
Pose hungModelFrame(const HungModel& hung);

// Stores the instance's world frame, gives every node its world frame and recurses into the hung
// models.
void updateSceneTransforms(ModelInstance& instance, Vec3 position, const Mat3& axes);
// The node's frame on a parent frame; an identity-diagonal local frame takes the parent's axes bit
// for bit.
Pose composeNodeMatrix(const ModelNode& node, const Pose& parent);
// The node composed up its parents onto `base`, climbing at most `depth` parents.
Pose nodeWorldMatrix(const ModelInstance& instance, std::uint64_t node, const Pose& base, std::uint64_t depth);
// The node's frame in its instance's frame, from the tick's (or the previous tick's) frames.
Pose nodeMatrixUpChain(std::span<const ModelNode> nodes, std::uint64_t node, bool use_current_tick);
Pose attachmentWorldFrame(std::span<const ModelNode> nodes, const HungModel& hung, const Pose& outer,
                          bool use_current_tick);
// The world frame of `target`, the instance itself or hung on it at any depth; none otherwise.
std::optional<Pose> attachedInstanceFrame(const ModelInstance& instance, const Pose& frame,
                                          const ModelInstance& target, bool use_current_tick);
std::optional<Pose> nodeWorldFrame(const ModelInstance& root, const Pose& frame, const ModelInstance& target,
                                   std::uint64_t node, bool use_current_tick);
// The instance itself when `key` is it or the model it was built from, else the first hung model
// (depth first) that matches.
const ModelInstance* findAttachedInstance(const ModelInstance& instance, const void* key);

struct NodeLocation {
    ModelInstance* instance = nullptr;
    std::uint64_t node = 0;
};
// Which instance of the tree owns `node`, and its number there.
std::optional<NodeLocation> locateNode(ModelInstance& instance, const ModelNode* node);

// A jump or warp tunnel, as far as its placing goes.
struct TunnelEffect {
    std::int32_t rides_object = 0;
    std::uint16_t object_slot = 0;
    Vec3 offset;  // in the ridden object's frame
    Pose pose;    // its own, when it rides nothing
};
// Where the tunnel stands: its own pose, or at its offset on the object, turned half a turn about
// the object's y axis.
Pose poseFromObject(const TunnelEffect& tunnel, const World& world);

}  // namespace engine
