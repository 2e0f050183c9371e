// Particle emitters: a record that lays particles into a particle set along its movement, timed
// emitters that run for a life with their strength fading, and the node emitters that burning
// parts of ships and wrecks carry in the effect system's fixed emitter table.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/game/gameobj/world.h"

namespace formats {
struct ShpAttachment;
}

namespace engine {

struct SimContext;
struct ParticlePool;

// A particle kind: its pictures, life, size and spread, and how many it gives a tick.
struct ParticleKind {
    std::uint32_t first_image = 0;
    std::uint32_t image_count = 1;
    std::int32_t life = 0;   // ticks
    float size = 0;
    float spread = 0;        // units per tick of random motion
    float rate = 0;          // particles a tick at full strength
};
inline constexpr ParticleKind case_particles{100, 10, 300, 6, 0.4f, 1};
inline constexpr ParticleKind fire_particles{0, 16, 120, 40, 0.6f, 2};
inline constexpr ParticleKind smoke_particles{16, 8, 400, 60, 0.3f, 1};

// The words of a particle set's record that the emitters write.
enum ParticleWord : std::size_t {
    particle_x = 0, particle_y, particle_z,
    particle_vx, particle_vy, particle_vz,
    particle_start, particle_life, particle_size, particle_image, particle_strength,
    particle_live = 14,
};

// An emitter record (240 bytes in the game's own layout).
struct ParticleEmitter {
    Vec3 local;       // its place in the frame it runs at
    Pose frame;
    Vec3 velocity;
    const ParticleKind* kind = nullptr;
    std::int32_t time = 0;
    std::uint32_t texture_cell = 0;
    float size_factor = 1;
    std::array<float, 2> pair{1, 1};
    float spread_share = 0.2f;
    Vec3 last_position;
    std::uint8_t has_last = 0;
    float carry = 0;  // the share of a particle left over from the previous step
    RandomState random;
};

// An emitter at a position moving at a velocity; zeroed when there is no valid camera record.
ParticleEmitter makeEmitter(Vec3 position, Vec3 velocity, const ParticleKind& kind, std::int32_t tick,
                            RandomState& random, bool camera_valid);

// What one step of an emitter is given besides its set and record.
struct EmitStep {
    Pose camera;
    std::int32_t tick = 0;
    RandomState* random = nullptr;
    EffectSystem* effects = nullptr;  // none: the step emits nothing
};
// Runs an emitter one step at `frame`: about `count` × its pair's first value particles laid from
// its last position to its new one (at most the set's size); the number written.
std::uint32_t emitParticles(ParticlePool& set, ParticleEmitter& emitter, const Pose& frame, float count, const EmitStep& step);

// A timed emitter: particles for `duration` ticks from its start, their number and strength
// falling over its life.
struct TimedEmitter {
    Pose first;
    Pose second;
    Vec3 offset;
    Vec3 velocity;
    Vec3 spread;
    const ParticleKind* kind = nullptr;
    std::int32_t duration = 0;
    std::int32_t start_tick = 0;
    std::array<float, 2> pair{1, 1};
    std::array<float, 4> values{};
};
// One tick of a timed emitter at `position`; false once its life is over (it emits nothing then).
bool updateTimedEmitter(ParticlePool& set, TimedEmitter& emitter, Vec3 position, const SimContext& context);

// The trail emitters of guns 14 and 15, which fireGuns starts on their shots.
inline constexpr std::array<TimedEmitter, 2> gun_trail_emitters{{
    {{}, {}, {}, {}, Vec3{0.2f, 0.2f, 0.2f, 0}, &smoke_particles, 200, 0, {1, 1}, {0.6f, 0.6f, 0.6f, 1}},
    {{}, {}, {}, {}, Vec3{0.4f, 0.4f, 0.4f, 0}, &fire_particles, 150, 0, {2, 1}, {1, 0.6f, 0.2f, 1}},
}};
// Gun 14's or 15's trail emitter; none for other guns.
const TimedEmitter* gunTrailEmitter(std::uint8_t gun_type);

// ---- node emitters

struct NodeEmitter {
    ModelInstance* instance = nullptr;
    std::uint64_t node = 0;
    std::uint16_t owner = 0;
    Vec3 offset;  // the attachment's place on the node
    const ParticleKind* kind = nullptr;
    std::int32_t start_tick = 0;
    std::int32_t end_tick = 0;
    ParticleEmitter emitter;
    std::uint8_t live = 0;
};
struct EmitterTable {
    std::array<NodeEmitter, 64> slots{};
};

inline constexpr std::int32_t node_emitter_life = 5000;
inline constexpr std::int32_t node_emitter_long_life = 9999999;
inline constexpr std::uint32_t emitter_attachment_kind = 3;

std::optional<std::size_t> freeEmitterSlot(const EmitterTable& table);

struct EmitterNode {
    ModelInstance* instance = nullptr;
    std::uint64_t node = 0;
    std::uint16_t owner = 0;
};
// An emitter at each attachment of kind 3 of the node's part, each in a free slot, living 5,000
// ticks (9,999,999 with `long_life`); the number started (none without an emitter table).
std::uint32_t startNodeEmitters(EffectSystem& effects, std::int32_t tick, const EmitterNode& node,
                                std::span<const formats::ShpAttachment> attachments, bool long_life,
                                const ParticleKind& kind);
// Ends the node emitters whose time is up or whose node has gone, and runs the others into `set`
// (when there is one).
void updateNodeEmitters(EffectSystem& effects, ParticlePool* set, const SimContext& context);

// Segment effects along the named part's first point list of kind 1 (points 0-1, 2-3, ...),
// attached to its node; with `c` and the particles on, also the node's emitters. Nothing when
// the object has no model or the part is missing. The number of segment effects added.
struct NamedPartOptions {
    std::uint8_t a = 0;  // flicker
    std::uint8_t b = 0;  // fade while dark
    std::uint8_t c = 0;  // the node's emitters too
};
std::uint32_t emitterOnNamedPart(const SimContext& context, std::uint16_t slot, std::string_view part,
                                 const NamedPartOptions& options);

// The wreck types 114, 115, 117, 118 and 119: every part with emitter attachments burns for
// good. The number of emitters started; none for other types.
std::uint32_t startWreckEmitters(const SimContext& context, std::uint16_t slot);

}  // namespace engine
