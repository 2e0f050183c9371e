// What follows a hit on an object: the record of a shield hit (or the glow of a cloak around it),
// sparks, the hit's sound, the effects of an impact on a part, the forcefield hit ring, the node
// boxes' segment test, and the damage to a component behind its hook's gate. Tick thread only;
// a record the context lacks (the shield hits, the effect system, the sounds, the ring) leaves
// its step out.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "engine/game/collision/box_tree.h"
#include "engine/game/gameobj/damage.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct SimContext;
struct HookCall;
struct ModelInstance;
struct GameObject;

// The forcefield hit ring: 50 records taken in turn, each lit for 200 ticks after its last hit.
struct ForcefieldHit {
    std::optional<std::uint64_t> surface;
    std::int32_t tick = 0;
};
struct NodeLightRecord {
    NodeRef node;
    std::uint16_t slot = 0;
    std::int32_t end_tick = 0;
    std::int32_t first_tick = 0;
    std::uint32_t sequence = 0;
    std::uint8_t forcefield = 0;
    std::uint8_t live = 0;
    std::array<ForcefieldHit, 8> hits{};
    std::uint32_t hit_counter = 0;
};
inline constexpr std::size_t node_light_count = 50;
struct NodeLights {
    std::array<NodeLightRecord, node_light_count> records{};
    std::uint32_t counter = 0;
    std::uint8_t next = 0;  // 0 to 49
};

// A burst of sparks: speed, its spread, the cone (radians) and the count.
struct SparkSet {
    float speed = 0;
    float spread = 0;
    float cone = 0;
    std::uint16_t count = 0;
};
inline constexpr SparkSet hull_hit_sparks{10, 5, 1, 10};
inline constexpr SparkSet part_hit_sparks{20, 10, 1, 10};
inline constexpr SparkSet heavy_part_hit_sparks{30, 10, 1.6f, 40};

struct ComponentDamageRecord {
    std::uint16_t slot = 0;
    NodeRef node;
    float damage = 0;
    std::uint16_t attacker = 0;
    std::int32_t kind = 0;
};

// The effects byte of the camera: whether effects are shown.
bool effectsOn(const SimContext& context);
// The world's next 15-bit random number.
std::uint32_t nextRandom15(const SimContext& context);

void recordShieldHit(const SimContext& context, std::uint16_t slot, Vec3 point);
void spawnSparks(const SimContext& context, std::uint8_t kind, Vec3 point, Vec3 direction, Vec3 base_velocity,
                 const SparkSet& set);
void hitSound(const SimContext& context, std::uint16_t slot, Vec3 point);
// The segment against each node's first mesh's bounding box; the entry fraction of the node
// crossed (the first with `first_hit`, else the last), none when no node is crossed.
std::optional<float> segmentHitsNodeBoxes(const GameObject& object, Vec3 from, Vec3 to, bool first_hit);
void damageComponent(const SimContext& context, std::uint16_t slot, NodeRef node, float damage, std::uint16_t attacker,
                     std::int32_t kind);
void continueDamageComponent(HookCall& call);
struct ImpactHit {
    Vec3 point;
    Vec3 direction;
    NodeRef node;
    std::optional<std::uint64_t> surface;
};
void spawnImpactEffects(const SimContext& context, std::uint16_t slot, const ImpactHit& hit, std::int32_t style);
void recordForcefieldHit(const SimContext& context, std::uint16_t slot, NodeRef node,
                         std::optional<std::uint64_t> surface);

// Where the segment from `from` to `to` enters the sphere (its start when it starts inside, the
// nearest point when it never enters).
Vec3 sphereEntryPoint(Vec3 from, Vec3 to, Vec3 centre, float radius);

// The rule of the player's fore and aft absorbers: true when the absorber took the whole hit
// (it is lowered by `absorb` and stays above 0); an absorber it empties is set to 0 and the hit
// goes on in full.
bool absorbedByPlayer(const SimContext& context, std::uint16_t slot, Quadrant quadrant, float absorb);

}  // namespace engine
