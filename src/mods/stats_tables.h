// The game's stats tables at start-up: the four stats files read whole (a mod's copy first) into
// the game's entries, one entry behind them per mods' definition copied whole from its base's,
// the ship type records and the pilots' faces. Built once; later readers hold pointers into
// them, so they never move.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/result.h"
#include "formats/stats.h"
#include "mods/ship_type_records.h"

namespace formats {
class ModFileMap;
}

namespace mods {

struct ModDefinitions;

inline constexpr std::size_t face_film_size = 117;

// A pilot's face: the text key of its name and its four films (talking, laughing, squadron,
// dying), each zero-padded in its field; a film name that doesn't fit stays empty.
struct FaceRecord {
    std::uint16_t name_key = 0;
    std::array<std::array<char, face_film_size>, 4> films{};
};

struct StatsTables {
    std::vector<formats::StatsRecord> ships;     // 256 + the mods' ship types
    std::vector<ShipTypeRecord> ship_types;      // the same numbering
    std::vector<formats::StatsRecord> guns;      // 15 + the mods' guns
    std::vector<formats::StatsRecord> missiles;  // 11 + the mods' missiles
    std::vector<formats::StatsRecord> pilots;    // 194 + the mods' pilots
    std::vector<FaceRecord> faces;               // 194 + the mods' pilots
};

// Where the stats files are read from: the mods' files first, then the game folder.
struct StatsSource {
    const formats::ModFileMap* mods = nullptr;
    std::filesystem::path game_folder;
};

// The four files are read whole under 256 MiB. Errors: FileNotFound when neither a mod nor the
// game folder has a file, the read's own error, Truncated for a length that isn't a whole
// number of records, OutOfMemory. A file short of the game's entries leaves the rest zero.
Result<StatsTables> buildStatsTables(const StatsSource& source, const ModDefinitions& definitions);

// The face of a film names list; names of 117 bytes or more stay empty.
FaceRecord makeFaceRecord(std::uint16_t name_key, const std::array<std::string_view, 4>& films);

}  // namespace mods
