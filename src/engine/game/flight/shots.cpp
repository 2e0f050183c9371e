#include "engine/game/flight/shots.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game/collision/box_tests.h"
#include "engine/game/collision/box_tree.h"
#include "engine/game/effects/effects.h"
#include "engine/game/flight/collisions.h"
#include "engine/game/flight/hits.h"
#include "engine/game/gameobj/guns.h"
#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/node_point_frame.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/sound_queue.h"
#include "formats/shp.h"

namespace engine {

namespace {

constexpr std::uint16_t hook_bullet_fire = 5;
constexpr std::uint32_t type_stalag = 69;
constexpr std::array<std::uint32_t, 16> heard_every{3, 4, 4, 3, 4, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 0};

float unit(const SimContext& context) { return float(nextRandom15(context)) / 32767.0f; }

const GunTableRow* gunRow(const World& world, std::uint32_t gun_type) {
    return gun_type < world.gun_table.size() ? &world.gun_table[gun_type] : nullptr;
}

// Whether the entry of the pair table the trigger selects names two guns.
bool pairRuleApplies(const GameObject& object) {
    if (object.trigger_word & 0x30) return false;
    if (!object.gun_pairs) return false;
    const std::uint32_t entry = object.gun_pairs[object.trigger_word & 7];
    return static_cast<std::int16_t>(entry >> 16) >= 0;
}

bool misfires(const SimContext& context, const GameObject& object) {
    if (object.gun_condition >= 0.9f) return false;
    return !(object.gun_condition + 0.1f >= unit(context));
}

// The object's own walk order: its slots below the count, then 399 once more.
template <typename Visit>
void visitSlots(const World& world, Visit&& visit) {
    const std::size_t count = std::min<std::size_t>(world.object_count, object_slot_count);
    for (std::size_t s = 0; s < count; ++s)
        if (!visit(static_cast<std::uint16_t>(s))) return;
    if (count < object_slot_count) visit(static_cast<std::uint16_t>(object_slot_count - 1));
}

bool validType(const SimContext& context, std::uint32_t ship_type) {
    if (ship_type < 256) return true;
    return context.ship_tables && ship_type - 256 < context.ship_tables->mod_ship_types.size();
}

float objectSpeed(const SimContext& context, const GameObject& o) {
    float speed = (o.flight_stats ? o.flight_stats->top_speed : 0.0f) * o.engine_charge_rate * o.speed_scale;
    if (o.invulnerability == 0) speed *= o.engine_condition;
    (void)context;
    return speed;
}

void listCandidates(const SimContext& context, ShotRecord& shot, std::uint16_t owner, std::uint32_t family,
                    std::int32_t life) {
    World& world = *context.world;
    const GameObject& shooter = world.objects[owner];
    const Vec3 v = shot.velocity;
    const float vv = dot(v, v);
    if (!(vv > 0)) return;
    // Velocity is per step of four ticks, life in ticks: the shot flies life / 4 steps.
    const float steps = float(life) / 4.0f;
    const float extra = family == 14 ? 3000.0f : family == 13 ? 1200.0f : 0.0f;
    const bool stalag_inside = world.player_inside_stalag == 1 && baseTypeOf(context, shooter.ship_type) == type_stalag;
    visitSlots(world, [&](std::uint16_t slot) {
        if (shot.candidate_count >= shot.candidates.size()) return false;
        const GameObject& o = world.objects[slot];
        if (!validType(context, o.ship_type) || (o.flags & 0x4)) return true;
        if (slot == owner && !stalag_inside) return true;
        const Vec3 s = o.current.position - shot.current;
        const float t = std::clamp(dot(s, v) / vv, 0.0f, steps);
        const float reach = t * objectSpeed(context, o) + o.radius + extra;
        const Vec3 miss = v * t - s;
        if (!(dot(miss, miss) < reach * reach)) return true;
        if ((o.flags & 0x2) && o.has_instance) {
            collectShotParts(o.instance, Pose{o.current.position, o.current.axes}, shot.current,
                             shot.current + (v - o.velocity) * steps, shot, slot, false);
        } else {
            shot.candidates[shot.candidate_count++] = ShotCandidate{slot, 0, 0};
        }
        return true;
    });
}

void switchFlash(World& world, std::uint16_t index, bool players) {
    if (world.every_shot_light & 1) return;
    FlashLightRing& ring = world.flash_light_rings[players ? 0 : 1];
    ring.turn ^= 1;
    FlashLightEntry& entry = ring.entries[ring.turn];
    if (entry.used && entry.shot_index < shot_count) world.shots[entry.shot_index].flash = ShotFlash{};
    entry.shot_index = static_cast<std::uint8_t>(index);
    entry.used = 1;
}

bool nodeOrAncestorAnimates(const ModelInstance& instance, std::uint64_t node) {
    for (std::uint64_t k = 0, j = node; k <= instance.nodes.count && j < instance.nodes.count; ++k) {
        const ModelNode& n = instance.nodes.items[j];
        if (n.animated) return true;
        if (!n.has_parent) break;
        j = n.parent;
    }
    return false;
}

void collectParts(const ModelInstance& root, const ModelInstance& instance, const Pose& pose, Vec3 from, Vec3 to,
                  ShotRecord& shot, std::uint16_t slot, bool moving) {
    if (!segmentHitsBox(instanceBounds(instance, pose), from, to)) return;
    const std::span<const ModelNode> nodes(instance.nodes.items, instance.nodes.count);
    for (std::uint64_t j = 0; j < instance.nodes.count; ++j) {
        const ModelNode& node = instance.nodes.items[j];
        if (node.massless) continue;  // a node not shown
        const bool node_moving = moving || nodeOrAncestorAnimates(instance, j);
        const Pose node_pose = composeFrameWith(nodeMatrixUpChain(nodes, j, true), pose);
        const formats::ModelPart* part =
            instance.model && j < instance.model->parts.size() ? &instance.model->parts[j] : nullptr;
        if (shot.candidate_count < shot.candidates.size() && part && !part->tree_nodes.empty()) {
            bool listed = node_moving;
            if (!listed) {
                const formats::ShpTreeNode& root_box = part->tree_nodes[0];
                OrientedBox box;
                const formats::ShpVec3 c = root_box.centre(), h = root_box.halfExtents();
                box.centre = vec3(c.x, c.y, c.z);
                box.half_sizes = vec3(h.x, h.y, h.z);
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 3; ++k) box.orientation.m[r][k] = root_box.axis(r, k);
                listed = segmentHitsBox(box, frameToLocal(node_pose, from), frameToLocal(node_pose, to));
            }
            if (listed) {
                const auto place = nthModelPartOf(root, instance, j);
                if (place && *place <= 0xFFFF)
                    shot.candidates[shot.candidate_count++] = ShotCandidate{slot, static_cast<std::uint16_t>(*place), 1};
            }
        }
        auto visit = [&](const HungModel& hung) {
            if (hung.node != j) return;
            collectParts(root, *hung.instance, attachmentWorldFrame(nodes, hung, pose, true), from, to, shot, slot, node_moving);
        };
        forEachHungModel(instance, visit);
    }
}

bool countPlaces(const ModelInstance& instance, const ModelInstance& holder, std::uint64_t node, std::uint32_t& place) {
    for (std::uint64_t j = 0; j < instance.nodes.count; ++j) {
        if (&instance == &holder && j == node) return true;
        ++place;
        bool found = false;
        forEachHungModel(instance, [&](const HungModel& hung) {
            if (!found && hung.node == j) found = countPlaces(*hung.instance, holder, node, place);
        });
        if (found) return true;
    }
    return false;
}

bool findPlace(const ModelInstance& instance, std::uint32_t& remaining, PartAt& out) {
    for (std::uint64_t j = 0; j < instance.nodes.count; ++j) {
        if (remaining == 0) {
            out = PartAt{&instance, j};
            return true;
        }
        --remaining;
        bool found = false;
        forEachHungModel(instance, [&](const HungModel& hung) {
            if (!found && hung.node == j) found = findPlace(*hung.instance, remaining, out);
        });
        if (found) return true;
    }
    return false;
}

// The point of segment a-b nearest to c, as a fraction of the way.
float closestFraction(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 d = b - a;
    const float dd = dot(d, d);
    return dd > 0 ? std::clamp(dot(c - a, d) / dd, 0.0f, 1.0f) : 0.0f;
}

void applyShieldHit(const SimContext& context, ShotRecord& shot, std::uint16_t slot, Quadrant quadrant, Vec3 point,
                    const GunTableRow& row, float scale) {
    GameObject& o = context.world->objects[slot];
    const std::int32_t tick = worldTick(context);
    if (o.cloak.cloak_active) o.cloak.cloak_hit_tick = tick;
    shot.end_tick = -1;
    if (!(o.flags & 0x8000000) && row.shield_damage > 0) {
        const float damage = row.shield_damage * scale;
        if (absorbedByPlayer(context, slot, quadrant, damage)) {
            if (!(o.flags & 0x100)) recordShieldHit(context, slot, point);
            return;
        }
        damageObject(context, slot, quadrant, damage, row.hull_damage / row.shield_damage, shot.owner,
                     static_cast<std::int32_t>(DamageKind::bullet));
    }
    if (!(o.flags & 0x100)) recordShieldHit(context, slot, point);
}

// Tests a shot's path against its candidates; true when the shot ended on a hit.
void testShotHits(const SimContext& context, ShotRecord& shot, std::uint32_t family) {
    World& world = *context.world;
    const GunTableRow* row = gunRow(world, shot.gun_type);
    if (!row) return;
    const Vec3 from = shot.previous, to = shot.current;
    const float extra = family == 14 ? 3000.0f : family == 13 ? 1200.0f : 0.0f;
    std::size_t i = 0;
    while (i < shot.candidate_count && shot.end_tick != -1) {
        const ShotCandidate candidate = shot.candidates[i];
        if (candidate.slot >= object_slot_count) {
            ++i;
            continue;
        }
        GameObject& o = world.objects[candidate.slot];
        if (!validType(context, o.ship_type)) {
            ++i;
            continue;
        }
        const float t = closestFraction(from, to, o.drawn.position);
        const Vec3 nearest = from + (to - from) * t;
        const float reach = o.radius + extra;
        const Vec3 off = nearest - o.drawn.position;
        if (!(dot(off, off) <= reach * reach)) {
            if (t == 0) {
                // Already behind the shot: dropped for the rest of its flight.
                std::copy(shot.candidates.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                          shot.candidates.begin() + shot.candidate_count, shot.candidates.begin() + static_cast<std::ptrdiff_t>(i));
                --shot.candidate_count;
            } else {
                ++i;
            }
            continue;
        }
        const float scale =
            candidate.slot < world.player_ship_count && (family == 11 || family == 12) ? 2.5f : 1.0f;
        if (!(o.flags & 0x2)) {
            const Quadrant quadrant = quadrantInFrame(o, o.drawn, sphereEntryPoint(from, to, o.drawn.position, reach));
            if (family == 13 || family == 14) {
                applyShieldHit(context, shot, candidate.slot, quadrant, nearest, *row, 1.0f);
                return;
            }
            if (o.shields.values[static_cast<std::size_t>(quadrant)] <= 0 || o.invulnerability == 4 || o.invulnerability == 5) {
                const auto box = o.has_instance ? segmentHitsNodeBoxes(o, from, to, false) : std::nullopt;
                if (!box) return;  // it flies on and tests nothing more this update
                const Vec3 hit = from + (to - from) * *box;
                damageObjectArmor(context, candidate.slot, quadrant, row->hull_damage * scale, shot.owner,
                                  static_cast<std::int32_t>(DamageKind::bullet));
                hitSound(context, candidate.slot, hit);
                spawnSparks(context, 2, hit, from - to, o.velocity * 0.25f, hull_hit_sparks);
                shot.end_tick = -1;
                return;
            }
            applyShieldHit(context, shot, candidate.slot, quadrant, nearest, *row, scale);
            return;
        }
        // A model_collision object: its run of parts is tested together.
        std::size_t end = i;
        while (end < shot.candidate_count && shot.candidates[end].slot == candidate.slot) ++end;
        if (!o.has_instance || !segmentHitsBox(instanceBounds(o.instance, Pose{o.current.position, o.current.axes}), from, to)) {
            i = end;
            continue;
        }
        std::optional<SegmentQuery> last;
        for (std::size_t k = i; k < end; ++k) {
            const auto part = nthModelPart(o.instance, shot.candidates[k].part);
            if (!part) continue;
            const auto frame = nodeWorldFrame(o.instance, Pose{o.current.position, o.current.axes}, *part->instance,
                                              part->node, true);
            if (!frame) continue;
            const float f = closestFraction(from, to, frame->position);
            const Vec3 gap = from + (to - from) * f - frame->position;
            const ModelNode& hit_node = part->instance->nodes.items[part->node];
            const float node_radius = hit_node.meshes.empty() ? part->instance->radius : hit_node.meshes.front().radius;
            if (!(dot(gap, gap) <= node_radius * node_radius)) continue;
            SegmentQuery query;
            query.from = from;
            query.to = to;
            query.reach_squared = dot(to - from, to - from);
            segmentHitsHull(query, NodeRef{part->instance, part->node}, *frame);
            if (query.hit) last = query;
        }
        if (!last) {
            i = end;
            continue;
        }
        shot.end_tick = -1;
        const NodeRef node = last->hit_node;
        const auto frame = nodeWorldFrame(o.instance, Pose{o.current.position, o.current.axes}, *node.instance, node.node, true);
        const Vec3 point = frame ? frameToWorld(*frame, last->hit_point) : to;
        if (node.instance->nodes.items[node.node].forcefield) recordForcefieldHit(context, candidate.slot, node, std::nullopt);
        const std::uint32_t type = baseTypeOf(context, o.ship_type);
        const bool style5 = (type >= 240 && type <= 243) || (type >= 121 && type <= 127) || (type >= 133 && type <= 139);
        spawnImpactEffects(context, candidate.slot, ImpactHit{point, from - to, node, std::nullopt}, style5 ? 5 : 3);
        if (family == 13 || family == 14) {
            if (effectsOn(context)) {
                spawnSparks(context, family == 13 ? 0 : 4, point, from - to, vec3(0, 0, 0), heavy_part_hit_sparks);
                PositionedSoundCommand sound;
                sound.row = 11;
                sound.emitter_class = 3;
                sound.start_tick = worldTick(context);
                sound.placement.position = {point.x, point.y, point.z};
                pushSoundCommand(context.sounds, sound);
            }
            return;
        }
        spawnSparks(context, 1, point, from - to, vec3(0, 0, 0), part_hit_sparks);
        damageComponent(context, candidate.slot, node, row->hull_damage, shot.owner, static_cast<std::int32_t>(DamageKind::bullet));
        if (o.cloak.cloak_active) o.cloak.cloak_hit_tick = worldTick(context);
        return;
    }
}

}  // namespace

