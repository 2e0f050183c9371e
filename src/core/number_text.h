// Whole numbers written as text, as the settings and the command line take them.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace core {

// Whole numbers: optional sign, decimal digits, underscores between digits skipped; refused
// when the value does not fit, or on a minus before anything but zero for unsigned types.
std::optional<std::int64_t> parseSigned(std::string_view text, std::int64_t min, std::int64_t max);
std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t max);
// The decimal digits from the text's first byte up to the first other byte, with no sign and no
// blanks, as the game's settings read their numbers: none reads 0; past 4294967295 stays there.
std::uint64_t leadingDigits(std::string_view text);

}  // namespace core
