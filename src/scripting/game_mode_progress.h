// A game mode's progress kept in its mod's storage: the section "campaigns", under the key that
// is the mode's own name (its qualified name after the last colon).
#pragma once
#include <cstdint>
#include <string_view>

namespace scripting {

struct PlainValue;
struct ScriptStorage;

// The part of a qualified name after its last colon; the whole name without one.
std::string_view gameModeKey(std::string_view qualified_name);
// The stored progress of a mode of `mission_count` missions: a number from 0 up to below the
// count, its fraction dropped; 0 for anything else or nothing.
std::uint32_t gameModeProgress(const PlainValue* stored, std::uint32_t mission_count);
// The progress the mod's storage holds for the mode.
std::uint32_t storedGameModeProgress(const ScriptStorage& storage, std::string_view mod,
                                     std::string_view qualified_name, std::uint32_t mission_count);

}  // namespace scripting
