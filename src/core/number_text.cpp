#include "core/number_text.h"

#include <algorithm>
#include <limits>

namespace core {
namespace {

// Digits with single underscores skipped anywhere but first and last; nullopt on anything else
// or when the number passes `max`.
std::optional<std::uint64_t> parseMagnitude(std::string_view digits, std::uint64_t max) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        char c = digits[i];
        if (c == '_') {
            if (i == 0 || i + 1 == digits.size()) return std::nullopt;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (n > (max - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

}  // namespace

std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t max) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    auto n = parseMagnitude(text, max);
    if (!n || (negative && *n != 0)) return std::nullopt;
    return n;
}

std::optional<std::int64_t> parseSigned(std::string_view text, std::int64_t min, std::int64_t max) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    auto n = parseMagnitude(text, std::uint64_t{1} << 63);
    if (!n) return std::nullopt;
    std::int64_t value = 0;
    if (!negative) {
        if (*n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        value = static_cast<std::int64_t>(*n);
    } else if (*n != 0) {
        value = -static_cast<std::int64_t>(*n - 1) - 1;
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::uint64_t leadingDigits(std::string_view text) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        n = std::min(n * 10 + static_cast<std::uint64_t>(c - '0'), most);
    }
    return n;
}

}  // namespace core
