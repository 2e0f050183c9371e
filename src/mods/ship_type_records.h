// The ship type records: what the game keeps per ship type beside its stats (whether ships of
// the type can be targeted, the text of its name, its class, side and display size, and how the
// player's ship lands on it). The game's 256 types come from a constant table; each mods' ship
// type starts as its base's record, with its own name text and a landing of its own.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/result.h"
#include "mods/mod_definitions.h"

namespace mods {

enum class ShipClass : std::uint16_t {
    fighter = 1,
    capital = 2,
    support = 3,
    other = 4,
    torpedo = 5,
    debris = 6,
    mine = 7,
    planet = 8,
};
enum class Side : std::int32_t { friendly = 0, hostile = 1, neutral = 2 };
enum class Display : std::uint32_t { small = 0, large = 1 };

// Any number in a field's range may be stored (load scripts set them); the enums only name some.
struct ShipTypeRecord {
    bool targetable = false;
    std::uint16_t name = 0;        // the name's text number counted from 1; 0: no name text
    std::uint16_t ship_class = 0;  // a ShipClass
    std::int32_t side = 0;         // a Side
    std::uint32_t display = 0;     // a Display
    std::optional<std::uint32_t> landing;  // a Landing
    friend bool operator==(const ShipTypeRecord&, const ShipTypeRecord&) = default;
};

// By game ship type 0 to 255; none of them has a landing (the two carriers get theirs when the
// table is built).
extern const std::array<ShipTypeRecord, 256> game_ship_type_records;

// The landing a game ship type gives: the Corvell (12) and the Zeruvu (13) take the player's
// ship aboard; no other type does.
std::optional<std::uint32_t> gameShipTypeLanding(std::uint32_t type);

// Whether a mods' ship type flies its base's own model: its model file, of a path only the name,
// equals the base's model file, ASCII case aside. A base without a model file, or an empty model,
// never does.
bool keepsBaseModel(const ModShipType& type);

// The 256 game records, then one per mods' ship type: a copy of its base's record, named by its
// own name text when it has one. Landings: the game's carriers as above; a mods' type that gives
// Landing takes it (none included); any other lands like its base while it keeps the base's
// model, else nowhere. OutOfMemory.
Result<std::vector<ShipTypeRecord>> buildShipTypeRecords(const ModShipTypes& ship_types);

}  // namespace mods
