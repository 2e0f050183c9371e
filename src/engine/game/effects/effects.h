// The effect system's explosions: effect slots with their lights, the particle ring, debris
// chunks, drifting pieces, sparks and the huge explosion, started by the damage and explosion
// code and aged once a tick by explodeShip. Every table is fixed: a start that finds no room
// does nothing (the 256 sparks alone are a ring). Tick thread only.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "engine/game/gameobj/world.h"

namespace engine {

struct SimContext;
struct TextureImage;

// What an explosion effect looks like: its motion, size, life and picture.
struct EffectTemplate {
    Vec3 velocity;            // units per tick
    float size = 0;
    std::int32_t duration = 0;  // ticks
    std::int32_t delay = 0;     // ticks before it shows
    std::uint8_t picture = 0;   // 0 the animated frames, 1 and 2 the two atlas pictures
    std::uint8_t light = 0;     // 1: the effect lights its surroundings
    std::uint8_t growing = 0;
    std::uint8_t fine = 0;      // drawn finely even without the fine-effects flag
    std::uint16_t kind = 0;
};

inline constexpr std::size_t coarse_effect_slots = 30;  // without the fine-effects flag
inline constexpr float effect_light_reach = 20000;

// Starts an effect in the first free slot at `tick`; the slot's index, or none when effects are
// off or no slot is free.
std::optional<std::size_t> spawnEffect(EffectSystem& effects, Vec3 position, const EffectTemplate& effect,
                                       std::int32_t tick, RandomState& random);

// A few small effects (2 to 4) scattered around a point given in `frame`, thrown along `direction`
// (in the world); the number started.
std::uint32_t spawnEffectBurst(const SimContext& context, Vec3 local_point, Vec3 direction, const Pose& frame);

inline constexpr std::uint32_t particle_cloud_size = 16;
// A cloud of particles at a point moving along a direction, in the particle ring; the number
// started (none while the effects are off).
std::uint32_t spawnParticleCloud(EffectSystem& effects, Vec3 position, Vec3 direction, const EffectTemplate& effect,
                                 std::int32_t tick, RandomState& random);

// Throws a debris chunk or a drifting piece; false when its table is full.
bool throwDebrisChunk(EffectSystem& effects, Vec3 position, Vec3 velocity, float size, std::int32_t life, std::int32_t tick);
bool throwDriftingPiece(EffectSystem& effects, const DebrisPiece& piece, std::int32_t life, std::int32_t tick);
// Starts the huge explosion at a point for `duration` ticks.
void startHugeExplosion(EffectSystem& effects, Vec3 position, std::int32_t duration, std::int32_t tick);

// A spark's row of the spark table: its life, easing and its colours at its start and end.
struct SparkKind {
    std::int32_t life = 0;
    float easing = 0;
    std::array<float, 3> colour_a{};
    std::array<float, 3> colour_b{};
};
const SparkKind& sparkKind(std::uint8_t kind);
// Writes a spark at the ring's next entry.
void addSpark(EffectSystem& effects, Vec3 position, Vec3 velocity, Vec3 base_velocity, std::uint8_t kind, std::int32_t tick);

// The effect system's per-tick work at `tick`: effect slots age and give their lights the light
// slots, particles, chunks and pieces move and end, sparks move, ease and fade, and the huge
// explosion's progress follows its clock.
void explodeShip(EffectSystem& effects, std::int32_t tick);
// The same at the context's world tick, when the context has an effect system.
void explodeShip(const SimContext& context);

// A missile's end: a lit explosion where it was and a cloud of particles thrown along its flight.
void missileEndEffects(const SimContext& context, const MissileSlot& missile);
// Puts the effects' own services (the missiles' end effects and shock waves) into `services`.
struct WorldServices;
void installEffectServices(WorldServices& services);

// The world tick of a context (0 without a clock).
std::int32_t worldTick(const SimContext& context);
// A uniform draw in [0, 1) from a random state.
float randomUnit(RandomState& random);

}  // namespace engine
