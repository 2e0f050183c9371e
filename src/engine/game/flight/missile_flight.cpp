#include "engine/game/flight/missile_flight.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game/effects/decoys.h"
#include "engine/game/effects/effects.h"
#include "engine/game/flight/collisions.h"
#include "engine/game/flight/hits.h"
#include "engine/game/gameobj/damage.h"
#include "engine/game/gameobj/free_world.h"
#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/object_poses.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "engine/run/sound_queue.h"

namespace engine {

namespace {

constexpr std::uint16_t hook_missile_launch_turret = 9;
constexpr std::uint32_t live_ship_mask = 0x10000F40;

SubModelLoader* missile_loader = nullptr;
const InstanceBuildOptions* missile_options = nullptr;

MissileSlot* liveMissile(const SimContext& context, std::uint8_t slot) {
    if (!context.world || slot >= missile_slot_count) return nullptr;
    MissileSlot& m = context.world->missiles[slot];
    return (m.live & 1) ? &m : nullptr;
}

float typeSpeed(const World& world, std::int16_t type) {
    return type >= 0 && static_cast<std::size_t>(type) < world.missile_flight.size() ? world.missile_flight[static_cast<std::size_t>(type)].speed
                                                                                    : 0.0f;
}

const MissileTableRow* typeRow(const World& world, std::int16_t type) {
    return type >= 0 && static_cast<std::size_t>(type) < world.missile_table.size() ? &world.missile_table[static_cast<std::size_t>(type)]
                                                                                   : nullptr;
}

std::int32_t elapsed(const SimContext& context, const MissileSlot& m) { return worldTick(context) - m.state_tick; }

void noTurning(MissileSlot& m) {
    m.turn_command_x = 0;
    m.turn_command_y = 0;
}

bool selectable(const ModelNode* node) { return node && !node->massless && !node->knocked_out; }

bool componentStillSelectable(const GameObject& o, std::uint16_t component) {
    if (component == 0xFFFF) return true;
    return component < o.components.size() && component < std::max<std::int16_t>(o.component_count, 0) &&
           selectable(o.components[component]);
}

// Where the missile aims on an object: its targeted component's node, else its centre (the HUD's
// aim points, which follow a part's attachments, are not built yet).
Vec3 aimPointOnObject(const GameObject& o, std::uint16_t component) {
    if (component == 0xFFFF || component >= o.components.size() || !o.components[component]) return o.current.position;
    return o.components[component]->world_position;
}

void changeToFlightState(const SimContext& context, std::uint8_t slot, MissileSlot& m) {
    const MissileTableRow* row = typeRow(*context.world, m.missile_type);
    setMissileState(context, slot, row ? row->flight_state : missile_state_spent);
}

void seekTarget(const SimContext& context, std::uint8_t slot, MissileSlot& m) {
    World& world = *context.world;
    const Vec3 here = m.object.current.position;
    const Vec3 z = m.object.current.axes.column(2);
    for (int pass = 0; pass < 2; ++pass) {
        float cone_best = std::numeric_limits<float>::infinity(), any_best = cone_best;
        std::optional<std::pair<std::uint16_t, std::uint16_t>> cone_pick, any_pick;
        auto consider = [&](std::uint16_t s, std::uint16_t component, Vec3 at) {
            const Vec3 d = at - here;
            const float dd = dot(d, d);
            if (dd < any_best) any_best = dd, any_pick = std::pair{s, component};
            if (dd > 0 && dot(z, d) / std::sqrt(dd) > 0.7f && dd < cone_best) cone_best = dd, cone_pick = std::pair{s, component};
        };
        const std::size_t count = std::min<std::size_t>(world.object_count, object_slot_count);
        for (std::size_t k = 0; k <= count; ++k) {
            const std::size_t s = k < count ? k : object_slot_count - 1;
            if (k == count && count == object_slot_count) break;
            const GameObject& o = world.objects[s];
            if (((o.flags & 0x2) != 0) != (pass == 1)) continue;
            if (o.side == m.object.side || (o.flags & live_ship_mask) != 0x200) continue;
            bool any_component = false;
            for (std::size_t c = 0; c < o.components.size() && c < std::size_t(std::max<std::int16_t>(o.component_count, 0)); ++c)
                if (selectable(o.components[c])) {
                    any_component = true;
                    consider(static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(c), o.components[c]->world_position);
                }
            if (!any_component) consider(static_cast<std::uint16_t>(s), 0xFFFF, o.current.position);
        }
        const auto pick = cone_pick ? cone_pick : any_pick;
        if (pick) {
            m.target_slot = pick->first;
            m.target_component = pick->second;
            steerMissile(context, slot);
            return;
        }
    }
    m.throttle = 1.0f;
    noTurning(m);
}

}  // namespace

std::optional<std::int16_t> missileBaseType(const SimContext& context, std::int16_t type) {
    if (type < 0 || !context.world) return std::nullopt;
    if (type < 11) return type;
    const auto& bases = context.world->mod_missile_bases;
    const std::size_t index = static_cast<std::size_t>(type - 11);
    if (index >= bases.size() || bases[index] < 0) return std::nullopt;
    return bases[index];
}

std::int32_t damageKindOfMissileType(const SimContext& context, std::int16_t type) {
    if (type < 0) type = 0;
    return missileBaseType(context, type) == std::optional<std::int16_t>(0) ? static_cast<std::int32_t>(DamageKind::screamer)
                                                                            : static_cast<std::int32_t>(DamageKind::missile);
}

void setMissileState(const SimContext& context, std::uint8_t slot, std::int32_t state) {
    MissileSlot* m = liveMissile(context, slot);
    if (!m || state < 0 || state > 11) return;
    if (state == 0 || state == 1 || state == 11) m->state_tick = worldTick(context);
    if (state == 11) m->object.velocity = m->object.velocity + m->object.current.axes.column(2) * 50.0f;
    m->state = state;
    updateMissile(context, slot);
}

void steerMissile(const SimContext& context, std::uint8_t slot) {
    MissileSlot* mp = liveMissile(context, slot);
    if (!mp) return;
    MissileSlot& m = *mp;
    World& world = *context.world;
    const std::int16_t base = missileBaseType(context, m.missile_type).value_or(-1);
    auto lost = [&] {
        if (base == 6) {
            m.throttle = 1.0f;
            noTurning(m);
        } else {
            endMissileFlight(context, slot);
        }
    };
    if (m.target_slot >= object_slot_count) return lost();
    const GameObject& target = world.objects[m.target_slot];
    const std::uint32_t refuse = base == 5 ? 0x10000C40 : 0x10000D40;
    if (!(target.flags & 0x200) || (target.flags & refuse) || !componentStillSelectable(target, m.target_component)) return lost();
    const Vec3 here = m.object.current.position;
    Vec3 aim;
    if (m.chases_decoy && context.decoys && m.decoy < context.decoys->decoys.size() && context.decoys->decoys[m.decoy].live) {
        const Vec3 decoy = context.decoys->decoys[m.decoy].instance.origin;
        const Vec3 d = decoy - here;
        if (dot(d, d) < 1e6f) {
            endDecoy(*context.decoys, context, m.decoy);
            endMissileFlight(context, slot);
            return;
        }
        aim = d;
    } else {
        const Vec3 point = aimPointOnObject(target, m.target_component);
        const float speed = typeSpeed(world, m.missile_type);
        const Vec3 to = point - here;
        const float lead = speed > 0 ? std::sqrt(dot(to, to)) / speed : 0.0f;
        aim = point + target.current.axes.column(2) * (target.speed * lead) - here;
    }
    const float aa = dot(aim, aim);
    if (!(aa <= 1e12f)) return lost();
    const Vec3 x = m.object.current.axes.column(0), y = m.object.current.axes.column(1), z = m.object.current.axes.column(2);
    const float f = dot(aim, z);
    m.throttle = aa > 0 ? std::max(0.0f, f / std::sqrt(aa)) : 0.0f;
    if (f >= 0) {
        m.turn_command_x = std::clamp((-std::atan2(dot(aim, y), f) - 4 * m.turn_rate_x) * 5.729578f, -1.0f, 1.0f);
        m.turn_command_y = std::clamp((std::atan2(dot(aim, x), f) - 4 * m.turn_rate_y) * 5.729578f, -1.0f, 1.0f);
    } else {
        m.turn_command_x = 0;
        m.turn_command_y = dot(aim, x) >= 0 ? 1.0f : -1.0f;
    }
    m.object.roll_command = 0;
}

void updateMissile(const SimContext& context, std::uint8_t slot) {
    MissileSlot* mp = liveMissile(context, slot);
    if (!mp) return;
    MissileSlot& m = *mp;
    World& world = *context.world;
    const std::int32_t e = elapsed(context, m);
    switch (m.state) {
    case 0:
        if (e <= 49) {
            m.throttle = 2.0f;
            noTurning(m);
        } else {
            changeToFlightState(context, slot, m);
        }
        return;
    case 1:
        if (e < 50) {
            m.throttle = 0;
            noTurning(m);
            const float step = typeSpeed(world, m.missile_type) * 0.005f;
            const Vec3 push = m.object.current.axes.column(2) * step;
            m.object.velocity = e < 25 ? m.object.velocity + push : m.object.velocity - push;
        } else if (e < 100) {
            m.throttle = 1.0f;
            noTurning(m);
        } else {
            changeToFlightState(context, slot, m);
        }
        return;
    case 4:
    case 9:
        if (m.target_slot < object_slot_count) {
            const Vec3 d = world.objects[m.target_slot].current.position - m.object.current.position;
            if (dot(d, d) < 1e8f) {
                endMissileFlight(context, slot);
                return;
            }
        }
        [[fallthrough]];
    case 2: case 3: case 5: case 6: case 7: case 10:
        if (m.homes) {
            steerMissile(context, slot);
        } else {
            m.throttle = 1.0f;
            noTurning(m);
        }
        return;
    case 8: {
        if (!m.homes) {
            m.throttle = 1.0f;
            noTurning(m);
            return;
        }
        const bool alive = m.target_slot < object_slot_count &&
                           (world.objects[m.target_slot].flags & live_ship_mask) == 0x200 &&
                           componentStillSelectable(world.objects[m.target_slot], m.target_component);
        if (alive)
            steerMissile(context, slot);
        else
            seekTarget(context, slot, m);
        return;
    }
    case 11:
        m.throttle = 0;
        noTurning(m);
        if (e > 99) endMissileFlight(context, slot);
        return;
    default:
        return;
    }
}

std::optional<std::uint8_t> createMissile(const SimContext& context, std::uint16_t launcher, std::int16_t type,
                                          ModelInstance instance, const Pose& current, const Pose& previous) {
    if (!context.world || launcher >= object_slot_count) return std::nullopt;
    World& world = *context.world;
    const bool valid_type = type >= 0 && static_cast<std::size_t>(type) < 11 + world.mod_missile_bases.size();
    if (!valid_type) return std::nullopt;
    std::size_t slot = 0;
    while (slot < missile_slot_count && (world.missiles[slot].live & 1)) ++slot;
    if (slot == missile_slot_count) {
        releaseModelInstance(instance, *world.allocator);
        return std::nullopt;
    }
    const GameObject& owner = world.objects[launcher];
    MissileSlot& m = world.missiles[slot];
    m = MissileSlot{};
    GameObject& o = m.object;
    o.instance = instance;
    o.has_instance = instance.nodes.count > 0 ? 1 : 0;
    o.flags = 0x106;
    o.side = owner.side;
    o.velocity = owner.velocity;
    o.radius = instance.radius;
    o.bounds_min = instance.bounds_min;
    o.bounds_max = instance.bounds_max;
    o.current.position = current.position;
    o.current.axes = current.axes;
    o.previous.position = previous.position;
    o.previous.axes = previous.axes;
    o.drawn = current;
    o.random_percent = static_cast<std::int32_t>(nextRandom15(context) % 100);
    o.linked_slots = {-1, -1};
    const std::optional<std::int16_t> base = missileBaseType(context, type);
    m.homes = base == std::optional<std::int16_t>(0) && launcher < world.player_ship_count ? 0 : 1;
    m.launcher_generation = world.object_generations[launcher];
    m.state = 0;
    m.state_tick = 0;
    m.launcher_slot = launcher;
    m.missile_type = type;
    m.target_slot = 0xFFFF;
    m.target_component = 0xFFFF;
    m.live = 1;
    m.in_flight = 1;
    m.next = world.first_missile;
    world.first_missile = static_cast<std::uint16_t>(0x100 | slot);
    return static_cast<std::uint8_t>(slot);
}

void pushMissileTrailCue(const SimContext& context, std::uint8_t slot) {
    MissileSlot* m = liveMissile(context, slot);
    if (!m || !context.cues) return;
    if (m->missile_type >= 11 && !missileBaseType(context, m->missile_type)) return;
    const GameObject& o = m->object;
    const Vec3 start = frameToWorld(Pose{o.current.position, o.current.axes}, vec3(o.bounds_max.x, o.bounds_max.y, o.bounds_min.z));
    TrailStartedCue cue;
    cue.start = std::array<float, 3>{start.x, start.y, start.z};
    cue.start_tick = static_cast<std::uint32_t>(worldTick(context));
    cue.trail_kind = m->missile_type;
    cue.slot = slot;
    cue.trail = context.cues->next_trail;
    pushDrawingCue(context.cues, cue);
    m->trail = static_cast<std::int32_t>(cue.trail);
}

void raiseMissileAdded(const SimContext& context, std::uint8_t slot) {
    MissileSlot* m = liveMissile(context, slot);
    if (!m || !hookEnabled(context.world->hook_gate, hook::missile_added)) return;
    struct {
        std::uint8_t slot;
        ObjectHandle launcher;
    } arguments{slot, {}};
    if (m->launcher_slot < object_slot_count && context.world->object_generations[m->launcher_slot] == m->launcher_generation)
        arguments.launcher = objectHandle(*context.world, m->launcher_slot);
    HookCall call{context.world->hook_gate, hook::missile_added, &arguments, nullptr, nullptr, &context};
    dispatchHook(call);
}

void setMissileModelSource(SubModelLoader* loader, const InstanceBuildOptions* options) {
    missile_loader = loader;
    missile_options = options;
}

const InstanceBuildOptions* missileModelOptions() { return missile_options; }

ModelInstance buildMissileModel(const SimContext& context, std::string_view file) {
    if (!missile_loader || !context.world) return {};
    const auto loaded = missile_loader->loadSubModel(file);
    if (!loaded || !loaded->model || !loaded->render_data) return {};
    static const InstanceBuildOptions no_options;
    auto built = buildModelInstance(*context.world->allocator, *loaded->model, *loaded->render_data,
                                    missile_options ? *missile_options : no_options, 0);
    if (!built) return {};
    for (std::uint64_t n = 0; n < built->nodes.count; ++n) {
        animateModelNode(*built, n, 0);
        built->nodes.items[n].previous_transform = built->nodes.items[n].transform;
    }
    recentreModelInstance(*built, *loaded->model);
    return *built;
}

void continueLaunchTurretMissile(HookCall& call) {
    if (call.context) launchTurretMissile(*call.context, *static_cast<const TurretLaunchRecord*>(call.arguments));
}

bool launchTurretMissile(const SimContext& context, const TurretLaunchRecord& launch) {
    if (!context.world) return false;
    World& world = *context.world;
    if (takeHook(world.hook_gate, hook_missile_launch_turret)) {
        TurretLaunchRecord record = launch;
        HookCall call{world.hook_gate, hook_missile_launch_turret, &record, nullptr, &continueLaunchTurretMissile, &context};
        dispatchHook(call);
        return false;
    }
    if (launch.launcher >= object_slot_count || !launch.turret) return false;
    GameObject& launcher = world.objects[launch.launcher];
    if ((launcher.flags & 0x10000) || launcher.has_instance != 1) return false;
    bool free_slot = false;
    for (const MissileSlot& m : world.missiles) free_slot = free_slot || !(m.live & 1);
    if (!free_slot) return false;
    const auto now = nodeWorldFrame(launcher.instance, Pose{launcher.current.position, launcher.current.axes}, *launch.turret,
                                    launch.node, true);
    const auto before = nodeWorldFrame(launcher.instance, Pose{launcher.previous.position, launcher.previous.axes},
                                       *launch.turret, launch.node, false);
    if (!now || !before) return false;
    ModelInstance model = buildMissileModel(context, "01_vovivoru.shp");
    if (model.nodes.count == 0) return false;
    const auto slot = createMissile(context, launch.launcher, 0, model, *now, *before);
    if (!slot) return false;
    pushMissileTrailCue(context, *slot);
    setMissileState(context, *slot, missile_state_boost);
    MissileSlot& m = world.missiles[*slot];
    m.target_slot = launch.target_slot;
    m.target_component = launch.target_component < 0 ? 0xFFFF : static_cast<std::uint16_t>(launch.target_component);
    raiseMissileAdded(context, *slot);
    return true;
}

void updateMissiles(const SimContext& context, float phase) {
    if (!context.world) return;
    World& world = *context.world;
    const std::int32_t tick = worldTick(context);
    forEachLiveMissile(world, [&](std::uint8_t slot, MissileSlot& m) {
        m.moved = 0;
        updateMissile(context, slot);
        if (!(m.live & 1)) return;
        const MissileTableRow* row = typeRow(world, m.missile_type);
        if (row && tick - m.state_tick >= row->time_limit) {
            endMissileFlight(context, slot);
            return;
        }
        const std::int32_t family = missileFamily(m.missile_type, context);
        const bool harmless = family == 7 || family == 2;
        const std::int32_t kind = damageKindOfMissileType(context, m.missile_type);
        const Vec3 from = m.object.drawn.position, to = m.object.current.position;
        bool ended = false;
        const std::size_t count = std::min<std::size_t>(world.object_count, object_slot_count);
        for (std::size_t k = 0; k <= count && !ended; ++k) {
            if (k == count && count == object_slot_count) break;
            const std::uint16_t s = static_cast<std::uint16_t>(k < count ? k : object_slot_count - 1);
            GameObject& o = world.objects[s];
            if (o.ship_type >= 256 && (!context.ship_tables || o.ship_type - 256 >= context.ship_tables->mod_ship_types.size())) continue;
            if ((o.flags & 0x4) || s == m.launcher_slot) continue;
            if ((o.flags & 0x2) && o.has_instance) {
                SegmentQuery query;
                query.from = from;
                query.to = to;
                query.reach_squared = dot(to - from, to - from);
                segmentHitsBoxTree(o.instance, Pose{o.current.position, o.current.axes}, query);
                if (!query.hit) continue;
                if (!harmless && row) {
                    const auto frame = nodeWorldFrame(o.instance, Pose{o.current.position, o.current.axes}, *query.hit_node.instance,
                                                      query.hit_node.node, true);
                    const Vec3 point = frame ? frameToWorld(*frame, query.hit_point) : to;
                    spawnImpactEffects(context, s, ImpactHit{point, to - from, query.hit_node, std::nullopt}, 3);
                    damageComponent(context, s, query.hit_node, row->component_damage, m.launcher_slot, kind);
                }
                m.object.velocity = vec3(0, 0, 0);
                endMissileFlight(context, slot);
                ended = true;
                continue;
            }
            const Vec3 d = to - from;
            const float dd = dot(d, d);
            const float t = dd > 0 ? std::clamp(dot(o.drawn.position - from, d) / dd, 0.0f, 1.0f) : 0.0f;
            const Vec3 gap = from + d * t - o.drawn.position;
            if (!(dot(gap, gap) <= o.radius * o.radius)) continue;
            if (harmless) {
                endMissileFlight(context, slot);
                ended = true;
                continue;
            }
            const Vec3 entry = sphereEntryPoint(from, to, o.drawn.position, o.radius);
            const Quadrant quadrant = quadrantInFrame(o, o.drawn, entry);
            if (o.shields.values[static_cast<std::size_t>(quadrant)] < 0 || o.invulnerability == 4) {
                const auto box = o.has_instance ? segmentHitsNodeBoxes(o, from, to, true) : std::nullopt;
                if (!box) continue;  // through the sphere past the boxes: it flies on
                const Vec3 point = from + d * *box;
                if (row) damageObjectArmor(context, s, quadrant, row->armour_damage, m.launcher_slot, kind);
                hitSound(context, s, point);
                m.object.velocity = vec3(0, 0, 0);
                endMissileFlight(context, slot);
                ended = true;
                continue;
            }
            if (row && row->shield_damage > 0) {
                if (absorbedByPlayer(context, s, quadrant, row->shield_damage)) {
                    m.object.velocity = vec3(0, 0, 0);
                    endMissileFlight(context, slot);
                    ended = true;
                    continue;
                }
                damageObject(context, s, quadrant, row->shield_damage, row->armour_damage / row->shield_damage, m.launcher_slot, kind);
                if (!(o.flags & 0x100)) recordShieldHit(context, s, entry);
            }
            m.object.velocity = vec3(0, 0, 0);
            endMissileFlight(context, slot);
            ended = true;
        }
        if (ended) return;
        syncObjectPose(m.object, phase);
        m.moved = 1;
        if (m.homes && !m.chases_decoy && m.target_slot < object_slot_count) world.objects[m.target_slot].missile_closing = 1;
    });
}

}  // namespace engine
