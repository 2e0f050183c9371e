#include "engine/game/flight/hits.h"

#include <algorithm>
#include <cmath>

#include "engine/game/effects/effects.h"
#include "engine/game/gameobj/components.h"
#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "engine/run/game_clock.h"
#include "engine/run/sound_queue.h"

namespace engine {

namespace {

std::int32_t tickOf(const SimContext& context) { return worldTick(context); }

PositionedSoundCommand effectSound(std::uint8_t row, std::uint8_t group, Vec3 at, std::int32_t tick) {
    PositionedSoundCommand sound;
    sound.row = row;
    sound.emitter_class = group;
    sound.volume = 1.0f;
    sound.start_tick = tick;
    sound.placement.position = {at.x, at.y, at.z};
    return sound;
}

}  // namespace

bool effectsOn(const SimContext& context) { return context.effects && context.effects->enabled; }

std::uint32_t nextRandom15(const SimContext& context) {
    return context.random ? static_cast<std::uint32_t>(nextRandom(*context.random) & 0x7FFF) : 0;
}

Vec3 sphereEntryPoint(Vec3 from, Vec3 to, Vec3 centre, float radius) {
    const Vec3 d = to - from;
    const float dd = dot(d, d);
    if (!(dd > 0)) return from;
    const Vec3 f = from - centre;
    const float b = dot(f, d), c = dot(f, f) - radius * radius;
    const float disc = b * b - dd * c;
    const float t = disc >= 0 ? (-b - std::sqrt(disc)) / dd : -b / dd;
    return from + d * std::clamp(t, 0.0f, 1.0f);
}

bool absorbedByPlayer(const SimContext& context, std::uint16_t slot, Quadrant quadrant, float absorb) {
    if (!context.world || slot != context.world->player_slot) return false;
    if (quadrant != Quadrant::fore && quadrant != Quadrant::aft) return false;
    const WorldServices& services = worldServices();
    float* absorber = services.shield_absorber ? services.shield_absorber(context, quadrant == Quadrant::aft) : nullptr;
    if (!absorber || !(*absorber > 0)) return false;
    *absorber -= absorb;
    if (*absorber > 0) return true;
    *absorber = 0;
    return false;
}

void recordShieldHit(const SimContext& context, std::uint16_t slot, Vec3 point) {
    if (!context.world || slot >= object_slot_count) return;
    GameObject& object = context.world->objects[slot];
    const auto& s = object.shields.values;
    if (s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0) return;
    const std::int32_t tick = tickOf(context);
    if (object.flags & 0x100) {
        // A shown cloak glows around the hit instead; its meshes' glow is the cloak upkeep's.
        if (object.cloak.cloak_active == 1) object.cloak.cloak_hit_tick = tick;
        return;
    }
    ShieldHitRecord* record = object.shield_hits;
    if (!record) return;
    spawnSparks(context, 3, point, point - object.drawn.position, object.velocity * 0.25f, hull_hit_sparks);
    ShieldHit& entry = record->ring[static_cast<std::size_t>(record->write_counter) % record->ring.size()];
    entry.drawn = object.drawn;
    entry.previous_position = object.previous.position;
    entry.position = point;
    entry.tick = tick;
    ++record->write_counter;
    record->last_hit_tick = tick;
    record->hit = 1;
}

void spawnSparks(const SimContext& context, std::uint8_t kind, Vec3 point, Vec3 direction, Vec3 base_velocity,
                 const SparkSet& set) {
    if (!context.effects || set.count == 0) return;
    const std::int32_t signed_kind = static_cast<std::int8_t>(static_cast<std::uint8_t>(kind << 5)) >> 5;
    if (signed_kind > 1 && !effectsOn(context)) return;
    const float yaw = std::atan2(direction.x, direction.z);
    const float pitch = std::atan2(direction.y, direction.x * std::sin(yaw) + direction.z * std::cos(yaw));
    for (std::uint16_t i = 0; i < set.count; ++i) {
        const float a = (float(nextRandom15(context)) / 32767.0f - 0.5f) * set.cone;
        const float b = (float(nextRandom15(context)) / 32767.0f - 0.5f) * set.cone;
        const float speed = (float(nextRandom15(context)) / 32767.0f - 0.5f) * set.spread + set.speed;
        const float y = yaw + a, p = pitch + b;
        const Vec3 d = vec3(std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p));
        addSpark(*context.effects, point, d * speed, base_velocity, static_cast<std::uint8_t>(kind & 7), tickOf(context));
    }
}

