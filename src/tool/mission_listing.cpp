#include "tool/mission_listing.h"

#include <array>
#include <fmt/format.h>

#include "tool/context.h"

namespace tool {

std::string missionSectionName(std::uint32_t section) {
    static constexpr std::array<const char*, 27> names = {
        "strings",        "operands_a",    "globals",       "ships",         "flight_groups", "triggers",
        "script",         "objects",       "parts",         "unknown_9",     "script_flags",  "targets",
        "squads",         "squad_members", "formations",    "formation_points", "curves",     "parts_b",
        "script_b",       "unused_19",     "unused_20",     "obrynth_name",  "operands_b",    "unknown_23",
        "command_flags",  "command_flags_b", "operands_c",
    };
    return section < names.size() ? names[section] : fmt::format("section {}", section);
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
