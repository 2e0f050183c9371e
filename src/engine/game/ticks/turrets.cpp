#include "engine/game/ticks/turrets.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/game/gameobj/missiles.h"
#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/node_point_frame.h"
#include "engine/game/gameobj/object_poses.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/ticks/world_update.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "engine/run/game_clock.h"

namespace engine {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// A 15-bit draw of the world's random state as a number in [0, 1].
float unitDraw(const SimContext& context) {
    if (!context.random) return 0.0f;
    return static_cast<float>(nextRandom(*context.random) & 0x7FFF) / 32767.0f;
}
std::uint32_t intDraw(const SimContext& context, std::uint32_t modulo) {
    if (!context.random || modulo == 0) return 0;
    return static_cast<std::uint32_t>(nextRandom(*context.random) & 0x7FFF) % modulo;
}

float wrapOnce(float a) {
    if (a > pi) return a - 2 * pi;
    if (a < -pi) return a + 2 * pi;
    return a;
}

std::uint32_t baseType(const SimContext& context, std::uint32_t type) {
    return context.ship_tables ? typeByBase(*context.ship_tables, type) : type;
}

std::uint32_t gunFamily(const SimContext& context, std::uint8_t gun_type) {
    if (gun_type >= 1 && gun_type <= 15) return gun_type - 1u;
    if (gun_type >= 16 && context.ship_tables && gun_type - 16u < context.ship_tables->mod_gun_bases.size())
        return context.ship_tables->mod_gun_bases[gun_type - 16u];
    return 0;
}

bool liveShip(const GameObject& o) { return (o.flags & 0x10000f40) == 0x200; }

bool targetHolds(const World& world, const GunMount& gun) {
    if (gun.target_slot > 399) return false;
    const GameObject& t = world.objects[gun.target_slot];
    if (!liveShip(t)) return false;
    if (gun.target_component == 0xFFFF) return true;
    if (gun.target_component >= 60 || static_cast<std::int16_t>(gun.target_component) >= t.component_count) return false;
    const ModelNode* node = t.components[gun.target_component];
    return node && !node->destroyed;
}

Vec3 aimPoint(const World& world, std::uint16_t slot, std::uint16_t component) {
    const GameObject& t = world.objects[slot];
    if (component != 0xFFFF && component < 60 && t.components[component]) return t.components[component]->world_position;
    return t.current.position;
}

bool openSector(const SimContext& context, const GameObject& owner) {
    return context.world->player_inside_stalag == 1 && baseType(context, owner.ship_type) == 69;
}

void startNodeAnimation(ModelInstance& instance, std::uint64_t k, float from, float speed) {
    if (k >= instance.nodes.count) return;
    ModelNode& node = instance.nodes[k];
    node.anim_clock = from;
    node.play_speed = speed;
    if (node.play_mode == 0 && node.current_animation < node.animations.size())
        node.play_mode = static_cast<std::uint8_t>(node.animations[node.current_animation].clip.mode());
    if (node.play_mode == 0) node.play_mode = 1;
    // The node and its ancestors animate; a broken chain of parents can't loop.
    std::uint64_t at = k;
    for (std::uint64_t marked = 0; marked < instance.nodes.count; ++marked) {
        instance.nodes[at].animated = 1;
        if (!instance.nodes[at].has_parent || instance.nodes[at].parent >= instance.nodes.count) break;
        at = instance.nodes[at].parent;
    }
}

bool playing(const ModelInstance& instance, std::uint64_t k) {
    return k < instance.nodes.count && instance.nodes[k].play_mode != 0 && instance.nodes[k].play_speed != 0;
}

void seekTarget(const SimContext& context, std::uint16_t slot, GunMount& gun, const Pose& frame) {
    World& world = *context.world;
    const GameObject& owner = world.objects[slot];
    const std::uint32_t family = gunFamily(context, gun.gun_type);
    const std::uint32_t owner_base = baseType(context, owner.ship_type);
    const bool by_component = (owner.flags & 0x2) && owner_base != 24 && owner_base != 30 && owner_base != 60 && owner_base != 70;
    const bool open = openSector(context, owner);
    const GunTableRow& row = world.gun_table[gun.gun_type];
    const float reach = row.shot_speed * static_cast<float>(row.shot_life) / 4.0f;
    gun.target_slot = 0xFFFF;
    gun.target_component = 0xFFFF;
    for (std::uint16_t s = 0; s < std::min<std::uint16_t>(world.object_count, object_slot_count); ++s) {
        if (s == slot) continue;
        const GameObject& c = world.objects[s];
        if (c.ship_type >= 256 && !(context.ship_tables && c.ship_type - 256 < context.ship_tables->mod_ship_types.size()))
            continue;
        if (c.side == 2 || c.side == owner.side) continue;
        if ((family == 13 || family == 14) && !(c.type_stats && (c.type_stats->type_flags & 2))) continue;
        gun.target_slot = s;
        if (by_component && (c.flags & 0x2) && c.component_count > 0) {
            for (std::int16_t k = 0; k < c.component_count && k < 60; ++k) {
                if (!c.components[static_cast<std::size_t>(k)]) continue;
                gun.target_component = static_cast<std::uint16_t>(k);
                if (turretCanFireAt(world, gun, frame, reach, open)) return;
            }
            gun.target_component = 0xFFFF;
            continue;
        }
        gun.target_component = 0xFFFF;
        if (turretCanFireAt(world, gun, frame, reach, open)) return;
    }
    gun.target_slot = 0xFFFF;
    gun.target_component = 0xFFFF;
}

void aimedTurret(const SimContext& context, std::uint16_t slot, GunMount& gun, std::int32_t tick, std::int32_t ticks) {
    World& world = *context.world;
    GameObject& owner = world.objects[slot];
    if (!gun.turret_instance || gun.turret_node >= gun.turret_instance->nodes.count) return;
    ModelInstance& instance = *gun.turret_instance;
    const Pose frame = framePose(owner.current);
    const GunTableRow& row = world.gun_table[gun.gun_type];
    if (targetHolds(world, gun)) {
        const GameObject& target = world.objects[gun.target_slot];
        const float lead = (target.flags & 0x4000000) ? 0.5f + 0.3f * unitDraw(context) : 1.0f;
        Vec3 point = aimPoint(world, gun.target_slot, gun.target_component);
        const PointFrame yaw_frame = nodePointFrame({&instance, gun.turret_node, {}, Mat3{}}, owner, frame);
        const Vec3 from = yaw_frame.valid ? yaw_frame.pose.position : owner.current.position;
        const Vec3 d = point - from;
        const float flight = row.shot_speed > 0 ? std::sqrt(dot(d, d)) / row.shot_speed : INFINITY;
        const float share = gunFamily(context, gun.gun_type) == 11 ? 0.75f : 0.25f;
        if (share * static_cast<float>(row.shot_life) < flight) {
            gun.target_slot = 0xFFFF;
            gun.target_component = 0xFFFF;
        } else {
            point = point + target.current.axes.column(2) * (target.speed * flight * lead);
            const TurretAim aim = aimTurretAt(gun, frame, point, openSector(context, owner));
            if (aim.success) {
                const float pitch_now = gun.pitch_node < instance.nodes.count ? instance.nodes[gun.pitch_node].aim_angles.x : 0.0f;
                gun.yaw_error = wrapOnce(aim.yaw - instance.nodes[gun.turret_node].aim_angles.y);
                gun.pitch_error = wrapOnce(aim.pitch - pitch_now);
            }
            if (gun.node < instance.nodes.count || gun.muzzle) {
                const PointFrame muzzle = nodePointFrame({&instance, gun.turret_node, {}, Mat3{}}, owner, frame);
                if (muzzle.valid && insideBeamCylinder(muzzle.pose, point, 2 * target.radius)) {
                    gun.hold_until = tick + 1;
                    const std::uint64_t nodes[2] = {gun.turret_node, gun.pitch_node};
                    for (std::uint64_t k : nodes)
                        if (!playing(instance, k)) startNodeAnimation(instance, k, 0, 2.0f);
                    for (int r = 0; r < 3; ++r)
                        if (gun.role_present[static_cast<std::size_t>(r)] && !playing(instance, gun.role_nodes[static_cast<std::size_t>(r)]))
                            startNodeAnimation(instance, gun.role_nodes[static_cast<std::size_t>(r)], 0, 2.0f);
                }
            }
        }
    }
    const float limit = turret_turn_per_tick * static_cast<float>(ticks);
    const float yaw = std::clamp(gun.yaw_error, -limit, limit);
    const float pitch = std::clamp(gun.pitch_error, -limit, limit);
    turnNode(instance, gun.turret_node, vec3(0, yaw, 0));
    gun.yaw_error -= yaw;
    if (gun.pitch_node < instance.nodes.count && gun.pitch_node != gun.turret_node) turnNode(instance, gun.pitch_node, vec3(pitch, 0, 0));
    if (gun.role_present[0] && gun.role_nodes[0] < instance.nodes.count) turnNode(instance, gun.role_nodes[0], vec3(pitch, 0, 0));
    gun.pitch_error -= pitch;
    if (gun.next_retarget < tick && gun.target_slot == 0xFFFF) {
        seekTarget(context, slot, gun, frame);
        gun.next_retarget = tick + 100 + static_cast<std::int32_t>(intDraw(context, 100));
    }
}

void spinningBarrels(GunMount& gun, std::int32_t tick, std::int32_t ticks) {
    if (tick <= gun.hold_until) gun.spin_speed = std::min(gun.spin_speed + 0.1f * static_cast<float>(ticks), 4.0f);
    else gun.spin_speed = std::max(gun.spin_speed - 0.02f * static_cast<float>(ticks), 0.0f);
    if (gun.turret_instance && gun.node < gun.turret_instance->nodes.count) {
        ModelNode& barrel = gun.turret_instance->nodes[gun.node];
        barrel.play_speed = gun.spin_speed;
        if (gun.spin_speed > 0 && barrel.play_mode == 0) startNodeAnimation(*gun.turret_instance, gun.node, static_cast<float>(barrel.anim_clock), gun.spin_speed);
    }
}

void launcherTurret(const SimContext& context, const WorldTickHooks& hooks, std::uint16_t slot, std::uint16_t mount,
                    std::int32_t tick) {
    World& world = *context.world;
    GameObject& owner = world.objects[slot];
    GunMount& gun = owner.guns[mount];
    TurretLauncher& l = gun.launcher;
    ModelInstance* instance = gun.instance ? gun.instance : gun.turret_instance;
    if (!instance || gun.launcher_node >= instance->nodes.count) return;
    const PointFrame node = nodePointFrame({instance, gun.launcher_node, {}, Mat3{}}, owner, framePose(owner.current));
    if (!node.valid) return;
    const Vec3 R = node.pose.axes.column(0), U = node.pose.axes.column(1), F = node.pose.axes.column(2);
    // The turrets launch the first missile type of the table.
    const float range = world.missile_table.empty() ? 0.0f : world.missile_table[0].range;
    switch (l.state) {
    case 0:
        if (l.ammunition <= 0) {
            l.state = 2;
            l.next_tick = tick + 100;
            break;
        }
        if (tick < l.next_tick) break;
        l.target_slot = -1;
        l.target_component = -1;
        {
            float best = -INFINITY;
            for (std::uint16_t s = 0; s < std::min<std::uint16_t>(world.object_count, object_slot_count); ++s) {
                if (s == slot) continue;
                const GameObject& c = world.objects[s];
                if ((c.flags & 0x662) != 0x200 || c.side == owner.side) continue;
                const Vec3 o = c.current.position - node.pose.position;
                const float d = std::sqrt(dot(o, o));
                if (d > range || std::fabs(dot(o, U)) > 0.7f * d || d == 0) continue;
                const float score = dot(o, F) / d;
                if (score > best) {
                    best = score;
                    l.target_slot = static_cast<std::int16_t>(s);
                }
            }
        }
        if (l.target_slot >= 0) l.state = 1;
        break;
    case 1: {
        if (l.ammunition <= 0) {
            l.state = 2;
            l.next_tick = tick + 100;
            break;
        }
        bool holds = l.target_slot >= 0 && l.target_slot < 400 && (world.objects[static_cast<std::size_t>(l.target_slot)].flags & 0x662) == 0x200;
        Vec3 o{};
        float d = 0;
        if (holds) {
            o = world.objects[static_cast<std::size_t>(l.target_slot)].current.position - node.pose.position;
            d = std::sqrt(dot(o, o));
            holds = d <= range / 2 && std::fabs(dot(o, U)) <= 0.7f * d;
        }
        if (!holds) {
            l.state = 0;
            l.next_tick = tick + 20;
            break;
        }
        if (dot(o, R) < -0.1f * d) turnNode(*instance, gun.launcher_node, vec3(0, -0.1f, 0));
        else if (dot(o, R) > 0.1f * d) turnNode(*instance, gun.launcher_node, vec3(0, 0.1f, 0));
        if (dot(o, F) > 0.7f * d && tick > l.next_tick && unitDraw(context) < 0.2f) {
            if (hooks.passes.launch_turret_missile &&
                hooks.passes.launch_turret_missile(context, slot, mount, l.target_slot, l.target_component))
                l.ammunition -= 1;
            const bool quick = hooks.mission_rule_flags && (hooks.mission_rule_flags(context) & 1);
            l.next_tick = tick + (quick ? 1000 : 2000);
        }
        break;
    }
    case 2:
        if (tick > l.next_tick) {
            l.state = 3;
            l.next_tick = tick + 800;
            startNodeAnimation(*instance, gun.launcher_node, 0, 4.0f);
        }
        break;
    case 3:
        if (tick > l.next_tick) {
            l.state = 4;
            l.next_tick = tick + 300;
            startNodeAnimation(*instance, gun.launcher_node, -1.0f, -4.0f);
        }
        break;
    case 4:
        if (tick > l.next_tick) {
            l.ammunition = 6;
            l.state = 0;
        }
        break;
    default: break;
    }
}

}  // namespace

void runTurrets(const SimContext& context, std::uint16_t slot, const WorldTickHooks& hooks) {
    GameObject& object = context.world->objects[slot];
    if (!object.guns) return;
    const std::int32_t tick = context.clock ? static_cast<std::int32_t>(context.clock->update_tick) : 0;
    const std::int32_t ticks = context.clock ? static_cast<std::int32_t>(context.clock->ticks_since_update) : 0;
    for (std::uint64_t m = 0; m < object.guns_count; ++m) {
        GunMount& gun = object.guns[m];
        switch (gun.mode) {
        case 1: aimedTurret(context, slot, gun, tick, ticks); break;
        case 2: spinningBarrels(gun, tick, ticks); break;
        case 3: launcherTurret(context, hooks, slot, static_cast<std::uint16_t>(m), tick); break;
        default: break;
        }
    }
}

}  // namespace engine
