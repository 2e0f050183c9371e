#include "engine/game/gameobj/damage.h"

#include <algorithm>

#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/gameobj/world_services.h"

namespace engine {

namespace {

bool validSlot(const SimContext& context, std::uint16_t slot) { return context.world && slot < object_slot_count; }
bool validQuadrant(Quadrant q) { return static_cast<std::uint8_t>(q) <= 3; }

bool isPlayersShip(const World& world, std::uint16_t slot) { return slot == world.player_slot; }
bool isOneOfPlayersShips(const World& world, std::uint16_t slot) { return slot < world.player_ship_count; }

float scaleByDifficulty(const SimContext& context, std::uint16_t slot, std::int32_t kind, float value) {
    if (!validSlot(context, slot)) return value;
    const World& world = *context.world;
    const GameObject& object = world.objects[slot];
    if (kind == static_cast<std::int32_t>(DamageKind::bullet) && object.side == 1)
        value *= context.difficulty == 0 ? 1.5f : context.difficulty == 2 ? 0.75f : 1.0f;
    if (isPlayersShip(world, slot)) value *= context.difficulty == 0 ? 0.375f : context.difficulty == 2 ? 0.75f : 0.5f;
    return value;
}

void shotAtUnlessMuted(const SimContext& context, std::uint16_t slot, std::uint16_t attacker) {
    const WorldServices& services = worldServices();
    if (services.shot_at_muted && services.shot_at_muted(context)) return;
    raiseShotAt(context, slot, attacker, std::nullopt);
}

}  // namespace

float damageByDifficulty(const SimContext& context, std::uint16_t slot, std::int32_t kind, float value) {
    if (!validSlot(context, slot)) return 0;
    HookGate* gate = context.world->hook_gate;
    if (takeHook(gate, hook::damage_by_difficulty)) {
        DamageByDifficultyRecord record{slot, kind, value};
        float result = 0;
        HookCall call{gate, hook::damage_by_difficulty, &record, &result, nullptr, &context};
        call.continuation = [](HookCall& c) {
            const auto& r = *static_cast<const DamageByDifficultyRecord*>(c.arguments);
            *c.result = scaleByDifficulty(*c.context, r.object, r.kind, r.value);
        };
        dispatchHook(call);
        return result;
    }
    return scaleByDifficulty(context, slot, kind, value);
}

ComputedDamage computeDamage(const SimContext& context, std::uint16_t slot, Quadrant, float value, std::uint16_t,
                             std::int32_t kind) {
    if (!validSlot(context, slot)) return {};
    GameObject& object = context.world->objects[slot];
    if (!(object.live & 1) || (object.flags & object_flag_no_damage)) return {};
    const float damage = damageByDifficulty(context, slot, kind, value);
    if (isPlayersShip(*context.world, slot) && worldServices().player_hit) worldServices().player_hit(context, damage, kind);
    if (kind == static_cast<std::int32_t>(DamageKind::bullet) || kind == static_cast<std::int32_t>(DamageKind::missile) ||
        kind == static_cast<std::int32_t>(DamageKind::screamer))
        object.recent_damage += damage;
    return {damage, true};
}

void noteFriendlyFire(const SimContext& context, std::uint16_t slot, std::uint16_t attacker, std::int32_t, float damage) {
    if (!validSlot(context, slot) || attacker >= object_slot_count) return;
    World& world = *context.world;
    if (!isPlayersShip(world, attacker) || slot == attacker) return;
    GameObject& friend_ship = world.objects[slot];
    if (friend_ship.side != 0 || damage <= 0) return;
    friend_ship.friendly_fire_damage += damage;
    const float full = friend_ship.type_stats ? static_cast<float>(friend_ship.type_stats->armour_rating * 6) : 0.0f;
    if (friend_ship.friendly_fire_damage >= full) world.objects[attacker].friendly_fire_state = std::max(world.objects[attacker].friendly_fire_state, 1);
}

void raiseShotAt(const SimContext& context, std::uint16_t slot, std::uint16_t attacker, std::optional<std::uint8_t> component) {
    if (!validSlot(context, slot)) return;
    HookGate* gate = context.world->hook_gate;
    if (hookEnabled(gate, hook::shot_at)) {
        struct {
            std::uint16_t object, attacker;
            std::uint8_t component, has_component;
        } record{slot, attacker, component.value_or(0), component ? std::uint8_t{1} : std::uint8_t{0}};
        HookCall call{gate, hook::shot_at, &record, nullptr, nullptr, &context};
        dispatchHook(call);
    }
    if (worldServices().raise_shot_at_event) worldServices().raise_shot_at_event(context, slot, attacker, component);
}

void damageObject(const SimContext& context, std::uint16_t slot, Quadrant quadrant, float value, float factor,
                  std::uint16_t attacker, std::int32_t kind) {
    if (!validSlot(context, slot) || !validQuadrant(quadrant)) return;
    HookGate* gate = context.world->hook_gate;
    if (takeHook(gate, hook::object_damage)) {
        ObjectDamageRecord record{slot, quadrant, value, factor, attacker, kind};
        HookCall call{gate, hook::object_damage, &record, nullptr, nullptr, &context};
        call.continuation = [](HookCall& c) {
            const auto& r = *static_cast<const ObjectDamageRecord*>(c.arguments);
            damageObject(*c.context, r.object, r.quadrant, r.value, r.factor, r.attacker, r.kind);
        };
        dispatchHook(call);
        return;
    }
    const ComputedDamage hit = computeDamage(context, slot, quadrant, value, attacker, kind);
    if (!hit.lands) return;
    noteFriendlyFire(context, slot, attacker, kind, hit.damage);
    GameObject& object = context.world->objects[slot];
    float& shield = object.shields.values[static_cast<std::size_t>(quadrant)];
    const float before = shield;
    if (!(shield < 0) && object.invulnerability != invulnerable_unnamed) shield -= hit.damage;
    if (shield < 0) damageObjectArmor(context, slot, quadrant, factor * std::max(value - before, 0.0f), attacker, kind);
    object.last_attacker = attacker;
    shotAtUnlessMuted(context, slot, attacker);
}

void damageObjectArmor(const SimContext& context, std::uint16_t slot, Quadrant quadrant, float value, std::uint16_t attacker,
                       std::int32_t kind) {
    if (!validSlot(context, slot) || !validQuadrant(quadrant)) return;
    HookGate* gate = context.world->hook_gate;
    if (takeHook(gate, hook::object_armor_damage)) {
        ObjectArmorDamageRecord record{slot, quadrant, value, attacker, kind};
        HookCall call{gate, hook::object_armor_damage, &record, nullptr, nullptr, &context};
        call.continuation = [](HookCall& c) {
            const auto& r = *static_cast<const ObjectArmorDamageRecord*>(c.arguments);
            damageObjectArmor(*c.context, r.object, r.quadrant, r.value, r.attacker, r.kind);
        };
        dispatchHook(call);
        return;
    }
    const ComputedDamage hit = computeDamage(context, slot, quadrant, value, attacker, kind);
    GameObject& object = context.world->objects[slot];
    if (!hit.lands || (object.flags & object_flag_no_armour_damage)) return;
    noteFriendlyFire(context, slot, attacker, kind, hit.damage);
    if (kind == static_cast<std::int32_t>(DamageKind::bullet) && (object.flags & object_flag_bullets_glance)) {
        shotAtUnlessMuted(context, slot, attacker);
        return;
    }
    const float damage = damageByDifficulty(context, slot, kind, hit.damage);
    float& armour = object.armour.values[static_cast<std::size_t>(quadrant)];
    const bool would_break = armour - damage < 0;
    const bool spared =
        object.invulnerability == invulnerable_unnamed ||
        (would_break && (object.invulnerability == invulnerable_full ||
                         (object.invulnerability == invulnerable_player_can_hit && !isOneOfPlayersShips(*context.world, attacker))));
    if (!spared) armour -= damage;
    object.last_attacker = attacker;
    if (armour < 0) destroyObject(context, slot, true, false);
    shotAtUnlessMuted(context, slot, attacker);
}

void destroyObject(const SimContext& context, std::uint16_t slot, bool may_spin, bool no_eject) {
    if (!validSlot(context, slot)) return;
    HookGate* gate = context.world->hook_gate;
    if (takeHook(gate, hook::object_destroyed)) {
        ObjectDestroyedRecord record{slot, static_cast<std::uint8_t>(may_spin), static_cast<std::uint8_t>(no_eject)};
        HookCall call{gate, hook::object_destroyed, &record, nullptr, nullptr, &context};
        call.continuation = [](HookCall& c) {
            const auto& r = *static_cast<const ObjectDestroyedRecord*>(c.arguments);
            destroyObject(*c.context, r.object, r.may_spin != 0, r.no_eject != 0);
        };
        dispatchHook(call);
        return;
    }
    const WorldServices& services = worldServices();
    if (!services.give_ending_order) return;
    const bool player = isPlayersShip(*context.world, slot);
    if (player && !no_eject && (!services.can_eject || services.can_eject(context, slot)))
        services.give_ending_order(context, slot, EndingOrder::eject_player, may_spin);
    else
        services.give_ending_order(context, slot, EndingOrder::explode, may_spin);
}

}  // namespace engine
