#include "engine/game/effects/effects.h"

#include <algorithm>
#include <cmath>

#include "engine/game/effects/shock_waves.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/run/game_clock.h"

namespace engine {

namespace {

constexpr std::array<SparkKind, 8> spark_kinds{{
    {300, 0.9999f, {1, 1, 1}, {0, 0, 0.1f}},
    {100, 0.995f, {1, 1, 1}, {0, 0, 0}},
    {100, 0.995f, {1, 1, 1}, {0, 0, 0}},
    {100, 0.995f, {0.4f, 0.5f, 1}, {0, 0, 0}},
    {300, 0.9999f, {1, 0.9f, 0.7f}, {0.1f, 0, 0}},
    {},
    {},
    {},
}};

const void* effectPicture(const EffectSystem& effects, std::uint8_t picture) {
    if (picture == 1) return effects.flash_template.atlases[0];
    if (picture == 2) return effects.flash_template.atlases[1];
    return effects.flash_template.frames[0];
}

Vec3 scatter(RandomState& random, float reach) {
    return vec3((randomUnit(random) * 2 - 1) * reach, (randomUnit(random) * 2 - 1) * reach,
                (randomUnit(random) * 2 - 1) * reach);
}

}  // namespace

std::int32_t worldTick(const SimContext& context) {
    return context.clock ? static_cast<std::int32_t>(context.clock->world_ticks) : 0;
}

float randomUnit(RandomState& random) { return float(nextRandom(random) >> 40) * 0x1p-24f; }

std::optional<std::size_t> spawnEffect(EffectSystem& effects, Vec3 position, const EffectTemplate& effect,
                                       std::int32_t tick, RandomState& random) {
    if (!effects.enabled) return std::nullopt;
    const std::size_t usable = effects.fine_effects ? effects.slots.size() : coarse_effect_slots;
    std::size_t index = 0;
    while (index < usable && effects.slots[index].in_use) ++index;
    if (index == usable) return std::nullopt;
    EffectSlot& slot = effects.slots[index];
    slot = {};
    for (EffectSprite& sprite : slot.sprites) {
        sprite.position = position;
        sprite.size = {effect.size, effect.size, -effect.size};
    }
    slot.picture = effectPicture(effects, effect.picture);
    if (effect.light) {
        slot.lit = 1;
        slot.light.mask = 0;
        slot.light.kind = SceneLightKind::point;
        slot.light.intensity = effects.fine_effects ? 15.0f : 10.0f;
        slot.light.colour = {1, 0.5f, 0.1f};
        slot.light.position = position;
        slot.light.reach = std::sqrt(std::max(effect.size, 0.0f)) * 50;
    }
    slot.velocity = effect.velocity;
    slot.start_tick = tick;
    slot.delay = effect.delay;
    slot.duration = effect.duration;
    slot.variant = static_cast<std::uint16_t>(nextRandom(random) & 3) | (effect.fine ? 0 : 4);
    slot.growing = effect.growing;
    slot.atlas = effect.picture != 0;
    slot.fine = effects.fine_effects;
    slot.in_use = 1;
    return index;
}

std::uint32_t spawnEffectBurst(const SimContext& context, Vec3 local_point, Vec3 direction, const Pose& frame) {
    if (!context.effects || !context.random) return 0;
    RandomState& random = *context.random;
    const Vec3 centre = frameToWorld(frame, local_point);
    const std::uint32_t wanted = 2 + static_cast<std::uint32_t>(nextRandom(random) % 3);
    std::uint32_t started = 0;
    for (std::uint32_t i = 0; i < wanted; ++i) {
        EffectTemplate effect;
        effect.size = 10 + 20 * randomUnit(random);
        effect.duration = 30 + static_cast<std::int32_t>(30 * randomUnit(random));
        effect.delay = static_cast<std::int32_t>(i) * 3;
        effect.velocity = direction * (0.5f * randomUnit(random)) + scatter(random, 0.2f);
        if (!spawnEffect(*context.effects, centre + scatter(random, 15), effect, worldTick(context), random)) break;
        ++started;
    }
    return started;
}

std::uint32_t spawnParticleCloud(EffectSystem& effects, Vec3 position, Vec3 direction, const EffectTemplate& effect,
                                 std::int32_t tick, RandomState& random) {
    if (!effects.enabled) return 0;
    for (std::uint32_t i = 0; i < particle_cloud_size; ++i) {
        Particle& p = effects.particles[effects.particle_cursor];
        effects.particle_cursor = (effects.particle_cursor + 1) % effects.particles.size();
        p.position = position;
        p.velocity = direction * (0.5f + randomUnit(random)) + effect.velocity + scatter(random, 0.3f);
        p.start_tick = tick + effect.delay;
        p.life = std::max(1, effect.duration);
        p.size = effect.size * (0.5f + randomUnit(random));
        p.live = 1;
    }
    return particle_cloud_size;
}

bool throwDebrisChunk(EffectSystem& effects, Vec3 position, Vec3 velocity, float size, std::int32_t life, std::int32_t tick) {
    for (DebrisChunk& chunk : effects.debris_chunks) {
        if (chunk.live) continue;
        chunk = {position, velocity, tick, life, size, 1};
        return true;
    }
    return false;
}

bool throwDriftingPiece(EffectSystem& effects, const DebrisPiece& piece, std::int32_t life, std::int32_t tick) {
    for (std::size_t i = 0; i < effects.piece_lives.size(); ++i) {
        if (effects.piece_lives[i].live) continue;
        effects.drifting_pieces[i] = piece;
        effects.piece_lives[i] = {tick, life, 1};
        return true;
    }
    return false;
}

void startHugeExplosion(EffectSystem& effects, Vec3 position, std::int32_t duration, std::int32_t tick) {
    effects.huge_explosion = {position, 0, tick, std::max(1, duration), 1};
}

const SparkKind& sparkKind(std::uint8_t kind) { return spark_kinds[kind & 7]; }

void addSpark(EffectSystem& effects, Vec3 position, Vec3 velocity, Vec3 base_velocity, std::uint8_t kind, std::int32_t tick) {
    SparkRecord& spark = effects.sparks[effects.spark_counter % effects.sparks.size()];
    effects.spark_counter = (effects.spark_counter + 1) % effects.sparks.size();
    const SparkKind& row = sparkKind(kind);
    spark.position = position;
    spark.velocity = velocity;
    spark.base_velocity = base_velocity;
    spark.colours.fill({row.colour_a[0], row.colour_a[1], row.colour_a[2], 1});
    spark.start_tick = tick;
    spark.kind = kind;
    spark.live = 1;
}

namespace {

void ageEffectSlots(EffectSystem& effects, std::int32_t tick, float dt) {
    for (EffectLightSlot& light : effects.light_slots) light.present = 0;
    std::size_t next_light = 0;
    for (EffectSlot& slot : effects.slots) {
        if (!slot.in_use) continue;
        const std::int32_t shown_at = slot.start_tick + slot.delay;
        if (tick - shown_at >= slot.duration) {
            slot = {};
            continue;
        }
        for (EffectSprite& sprite : slot.sprites) sprite.position = sprite.position + slot.velocity * dt;
        if (tick < shown_at) continue;
        slot.started = 1;
        if (!slot.lit || next_light == effects.light_slots.size()) continue;
        EffectLightSlot& light = effects.light_slots[next_light++];
        light.light = slot.light;
        light.light.kind = SceneLightKind::point;
        light.light.position = slot.sprites[0].position;
        light.light.reach = effect_light_reach;
        light.present = 1;
    }
}

void ageParticles(EffectSystem& effects, std::int32_t tick, float dt) {
    for (Particle& p : effects.particles) {
        if (!p.live) continue;
        if (tick - p.start_tick >= p.life) {
            p.live = 0;
            continue;
        }
        p.position = p.position + p.velocity * dt;
    }
    for (DebrisChunk& chunk : effects.debris_chunks) {
        if (!chunk.live) continue;
        if (tick - chunk.start_tick >= chunk.life) {
            chunk = {};
            continue;
        }
        chunk.position = chunk.position + chunk.velocity * dt;
    }
    // A drifting piece's place follows from its throw (drifterPoseAt); only its life is kept.
    for (PieceLife& life : effects.piece_lives)
        if (life.live && tick - life.start_tick >= life.life) life = {};
}

void ageSparks(EffectSystem& effects, std::int32_t tick) {
    const float dt = float(std::max(0, tick - effects.spark_update_tick));
    for (SparkRecord& spark : effects.sparks) {
        if (!spark.live) continue;
        const SparkKind& row = sparkKind(spark.kind);
        const std::int32_t age = tick - spark.start_tick;
        if (age > row.life) {
            spark = {};
            continue;
        }
        spark.position = spark.position + (spark.velocity + spark.base_velocity) * dt;
        spark.velocity = spark.velocity * std::pow(row.easing, dt);
        const float t = float(age) / float(row.life);
        const VertexColour colour{row.colour_a[0] + (row.colour_b[0] - row.colour_a[0]) * t,
                                  row.colour_a[1] + (row.colour_b[1] - row.colour_a[1]) * t,
                                  row.colour_a[2] + (row.colour_b[2] - row.colour_a[2]) * t, 1};
        spark.colours.fill(colour);
    }
    effects.spark_update_tick = tick;
}

}  // namespace

void explodeShip(EffectSystem& effects, std::int32_t tick) {
    const float dt = float(std::max(0, tick - effects.last_tick));
    effects.last_tick = tick;
    ageEffectSlots(effects, tick, dt);
    ageParticles(effects, tick, dt);
    ageSparks(effects, tick);
    HugeExplosion& huge = effects.huge_explosion;
    if (huge.live) {
        huge.progress = float(tick - huge.start_tick) / float(huge.duration);
        if (huge.progress >= 1) huge = {};
    }
}

void missileEndEffects(const SimContext& context, const MissileSlot& missile) {
    if (!context.effects || !context.random) return;
    const Vec3 at = missile.object.current.position;
    EffectTemplate blast;
    blast.size = std::max(missile.object.radius, 1.0f) * 8;
    blast.duration = 60;
    blast.light = 1;
    spawnEffect(*context.effects, at, blast, worldTick(context), *context.random);
    EffectTemplate cloud;
    cloud.size = blast.size * 0.1f;
    cloud.duration = 80;
    spawnParticleCloud(*context.effects, at, missile.object.velocity * 0.2f, cloud, worldTick(context), *context.random);
}

void installEffectServices(WorldServices& services) {
    services.missile_end_effects = &missileEndEffects;
    services.start_shockwave = &startMissileShockwave;
}

void explodeShip(const SimContext& context) {
    if (context.effects) explodeShip(*context.effects, worldTick(context));
}

}  // namespace engine
