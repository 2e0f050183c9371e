// The dte command group: reading a mission file whole and printing what it holds, and building
// one from mission source. The decompiler, the round-trip check and the documents (decompile,
// check, definitions, reference) answer NotBuiltYet until they arrive.
#include <cmath>
#include <optional>
#include <fmt/format.h>

#include "formats/mission_file.h"
#include "tool/commands.h"
#include "tool/dte_listings.h"
#include "tool/io.h"
#include "tool/listing.h"
#include "tool/mission_compile.h"
#include "tool/mission_listing.h"
#include "tool/ship_type_models.h"

namespace tool {
namespace {

using formats::MissionFile;
using formats::MissionSection;
using formats::SectionRecords;
namespace record_size = formats::record_size;

constexpr std::size_t sectionIndex(MissionSection s) { return static_cast<std::size_t>(s); }

// The string pool runs from the strings offset to the nearest later section offset that lies
// inside the file, or to the end of the file; none when the strings offset is 0xFFFF or the end
// lies below the start.
std::optional<core::ByteSpan> stringPool(const MissionFile& mission) {
    const std::uint64_t start = mission.entry(sectionIndex(MissionSection::strings)).offset;
    if (start == formats::absent_section_offset) return std::nullopt;
    std::uint64_t end = mission.bytes.size();
    for (std::size_t i = 1; i < formats::mission_section_count; ++i) {
        const std::uint64_t offset = mission.entry(i).offset;
        if (offset > start && offset != formats::absent_section_offset && offset <= mission.bytes.size()) end = std::min(end, offset);
    }
    if (end < start) return std::nullopt;
    return mission.bytes.subspan(start, end - start);
}

Result<void> missionInfo(const MissionFile& mission, const ToolContext& ctx) {
    OBR_TRY(SectionRecords ships, formats::sectionRecords(mission, sectionIndex(MissionSection::ships), record_size::ship));
    OBR_TRY(SectionRecords triggers, formats::sectionRecords(mission, sectionIndex(MissionSection::triggers), record_size::trigger));
    OBR_TRY(SectionRecords globals, formats::sectionRecords(mission, sectionIndex(MissionSection::globals), record_size::global));
    OBR_TRY(SectionRecords script, formats::sectionRecords(mission, sectionIndex(MissionSection::script), 2));
    std::size_t named = 0;
    for (std::size_t i = 0; i < ships.count; ++i) {
        if (!formats::missionText(mission, formats::fieldU16(ships.record(i), 4)).empty()) ++named;
    }
    const std::optional<core::ByteSpan> pool = stringPool(mission);
    OutputWriter& out = ctx.out;
    out.print("image:     {}\n", byteSize(mission.bytes.size()));
    out.print("ships:     {} ({} named)\n", ships.count, named);
    out.print("triggers:  {}\n", triggers.count);
    out.print("globals:   {}\n", globals.count);
    out.print("strings:   {} in a {}-byte pool\n", mission.entry(sectionIndex(MissionSection::strings)).count, pool ? pool->size() : 0);
    out.print("script:    {} bytes\n", script.bytes.size());
    if (!ships.empty()) out.print("player:    {}\n", formats::missionText(mission, formats::fieldU16(ships.record(0), 4)));
    return out.status();
}

Result<void> missionSections(const MissionFile& mission, const ToolContext& ctx) {
    OutputWriter& out = ctx.out;
    out.put("  #  count  flags    offset  section\n");
    for (std::size_t i = 0; i < formats::mission_section_count; ++i) {
        const formats::SectionEntry e = mission.entry(i);
        if (e.offset == formats::absent_section_offset) {
            out.print("{:>3}  {:>5}  {:>5}  {:>8}  {}\n", i, "-", "-", "unused", missionSectionName(static_cast<std::uint32_t>(i)));
        } else {
            out.print("{:>3}  {:>5}   0x{:02x}  {:08x}  {}\n", i, e.count, e.flags >> 8, e.offset,
                      missionSectionName(static_cast<std::uint32_t>(i)));
        }
    }
    return out.status();
}

std::string roundedCoordinate(float v) {
    const double r = std::round(static_cast<double>(v));
    if (!std::isfinite(r)) return fmt::format("{}", v);
    return fmt::format("{:.0f}", r == 0 ? 0.0 : r);
}

Result<void> missionShips(const MissionFile& mission, const ToolContext& ctx) {
    OutputWriter& out = ctx.out;
    out.put("index  object  group  pilot  kind  name                           position                                  yaw  pitch  roll\n");
    OBR_TRY(SectionRecords ships, formats::sectionRecords(mission, sectionIndex(MissionSection::ships), record_size::ship));
    auto optionalByte = [](std::uint8_t v) { return v == 255 ? std::string("-") : fmt::format("{}", v); };
    for (std::size_t i = 0; i < ships.count; ++i) {
        const core::ByteSpan s = ships.record(i);
        out.print("{:>5}  {:>6}  {:>5}  {:>5}  {:>4}  {:<30} ({:>12}, {:>12}, {:>12})  {:>+4}  {:>+5}  {:>+4}{}\n", i,
                  formats::fieldU32(s, 0), optionalByte(formats::fieldU8(s, 20)), optionalByte(formats::fieldU8(s, 21)),
                  formats::fieldU16(s, 24), formats::missionText(mission, formats::fieldU16(s, 4)),
                  roundedCoordinate(formats::fieldF32(s, 28)), roundedCoordinate(formats::fieldF32(s, 32)),
                  roundedCoordinate(formats::fieldF32(s, 36)), formats::fieldI16(s, 46), formats::fieldI16(s, 58),
                  formats::fieldI16(s, 74), (formats::fieldU8(s, 23) & 1) ? "  destroyed" : "");
        OBR_TRY_VOID(out.status());
    }
    return out.status();
}

Result<void> missionStrings(const MissionFile& mission, const ToolContext& ctx) {
    if (const std::optional<core::ByteSpan> pool = stringPool(mission)) listStrings(ctx.out, *pool);
    return ctx.out.status();
}

// A source the compiler refuses is reported as "<source>:<line>:<column>: <message>".
Result<void> buildFromSource(const DteCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes source, readInputFile(std::string(c.source)));
    OBR_TRY(MissionTree tree, parseMissionText(std::string_view(reinterpret_cast<const char*>(source.data()), source.size())));
    SourceError error;
    Result<core::Bytes> image = buildMission(tree, error);
    if (!image) {
        if (image.error() != Error::Invalid) return image.error();
        writeSourceErrorLine(ctx.out, c.source, error);
        OBR_TRY_VOID(ctx.out.status());
        return Error::Reported;
    }
    return core::writeFileAtomically(c.mission, *image);
}

}  // namespace

