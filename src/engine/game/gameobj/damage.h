// Damage: a hit's amount scaled by the game's difficulty, taken off an object's shield and then
// its armour by quadrant, the player's friendly fire kept, the shot-at event raised and an
// object with its armour gone destroyed. Each routine sits behind its hook's gate: with a
// script handling the hook, the routine fills the hook's record and the game's own code runs as
// the continuation, with the record as the handlers left it.
#pragma once
#include <cstdint>
#include <optional>

namespace engine {

struct SimContext;

enum class DamageKind : std::int32_t { bullet = 0, missile = 1, collision = 2, crash = 3, component = 4, screamer = 5 };
enum class Quadrant : std::uint8_t { left = 0, right = 1, fore = 2, aft = 3 };

inline constexpr std::uint8_t invulnerable_player_can_hit = 1;
inline constexpr std::uint8_t invulnerable_full = 2;
inline constexpr std::uint8_t invulnerable_unnamed = 4;

// The object's flags the damage reads.
inline constexpr std::uint32_t object_flag_no_damage = 0x20;         // an empty slot takes none
inline constexpr std::uint32_t object_flag_no_armour_damage = 0x40;
inline constexpr std::uint32_t object_flag_bullets_glance = 0x80000;  // bullets raise shot-at only

// The hooks' records, as the handlers see and change them.
struct ObjectDamageRecord {
    std::uint16_t object = 0;
    Quadrant quadrant = Quadrant::left;
    float value = 0;
    float factor = 0;
    std::uint16_t attacker = 0;
    std::int32_t kind = 0;
};
struct ObjectArmorDamageRecord {
    std::uint16_t object = 0;
    Quadrant quadrant = Quadrant::left;
    float value = 0;
    std::uint16_t attacker = 0;
    std::int32_t kind = 0;
};
struct DamageByDifficultyRecord {
    std::uint16_t object = 0;
    std::int32_t kind = 0;
    float value = 0;
};
struct ObjectDestroyedRecord {
    std::uint16_t object = 0;
    std::uint8_t may_spin = 0;
    std::uint8_t no_eject = 0;
};

struct ComputedDamage {
    float damage = 0;
    bool lands = false;
};

float damageByDifficulty(const SimContext& context, std::uint16_t slot, std::int32_t kind, float value);
ComputedDamage computeDamage(const SimContext& context, std::uint16_t slot, Quadrant quadrant, float value,
                             std::uint16_t attacker, std::int32_t kind);
void damageObject(const SimContext& context, std::uint16_t slot, Quadrant quadrant, float value, float factor,
                  std::uint16_t attacker, std::int32_t kind);
void damageObjectArmor(const SimContext& context, std::uint16_t slot, Quadrant quadrant, float value,
                       std::uint16_t attacker, std::int32_t kind);
// The player's hits on friendly ships add up against each friend; once they reach its full
// armour, the player's friendly_fire_state becomes 1.
void noteFriendlyFire(const SimContext& context, std::uint16_t slot, std::uint16_t attacker, std::int32_t kind, float damage);
// The shot_at gate, then the mission's shot-at event; `component` is a component index or none.
void raiseShotAt(const SimContext& context, std::uint16_t slot, std::uint16_t attacker, std::optional<std::uint8_t> component);
void destroyObject(const SimContext& context, std::uint16_t slot, bool may_spin, bool no_eject);

}  // namespace engine
