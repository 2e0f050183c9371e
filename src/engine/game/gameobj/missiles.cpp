#include "engine/game/gameobj/missiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/gameobj/world_services.h"

namespace engine {

namespace {

void launchFromRack(const SimContext& context, std::uint16_t launcher, std::uint64_t rack_index, TargetTriple target) {
    World& world = *context.world;
    GameObject& object = world.objects[launcher];
    if (!(object.live & 1) || rack_index >= object.rack_count || rack_index >= object.racks.size()) return;
    MissileRack& rack = object.racks[rack_index];
    if (rack.missile_type < 0 || rack.missile_count == 0) return;
    const WorldServices& services = worldServices();
    if (!services.create_missile) return;
    const auto slot = services.create_missile(context, launcher, rack.missile_type, rack_index);
    if (!slot || *slot >= missile_slot_count) return;
    --rack.missile_count;
    if (services.build_missile_model) services.build_missile_model(context, *slot);
    if (services.push_missile_trail_cue) services.push_missile_trail_cue(context, *slot);
    if (services.set_missile_state) services.set_missile_state(context, *slot, 0);
    MissileSlot& missile = world.missiles[*slot];
    missile.target_slot = target.slot;
    missile.target_component = target.component;
    if (services.raise_missile_added) services.raise_missile_added(context, *slot);
}

}  // namespace

void missileLaunch(const SimContext& context, std::uint16_t launcher, std::uint64_t rack, TargetTriple target) {
    if (!context.world || launcher >= object_slot_count) return;
    HookGate* gate = context.world->hook_gate;
    if (takeHook(gate, hook::missile_launch)) {
        MissileLaunchRecord record{rack, launcher, target};
        HookCall call{gate, hook::missile_launch, &record, nullptr, nullptr, &context};
        call.continuation = [](HookCall& c) {
            const auto& r = *static_cast<const MissileLaunchRecord*>(c.arguments);
            if (r.launcher < object_slot_count) launchFromRack(*c.context, r.launcher, r.rack, r.target);
        };
        dispatchHook(call);
        return;
    }
    launchFromRack(context, launcher, rack, target);
}

std::optional<TrackedMissile> trackPlayersMissile(const World& world, std::uint16_t target) {
    for (std::size_t m = 0; m < missile_slot_count; ++m) {
        const MissileSlot& missile = world.missiles[m];
        if (!(missile.live & 1) || missile.launcher_slot != world.player_slot || missile.target_slot != target) continue;
        std::int32_t kind = missile.missile_type;
        if (kind >= 11 && static_cast<std::size_t>(kind - 11) < world.mod_missile_bases.size())
            kind = world.mod_missile_bases[static_cast<std::size_t>(kind - 11)];
        if (kind == 6) continue;
        return TrackedMissile{static_cast<std::uint8_t>(m), world.missile_generations[m]};
    }
    return std::nullopt;
}

bool onCollisionCourse(const SimContext& context, std::uint16_t a, std::uint16_t b, float ticks, float margin) {
    if (!context.world || a >= object_slot_count || b >= object_slot_count) return false;
    const GameObject& first = context.world->objects[a];
    const GameObject& second = context.world->objects[b];
    return onCollisionCourse(second.current.position - first.current.position, second.velocity - first.velocity,
                             first.radius + second.radius + margin, ticks);
}

bool insideBeamCylinder(const Pose& frame, Vec3 point, float radius) {
    const Vec3 axis = vec3(frame.axes.m[0][2], frame.axes.m[1][2], frame.axes.m[2][2]);
    const Vec3 d = point - frame.position;
    const float along = dot(d, axis);
    if (along <= 0) return false;
    const Vec3 off = d - axis * along;
    return dot(off, off) <= radius * radius;
}

namespace {

float wrapAngle(float a) {
    constexpr float pi = std::numbers::pi_v<float>;
    while (a > pi) a -= 2 * pi;
    while (a <= -pi) a += 2 * pi;
    return a;
}

// A limit pair of equal values leaves the axis free.
bool withinLimits(float degrees, float low, float high) { return low == high || (degrees >= low && degrees <= high); }

}  // namespace

TurretAim aimTurretAt(const GunMount& gun, const Pose& frame, Vec3 point, bool open_sector) {
    const Vec3 d = point - frame.position;
    // Into the turret's frame: the columns of its axes are right, down and forward.
    float local[3];
    for (int c = 0; c < 3; ++c) local[c] = frame.axes.m[0][c] * d.x + frame.axes.m[1][c] * d.y + frame.axes.m[2][c] * d.z;
    TurretAim aim;
    aim.yaw = wrapAngle(std::atan2(local[0], local[2]));
    aim.pitch = wrapAngle(std::atan2(-local[1], std::hypot(local[0], local[2])));
    if (!open_sector && gun.turret_instance && gun.turret_node < gun.turret_instance->nodes.count) {
        const ModelNode& node = gun.turret_instance->nodes[gun.turret_node];
        constexpr float to_degrees = 180.0f / std::numbers::pi_v<float>;
        if (!withinLimits(aim.yaw * to_degrees, node.part_vector_a.y, node.part_vector_b.y) ||
            !withinLimits(aim.pitch * to_degrees, node.part_vector_a.x, node.part_vector_b.x))
            return {};
    }
    aim.success = 1;
    return aim;
}

bool turretCanFireAt(const World& world, const GunMount& gun, const Pose& frame, float reach, bool open_sector) {
    if (gun.target_slot >= object_slot_count || gun.mode > 2) return false;
    const GameObject& target = world.objects[gun.target_slot];
    if (!(target.live & 1)) return false;
    Vec3 point = target.current.position;
    if (gun.target_component != 0xFFFF) {
        if (gun.target_component >= 60 || gun.target_component >= target.component_count) return false;
        const ModelNode* node = target.components[gun.target_component];
        if (!node || node->destroyed || node->knocked_out) return false;
        point = node->world_position;
    }
    const Vec3 d = point - frame.position;
    if (dot(d, d) > reach * reach) return false;
    return aimTurretAt(gun, frame, point, open_sector).success == 1;
}

}  // namespace engine
