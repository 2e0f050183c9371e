// Whether something touches a ship's model: a segment (a missile's or a shot's path over a step,
// a beam) or a sphere (another object) against a whole model instance, by the box tree each part
// carries, its leaf boxes' triangles and the instances hung at its nodes. The collision mesh of a
// part is its first level of detail (the tree indexes its faces). The tests read the model and the
// instance and write only their query; they allocate nothing, and a malformed tree (cycles, bad
// children, bad indices) ends a walk early rather than running away.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "engine/game/collision/box_tests.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace formats {
struct ModelPart;
}

namespace engine {

struct ModelInstance;

struct NodeRef {
    const ModelInstance* instance = nullptr;
    std::uint64_t node = 0;
};

struct SegmentQuery {
    Vec3 from;  // world
    Vec3 to;    // world
    Vec3 local_from;
    Vec3 local_to;
    Vec3 hit_point;   // in the hit part's frame
    Vec3 hit_normal;  // in the hit part's frame
    NodeRef hit_node;
    std::uint64_t hit_triangle = 0;
    bool hit = false;
    NodeRef current_node;
    float reach_squared = 0;  // a triangle whose plane lies farther from `from` is not tested
};

struct SphereQuery {
    Vec3 centre;  // world
    Pose node_pose;
    Vec3 local_centre;
    Pose hit_node_pose;
    Vec3 closest_point;  // in the hit node's frame
    Vec3 hit_normal;     // in the hit node's frame
    NodeRef hit_node;
    std::uint64_t hit_triangle = 0;
    float distance = 0;
    bool hit = false;
    NodeRef current_node;
    float radius = 0;
    float best_squared = 0;  // set to radius²; every accepted contact lowers it
};

// Where the segment from `from` to `to` crosses the triangle (p0, p1, p2), as the fraction of the
// way (u, v >= 0, u + v <= 1 over p2 + u (p0 - p2) + v (p1 - p2)); none when it misses or lies
// parallel to the plane (a zero determinant never crosses).
std::optional<float> segmentCrossesTriangle(Vec3 from, Vec3 to, Vec3 p0, Vec3 p1, Vec3 p2);

// Tests the listed triangles of the part against the query's local segment; every crossing
// replaces the recorded hit, so the last one in visiting order stands.
void segmentHitsMeshTriangles(const formats::ModelPart& part, std::span<const std::uint32_t> triangles,
                              SegmentQuery& query);
// Tests the part of `node` (part index = node index) whose world pose is `pose`.
void segmentHitsHull(SegmentQuery& query, NodeRef node, const Pose& pose);
// Tests a whole instance standing at `pose`: its nodes that are not massless and the instances
// hung at them.
void segmentHitsBoxTree(const ModelInstance& instance, const Pose& pose, SegmentQuery& query);
// The sphere test of a whole instance, over the same walk.
void collideWithBoxTree(const ModelInstance& instance, const Pose& pose, SphereQuery& query);

// The instance's bounding box standing at `pose`.
OrientedBox instanceBounds(const ModelInstance& instance, const Pose& pose);

}  // namespace engine
