#include "tool/source_names.h"

#include <fmt/format.h>

#include "tool/mission_words.h"

namespace tool {
namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isLetter(char c) { return isUpper(c) || isLower(c); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "<NAV>Alpha" loses "<NAV>": a bracketed run of letters, closed at position 2 or later.
std::string_view withoutPrefix(std::string_view words) {
    if (words.size() <= 2 || (words[0] != '<' && words[0] != '(')) return words;
    const char close = words[0] == '<' ? '>' : ')';
    const std::size_t end = words.find(close);
    if (end == std::string_view::npos || end < 2) return words;
    for (std::size_t i = 1; i < end; ++i) {
        if (!isLetter(words[i])) return words;
    }
    return words.substr(end + 1);
}

std::string converted(std::string_view words) {
    std::string name;
    bool separated = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char c = words[i];
        if (!isLetter(c) && !isDigit(c)) {
            separated = true;
            continue;
        }
        const bool camel_boundary = isUpper(c) && i > 0 && isLower(words[i - 1]);
        if (!name.empty() && (separated || camel_boundary)) name.push_back('_');
        name.push_back(isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c);
        separated = false;
    }
    return name;
}

}  // namespace

std::string numberedName(std::string_view name, std::uint64_t number) { return fmt::format("{}_{}", name, number); }

std::string deriveSourceName(TakenNames& taken, std::string_view words, std::string_view fallback, std::uint64_t number) {
    std::string name = converted(withoutPrefix(words));
    if (name.empty()) name = numberedName(fallback, number);
    else if (isDigit(name[0])) name = fmt::format("{}_{}", fallback, name);
    else if (isReservedName(name)) name = fmt::format("{}_{}", name, fallback);
    if (taken.contains(name)) {
        for (std::uint64_t n = 2;; ++n) {
            std::string numbered = numberedName(name, n);
            if (!taken.contains(numbered)) {
                name = std::move(numbered);
                break;
            }
        }
    }
    taken.insert(name);
    return name;
}

}  // namespace tool
