#include "formats/stats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace formats {
namespace {

using T = StatsFieldType;

constexpr StatsField ship_fields[] = {
    {64, T::f32, "max_speed"},         {68, T::f32, "inertia"},          {72, T::f32, "yaw_rate"},
    {76, T::f32, "yaw_inertia"},       {80, T::f32, "pitch_rate"},       {84, T::f32, "pitch_inertia"},
    {88, T::f32, "roll_rate"},         {92, T::f32, "roll_inertia"},     {96, T::f32, "shield_power"},
    {100, T::f32, "armor_class"},      {104, T::f32, "afterburner_fuel"}, {108, T::f32, "shield_recharge"},
    {112, T::f32, "gun_energy"},       {116, T::f32, "gun_recharge"},    {120, T::f32, "rounds"}};
constexpr StatsField gun_fields[] = {{64, T::f32, "range"},        {68, T::f32, "speed"},
                                     {72, T::f32, "damage.shield"}, {76, T::f32, "damage.hull"},
                                     {80, T::f32, "fire_rate"},     {84, T::f32, "shot_energy"}};
constexpr StatsField missile_fields[] = {
    {64, T::f32, "speed"},       {68, T::f32, "turn_rate"},    {72, T::f32, "flight_time"},
    {76, T::f32, "damage.shield"}, {80, T::f32, "damage.hull"}, {84, T::f32, "lock_time"},
    {88, T::f32, "decoy_chance"}, {92, T::f32, "lock_range"},  {96, T::f32, "component_damage"}};
constexpr StatsField pilot_fields[] = {{64, T::tier, "tier_a"},     {68, T::tier, "tier_b"},
                                       {72, T::tier, "tier_c"},     {76, T::skill, "skill"},
                                       {80, T::u16, "unknown_50"}, {84, T::u16, "unknown_54"},
                                       {88, T::u16, "unknown_58"}};

constexpr StatsTableKind kinds[] = {
    {StatsKind::ships, "shipstats.bin", 256, ship_fields},
    {StatsKind::guns, "gunstats.bin", 15, gun_fields},
    {StatsKind::missiles, "missilestats.bin", 11, missile_fields},
    {StatsKind::pilots, "pilotstats.bin", 194, pilot_fields},
};

}  // namespace

const StatsTableKind& statsTableKind(StatsKind kind) { return kinds[static_cast<std::size_t>(kind)]; }
std::span<const StatsTableKind> statsTableKinds() { return kinds; }

Result<std::vector<StatsRecord>> readStatsRecords(core::ByteSpan file, std::size_t keep) {
    if (file.size() % stats_record_size != 0) return Error::Truncated;
    try {
        std::vector<StatsRecord> records(std::min(keep, file.size() / stats_record_size));
        for (std::size_t i = 0; i < records.size(); ++i)
            std::memcpy(records[i].data(), file.data() + i * stats_record_size, stats_record_size);
        return records;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

std::string_view statsRecordName(const StatsRecord& record) {
    const auto end = std::find(record.begin(), record.begin() + stats_name_size, std::uint8_t{0});
    return {reinterpret_cast<const char*>(record.data()), static_cast<std::size_t>(end - record.begin())};
}

float statsF32(const StatsRecord& record, std::uint32_t offset) {
    std::uint32_t bits = 0;
    for (std::uint32_t i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(record[offset + i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

}  // namespace formats
