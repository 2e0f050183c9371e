// The game's stats files (shipstats.bin, gunstats.bin, missilestats.bin, pilotstats.bin): no
// header, no trailer, a plain run of 352-byte records, each a 64-byte zero-padded name and then
// the fields of its kind. The bytes behind the last field are kept as read, so a record copied
// whole carries them along. Shared by the engine's tables and qvtool's listing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

inline constexpr std::size_t stats_record_size = 352;
inline constexpr std::size_t stats_name_size = 64;

using StatsRecord = std::array<std::uint8_t, stats_record_size>;

enum class StatsKind : std::uint8_t { ships, guns, missiles, pilots };

enum class StatsFieldType : std::uint8_t { f32, tier, skill, u16 };

struct StatsField {
    std::uint32_t offset;
    StatsFieldType type;
    std::string_view label;  // as listings head its column
};

struct StatsTableKind {
    StatsKind kind;
    std::string_view file_name;
    std::size_t game_entries;  // how many of the file's records the engine keeps
    std::span<const StatsField> fields;
};

const StatsTableKind& statsTableKind(StatsKind kind);
std::span<const StatsTableKind> statsTableKinds();

// The file's first `keep` records (all by default) in file order. Truncated when its length isn't
// a whole number of records; an empty file holds none.
Result<std::vector<StatsRecord>> readStatsRecords(core::ByteSpan file, std::size_t keep = SIZE_MAX);

// The record's name: the bytes before the first zero, all 64 when there is none.
std::string_view statsRecordName(const StatsRecord& record);
// The f32 at `offset`, as stored.
float statsF32(const StatsRecord& record, std::uint32_t offset);

}  // namespace formats
