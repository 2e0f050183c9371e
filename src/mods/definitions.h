// What every kind of the mods' definitions (guns, missiles, pilots, ship types, game variables)
// shares: a mod.ini list section whose keys name the mod's own definitions, each described by an
// entry section, or (as <mod>:<name>) another mod's definition that this mod requires; the value
// is the local number the mod's own files use for it. Own definitions are numbered after the
// game's in the order they are accepted. Every refusal is one warning of scope "mods" and the
// entry is left out; only OutOfMemory stops a reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ini.h"
#include "core/result.h"
#include "mods/mod_ini.h"

namespace formats {
struct ModSource;
}

namespace mods {

// The capacities of the mods' tables, one place for every table sized from them.
inline constexpr std::size_t mod_gun_capacity = 240;
inline constexpr std::size_t mod_missile_capacity = 245;
inline constexpr std::size_t mod_pilot_capacity = 61;
inline constexpr std::size_t mod_ship_type_capacity = 732;
inline constexpr std::size_t mod_game_variable_capacity = 192;
// The engine's number of the mods' entry 0 of each kind.
inline constexpr std::uint32_t first_mod_gun = 16;
inline constexpr std::uint32_t first_mod_missile = 11;
inline constexpr std::uint32_t first_mod_pilot = 194;
inline constexpr std::uint32_t first_mod_ship_type = 256;
inline constexpr std::uint32_t first_mod_game_variable = 64;

struct DefinitionKind {
    std::string_view word;           // "ship type": the kind in messages
    std::string_view list_section;   // "ShipTypes"
    std::string_view entry_section;  // "ShipType": then a space and the name
    std::string_view users;          // "its missions": what uses the local number
    std::uint32_t low = 0;           // the local numbers, both ends included
    std::uint32_t high = 0;
    std::size_t capacity = 0;
    std::uint32_t first_number = 0;
};

extern const DefinitionKind gun_kind;
extern const DefinitionKind missile_kind;
extern const DefinitionKind pilot_kind;
extern const DefinitionKind ship_type_kind;
extern const DefinitionKind game_variable_kind;

// A loaded mod as the readers see it.
struct DefinitionMod {
    std::string_view name;                     // as the mods list holds it, ".hog" kept
    std::string_view mod_ini;                  // empty when it has none
    const formats::ModSource* files = nullptr;  // its own files; none: it has no files
};

// What every table entry holds first.
struct DefinitionHead {
    std::string name;                    // qualified: "<mod>:<name>", the mod less a final ".hog"
    std::string mod;                     // the owner as the mods list names it
    std::optional<std::uint32_t> local;  // the number the owner's files use; none: not given
};

// One accepted use of another mod's definition by a mod's list.
struct DefinitionClaim {
    std::string name;  // the used definition's qualified name as its entry holds it
    std::string mod;   // the using mod
    std::uint32_t number = 0;        // the using mod's local number
    std::uint32_t table_number = 0;  // the definition's engine number
};

template <class Entry>
struct DefinitionTable {
    std::vector<Entry> entries;  // entry i is the kind's first number + i
    std::vector<DefinitionClaim> claims;
};

// A mod's name less a final ".hog" (ASCII case aside), only from names of five bytes or more.
std::string_view stripHogExtension(std::string_view mod);
// "<mod less .hog>:<name>".
std::string qualifiedName(std::string_view mod, std::string_view name);

// The whole-number syntax of mod.ini values: an optional "+" or "-", then decimal digits or
// "0x", "0o", "0b" (either case) and digits of that base; underscores only between digits.
// Magnitudes up to 2^32 - 1; anything else gives none.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);
// The same, blanks and tabs around dropped, a "-" only before zero; none beyond `max`.
std::optional<std::uint32_t> parseUnsignedValue(std::string_view text, std::uint32_t max);
// A whole number from `low` to `high` when the value is one (a "-" only before zero), else one
// of `words` (ASCII case aside; word i gives low + i), blanks and tabs around dropped.
std::optional<std::uint32_t> numberOrWord(std::string_view text, std::uint32_t low, std::uint32_t high,
                                          std::span<const std::string_view> words);
// "yes", "true", "on", "1" or "no", "false", "off", "0", blanks around and ASCII case aside.
std::optional<bool> parseYesNo(std::string_view text);
// The part after the last "/" or "\".
std::string_view fileNameOf(std::string_view value);
// The file name cut before its last ".", unless that dot is its first character.
std::string_view stemOf(std::string_view value);

// Logs "<mod>: mod.ini: <text>" as a warning of scope "mods".
void warnModIni(std::string_view mod, std::string_view text);

struct ClaimTarget {
    std::string_view mod;
    std::string_view name;    // the list key as written
    std::string_view text;    // the number text, trimmed
};

// The local number the list entry claims, or none after the range or same-number warning. The
// same mod's own definitions are searched first (by their bare names), then its claims.
template <class Entry>
std::optional<std::uint32_t> claimDefinitionNumber(const DefinitionKind& kind, const ClaimTarget& target,
                                                   std::span<const Entry> entries,
                                                   std::span<const DefinitionClaim> claims);

// The reader of one kind. `readFields` reads an own definition's entry section: it gets the mod,
// the key, the section's name and the table so far, and gives the entry with its kind's fields
// (the head is filled here), or none after its own warning; OutOfMemory stops the reader.
template <class Entry, class ReadFields>
Result<DefinitionTable<Entry>> readDefinitionList(const DefinitionKind& kind, std::span<const DefinitionMod> mods,
                                                  ReadFields&& readFields);

// ---- the parts the template readers share

namespace detail {
std::string_view trimBlanks(std::string_view s);
std::optional<std::uint32_t> claimedNumber(const DefinitionKind& kind, const ClaimTarget& target);
void warnSameNumber(const DefinitionKind& kind, const ClaimTarget& target, std::string_view other);
bool requiresOwner(std::string_view mod_ini, std::string_view owner);
std::string_view bareName(std::string_view qualified);
bool equalNames(std::string_view a, std::string_view b);
void warnEntry(const DefinitionKind& kind, std::string_view mod, std::string_view name, std::string_view rest);
}  // namespace detail

template <class Entry>
std::optional<std::uint32_t> claimDefinitionNumber(const DefinitionKind& kind, const ClaimTarget& target,
                                                   std::span<const Entry> entries,
                                                   std::span<const DefinitionClaim> claims) {
    const std::optional<std::uint32_t> number = detail::claimedNumber(kind, target);
    if (!number) return std::nullopt;
    for (const Entry& e : entries) {
        if (e.head.mod == target.mod && e.head.local == number) {
            detail::warnSameNumber(kind, target, detail::bareName(e.head.name));
            return std::nullopt;
        }
    }
    for (const DefinitionClaim& c : claims) {
        if (c.mod == target.mod && c.number == *number) {
            detail::warnSameNumber(kind, target, c.name);
            return std::nullopt;
        }
    }
    return number;
}

template <class Entry, class ReadFields>
Result<DefinitionTable<Entry>> readDefinitionList(const DefinitionKind& kind, std::span<const DefinitionMod> mods,
                                                  ReadFields&& readFields) {
    try {
        DefinitionTable<Entry> table;
        bool full = false;
        for (const DefinitionMod& mod : mods) {
            for (const std::string_view key : iniListKeys(mod.mod_ini, kind.list_section)) {
                const std::string_view value =
                    detail::trimBlanks(core::iniValue(mod.mod_ini, kind.list_section, key).value_or(""));
                const std::size_t colon = key.rfind(':');
                if (colon != std::string_view::npos) {
                    // A use of another mod's definition.
                    const std::string_view owner = key.substr(0, colon);
                    if (!detail::requiresOwner(mod.mod_ini, owner)) {
                        detail::warnEntry(kind, mod.name, key,
                                          "is another mod's, and Requires doesn't list '" + std::string(owner) + "'");
                        continue;
                    }
                    std::size_t found = table.entries.size();
                    for (std::size_t i = 0; i < table.entries.size(); ++i) {
                        if (detail::equalNames(table.entries[i].head.name, key)) {
                            found = i;
                            break;
                        }
                    }
                    if (found == table.entries.size()) {
                        detail::warnEntry(kind, mod.name, key, "isn't one that '" + std::string(owner) + "' adds");
                        continue;
                    }
                    if (value.empty()) {
                        detail::warnEntry(kind, mod.name, key, "needs the number " + std::string(kind.users) + " use for it");
                        continue;
                    }
                    const std::optional<std::uint32_t> number = claimDefinitionNumber<Entry>(
                        kind, ClaimTarget{mod.name, key, value}, table.entries, table.claims);
                    if (!number) continue;
                    table.claims.push_back(DefinitionClaim{table.entries[found].head.name, std::string(mod.name), *number,
                                                           kind.first_number + static_cast<std::uint32_t>(found)});
                    continue;
                }
                // One of the mod's own.
                if (full) continue;
                if (table.entries.size() >= kind.capacity) {
                    warnModIni(mod.name, "more than " + std::to_string(kind.capacity) + " of the mods' " +
                                             std::string(kind.word) + "s, so the rest are left out");
                    full = true;
                    continue;
                }
                if (key.empty() || key.find(' ') != std::string_view::npos) {
                    detail::warnEntry(kind, mod.name, key, "needs a name without spaces or colons");
                    continue;
                }
                std::string name = qualifiedName(mod.name, key);
                bool listed = false;
                for (const Entry& e : table.entries) listed = listed || detail::equalNames(e.head.name, name);
                if (listed) {
                    detail::warnEntry(kind, mod.name, key, "is listed twice");
                    continue;
                }
                std::string section = std::string(kind.entry_section) + " " + std::string(key);
                Result<std::optional<Entry>> read = readFields(mod, key, std::string_view(section), table);
                if (!read) return read.error();
                if (!*read) continue;
                Entry entry = std::move(**read);
                if (!value.empty()) {
                    entry.head.local = claimDefinitionNumber<Entry>(kind, ClaimTarget{mod.name, key, value},
                                                                    table.entries, table.claims);
                    if (!entry.head.local) continue;
                }
                entry.head.name = std::move(name);
                entry.head.mod = std::string(mod.name);
                table.entries.push_back(std::move(entry));
            }
        }
        return table;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace mods
