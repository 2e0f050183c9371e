#include "engine/game/effects/shock_waves.h"

#include <algorithm>
#include <cmath>

#include "engine/game/effects/effects.h"
#include "engine/game/gameobj/damage.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world_services.h"

namespace engine {

std::optional<std::size_t> startShockwave(const SimContext& context, const Pose& centre, const ShockwaveStart& start) {
    if (!context.shock_waves) return std::nullopt;
    auto& slots = context.shock_waves->slots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        ShockWave& wave = slots[i];
        if (wave.live) continue;
        wave = {};
        wave.centre = centre.position;
        wave.velocity = start.velocity;
        for (auto& colour : wave.ring_colours) colour = {1, 1, 1, 1};
        wave.full_radius = start.full_radius;
        wave.start_tick = worldTick(context);
        wave.duration = std::max(1, start.duration);
        for (std::size_t b = 0; b < wave.damage_bytes.size(); ++b)
            wave.damage_bytes[b] = static_cast<std::uint8_t>(start.damage_word >> (8 * b));
        wave.owner = start.owner;
        wave.kind = start.kind;
        wave.live = 1;
        return i;
    }
    return std::nullopt;
}

float shockwaveBlast(float progress, float full_radius) {
    const float rest = 1 - progress;
    return rest * rest * rest * full_radius * 0.015f;
}

std::uint32_t shockwaveDamage(const ShockWave& wave, const SimContext& context, float progress, float outer, bool kill) {
    if (!context.world) return 0;
    World& world = *context.world;
    const std::int32_t tick = worldTick(context);
    const float amount = shockwaveBlast(progress, wave.full_radius);
    std::uint32_t hit = 0;
    for (std::uint16_t slot = 0; slot < world.objects.size(); ++slot) {
        GameObject& object = world.objects[slot];
        if (!object.live || object.ship_type == empty_ship_type || object.ship_type == 31 || object.ship_type == 74)
            continue;
        const Vec3 d = object.current.position - wave.centre;
        const float distance = std::sqrt(dot(d, d));
        if (distance < wave.inner_radius || distance >= outer) continue;
        if (tick < object.next_blast_tick) continue;
        object.next_blast_tick = tick + shockwave_hit_interval;
        ++hit;
        for (Quadrant q : {Quadrant::left, Quadrant::right, Quadrant::fore, Quadrant::aft})
            damageObject(context, slot, q, amount, 1.0f, wave.owner, static_cast<std::int32_t>(DamageKind::collision));
        if (kill) destroyObject(context, slot, true, false);
    }
    return hit;
}

float playerBlast(const ShockWave& wave, const World& world, float progress) {
    const float rest = 1 - progress;
    if (wave.kind == shockwave_player_strong) return rest * wave.full_radius * 0.05f;
    float per_radius = 0.015f;
    if (wave.owner < object_slot_count) {
        const std::uint32_t type = world.objects[wave.owner].ship_type;
        if (type == 54 || type == 68 || type == 69 || type == 155 || type == 168) per_radius = 0.0045f;
    }
    return rest * rest * rest * wave.full_radius * per_radius;
}

namespace {

// A fore or aft quadrant's absorber takes the blast first; what it lets through hits the shield.
void absorbThenDamage(const SimContext& context, std::uint16_t slot, Quadrant quadrant, float amount, std::uint16_t owner) {
    float* absorber = worldServices().shield_absorber ? worldServices().shield_absorber(context, quadrant == Quadrant::aft)
                                                      : nullptr;
    if (absorber != nullptr && *absorber > 0) {
        const float had = *absorber;
        *absorber -= amount;
        if (*absorber >= 0) return;
        *absorber = 0;
        amount = had;
    }
    damageObject(context, slot, quadrant, amount, 1.0f, owner, static_cast<std::int32_t>(DamageKind::collision));
}

}  // namespace

bool blastPlayer(const ShockWave& wave, const SimContext& context, float progress, float outer) {
    if (!context.world || context.world->player_slot >= object_slot_count) return false;
    World& world = *context.world;
    const std::uint16_t slot = world.player_slot;
    GameObject& player = world.objects[slot];
    if (!player.live || player.ship_type == empty_ship_type) return false;
    const bool damaging = wave.kind == shockwave_player || wave.kind == shockwave_player_strong;
    const std::int32_t tick = worldTick(context);
    if (damaging && ((player.flags & 0x462) != 0 || tick < player.next_blast_tick)) return false;
    const Vec3 d = player.current.position - wave.centre;
    const float distance = std::sqrt(dot(d, d));
    if (distance < wave.inner_radius || distance >= outer) return false;
    const WorldServices& services = worldServices();
    if (float* shake = services.view_shake ? services.view_shake(context) : nullptr)
        *shake = std::max(*shake, std::min(10 * progress, 2.0f));
    if (services.cockpit_effect) services.cockpit_effect(context, 18);
    if (!damaging) return true;
    player.next_blast_tick = tick + shockwave_hit_interval;
    const float amount = playerBlast(wave, world, progress);
    for (Quadrant q : {Quadrant::left, Quadrant::right})
        damageObject(context, slot, q, amount, 1.0f, wave.owner, static_cast<std::int32_t>(DamageKind::collision));
    for (Quadrant q : {Quadrant::fore, Quadrant::aft}) absorbThenDamage(context, slot, q, amount, wave.owner);
    return true;
}

void updateShockWaves(const SimContext& context) {
    if (!context.shock_waves) return;
    const std::int32_t tick = worldTick(context);
    for (ShockWave& wave : context.shock_waves->slots) {
        if (!wave.live) continue;
        const float q = float(tick - wave.start_tick) / float(wave.duration);
        if (q >= 1) {
            wave = {};
            continue;
        }
        const float dt = float(std::max(0, tick - wave.start_tick)) - wave.progress * float(wave.duration);
        wave.progress = q;
        wave.centre = wave.centre + wave.velocity * dt;
        for (auto& colour : wave.ring_colours) colour.fill(1 - q);
        const float outer = wave.full_radius * q;
        if (wave.kind == shockwave_damaging || wave.kind == shockwave_killing)
            shockwaveDamage(wave, context, q, outer, wave.kind == shockwave_killing && wave.damage_bytes[0] != 0);
        else if (wave.kind <= 2 || wave.kind == shockwave_player || wave.kind == shockwave_player_strong)
            blastPlayer(wave, context, q, outer);
        wave.inner_radius = outer;
    }
}

void startMissileShockwave(const SimContext& context, Vec3 position, std::uint16_t owner, std::int16_t) {
    ShockwaveStart start;
    start.full_radius = missile_shockwave_radius;
    start.duration = missile_shockwave_duration;
    start.owner = owner;
    start.kind = shockwave_damaging;
    startShockwave(context, {position, {}}, start);
}

}  // namespace engine
