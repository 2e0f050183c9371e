#include "engine/game/gameobj/node_animation.h"

#include <cmath>

#include "formats/names.h"

namespace engine {

namespace {

Vec3 fromShp(formats::ShpVec3 v) { return vec3(v.x, v.y, v.z); }

float component(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
void setComponent(Vec3& v, int axis, float value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }

Vec3 appliedAimAngles(const ModelNode& node) {
    const Vec3 a = node.aim_angles;
    return node.aim_mirrored ? vec3(a.x, -a.y, -a.z) : a;
}

// Builds the transform from the node's key-frame values and aim angles, the key frames never
// turning it about an aimed axis.
void repose(ModelInstance& instance, std::uint64_t k) {
    ModelNode& node = instance.nodes[k];
    for (int axis = 0; axis < 3; ++axis)
        if (node.aim_axes[static_cast<std::size_t>(axis)]) setComponent(node.anim_rotation, axis, 0);
    const Vec3 angles = appliedAimAngles(node) + node.anim_rotation;
    node.transform = updateNodeTransform(instance, k, angles, node.anim_offset);
    node.angles = angles;
    node.offset = node.anim_offset;
    node.moved = 1;
    node.moved_for_draw = 1;
}

}  // namespace

void animateModelNode(ModelInstance& instance, std::uint64_t k, float t) {
    ModelNode& node = instance.nodes[k];
    Vec3 rotation, offset;
    if (node.current_animation < node.animations.size()) {
        // Reached from a zero pose at time 0, so a first key after 0 blends in from rest.
        float previous_time = 0;
        Vec3 previous_rotation, previous_offset;
        bool reached = false;
        for (const formats::ShpKeyframe& key : node.animations[node.current_animation].keyframes) {
            const float key_time = static_cast<float>(key.time());
            const Vec3 key_rotation = fromShp(key.angles()), key_offset = fromShp(key.offset());
            if (t <= key_time) {
                if (previous_time != key_time) {
                    const float u = (t - previous_time) / (key_time - previous_time);
                    rotation = key_rotation * u + previous_rotation * (1 - u);
                    offset = key_offset * u + previous_offset * (1 - u);
                } else {
                    rotation = key_rotation;
                    offset = key_offset;
                }
                reached = true;
                break;
            }
            previous_time = key_time;
            previous_rotation = key_rotation;
            previous_offset = key_offset;
        }
        if (!reached) rotation = previous_rotation, offset = previous_offset;
    }
    node.anim_rotation = rotation;
    node.anim_offset = offset;
    repose(instance, k);
}

void resetNodeTransform(ModelInstance& instance, std::uint64_t k) { repose(instance, k); }

Pose updateNodeTransform(const ModelInstance& instance, std::uint64_t k, Vec3 angles, Vec3 offset) {
    const ModelNode& node = instance.nodes[k];
    const float sx = std::sin(angles.x), cx = std::cos(angles.x);
    const float sy = std::sin(angles.y), cy = std::cos(angles.y);
    const float sz = std::sin(angles.z), cz = std::cos(angles.z);
    // Applied to row vectors (p' = p · a): about z, then y, then x.
    Mat3 a;
    a.m[0][0] = cy * cz, a.m[0][1] = sx * sy * cz + cx * sz, a.m[0][2] = sx * sz - cx * sy * cz;
    a.m[1][0] = -cy * sz, a.m[1][1] = cx * cz - sx * sy * sz, a.m[1][2] = cx * sy * sz + sx * cz;
    a.m[2][0] = sy, a.m[2][1] = -sx * cy, a.m[2][2] = cx * cy;
    // The angles turn the part about its own axes.
    const Mat3& f = node.base_frame;
    const Mat3 r = f == Mat3{} ? a : composeRotations(composeRotations(transpose(f), a), f);
    const bool has_parent = node.has_parent && node.parent < instance.nodes.count;
    const Vec3 reference = has_parent ? instance.nodes[node.parent].base_position : instance.centre_shift;
    const Vec3 c = node.pivot;
    // (c - o) · r as a row vector is rᵀ (c - o); the axes hold rᵀ, the rotation stored column by
    // column, so that a point p of the part lies at position + axes · p.
    const Mat3 axes = transpose(r);
    return {(node.base_position - reference) + c - rotateByRows(axes, c - offset), axes};
}

namespace {

void addAndLimit(ModelInstance& instance, std::uint64_t k, Vec3 delta) {
    ModelNode& node = instance.nodes[k];
    node.aim_angles = node.aim_angles + delta;
    if (!node.animated) {
        // A malformed chain of parents can't loop: at most as many marks as nodes.
        std::uint64_t at = k;
        for (std::uint64_t marked = 0; marked < instance.nodes.count;) {
            ModelNode& n = instance.nodes[at];
            n.animated = 1;
            ++marked;
            if (!n.has_parent || n.parent >= instance.nodes.count) break;
            at = n.parent;
        }
    }
    constexpr float pi = 3.1415927f, two_pi = 6.2831855f, radians_per_degree = 0.017453292f;
    for (int axis = 0; axis < 3; ++axis) {
        float a = component(node.aim_angles, axis);
        const float lo = component(node.part_vector_a, axis), hi = component(node.part_vector_b, axis);
        if (lo == hi) {
            if (a > pi)
                a -= two_pi;
            else if (a < -pi)
                a += two_pi;
        } else {
            const float lo_r = lo * radians_per_degree, hi_r = hi * radians_per_degree;
            if (a < lo_r) {
                a = lo_r;
                if (lo_r > hi_r) a = hi_r;
            } else if (a > hi_r) {
                a = hi_r;
            }
        }
        setComponent(node.aim_angles, axis, a);
    }
}

}  // namespace

void offsetNodeAngles(ModelInstance& instance, std::uint64_t k, Vec3 delta) { addAndLimit(instance, k, delta); }

void turnNode(ModelInstance& instance, std::uint64_t k, Vec3 delta) {
    addAndLimit(instance, k, delta);
    repose(instance, k);
}

void poseModelAtRest(ModelInstance& instance) {
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        animateModelNode(instance, k, 0);
        ModelNode& node = instance.nodes[k];
        node.previous_transform = node.transform;
        node.pose_position = node.transform.position;
        node.pose_axes = node.transform.axes;
        node.moved = 0;
    }
}

bool startPartAnimation(ModelInstance& instance, std::uint64_t node, std::string_view name, std::int32_t frame,
                        std::optional<std::uint8_t> mode, float speed) {
    if (node >= instance.nodes.count) return false;
    ModelNode& n = instance.nodes[node];
    for (std::size_t a = 0; a < n.animations.size(); ++a) {
        const formats::ShpClipRecord& clip = n.animations[a].clip;
        if (!formats::equalsIgnoringAsciiCase(clip.name(), name)) continue;
        n.current_animation = a;
        n.play_mode = mode.value_or(static_cast<std::uint8_t>(clip.mode()));
        if (frame >= 0) n.anim_clock = frame;
        n.play_speed = speed;
        // The tick's animation driver moves only the nodes marked animated.
        if (n.play_mode != 0 && speed != 0) n.animated = 1;
        return true;
    }
    return false;
}

}  // namespace engine