std::uint32_t gunFamily(const SimContext& context, std::uint32_t gun_type) {
    static constexpr std::span<const std::uint8_t> none;
    const auto family = gunClass(gun_type, context.ship_tables ? std::span<const std::uint8_t>(context.ship_tables->mod_gun_bases) : none);
    return family && *family < 15 ? *family : 15;
}

std::optional<std::uint32_t> nthModelPartOf(const ModelInstance& root, const ModelInstance& holder, std::uint64_t node) {
    std::uint32_t place = 0;
    if (countPlaces(root, holder, node, place)) return place;
    return std::nullopt;
}

std::optional<PartAt> nthModelPart(const ModelInstance& root, std::uint32_t place) {
    PartAt out;
    std::uint32_t remaining = place;
    if (findPlace(root, remaining, out)) return out;
    return std::nullopt;
}

void collectShotParts(const ModelInstance& instance, const Pose& pose, Vec3 from, Vec3 to, ShotRecord& shot,
                      std::uint16_t slot, bool moving) {
    collectParts(instance, instance, pose, from, to, shot, slot, moving);
}

void fireDueGuns(const SimContext& context, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count || !context.clock) return;
    World& world = *context.world;
    GameObject& object = world.objects[slot];
    if (!object.guns) return;
    const std::int32_t t = worldTick(context);
    const std::size_t count = std::min<std::uint64_t>(object.guns_count, object.gun_count ? object.gun_count : object.guns_count);
    float demand = 0;
    for (std::size_t g = 0; g < count; ++g) {
        const GunMount& gun = object.guns[g];
        const GunTableRow* row = gunRow(world, gun.gun_type);
        // Counted as firing counts a held trigger: hold_until past the tick.
        if (gun.mode == 0 && row && row->kind == 0 && gun.hold_until > t && gun.next_fire <= t)
            demand += float(row->energy_per_shot);
    }
    if (object.flags & 0x200000) return;
    const float energy = object.gun_energy;
    bool pair_marked = false;
    for (std::size_t g = 0; g < count; ++g) {
        GunMount& gun = object.guns[g];
        if (!(gun.hold_until > t) || gun.mode > 2) continue;
        const GunTableRow* row = gunRow(world, gun.gun_type);
        if (!row) continue;
        const std::uint32_t family = gunFamily(context, gun.gun_type);
        bool heard = slot == world.player_slot || gun.heard_counter == 0;
        if (row->kind == 0 || row->kind == 1) {
            const std::uint32_t n = heard_every[family] < 2 ? 1 : heard_every[family];
            gun.heard_counter = static_cast<std::int32_t>((std::uint32_t(gun.heard_counter) + 1) % n);
        }
        const std::int32_t refire = object.aim_assist != 0 ? row->refire_interval * 135 / 100 : row->refire_interval;
        const MountRef mount{gun.instance, gun.node, gun.muzzle};
        auto pairAllows = [&]() {
            if (!pairRuleApplies(object)) return true;
            if (gun.pair_side != object.pair_turn) return false;
            pair_marked = true;
            return true;
        };
        if (gun.mode == 2) {
            if (gun.next_fire <= t && object.rounds > 0) {
                gun.next_fire = t + refire;
                if (!pairAllows()) continue;
                fireGuns(context, slot, mount, gun.gun_type, heard);
                if (gun.instance) updateNodeEmitters(context, slot, *gun.instance, gun.node);
                --object.rounds;
            }
            continue;
        }
        if (gun.mode != 0 || gun.next_fire > t) continue;
        gun.next_fire = t + refire;
        if (row->kind == 0) {
            if (demand >= energy) continue;
            if (!pairAllows() || misfires(context, object)) continue;
            fireGuns(context, slot, mount, gun.gun_type, heard);
            object.gun_energy -= float(row->energy_per_shot);
        } else if (row->kind == 1) {
            if (object.rounds <= 0) continue;
            if (!pairAllows() || misfires(context, object)) continue;
            fireGuns(context, slot, mount, gun.gun_type, heard);
            --object.rounds;
        }
    }
    if (pair_marked) object.pair_turn ^= 1;
}

