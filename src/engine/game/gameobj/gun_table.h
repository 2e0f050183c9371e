// The World's gun table from the guns' stats: one row per gun type (the game's 1 to 15, a mods'
// gun i at 16 + i), with each shot's speed, life and damage, the refire interval and the energy
// a shot takes. Rows whose gun type is beyond the table are left out.
#pragma once
#include <cstdint>
#include <span>

#include "formats/stats.h"

namespace engine {

struct World;

// The ticks between two shots of a gun firing `fire_rate` shots a second; a faster rate never
// gives a longer interval. A rate of 0 or less never refires within a mission.
std::int32_t refireInterval(float fire_rate);

// Fills the rows of gun types 1 on from `guns` (the stats tables' guns: 15 game guns, then the
// mods'); kind and bank sound keep their built-in values.
void buildGunTable(World& world, std::span<const formats::StatsRecord> guns);

}  // namespace engine
