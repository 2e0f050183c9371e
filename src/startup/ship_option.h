// --ship: the ship type the player flies, by number or name, checked once the mods' ship types
// are known and before the game's data is opened.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/result.h"
#include "mods/mod_definitions.h"

namespace startup {

// A number 0 to 65535 ("+", decimal or 0x, 0o, 0b digits, underscores between digits), else a
// name (the mods' ship types in any case, the game's exactly); accepted when it is a game type
// with a model or one of the mods' types. UnknownShip, after an error of scope "default",
// otherwise. The text is taken as given, blanks and all.
Result<std::uint16_t> parseShipOption(std::string_view text, const mods::ModShipTypes& ship_types);

}  // namespace startup
