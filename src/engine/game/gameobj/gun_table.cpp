#include "engine/game/gameobj/gun_table.h"

#include <cmath>
#include <limits>

#include "engine/game/gameobj/world.h"

namespace engine {

namespace {
constexpr float ticks_per_second = 100.0f;
constexpr std::int32_t never = std::numeric_limits<std::int32_t>::max();

std::int32_t wholeTicks(float ticks) {
    if (!(ticks > 0)) return 0;
    if (ticks >= static_cast<float>(never)) return never;
    return static_cast<std::int32_t>(std::ceil(ticks));
}
}  // namespace

std::int32_t refireInterval(float fire_rate) {
    if (!(fire_rate > 0)) return never;
    return std::max(1, wholeTicks(ticks_per_second / fire_rate));
}

void buildGunTable(World& world, std::span<const formats::StatsRecord> guns) {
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

}  // namespace engine
