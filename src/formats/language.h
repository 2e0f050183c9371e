// The language files' string tables (LANGUAGE.DLL, ITACLANG.DLL), read from their PE resources as
// plain bytes, and the game's 8-bit text (Windows-1252, which the bitmap fonts index by byte).
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace formats {

class ModFileMap;

// Element i is the text of string id i + 1, in the game's 8-bit text, never empty, at most 998 bytes.
using LanguageStrings = std::vector<std::string>;

// Reads `file_name` through the mods first, else from the game folder (256 MiB cap).
Result<LanguageStrings> readLanguageStrings(const ModFileMap* mods, const std::filesystem::path& game_folder,
                                            std::string_view file_name);
// The string tables of a language file held in memory.
Result<LanguageStrings> parseLanguageStrings(core::ByteSpan file);
// The text of `id`; the empty text for 0 and ids past the list.
std::string_view languageString(const LanguageStrings& strings, std::uint32_t id);

// One code point as one byte of the game's text: Windows-1252, '?' where it has no place.
std::uint8_t toGameChar(char32_t c);
// Converts valid UTF-8 into `dest`, one byte per code point, as far as `dest` reaches; gives the
// written prefix, empty when `src` is not valid UTF-8 as a whole. Never allocates.
std::span<std::uint8_t> utf8ToGameText(std::span<std::uint8_t> dest, std::string_view src);

}  // namespace formats
