#include "mods/definitions.h"

#include "core/log.h"
#include "formats/names.h"
#include "mods/mod_ini.h"

namespace mods {

const DefinitionKind gun_kind{"gun", "Guns", "Gun", "its models' muzzles", 16, 255, mod_gun_capacity, first_mod_gun};
const DefinitionKind missile_kind{"missile", "Missiles", "Missile", "its models' hardpoints", 11, 255,
                                  mod_missile_capacity, first_mod_missile};
const DefinitionKind pilot_kind{"pilot", "Pilots", "Pilot", "its missions", 194, 254, mod_pilot_capacity, first_mod_pilot};
const DefinitionKind ship_type_kind{"ship type", "ShipTypes", "ShipType", "its missions", 256, 987,
                                    mod_ship_type_capacity, first_mod_ship_type};
const DefinitionKind game_variable_kind{"game variable", "GameVariables", "GameVariable", "its missions", 38, 255,
                                        mod_game_variable_capacity, first_mod_game_variable};

namespace detail {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<std::uint32_t> claimedNumber(const DefinitionKind& kind, const ClaimTarget& target) {
    const std::optional<std::int64_t> number = parseWholeNumber(target.text);
    const std::int64_t n = number.value_or(0);
    if (n < kind.low || n > kind.high) {
        warnEntry(kind, target.mod, target.name,
                  "gives " + std::string(kind.users) + " the number " + std::string(target.text) + ", which isn't from " +
                      std::to_string(kind.low) + " to " + std::to_string(kind.high));
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

void warnSameNumber(const DefinitionKind& kind, const ClaimTarget& target, std::string_view other) {
    warnEntry(kind, target.mod, target.name,
              "gives " + std::string(kind.users) + " the same number as '" + std::string(other) + "'");
}

bool requiresOwner(std::string_view mod_ini, std::string_view owner) {
    for (const std::string_view item : requiredMods(mod_ini))
        if (formats::equalsIgnoringAsciiCase(item, owner)) return true;
    return false;
}

std::string_view bareName(std::string_view qualified) {
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

bool equalNames(std::string_view a, std::string_view b) { return formats::equalsIgnoringAsciiCase(a, b); }

void warnEntry(const DefinitionKind& kind, std::string_view mod, std::string_view name, std::string_view rest) {
    warnModIni(mod, "the " + std::string(kind.word) + " '" + std::string(name) + "' " + std::string(rest));
}

}  // namespace detail

std::string_view stripHogExtension(std::string_view mod) {
    if (mod.size() >= 5 && formats::equalsIgnoringAsciiCase(mod.substr(mod.size() - 4), ".hog"))
        return mod.substr(0, mod.size() - 4);
    return mod;
}

std::string qualifiedName(std::string_view mod, std::string_view name) {
    std::string out(stripHogExtension(mod));
    out += ':';
    out += name;
    return out;
}

std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0') {
        const char p = formats::foldAscii(text[1]);
        if (p == 'x') base = 16;
        if (p == 'o') base = 8;
        if (p == 'b') base = 2;
        if (base != 10) text.remove_prefix(2);
    }
    if (text.empty() || text.front() == '_' || text.back() == '_') return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c == '_') continue;
        const char f = formats::foldAscii(c);
        unsigned digit = 0;
        if (f >= '0' && f <= '9') digit = static_cast<unsigned>(f - '0');
        else if (f >= 'a' && f <= 'f') digit = static_cast<unsigned>(f - 'a' + 10);
        else return std::nullopt;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFF'FFFFu) return std::nullopt;
    }
    const auto signed_value = static_cast<std::int64_t>(value);
    return negative ? -signed_value : signed_value;
}

std::optional<std::uint32_t> parseUnsignedValue(std::string_view text, std::uint32_t max) {
    const std::optional<std::int64_t> n = parseWholeNumber(detail::trimBlanks(text));
    if (!n || *n < 0 || *n > max) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

std::optional<std::uint32_t> numberOrWord(std::string_view text, std::uint32_t low, std::uint32_t high,
                                          std::span<const std::string_view> words) {
    text = detail::trimBlanks(text);
    if (const auto n = parseWholeNumber(text); n && *n >= 0) {
        if (*n < low || *n > high) return std::nullopt;
        return static_cast<std::uint32_t>(*n);
    }
    for (std::size_t i = 0; i < words.size(); ++i)
        if (formats::equalsIgnoringAsciiCase(text, words[i])) return low + static_cast<std::uint32_t>(i);
    return std::nullopt;
}

std::optional<bool> parseYesNo(std::string_view text) {
    text = detail::trimBlanks(text);
    for (const std::string_view yes : {"yes", "true", "on", "1"})
        if (formats::equalsIgnoringAsciiCase(text, yes)) return true;
    for (const std::string_view no : {"no", "false", "off", "0"})
        if (formats::equalsIgnoringAsciiCase(text, no)) return false;
    return std::nullopt;
}

std::string_view fileNameOf(std::string_view value) {
    const std::size_t slash = value.find_last_of("/\\");
    return slash == std::string_view::npos ? value : value.substr(slash + 1);
}

std::string_view stemOf(std::string_view value) {
    const std::string_view name = fileNameOf(value);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

void warnModIni(std::string_view mod, std::string_view text) {
    core::logMessage(core::LogLevel::warning, "mods", std::string(mod) + ": mod.ini: " + std::string(text));
}

}  // namespace mods
