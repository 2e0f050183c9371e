// The game's pilots by their script names, as scripts and mission source name them: 145 names,
// numbers 0 to 137 and a few from 172 to 191. Kept once, for the object API and the compiler.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace formats {

struct PilotName {
    std::uint8_t number;
    std::string_view name;
};
// In the table's order: pilots 0 to 137, then 172 and 186 to 191.
extern const std::array<PilotName, 145> game_pilot_names;

// The pilot whose script name this is, matched exactly; none for names under 3 or over 25 characters.
std::optional<std::uint8_t> pilotByName(std::string_view name);

}  // namespace formats
