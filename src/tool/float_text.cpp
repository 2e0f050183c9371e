#include "tool/float_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tool {

namespace {

// The shortest digits in scientific form ("-1.25e+02"), laid out in plain notation: fixed form
// would pad large values with the exact digits of the binary value rather than zeros.
template <typename Number>
std::string plainShortest(Number value) {
    std::array<char, 64> buffer;
    const auto done = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(done.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    if (e == std::string_view::npos) return std::string(text);  // nan, inf
    const bool negative = text.front() == '-';
    std::string digits;
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    // The point sits after digit number exponent + 1.
    const int point = exponent + 1;
    std::string out = negative ? "-" : "";
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace

std::string shortestFloat(float value) { return plainShortest(value); }
std::string shortestDouble(double value) { return plainShortest(value); }

std::string roundedFloat(float value, int places) {
    const std::string shortest = shortestFloat(value);
    if (!std::isfinite(value)) return shortest;
    const bool negative = shortest.front() == '-';
    const std::string_view digits_text = std::string_view(shortest).substr(negative ? 1 : 0);
    const std::size_t point = digits_text.find('.');
    const std::string_view whole = digits_text.substr(0, point);
    std::string fraction = point == std::string_view::npos ? std::string() : std::string(digits_text.substr(point + 1));
    const bool round_up = fraction.size() > static_cast<std::size_t>(places) && fraction[places] >= '5';
    fraction.resize(places, '0');
    std::string kept = std::string(whole) + fraction;
    if (round_up) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) kept.insert(kept.begin(), '1');
        else ++kept[i - 1];
    }
    const std::size_t whole_digits = kept.size() - static_cast<std::size_t>(places);
    std::string out = negative ? "-" : "";
    out += kept.substr(0, whole_digits);
    if (places > 0) out += "." + kept.substr(whole_digits);
    return out;
}

}  // namespace tool
