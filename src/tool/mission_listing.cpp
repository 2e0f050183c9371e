#include "tool/mission_listing.h"

#include <fmt/format.h>

#include "formats/mission_file.h"
#include "tool/context.h"

namespace tool {

std::string missionSectionName(std::uint32_t section) {
    const std::optional<std::string_view> name = formats::missionSectionName(section);
    return name ? std::string(*name) : fmt::format("{}", section);
}

void listStrings(OutputWriter& out, core::ByteSpan pool) {
    // Empty texts are passed over; a last text without its NUL is not listed.
    std::size_t pos = 0;
    while (pos < pool.size()) {
        std::size_t end = pos;
        while (end < pool.size() && pool[end] != 0) ++end;
        if (end == pool.size()) break;
        if (end > pos) out.print("{:>6}  {}\n", pos, core::asText(pool.subspan(pos, end - pos)));
        pos = end + 1;
    }
}

}  // namespace tool
