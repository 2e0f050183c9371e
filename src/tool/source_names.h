// Luau names for the things the game names in words meant for people (its events' values,
// records' display names), derived one way for the compiler, which reads fields by them, and for
// the decompiler and the documents, which write them. One set of taken names keeps a group's
// names distinct.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tool {

using TakenNames = std::unordered_set<std::string>;

// The name, an underscore and the number in decimal.
std::string numberedName(std::string_view name, std::uint64_t number);
// Lower-case words joined by underscores; a prefix of letters in angle brackets or parentheses is
// dropped; the fallback word stands in where nothing is left, before a leading digit and after a
// reserved name; a name already taken gets "_2", "_3" and so on. The name is added to `taken`.
std::string deriveSourceName(TakenNames& taken, std::string_view words, std::string_view fallback, std::uint64_t number);

}  // namespace tool
