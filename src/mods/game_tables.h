// The game's own names and constant tables that the mods' definitions build on: missile and gun
// types, ship type names and markers, which ship types have a model and which the player flies,
// and the pilots' face films.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mods {

// The game's missile types by number 0 to 10; writers use these names.
extern const std::array<std::string_view, 11> game_missile_names;
// The game's gun types by index 0 to 14 (the gun number less one).
extern const std::array<std::string_view, 15> game_gun_names;
// The game's ship types by number 0 to 255.
extern const std::array<std::string_view, 256> game_ship_type_names;

struct MarkerType {
    std::string_view name;
    std::uint32_t number;
};
// The marker types from 988 up, which no ship is built of.
extern const std::array<MarkerType, 8> marker_types;

// A game missile by number 0 to 10 or by name (ASCII case aside; "screamer" is missile 0 too),
// blanks and tabs around dropped. A number of 11 or more is none without trying the names.
std::optional<std::uint16_t> parseGameMissileType(std::string_view text);
// The index 0 to 14 of a game gun by its number 1 to 15 or its name (ASCII case aside).
std::optional<std::uint8_t> parseGameGunType(std::string_view text);
// A game ship type 0 to 255 by a whole number below 256 or by name (ASCII case aside), blanks and
// tabs around dropped.
std::optional<std::uint32_t> modelTypeByName(std::string_view text);
// Whether the game's ship type (below 256) has a model file; 13 types have none.
bool gameShipTypeHasModel(std::uint32_t type);
// The model file of a game ship type that has one: the game names each type's model after the
// type ("zeruvu.shp"); none above 255 and for the 13 types without a model.
std::optional<std::string> gameShipTypeModelFile(std::uint32_t type);
// Whether the player can fly the game's ship type: the fighters 0 to 11 and their twins 244 to 255.
bool playerFliesShipType(std::uint32_t type);

// A game pilot's face films and the text key of its name.
struct GameFaceRecord {
    std::string_view talking;
    std::string_view laughing;
    std::string_view dying;
    std::uint16_t name_key;
};
inline constexpr std::string_view game_squadron_film = "45Tigers_Plt";
// By game pilot number 0 to 193.
extern const std::array<GameFaceRecord, 194> game_face_records;

}  // namespace mods
