#include "tool/mission_listing.h"

#include <fmt/format.h>

#include "formats/mission_file.h"
#include "tool/context.h"
#include "tool/dte_listings.h"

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

namespace {

// The mission's bytes seen through a directory that lives outside them.
formats::MissionFile withDirectory(core::ByteSpan mission, const MissionDirectory& directory) {
    formats::MissionFile view;
    view.bytes = mission;
    view.directory = core::ByteSpan(directory.front().data(), directory.size() * directory.front().size());
    view.directory_count = directory.size();
    return view;
}

}  // namespace

Result<void> listMissionParts(const ToolContext& ctx, core::ByteSpan mission, const MissionDirectory& directory) {
    return listMissionParts(ctx.out, withDirectory(mission, directory));
}

Result<void> listMissionScript(const ToolContext& ctx, core::ByteSpan mission, const MissionDirectory& directory) {
    // A sibling game's commands are not the game's own: without a list of their names they are
    // written as numbers.
    return listMissionScript(ctx.out, withDirectory(mission, directory), nullptr, CommandNaming{CommandNaming::Kind::none, {}});
}

}  // namespace tool