void hitSound(const SimContext& context, std::uint16_t slot, Vec3 point) {
    if (!context.sounds || !effectsOn(context) || !context.world) return;
    World& world = *context.world;
    const std::int32_t tick = tickOf(context);
    if (slot != world.player_slot) {
        pushSoundCommand(context.sounds, effectSound(14, 0, point, tick));
        return;
    }
    const GameObject& ship = world.objects[slot];
    static_assert(sizeof(std::int32_t) == 4);
    std::int32_t& last = world.last_hit_sound_tick;
    if (!(tick - last > 29)) return;
    last = tick;
    PositionedSoundCommand sound = effectSound(74, 4, ship.current.position + ship.current.axes.column(2) * 200.0f, tick);
    sound.owner = slot;
    sound.placement.velocity = {ship.velocity.x, ship.velocity.y, ship.velocity.z};
    const Vec3 z = ship.current.axes.column(2);
    sound.placement.direction = {z.x, z.y, z.z};
    sound.placement.has_direction = true;
    sound.placement.radius = ship.has_instance ? ship.instance.radius : 0.0f;
    pushSoundCommand(context.sounds, sound);
}

std::optional<float> segmentHitsNodeBoxes(const GameObject& object, Vec3 from, Vec3 to, bool first_hit) {
    if (!object.has_instance) return std::nullopt;
    const ModelInstance& instance = object.instance;
    std::optional<float> result;
    for (std::uint64_t j = 0; j < instance.nodes.count; ++j) {
        const ModelNode& node = instance.nodes.items[j];
        if (first_hit ? node.destroyed != 0 : node.massless != 0) continue;
        if (node.meshes.empty()) continue;
        const Mesh& mesh = node.meshes.front();
        const Pose pose{node.world_position, node.world_axes};
        const Vec3 a = frameToLocal(pose, from), b = frameToLocal(pose, to);
        const Vec3 d = b - a;
        float enter = 0, leave = 1;
        bool crossed = true;
        const float lo[3] = {mesh.bounds_min.x, mesh.bounds_min.y, mesh.bounds_min.z};
        const float hi[3] = {mesh.bounds_max.x, mesh.bounds_max.y, mesh.bounds_max.z};
        const float pa[3] = {a.x, a.y, a.z}, pd[3] = {d.x, d.y, d.z};
        for (int k = 0; k < 3 && crossed; ++k) {
            if (pd[k] == 0) {
                crossed = pa[k] >= lo[k] && pa[k] <= hi[k];
                continue;
            }
            float t0 = (lo[k] - pa[k]) / pd[k], t1 = (hi[k] - pa[k]) / pd[k];
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            crossed = enter <= leave;
        }
        if (!crossed) continue;
        result = enter;
        if (first_hit) break;
    }
    return result;
}

void continueDamageComponent(HookCall& call) {
    const auto& r = *static_cast<const ComponentDamageRecord*>(call.arguments);
    if (call.context) damageComponent(*call.context, r.slot, r.node, r.damage, r.attacker, r.kind);
}

