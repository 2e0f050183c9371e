#include "engine/game/gameobj/gun_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace engine {

namespace {
constexpr float ticks_per_second = 100.0f;
constexpr float steps_per_second = 25.0f;
constexpr std::int32_t never = std::numeric_limits<std::int32_t>::max();

// A launched missile flies on at its throttle (state 2) until its time runs out; a type without a
// base is spent (state 11) and ends.
constexpr std::int32_t flight_state = 2;
constexpr std::int32_t spent_state = 11;
// Per simulation step a missile keeps this share of its speed and of its turn rate, so it settles
// on its throttle's speed and its command's turn within a few steps.
constexpr float missile_drag = 0.9f;
constexpr float missile_turn_ease = 0.8f;

// Offsets in a missile's stats record.
constexpr std::uint32_t missile_speed_at = 64;
constexpr std::uint32_t turn_rate_at = 68;     // degrees a second
constexpr std::uint32_t flight_time_at = 72;   // seconds
constexpr std::uint32_t shield_damage_at = 76;
constexpr std::uint32_t hull_damage_at = 80;
constexpr std::uint32_t lock_range_at = 92;
constexpr std::uint32_t component_damage_at = 96;

std::int32_t wholeTicks(float ticks) {
    if (!(ticks > 0)) return 0;
    if (ticks >= static_cast<float>(never)) return never;
    return static_cast<std::int32_t>(std::ceil(ticks));
}

float finiteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

void attach(World& world, MissileTables& tables) {
    const std::size_t types = game_missile_types + tables.mod_count;
    world.missile_table = std::span<MissileTableRow>(tables.rows.data(), types);
    world.missile_flight = std::span<const MissileTypeRecord>(tables.flight.data(), types);
    world.mod_missile_bases = std::span<const std::int16_t>(tables.mod_bases.data(), tables.mod_count);
}

void fillGuns(World& world, std::span<const formats::StatsRecord> guns) {
    for (std::size_t i = 0; i < guns.size() && i + 1 < world.gun_table.size(); ++i) {
        const formats::StatsRecord& record = guns[i];
        GunTableRow& row = world.gun_table[i + 1];
        const float range = formats::statsF32(record, 64);
        const float speed = formats::statsF32(record, 68);
        row.shot_speed = speed;
        row.shot_life = speed > 0 ? wholeTicks(range / speed) : 0;
        row.shield_damage = formats::statsF32(record, 72);
        row.hull_damage = formats::statsF32(record, 76);
        row.refire_interval = refireInterval(formats::statsF32(record, 80));
        const float energy = formats::statsF32(record, 84);
        row.energy_per_shot = std::isfinite(energy) ? static_cast<std::int32_t>(std::lround(energy)) : 0;
    }
}

void fillMissiles(MissileTables& tables, std::span<const formats::StatsRecord> missiles) {
    const std::size_t types = std::min(missiles.size(), game_missile_types + tables.mod_count);
    for (std::size_t k = 0; k < types; ++k) {
        const formats::StatsRecord& record = missiles[k];
        MissileTableRow& row = tables.rows[k];
        row.time_limit = wholeTicks(formats::statsF32(record, flight_time_at) * ticks_per_second);
        row.shield_damage = finiteOrZero(formats::statsF32(record, shield_damage_at));
        row.armour_damage = finiteOrZero(formats::statsF32(record, hull_damage_at));
        row.component_damage = finiteOrZero(formats::statsF32(record, component_damage_at));
        row.range = finiteOrZero(formats::statsF32(record, lock_range_at));
        MissileTypeRecord& flight = tables.flight[k];
        flight.speed = finiteOrZero(formats::statsF32(record, missile_speed_at));
        // The steering's commands run from -1 to 1: one of them turns the missile at its rate.
        const float turn = finiteOrZero(formats::statsF32(record, turn_rate_at)) * std::numbers::pi_v<float> / 180.0f /
                           steps_per_second;
        flight.turn_max_x = turn;
        flight.turn_max_y = turn;
    }
}
}  // namespace

std::int32_t refireInterval(float fire_rate) {
    if (!(fire_rate > 0)) return never;
    return std::max(1, wholeTicks(ticks_per_second / fire_rate));
}

void resetMissileTables(World& world, MissileTables& tables) {
    tables = MissileTables{};
    for (std::size_t k = 0; k < game_missile_types; ++k) {
        tables.rows[k].flight_state = flight_state;
        MissileTypeRecord& flight = tables.flight[k];
        flight.drag = missile_drag;
        flight.turn_ease_x = missile_turn_ease;
        flight.turn_ease_y = missile_turn_ease;
    }
    attach(world, tables);
}

bool addModMissile(World& world, MissileTables& tables, std::int16_t base) {
    if (tables.mod_count >= tables.mod_bases.size()) return false;
    const std::size_t type = game_missile_types + tables.mod_count;
    if (base >= 0 && static_cast<std::size_t>(base) < game_missile_types) {
        tables.rows[type] = tables.rows[static_cast<std::size_t>(base)];
        tables.flight[type] = tables.flight[static_cast<std::size_t>(base)];
    } else {
        tables.rows[type] = MissileTableRow{};
        tables.rows[type].flight_state = spent_state;
        tables.flight[type] = MissileTypeRecord{};
    }
    tables.mod_bases[tables.mod_count++] = base;
    attach(world, tables);
    return true;
}

void buildGunTable(World& world, MissileTables& missiles, InFlightStats stats) {
    fillGuns(world, stats.guns);
    fillMissiles(missiles, stats.missiles);
}

}  // namespace engine
