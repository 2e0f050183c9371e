// The effects' per-tick pass of the world update: explosions, sparks, particle sets, decoys,
// segment effects, forcefield hits, shock waves and the player's hull contact with the capital
// ships he flies along; and the particle sets the ticks hand the effects.
#pragma once
#include <array>
#include <cstdint>

namespace engine {

struct SimContext;
struct ParticlePool;

struct ParticleSets2 {
    std::array<ParticlePool*, 2> sets{};
};
struct ParticleSets4 {
    std::array<ParticlePool*, 4> sets{};
    std::array<std::uint8_t, 4> live{};
};

// Sparks and the particle sets, aged once a tick.
void updateSparksAndParticles(const SimContext& context);
// Each ship's damage level (0 to 3) from its weakest armour quadrant, held low while its left,
// fore and aft shields stand above 90 %; a ship flagged 0x1000000 is cleared to 0.
void updateDamageLevels(const SimContext& context);
// The forcefield hit ring: records past their end, or whose node went, are cleared and unlinked.
void updateForcefieldHits(const SimContext& context);
// The player's contact with the hulls of the moving capital ships under Player Control: the
// deepest penetration sets the countdown; scraping costs the fore quadrant on every 7th tick.
void updateHullContact(const SimContext& context);
// The world update's two effects steps: sparks, particle sets and damage levels; then the node emitters,
// segment effects, forcefield hits, hull contact, decoys and shock waves.
void updateEffects(const SimContext& context);
void updateLateEffects(const SimContext& context);
// Both, in that order.
void updateEffectsPass(const SimContext& context);

}  // namespace engine
