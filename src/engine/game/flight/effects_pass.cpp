#include "engine/game/flight/effects_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game/collision/collision_boxes.h"
#include "engine/game/effects/decoys.h"
#include "engine/game/effects/effects.h"
#include "engine/game/effects/emitters.h"
#include "engine/game/effects/segment_effects.h"
#include "engine/game/effects/shock_waves.h"
#include "engine/game/flight/hits.h"
#include "engine/game/gameobj/components.h"
#include "engine/game/gameobj/damage.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/ai/orders/order_stack.h"

namespace engine {

namespace {

constexpr std::uint16_t order_player_control = 100;

void buildCapitalList(World& world) {
    world.intact_capital_count = 0;
    for (std::size_t s = 0; s < object_slot_count; ++s) {
        const GameObject& o = world.objects[s];
        if ((o.flags & 0x2) && o.has_instance && anyNodeIntact(o))
            world.intact_capitals[world.intact_capital_count++] = static_cast<std::uint16_t>(s);
    }
    world.collect_capitals = 1;
}

}  // namespace

void updateSparksAndParticles(const SimContext& context) {
    if (context.effects) explodeShip(context);
}

void updateDamageLevels(const SimContext& context) {
    if (!context.world) return;
    for (GameObject& o : context.world->objects) {
        if (o.flags & 0x1000000) o.damage_level = 0;
        if ((o.flags & 0x200420) || !o.type_stats) continue;
        if (o.ship_type == 31 || (context.ship_tables && typeByBase(*context.ship_tables, o.ship_type) == 31)) continue;
        const float shield_full = 6.0f * float(o.type_stats->shield_rating);
        const float armour_full = 6.0f * float(o.type_stats->armour_rating);
        if (!(shield_full > 0) || !(armour_full > 0)) continue;  // no ratings: nothing to measure against
        const auto& sh = o.shields.values;
        const auto& ar = o.armour.values;
        // The right shield is not looked at.
        const float shields = std::min({sh[0], sh[2], sh[3]}) / shield_full;
        if (shields > 0.9f) {
            o.damage_level = o.damage_level > 0 ? 1 : 0;
            continue;
        }
        const float armour = std::min({ar[0], ar[1], ar[2], ar[3]}) / armour_full;
        o.damage_level = armour < 0.5f ? 3 : armour < 0.7f ? 2 : armour < 0.9f ? 1 : 0;
    }
}

void updateForcefieldHits(const SimContext& context) {
    if (!context.node_lights || !context.world) return;
    const std::int32_t tick = worldTick(context);
    NodeLights& ring = *context.node_lights;
    for (std::size_t index = 0; index < ring.records.size(); ++index) {
        NodeLightRecord& record = ring.records[index];
        if (!record.live) continue;
        const GameObject& object = context.world->objects[record.slot];
        const ModelInstance* holder = object.has_instance ? findAttachedInstance(object.instance, record.node.instance) : nullptr;
        ModelNode* node = holder && record.node.node < holder->nodes.count ? &holder->nodes.items[record.node.node] : nullptr;
        const bool linked = node && !node->destroyed && node->light_linked && node->light_index == index;
        if (tick < record.end_tick && linked) continue;
        if (linked) {
            node->light_linked = 0;
            node->light_index = 0;
        }
        record = NodeLightRecord{};
    }
}

void updateHullContact(const SimContext& context) {
    if (!context.world) return;
    World& world = *context.world;
    if (!world.collect_capitals) buildCapitalList(world);
    world.hull_contact = 0;
    const std::uint16_t player_slot = world.player_slot;
    if (player_slot >= object_slot_count) return;
    GameObject& player = world.objects[player_slot];
    if (player.order_count <= 0 || entryOrder(player.orders[0]) != order_player_control) return;
    // The deepest penetration among the ships tested decides the countdown.
    bool tested = false;
    float deepest = -std::numeric_limits<float>::infinity();
    for (std::uint64_t k = 0; k < world.intact_capital_count; ++k) {
        const GameObject& ship = world.objects[world.intact_capitals[k]];
        if (ship.speed == 0 || !ship.has_instance) continue;
        const Vec3 gap = ship.current.position - player.drawn.position;
        const float reach = 1.2f * ship.radius;
        if (dot(gap, gap) > player.radius * player.radius + reach * reach) continue;
        const float margin = 1.7f * std::fabs(ship.speed * ship.speed_scale);
        const float p = updateCollisionBoxes(ship, Pose{ship.current.position, ship.current.axes}, player.drawn.position, margin);
        tested = true;
        deepest = std::max(deepest, p);
    }
    if (!tested) return;
    if (context.hull_contact) *context.hull_contact = static_cast<std::int32_t>(deepest * 100);
    if (deepest > 0) {
        world.hull_contact = 1;
        if (worldTick(context) % 7 == 0)
            damageObject(context, player_slot, Quadrant::fore, std::min(deepest, 1.0f) * 23.0f, 0.5f, player_slot,
                         static_cast<std::int32_t>(DamageKind::collision));
    }
}

void updateEffects(const SimContext& context) {
    updateSparksAndParticles(context);
    updateDamageLevels(context);
}

void updateEffectsPass(const SimContext& context) {
    updateEffects(context);
    updateLateEffects(context);
}

void updateLateEffects(const SimContext& context) {
    if (context.effects) updateNodeEmitters(*context.effects, context.particles, context);
    if (context.segment_effects && context.world && context.random)
        updateSegmentEffects(*context.segment_effects, *context.world, worldTick(context), *context.random);
    updateForcefieldHits(context);
    updateHullContact(context);
    if (context.decoys) updateDecoys(context, context.particles);
    if (context.shock_waves) updateShockWaves(context);
}

}  // namespace engine
