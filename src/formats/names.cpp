#include "formats/names.h"

namespace formats {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = foldAscii(c);
    return out;
}

}  // namespace formats
