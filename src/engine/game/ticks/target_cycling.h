// Stepping a target through the World's objects and through a capital ship's components: the
// player's targeting keys and the upkeep's re-pick of a lost target use them.
#pragma once
#include <cstdint>

namespace engine {

struct World;
struct ShipTables;

// An object slot (400 or more, or 0xFFFF: none) and its component (-1: the whole object).
struct TargetRef {
    std::uint16_t slot = 0xFFFF;
    std::int16_t component = -1;
};

inline constexpr float target_range = 660000.0f;

// Steps the reference to the next (direction bit 0 clear) or previous object that passes the
// mode's filter (low two bits: 0 any targetable, 1 hostile in range, 2 friendly in range, 3 the
// hostile types 45, 48 and 92 in range). True when it found one; the reference is written anyway
// (unless the World has no objects).
bool cycleTarget(const World& world, TargetRef& target, std::uint8_t direction, std::uint8_t mode,
                 const ShipTables* tables = nullptr);

// Steps the component of the player's Player Control target to the next or previous selectable
// one (-1 when none is).
void cycleTargetComponent(World& world, std::uint8_t direction);

}  // namespace engine
