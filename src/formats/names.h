// Name rules shared by the readers: game file names compare folding only A-Z to lower case.
#pragma once
#include <string>
#include <string_view>

namespace formats {

constexpr char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

std::string lowerAscii(std::string_view s);

}  // namespace formats