Result<void> runDteCommand(const DteCommand& c, const ToolContext& ctx) {
    using Sub = DteCommand::Sub;
    switch (c.sub) {
    case Sub::build: return buildFromSource(c, ctx);
    case Sub::check:
    case Sub::decompile:
    case Sub::definitions:
    case Sub::reference: return Error::NotBuiltYet;
    default: break;
    }
    OBR_TRY(core::Bytes image, readInputFile(std::string(c.mission)));
    OBR_TRY(MissionFile mission, formats::viewMissionFile(image));
    switch (c.sub) {
    case Sub::info: return missionInfo(mission, ctx);
    case Sub::sections: return missionSections(mission, ctx);
    case Sub::ships: return missionShips(mission, ctx);
    case Sub::strings: return missionStrings(mission, ctx);
    case Sub::parts: return listMissionParts(ctx.out, mission);
    default: break;
    }
    // A folder that cannot be listed only means no component names.
    Result<InputFolder> folder = listInputFolder(c.mission);
    std::optional<ComponentNaming> naming;
    if (folder) naming.emplace(ComponentNaming{*folder, defaultShipTypeModels()});
    const ComponentNaming* components = naming ? &*naming : nullptr;
    if (c.sub == Sub::triggers) return listMissionTriggers(ctx.out, mission, components);
    return listMissionScript(ctx.out, mission, components, CommandNaming{});
}

}  // namespace tool
