#include "engine/game/collision/box_tree.h"

#include <array>
#include <cmath>

#include "engine/game/gameobj/model_instance.h"
#include "engine/game/gameobj/node_transforms.h"
#include "formats/shp.h"

namespace engine {

namespace {

constexpr std::size_t stack_capacity = 100;

Vec3 toVec(formats::ShpVec3 v) { return vec3(v.x, v.y, v.z); }

OrientedBox treeBox(const formats::ShpTreeNode& box) {
    OrientedBox out;
    out.centre = toVec(box.centre());
    out.half_sizes = toVec(box.halfExtents());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.orientation.m[r][c] = box.axis(r, c);
    return out;
}

// Whether the part has what the tests need: a tree and a collision mesh.
bool testable(const formats::ModelPart& part) {
    return !part.tree_nodes.empty() && !part.lods.empty() && !part.lods[0].faces.empty() &&
           !part.lods[0].vertices.empty();
}

// The triangle's three corners and normal; false for a bad index.
bool triangle(const formats::ModelPart& part, std::uint64_t index, Vec3& p0, Vec3& p1, Vec3& p2, Vec3& n) {
    const formats::ModelLod& mesh = part.lods[0];
    if (index >= mesh.faces.size()) return false;
    const formats::ShpFace& face = mesh.faces[index];
    const std::uint64_t a = face.corner(0), b = face.corner(1), c = face.corner(2);
    if (a >= mesh.vertices.size() || b >= mesh.vertices.size() || c >= mesh.vertices.size()) return false;
    p0 = toVec(mesh.vertices[a].position());
    p1 = toVec(mesh.vertices[b].position());
    p2 = toVec(mesh.vertices[c].position());
    n = toVec(face.normal());
    return true;
}

// Walks the part's tree depth first, the second child before the first, with a fixed stack and
// at most as many visits as the tree has boxes; `meets` tests a box, `leaf` takes a met leaf's list.
template <typename Meets, typename Leaf>
void descendTree(const formats::ModelPart& part, Meets&& meets, Leaf&& leaf) {
    const std::size_t box_count = part.tree_nodes.size();
    std::array<std::int64_t, stack_capacity> stack{};
    std::size_t depth = 0;
    stack[depth++] = 0;
    std::size_t visits = 0;
    while (depth > 0 && visits < box_count) {
        const std::int64_t index = stack[--depth];
        ++visits;
        if (index < 0 || static_cast<std::size_t>(index) >= box_count) continue;
        const formats::ShpTreeNode& box = part.tree_nodes[static_cast<std::size_t>(index)];
        if (!meets(treeBox(box))) continue;
        const std::vector<std::uint32_t>* faces =
            static_cast<std::size_t>(index) < part.node_face_lists.size() ? &part.node_face_lists[static_cast<std::size_t>(index)] : nullptr;
        if (faces && !faces->empty()) {
            leaf(std::span<const std::uint32_t>(*faces));
            continue;
        }
        if (box.child(0) >= 0 && depth < stack_capacity) stack[depth++] = box.child(0);
        if (box.child(1) >= 0 && depth < stack_capacity) stack[depth++] = box.child(1);
    }
}

// The point of triangle (a, b, c) nearest to p, by its vertex, edge and face regions.
Vec3 closestPointOnTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const Vec3 bp = p - b;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const Vec3 cp = p - c;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The hung models of node j, sub-models first, each with its world pose.
template <typename Visit>
void forEachHungOnNode(const ModelInstance& instance, std::uint64_t j, const Pose& pose, Visit&& visit) {
    const std::span<const ModelNode> nodes(instance.nodes.items, instance.nodes.count);
    for (const SubModel& s : instance.sub_models)
        if (s.instance && s.part_index == j)
            visit(*s.instance, attachmentWorldFrame(nodes, HungModel{s.position, s.instance, s.part_index, s.frame}, pose, true));
    for (const CarriedInstance& c : instance.carried)
        if (c.live && c.instance && c.part_index == j)
            visit(*c.instance, attachmentWorldFrame(nodes, HungModel{c.position, c.instance, c.part_index, c.frame}, pose, true));
}

Pose nodePose(const ModelInstance& instance, std::uint64_t j, const Pose& pose) {
    const std::span<const ModelNode> nodes(instance.nodes.items, instance.nodes.count);
    return composeFrameWith(nodeMatrixUpChain(nodes, j, true), pose);
}

}  // namespace

OrientedBox instanceBounds(const ModelInstance& instance, const Pose& pose) {
    const Vec3 mid = (instance.bounds_min + instance.bounds_max) * 0.5f;
    return OrientedBox{frameToWorld(pose, mid), (instance.bounds_max - instance.bounds_min) * 0.5f, pose.axes};
}

std::optional<float> segmentCrossesTriangle(Vec3 from, Vec3 to, Vec3 p0, Vec3 p1, Vec3 p2) {
    // from + t d = p2 + u (p0 - p2) + v (p1 - p2), by Cramer's rule.
    const Vec3 d = to - from, e1 = p0 - p2, e2 = p1 - p2;
    const Vec3 h = cross(d, e2);
    const float det = dot(e1, h);
    if (det == 0) return std::nullopt;
    const float inv = 1.0f / det;
    const Vec3 w = from - p2;
    const float u = dot(w, h) * inv;
    const Vec3 q = cross(w, e1);
    const float v = dot(d, q) * inv;
    const float t = dot(e2, q) * inv;
    if (!(t >= 0 && t <= 1 && u >= 0 && v >= 0 && u + v <= 1)) return std::nullopt;
    return t;
}

void segmentHitsMeshTriangles(const formats::ModelPart& part, std::span<const std::uint32_t> triangles,
                              SegmentQuery& query) {
    const Vec3 from = query.local_from;
    const Vec3 d = query.local_to - query.local_from;
    for (const std::uint32_t index : triangles) {
        Vec3 p0, p1, p2, n;
        if (!triangle(part, index, p0, p1, p2, n)) continue;
        const float s = dot(n, from - p0);
        if (s < 0 || s * s > query.reach_squared) continue;
        const auto t = segmentCrossesTriangle(from, query.local_to, p0, p1, p2);
        if (!t) continue;
        query.hit = true;
        query.hit_node = query.current_node;
        query.hit_triangle = index;
        query.hit_point = from + d * *t;
        query.hit_normal = n;
    }
}

void segmentHitsHull(SegmentQuery& query, NodeRef node, const Pose& pose) {
    if (!node.instance || !node.instance->model || node.node >= node.instance->model->parts.size()) return;
    const formats::ModelPart& part = node.instance->model->parts[node.node];
    if (!testable(part)) return;
    query.current_node = node;
    query.local_from = frameToLocal(pose, query.from);
    query.local_to = frameToLocal(pose, query.to);
    descendTree(
        part, [&](const OrientedBox& box) { return segmentHitsBox(box, query.local_from, query.local_to); },
        [&](std::span<const std::uint32_t> faces) { segmentHitsMeshTriangles(part, faces, query); });
}

void segmentHitsBoxTree(const ModelInstance& instance, const Pose& pose, SegmentQuery& query) {
    if (!segmentHitsBox(instanceBounds(instance, pose), query.from, query.to)) return;
    for (std::uint64_t j = 0; j < instance.nodes.count; ++j) {
        if (instance.nodes.items[j].massless) continue;
        segmentHitsHull(query, NodeRef{&instance, j}, nodePose(instance, j, pose));
        forEachHungOnNode(instance, j, pose,
                          [&](const ModelInstance& hung, const Pose& placed) { segmentHitsBoxTree(hung, placed, query); });
    }
}

void collideWithBoxTree(const ModelInstance& instance, const Pose& pose, SphereQuery& query) {
    const OrientedBox bounds = instanceBounds(instance, pose);
    const Vec3 q = rotateByColumns(bounds.orientation, query.centre - bounds.centre);
    const float r = query.radius;
    // Written so that a not-a-number counts as outside.
    if (!(std::fabs(q.x) <= r + bounds.half_sizes.x && std::fabs(q.y) <= r + bounds.half_sizes.y &&
          std::fabs(q.z) <= r + bounds.half_sizes.z))
        return;
    for (std::uint64_t j = 0; j < instance.nodes.count; ++j) {
        if (instance.nodes.items[j].massless) continue;
        if (instance.model && j < instance.model->parts.size() && testable(instance.model->parts[j])) {
            const formats::ModelPart& part = instance.model->parts[j];
            query.node_pose = nodePose(instance, j, pose);
            query.current_node = NodeRef{&instance, j};
            query.local_centre = frameToLocal(query.node_pose, query.centre);
            const Vec3 w = query.local_centre;
            descendTree(
                part,
                [&](const OrientedBox& box) {
                    const Vec3 k = rotateByColumns(box.orientation, w - box.centre);
                    return std::fabs(k.x) <= r + box.half_sizes.x && std::fabs(k.y) <= r + box.half_sizes.y &&
                           std::fabs(k.z) <= r + box.half_sizes.z;
                },
                [&](std::span<const std::uint32_t> faces) {
                    for (const std::uint32_t index : faces) {
                        Vec3 p0, p1, p2, n;
                        if (!triangle(part, index, p0, p1, p2, n)) continue;
                        const float s = dot(n, w - p0);
                        if (s < 0 || s * s > query.best_squared) continue;
                        const Vec3 f = closestPointOnTriangle(w, p0, p1, p2);
                        const Vec3 gap = w - f;
                        const float l = dot(gap, gap);
                        if (!(l < query.best_squared)) continue;
                        query.hit = true;
                        query.best_squared = l;
                        query.distance = std::sqrt(l);
                        query.closest_point = f;
                        query.hit_normal = n;
                        query.hit_triangle = index;
                        query.hit_node = query.current_node;
                        query.hit_node_pose = query.node_pose;
                    }
                });
        }
        forEachHungOnNode(instance, j, pose,
                          [&](const ModelInstance& hung, const Pose& placed) { collideWithBoxTree(hung, placed, query); });
    }
}

}  // namespace engine