void continueFireGuns(HookCall& call) {
    const auto& r = *static_cast<const BulletFireRecord*>(call.arguments);
    if (call.context) fireGuns(*call.context, r.owner, r.mount, r.gun_type, r.heard != 0);
}

void fireGuns(const SimContext& context, std::uint16_t owner, const MountRef& mount, std::uint8_t gun_type, bool heard) {
    if (!context.world) return;
    World& world = *context.world;
    if (takeHook(world.hook_gate, hook_bullet_fire)) {
        BulletFireRecord record{mount, owner, gun_type, static_cast<std::uint8_t>(heard ? 1 : 0), 0};
        HookCall call{world.hook_gate, hook_bullet_fire, &record, nullptr, &continueFireGuns, &context};
        dispatchHook(call);
        return;
    }
    // A handler may hand back what no gun is: a slot past the table or a gun type no table holds.
    if (owner >= object_slot_count || gun_type == 0) return;
    const std::uint32_t first_family = gunFamily(context, gun_type);
    if (first_family == 15) return;
    GameObject& object = world.objects[owner];
    if (object.has_instance != 1 || !mount.instance || !mount.muzzle) return;
    std::size_t index = 0;
    while (index < shot_count && world.shots[index].live == 1) ++index;
    if (index == shot_count) return;
    if (first_family == 11 && nextRandom15(context) % 5 < 2) gun_type = 13;
    const std::uint32_t family = gunFamily(context, gun_type);
    const auto muzzle = nodePointFrame(object.instance, Pose{object.current.position, object.current.axes}, *mount.instance,
                                       mount.node, *mount.muzzle);
    if (!muzzle) return;
    const GunTableRow* row = gunRow(world, gun_type);
    if (!row) return;
    const std::int32_t tick = worldTick(context);
    ShotRecord& shot = world.shots[index];
    shot = ShotRecord{};
    shot.live = 1;
    shot.gun_type = gun_type;
    shot.birth_tick = tick;
    shot.previous = shot.current = shot.drawn = muzzle->position;
    shot.owner = owner;
    shot.owner_side = object.side;
    // The flash light at the muzzle.
    switchFlash(world, static_cast<std::uint16_t>(index), owner == world.player_slot);
    const bool hostile = object.side == 1 && owner != world.player_slot;
    shot.flash.colour = hostile ? std::array<float, 3>{1.0f, 0.5f, 0.0f} : std::array<float, 3>{0.0f, 0.5f, 1.0f};
    shot.flash.position = muzzle->position;
    shot.flash.reach = 1000.0f;
    shot.flash.kind = 2;
    shot.flash.on = 1;
    std::int32_t life = row->shot_life;
    if (family == 11) {
        const double scaled = double(life) * (0.2 + 0.8 * double(unit(context)));
        life = scaled >= double(std::numeric_limits<std::int32_t>::max()) ? std::numeric_limits<std::int32_t>::max()
               : scaled <= double(std::numeric_limits<std::int32_t>::min()) ? std::numeric_limits<std::int32_t>::min()
                                                                             : static_cast<std::int32_t>(scaled);
    }
    shot.end_tick = tick + life;
    Vec3 velocity = muzzle->axes.column(2) * row->shot_speed;
    if (family == 11) {
        Mat3 turn = matrixFromAngles((unit(context) - 0.5f) * 0.12f, (unit(context) - 0.5f) * 0.12f,
                                     (unit(context) - 0.5f) * 0.12f);
        velocity = rotateByRows(turn, velocity);
    }
    shot.velocity = velocity;
    if (heard && row->bank_sound >= 0 && row->bank_sound <= 75 && context.sounds) {
        PositionedSoundCommand sound;
        sound.row = static_cast<std::uint8_t>(row->bank_sound);
        sound.emitter_class = family == 13 || family == 14 ? 4 : owner == world.player_slot ? 1 : 0;
        sound.start_tick = tick;
        sound.placement.position = {shot.current.x, shot.current.y, shot.current.z};
        pushSoundCommand(context.sounds, sound);
    }
    if (row->shot_speed > 0) listCandidates(context, shot, owner, family, life);
}

