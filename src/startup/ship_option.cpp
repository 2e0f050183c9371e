#include "startup/ship_option.h"

#include <string>

#include "core/log.h"
#include "mods/game_tables.h"

namespace startup {

Result<std::uint16_t> parseShipOption(std::string_view text, const mods::ModShipTypes& ship_types) {
    std::optional<std::uint32_t> candidate;
    if (text.empty() || text.front() != '-') {
        if (const auto n = mods::parseWholeNumber(text); n && *n <= 0xFFFF) candidate = static_cast<std::uint32_t>(*n);
    }
    if (!candidate) candidate = mods::findShipTypeByName(text, ship_types);
    if (candidate) {
        const std::uint32_t type = *candidate;
        if (type >= mods::first_mod_ship_type && type - mods::first_mod_ship_type < ship_types.entries.size())
            return static_cast<std::uint16_t>(type);
        if (type < mods::first_mod_ship_type && mods::gameShipTypeHasModel(type)) return static_cast<std::uint16_t>(type);
    }
    core::logMessage(core::LogLevel::error, "default",
                     "--ship takes a ship type's number or name, such as 0 or predator, not '" + std::string(text) + "'");
    return Error::UnknownShip;
}

}  // namespace startup
