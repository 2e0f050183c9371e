#include "mods/version.h"

#include <algorithm>
#include <vector>

namespace mods {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool allDigits(std::string_view s) {
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

// A number without a leading zero (0 itself aside) that fits 64 bits.
std::optional<std::uint64_t> parseNumber(std::string_view s) {
    if (s.empty() || !allDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::string_view> splitDots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// A "."-separated list of non-empty identifiers; numeric ones of a pre-release have no leading zero.
bool validIdentifiers(std::string_view s, bool pre_release) {
    for (std::string_view id : splitDots(s)) {
        if (id.empty()) return false;
        for (char c : id)
            if (!isIdentifierChar(c)) return false;
        if (pre_release && allDigits(id) && id.size() > 1 && id[0] == '0') return false;
    }
    return true;
}

int compareIdentifiers(std::string_view a, std::string_view b) {
    const bool a_numeric = allDigits(a), b_numeric = allDigits(b);
    if (a_numeric && b_numeric) {
        // No leading zeros, so the longer number is the larger one; this also holds past 64 bits.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
    }
    if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

std::optional<ModVersion> parseModVersion(std::string_view text) {
    std::string padded;
    if (std::count(text.begin(), text.end(), '.') == 1) {
        if (text.size() > 62) return std::nullopt;
        padded = std::string(text) + ".0";
        text = padded;
    }
    ModVersion v;
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (!validIdentifiers(v.build, false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre_release = std::string(text.substr(dash + 1));
        if (!validIdentifiers(v.pre_release, true)) return std::nullopt;
        text = text.substr(0, dash);
    }
    const std::vector<std::string_view> numbers = splitDots(text);
    if (numbers.size() != 3) return std::nullopt;
    const auto major = parseNumber(numbers[0]), minor = parseNumber(numbers[1]), patch = parseNumber(numbers[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

int compareModVersions(const ModVersion& a, const ModVersion& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    if (a.pre_release.empty() || b.pre_release.empty()) {
        if (a.pre_release.empty() == b.pre_release.empty()) return 0;
        return a.pre_release.empty() ? 1 : -1;
    }
    const auto ids_a = splitDots(a.pre_release), ids_b = splitDots(b.pre_release);
    for (std::size_t i = 0; i < ids_a.size() && i < ids_b.size(); ++i)
        if (const int c = compareIdentifiers(ids_a[i], ids_b[i]); c != 0) return c;
    if (ids_a.size() == ids_b.size()) return 0;
    return ids_a.size() < ids_b.size() ? -1 : 1;
}

std::string formatModVersion(const ModVersion& v) {
    std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    if (!v.pre_release.empty()) out += "-" + v.pre_release;
    if (!v.build.empty()) out += "+" + v.build;
    return out;
}

const ModVersion& engineVersion() {
    static const ModVersion version = *parseModVersion(OBR_VERSION);
    return version;
}

}  // namespace mods
