// The World's in-flight tables from the stats: the gun table, one row per gun type (the game's 1
// to 15, a mods' gun i at 16 + i), with each shot's speed, life and damage, the refire interval
// and the energy a shot takes; and the two missile tables, one row per missile type (the game's 0
// to 10, a mods' missile i at 11 + i), with the state after the launch, the time a missile flies,
// its damage, its turrets' range and its flight. Rows beyond a table are left out.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "engine/game/gameobj/world.h"
#include "formats/stats.h"

namespace engine {

inline constexpr std::size_t game_missile_types = 11;
inline constexpr std::size_t missile_type_capacity = 256;

// The storage of the World's missile tables and of the mods' missiles' base types; the World's
// spans look at the types there are, so a type past them has no row.
struct MissileTables {
    std::array<MissileTableRow, missile_type_capacity> rows{};
    std::array<MissileTypeRecord, missile_type_capacity> flight{};
    std::array<std::int16_t, missile_type_capacity - game_missile_types> mod_bases{};
    std::size_t mod_count = 0;
};

// The ticks between two shots of a gun firing `fire_rate` shots a second; a faster rate never
// gives a longer interval. A rate of 0 or less never refires within a mission.
std::int32_t refireInterval(float fire_rate);

// The built-in rows of the game's missile types and no mods' types, with the World's spans on them.
void resetMissileTables(World& world, MissileTables& tables);
// The next mods' missile type takes the whole rows of its base, a game type; a base that is none
// gives a missile that is spent as soon as it is launched. False, and nothing changes, when the
// tables have no room for another type.
bool addModMissile(World& world, MissileTables& tables, std::int16_t base);

struct InFlightStats {
    std::span<const formats::StatsRecord> guns;      // the stats tables' 15 game guns, then the mods'
    std::span<const formats::StatsRecord> missiles;  // the 11 game missiles, then the mods'
};
// Fills the gun rows of types 1 on, keeping kind and bank sound, and the missile rows of the types
// the tables hold, keeping the state after the launch, the drag and the turns' easing.
void buildGunTable(World& world, MissileTables& missiles, InFlightStats stats);

}  // namespace engine
