// Shock waves: up to 30 expanding blasts. Each tick a live wave grows to full radius × progress;
// the damaging kinds hit every object whose distance from the centre lies between the last
// tick's outer radius and this one's, an object at most once in 50 ticks however many waves
// overlap; the player's kinds shake the player's view and blast the player alone. Tick thread
// only.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "engine/game/gameobj/world.h"

namespace engine {

struct SimContext;

struct ShockWave {
    Vec3 centre;
    Vec3 velocity;  // units per tick
    std::array<std::array<float, 4>, 64> ring_colours{};
    float progress = 0;
    float inner_radius = 0;
    float full_radius = 0;  // kinds 7 and 8 take it as their strength too
    std::int32_t start_tick = 0;
    std::int32_t duration = 0;
    std::array<std::uint8_t, 8> damage_bytes{};  // byte 0: the kill flag
    std::uint16_t owner = 0;
    std::uint8_t kind = 0;  // 0 to 8
    std::uint8_t live = 0;
};

struct ShockWaves {
    std::array<ShockWave, 30> slots{};
};

struct ShockwaveStart {
    Vec3 velocity;
    float full_radius = 0;
    std::int32_t duration = 0;
    std::uint64_t damage_word = 0;  // its low byte: the kill flag
    std::uint16_t owner = 0;
    std::uint8_t kind = 0;
};

inline constexpr std::uint8_t shockwave_damaging = 5;
inline constexpr std::uint8_t shockwave_killing = 6;
inline constexpr std::uint8_t shockwave_player = 7;         // blasts the player only
inline constexpr std::uint8_t shockwave_player_strong = 8;  // the same, falling off as 1 − q
inline constexpr std::int32_t shockwave_hit_interval = 50;

// Starts a wave in the first free slot at the centre; its index, or none when the table is full
// or there is none.
std::optional<std::size_t> startShockwave(const SimContext& context, const Pose& centre, const ShockwaveStart& start);

// The damage a wave at progress q deals on each quadrant it hits: (1 − q)³ × full radius × 0.015.
float shockwaveBlast(float progress, float full_radius);

// Hits every object (not of ship types 31 and 74) with inner ≤ d < outer from the centre, unless
// it was hit less than 50 ticks ago: each quadrant takes the blast (the wave's owner the attacker,
// a collision); with `kill` the object is destroyed too. The number of objects hit.
std::uint32_t shockwaveDamage(const ShockWave& wave, const SimContext& context, float progress, float outer, bool kill);

// The blast of a kind 7 or 8 wave on the player at progress q: (1 − q)³ × full radius × 0.015
// (× 0.0045 from an owner of ship type 54, 68, 69, 155 or 168) for kind 7, (1 − q) × full radius
// × 0.05 for kind 8.
float playerBlast(const ShockWave& wave, const World& world, float progress);

// A wave of kind 0 to 2, 7 or 8 reaching the player (inner ≤ d < outer): the view shakes and
// cockpit effect 18 plays; kinds 7 and 8 also deal the blast, unless the player's flags have
// 0x462 or it was blasted less than 50 ticks ago: on the side quadrants, and on the fore and aft
// ones through their absorbers first. Whether the wave reached the player.
bool blastPlayer(const ShockWave& wave, const SimContext& context, float progress, float outer);

// One tick of every live wave: progress, drift, ring colours, damage by kind, then the inner
// radius takes this tick's outer one; a wave at progress 1 is cleared.
void updateShockWaves(const SimContext& context);

// The shock wave a Havoc's or an Imp's end sets off at a point.
void startMissileShockwave(const SimContext& context, Vec3 position, std::uint16_t owner, std::int16_t missile_type);
inline constexpr float missile_shockwave_radius = 2000;
inline constexpr std::int32_t missile_shockwave_duration = 100;

}  // namespace engine
