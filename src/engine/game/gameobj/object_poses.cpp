#include "engine/game/gameobj/object_poses.h"

#include <cmath>

#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/node_transforms.h"

namespace engine {

namespace {

constexpr std::uint32_t pose_changed = 0x2;
constexpr std::uint32_t pose_unblended = 0x4;

// An angle brought into [−π, π] by adding or subtracting 2π once.
float wrapOnce(float a) {
    constexpr float pi = 3.14159265f, two_pi = 6.2831853f;
    if (a > pi) return a - two_pi;
    if (a < -pi) return a + two_pi;
    return a;
}

void refreshScene(GameObject& object) {
    if (object.has_instance & 1) updateSceneTransforms(object.instance, object.drawn.position, object.drawn.axes);
}

// Step 1 of both syncs: the drawn pose follows the phase while the step changed the frames.
bool blendDrawn(GameObject& object, float phase) {
    if (!(object.pose_flags & (pose_changed | pose_unblended))) return false;
    object.pose_flags &= ~pose_unblended;
    object.drawn = phase == 0 ? framePose(object.previous)
                              : blendFrames(framePose(object.previous), framePose(object.current), phase);
    return true;
}

}  // namespace

Pose framePose(const ObjectFrame& frame) { return {frame.position, frame.axes}; }

EulerAngles eulerFromAxes(const Mat3& m) {
    EulerAngles e;
    const float root = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1]);
    e.beta = std::atan2(m.m[0][2], root);
    if (root > 1.6e-5f) {
        e.alpha = std::atan2(-m.m[1][2], m.m[2][2]);
        e.gamma = std::atan2(-m.m[0][1], m.m[0][0]);
    } else {
        e.alpha = std::atan2(m.m[2][1], m.m[1][1]);
        e.gamma = 0;
    }
    return e;
}

Pose blendFrames(const Pose& a, const Pose& b, float t) {
    Pose out;
    out.position = a.position + (b.position - a.position) * t;
    const EulerAngles e = eulerFromAxes(composeRotations(transpose(a.axes), b.axes));
    out.axes = composeRotations(a.axes, matrixFromAngles(t * e.alpha, t * e.beta, t * e.gamma));
    return out;
}

void syncNodePoses(ModelInstance& instance, float phase) {
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        ModelNode& node = instance.nodes[k];
        if (node.destroyed) continue;
        if (node.moved_for_draw || node.previous_valid) {
            node.previous_valid = 0;
            Pose pose;
            if (phase == 0) {
                pose = node.previous_transform;
            } else if (node.blend_by_angles) {
                const Vec3 d = node.angles - node.previous_angles;
                const Vec3 wrapped = vec3(wrapOnce(d.x), wrapOnce(d.y), wrapOnce(d.z));
                const Vec3 offset = node.previous_offset + (node.offset - node.previous_offset) * phase;
                pose = updateNodeTransform(instance, k, node.previous_angles + wrapped * phase, offset);
            } else {
                pose = blendFrames(node.previous_transform, node.transform, phase);
            }
            node.pose_position = pose.position;
            node.pose_axes = pose.axes;
        }
        forEachHungModel(instance, [&](const HungModel& hung) {
            if (hung.node == k) syncNodePoses(*hung.instance, phase);
        });
    }
}

void syncObjectPose(GameObject& object, float phase) {
    blendDrawn(object, phase);
    if (object.has_instance & 1) {
        syncNodePoses(object.instance, phase);
        refreshScene(object);
    }
}

void syncObjectPoseInScene(GameObject& object, float phase, const DrawOffset& offset, std::int32_t tick,
                           std::span<const std::uint32_t> mod_ship_bases) {
    if (blendDrawn(object, phase)) {
        if (offset.valid) object.drawn.position = object.drawn.position + offset.offset;
    } else if (offset.valid) {
        object.drawn.position = object.previous.position + offset.offset;
    }
    if (object.has_instance & 1) {
        syncNodePoses(object.instance, phase);
        refreshScene(object);
    }
    std::uint32_t type = object.ship_type;
    if (type >= 256 && type - 256 < mod_ship_bases.size()) type = mod_ship_bases[type - 256];
    if (type == 149 || object.cloak.cloak_active != 1) return;
    const std::int32_t a = tick - object.cloak.cloak_start_ticks[object.cloak.cloak_direction ? 1 : 0];
    if (a < 0 || a > 250) return;
    const float e = static_cast<float>(a) / 250.0f;
    const float envelope = std::sin(3.14159265f * e);
    const float g = std::sin(20 * e) * envelope * 0.15f;
    const float h = std::sin(26 * e + 2.8f) * envelope * 0.15f;
    const float l = std::sin(14 * e + 0.9f) * envelope * 0.15f;
    for (auto& row : object.drawn.axes.m) {
        const float u = row[0] + g * row[1];
        const float v = row[1] + h * u;
        const float w = row[2] + l * u;
        row[0] = u, row[1] = v, row[2] = w;
    }
    refreshScene(object);
}

bool placeLaunchingShip(World& world, std::uint16_t slot) {
    if (slot >= object_slot_count) return false;
    GameObject& ship = world.objects[slot];
    if (ship.order_count <= 0) return false;
    const OrderStackEntry& top = ship.orders[0];
    const std::uint16_t order = top.words[0];
    // The frame of the launch or landing point: the host's drawn pose, or its node's world frame.
    auto pointFrame = [&](std::uint16_t host_slot) -> std::optional<Pose> {
        const GameObject& host = world.objects[host_slot];
        if (!ship.on_host_node) return host.drawn;
        if (!(host.has_instance & 1) || ship.host_node >= host.instance.nodes.count) return std::nullopt;
        return nodeWorldMatrix(host.instance, ship.host_node, host.drawn, host.instance.nodes.count);
    };
    auto placeAll = [&](const Pose& pose) {
        ship.drawn = pose;
        ship.current.position = ship.previous.position = pose.position;
        ship.current.axes = ship.previous.axes = pose.axes;
    };
    if (order == 104) {
        const std::uint16_t host_slot = top.words[2];
        if (host_slot >= object_slot_count || (host_slot & 0x8000)) return false;
        if (world.objects[host_slot].flags & 0x40) return false;
        if (ship.order_state.launch_placing != 1 || ship.placed != 1 || ship.host_slot >= object_slot_count)
            return false;
        const std::optional<Pose> point = pointFrame(host_slot);
        if (!point) return false;
        placeAll(composeFrameWith(ship.order_state.relative, *point));
        return true;
    }
    if (order == 8 && ship.order_state.landing_stage == 0 && ship.order_state.landing_steps > 3 && ship.placed == 1) {
        if (ship.host_slot >= object_slot_count) return false;
        const std::optional<Pose> point = pointFrame(ship.host_slot);
        if (!point) return false;
        const Pose& relative = ship.order_state.relative;
        placeAll({point->position + rotateByRows(point->axes, relative.position),
                  composeRotations(point->axes, relative.axes)});
        return true;
    }
    return false;
}

Pose lookAtFrame(Vec3 position, Vec3 target) { return {position, orientationFromDirection(target - position)}; }

}  // namespace engine