void updateShots(const SimContext& context, float phase) {
    if (!context.world) return;
    World& world = *context.world;
    const std::int32_t tick = worldTick(context);
    for (std::size_t index = 0; index < shot_count; ++index) {
        ShotRecord& shot = world.shots[index];
        if (shot.live != 1) continue;
        shot.drawn = shot.previous + (shot.current - shot.previous) * phase;
        const std::uint32_t family = gunFamily(context, shot.gun_type);
        const Vec3 path = shot.current - shot.previous;
        if (shot.end_tick != -1 && tick < shot.end_tick && dot(path, path) >= 1.0f) testShotHits(context, shot, family);
        if (shot.end_tick != -1 && tick < shot.end_tick) {
            shot.previous = shot.current;
            continue;
        }
        if (family == 11 && context.sounds) {
            PositionedSoundCommand sound;
            sound.row = 11;
            sound.start_tick = tick;
            sound.placement.position = {shot.current.x, shot.current.y, shot.current.z};
            pushSoundCommand(context.sounds, sound);
        }
        shot = ShotRecord{};
    }
}

std::optional<ShotPlacement> shotPlacement(const World& world, std::uint16_t index) {
    if (index >= shot_count || world.shots[index].live != 1) return std::nullopt;
    const ShotRecord& shot = world.shots[index];
    const float speed = std::sqrt(dot(shot.velocity, shot.velocity));
    return ShotPlacement{shot.drawn, speed > 0 ? shot.velocity * (1.0f / speed) : vec3(0, 0, 1)};
}

}  // namespace engine