void damageComponent(const SimContext& context, std::uint16_t slot, NodeRef ref, float damage, std::uint16_t attacker,
                     std::int32_t kind) {
    if (!context.world) return;
    World& world = *context.world;
    // A slot outside the table, a node outside its instance or an unknown kind runs nothing: a
    // script's handler may have handed them back.
    if (slot >= object_slot_count || kind < 0 || kind > 5 || !ref.instance || ref.node >= ref.instance->nodes.count)
        return;
    if (takeHook(world.hook_gate, hook::component_damage)) {
        ComponentDamageRecord record{slot, ref, damage, attacker, kind};
        HookCall call{world.hook_gate, hook::component_damage, &record, nullptr, &continueDamageComponent, &context};
        dispatchHook(call);
        return;
    }
    GameObject& object = world.objects[slot];
    auto& instance = const_cast<ModelInstance&>(*ref.instance);
    ModelNode& given = instance.nodes.items[ref.node];
    if ((object.flags & 0x200000) || kind == static_cast<std::int32_t>(DamageKind::collision) || (given.part_flags & 0x4))
        return;
    damage = damageByDifficulty(context, slot, kind, damage);
    if (!(object.flags & 0x40)) noteFriendlyFire(context, slot, attacker, kind, damage);
    ModelNode* node = &given;
    if (given.component_id != 0)
        for (std::uint64_t j = 0; j < instance.nodes.count; ++j) {
            ModelNode& n = instance.nodes.items[j];
            if (n.component_id == given.component_id && !n.destroyed && n.full_hit_points >= 1) {
                node = &n;
                break;
            }
        }
    const bool heavy_ok = damage >= 500 && ((given.part_flags & 0x200) || kind == 3 || kind == 4);
    if (node->full_hit_points != 0 && (node->full_hit_points < 2500 || heavy_ok)) {
        if (object.invulnerability != 5 && damage < 1000 && (object.flags & 0x4000)) damage *= 0.25f;
        const bool by_player = attacker < world.player_ship_count;
        bool is_protected = object.invulnerability == 2 || (object.invulnerability == 1 && !by_player);
        std::optional<std::size_t> listed;
        for (std::size_t c = 0; c < object.components.size() && c < std::size_t(std::max<std::int16_t>(object.component_count, 0)); ++c)
            if (object.components[c] == node) listed = c;
        if (!is_protected && listed) {
            const std::uint16_t mode = object.component_modes[*listed].protection;
            is_protected = mode == 2 || (mode == 1 && !by_player);
        }
        if (!is_protected || node->hit_points - damage >= 0) node->hit_points -= damage;
        object.last_attacker = attacker;
        if (node->hit_points < 0) {
            object.destroyed_component = 1;
            if (attacker == world.player_slot && object.side == 0 && (kind == 0 || kind == 2 || kind == 5))
                world.objects[world.player_slot].destroyed_friendly_part = 1;
        }
    }
    if (kind != 4) raiseShotAt(context, slot, attacker, std::nullopt);
    for (std::uint64_t j = 0; j < instance.nodes.count; ++j) {
        const ModelNode& n = instance.nodes.items[j];
        if (n.destroyed || !(n.part_flags & 0x2)) continue;
        const bool same = given.component_group != 0 ? n.component_group == given.component_group
                                                     : n.component_id == given.component_id;
        if (!same) continue;
        for (std::size_t c = 0; c < object.components.size() && c < std::size_t(std::max<std::int16_t>(object.component_count, 0)); ++c)
            if (object.components[c] == &n) raiseShotAt(context, slot, attacker, static_cast<std::uint8_t>(c));
        break;
    }
}

void spawnImpactEffects(const SimContext& context, std::uint16_t slot, const ImpactHit& hit, std::int32_t style) {
    if (!context.world || slot >= object_slot_count) return;
    const GameObject& object = context.world->objects[slot];
    if (style == 5) {
        if (context.sounds) pushSoundCommand(context.sounds, effectSound(71, 0, hit.point, tickOf(context)));
        if (context.effects) spawnEffectBurst(context, vec3(0, 0, 0), hit.direction, Pose{hit.point, object.current.axes});
    } else if (style == 3) {
        if ((object.flags & 0x4000) && !(object.flags & 0x40)) recordForcefieldHit(context, slot, hit.node, hit.surface);
        // The part's burst of particles is the effects' (their particle set is not reached here).
    }
}

void recordForcefieldHit(const SimContext& context, std::uint16_t slot, NodeRef ref, std::optional<std::uint64_t> surface) {
    if (!context.world || !context.node_lights || slot >= object_slot_count || !ref.instance ||
        ref.node >= ref.instance->nodes.count)
        return;
    World& world = *context.world;
    NodeLights& ring = *context.node_lights;
    GameObject& object = world.objects[slot];
    ModelNode& node = const_cast<ModelInstance*>(ref.instance)->nodes.items[ref.node];
    if (object.invulnerability == 5 || (node.forcefield && (object.flags & 0x40)) || node.meshes.empty()) return;
    const std::int32_t tick = tickOf(context);
    NodeLightRecord* record = nullptr;
    if (node.light_linked && node.light_index < node_light_count) {
        NodeLightRecord& linked = ring.records[node.light_index];
        if (linked.live && linked.node.instance == ref.instance && linked.node.node == ref.node) record = &linked;
    }
    if (!record) {
        const std::uint8_t index = ring.next;
        NodeLightRecord& taken = ring.records[index];
        if (taken.live && taken.node.instance && taken.node.node < taken.node.instance->nodes.count) {
            ModelNode& old = const_cast<ModelInstance*>(taken.node.instance)->nodes.items[taken.node.node];
            if (world.objects[taken.slot].has_instance && old.light_linked && old.light_index == index) {
                old.light_linked = 0;
                old.light_index = 0;
            }
        }
        taken = NodeLightRecord{};
        taken.node = ref;
        taken.slot = slot;
        taken.first_tick = tick;
        taken.sequence = ring.counter++;
        taken.forcefield = node.forcefield;
        taken.live = 1;
        node.light_index = index;
        node.light_linked = 1;
        ring.next = static_cast<std::uint8_t>(index >= node_light_count - 1 ? 0 : index + 1);
        record = &taken;
    }
    record->end_tick = tick + 200;
    record->hits[record->hit_counter % record->hits.size()] = ForcefieldHit{surface, tick};
    ++record->hit_counter;
}

}  // namespace engine
