// Name rules shared by the readers: game file names compare folding only A-Z to lower case, and
// names that come from files never climb out of their folder.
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

// A relative path inside its folder: not empty, not absolute, no drive, no ".." component and
// no control characters.
bool isSafeRelativePath(std::string_view path);

}  // namespace formats
