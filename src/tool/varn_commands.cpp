// The sibling game Varn: Incursion's missions (a 128-entry section directory) and models
// ("VARN" chunk files holding TIM pictures).
#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "formats/png.h"
#include "tool/commands.h"
#include "tool/io.h"
#include "tool/listing.h"
#include "tool/mission_listing.h"
#include "tool/tim.h"

namespace tool {
namespace {

constexpr std::size_t directory_entries = 128;
constexpr std::uint32_t absent = 0xFFFF;

struct IncursionSection {
    std::uint32_t index;
    const char* name;
    int game_section;  // -1: none
};
constexpr std::array<IncursionSection, 7> named_sections = {{
    {1, "strings", 0}, {3, "ships", -1}, {4, "flight_groups", 4}, {6, "triggers", 5},
    {7, "script", 6},  {8, "objects", 7}, {9, "parts", 8},
}};

const IncursionSection* findSection(std::uint32_t index) {
    for (const auto& s : named_sections) {
        if (s.index == index) return &s;
    }
    return nullptr;
}

Result<void> varnSections(core::ByteSpan file, const ToolContext& ctx) {
    ctx.out.put("  #  count  flags    offset  section\n");
    for (std::uint32_t i = 0; i < directory_entries; ++i) {
        const std::size_t at = i * 8;
        const std::uint16_t count = *core::readU16le(file, at);
        const std::uint8_t flags = file[at + 3];
        const std::uint32_t offset = *core::readU32le(file, at + 4);
        if (offset == absent) continue;
        const IncursionSection* s = findSection(i);
        std::string name = s ? s->name : fmt::format("section {}", i);
        if (s && s->game_section >= 0) name += ", Orvessa's " + missionSectionName(static_cast<std::uint32_t>(s->game_section));
        ctx.out.print("{:>3}  {:>5}   0x{:02x}  {:08x}  {}\n", i, count, flags, offset, name);
    }
    return ctx.out.status();
}

Result<void> varnStrings(core::ByteSpan file, const ToolContext& ctx) {
    const std::uint16_t count = *core::readU16le(file, 8);
    const std::uint32_t offset = *core::readU32le(file, 12);
    if (offset != absent && offset <= file.size()) {
        const std::size_t n = std::min<std::size_t>(count, file.size() - offset);
        listStrings(ctx.out, file.subspan(offset, n));
    }
    return ctx.out.status();
}

// A directory of the game's format: every section absent, then each Incursion entry that stands
// for one of its sections copied whole into that section's place.
MissionDirectory gameDirectory(core::ByteSpan file) {
    MissionDirectory directory{};
    for (auto& entry : directory) entry = {0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    for (const auto& s : named_sections) {
        if (s.game_section < 0) continue;
        std::copy_n(file.begin() + s.index * 8, 8, directory[static_cast<std::size_t>(s.game_section)].begin());
    }
    return directory;
}

struct Chunk {
    std::size_t offset;
    std::string_view id;
    core::ByteSpan data;
};

struct IncursionModel {
    core::ByteSpan bytes;  // up to model_size
    std::optional<std::uint32_t> depth;
    std::size_t first_chunk = 8;
};

Result<IncursionModel> readModel(core::ByteSpan file) {
    if (file.size() < 8 || core::asText(file.first(4)) != "VARN") return Error::NotAModel;
    const std::uint32_t size = *core::readU32le(file, 4);
    if (size < 12 || size > file.size()) return Error::Truncated;
    IncursionModel m;
    m.bytes = file.first(size);
    bool letters = true;
    for (std::size_t i = 8; i < 12; ++i) letters = letters && file[i] >= 'A' && file[i] <= 'Z';
    if (!letters) {
        m.depth = *core::readU32le(file, 8);
        m.first_chunk = 12;
    }
    return m;
}

// Calls `visit` for each chunk in order; Truncated when a chunk does not fit or bytes are left over.
template <typename Visit>
Result<void> walkChunks(const IncursionModel& m, Visit&& visit) {
    std::size_t pos = m.first_chunk;
    while (pos < m.bytes.size()) {
        if (m.bytes.size() - pos < 8) return Error::Truncated;
        const std::uint32_t size = *core::readU32le(m.bytes, pos + 4);
        if (size > m.bytes.size() - pos - 8) return Error::Truncated;
        Chunk c{pos, core::asText(m.bytes.subspan(pos, 4)), m.bytes.subspan(pos + 8, size)};
        OBR_TRY_VOID(visit(c));
        pos += 8 + static_cast<std::size_t>(size);
        if ((size & 1) && pos < m.bytes.size()) ++pos;
    }
    return {};
}

Result<void> varnChunks(const IncursionModel& m, const ToolContext& ctx) {
    if (m.depth) ctx.out.print("depth {}\n", *m.depth);
    ctx.out.put("offset  id      bytes\n");
    return walkChunks(m, [&](const Chunk& c) -> Result<void> {
        ctx.out.print("{:>6}  {}  {:>6}", c.offset, c.id, c.data.size());
        if (c.id == "TIMS") {
            auto pic = readTim(c.data);
            if (!pic) ctx.out.print("  {}", errorName(pic.error()));
            else ctx.out.print("  {}x{}, {}", pic->width, pic->height, timModeName(pic->mode));
        }
        ctx.out.put("\n");
        return ctx.out.status();
    });
}

Result<void> varnTextures(const IncursionModel& m, std::string_view model_path, std::string_view out_dir, const ToolContext& ctx) {
    OBR_TRY_VOID(core::createFolders(std::string(out_dir)));
    const std::string_view stem = nameStem(pathBaseName(model_path));
    std::uint64_t written = 0;
    OBR_TRY_VOID(walkChunks(m, [&](const Chunk& c) -> Result<void> {
        if (c.id != "TIMS") return {};
        OBR_TRY(TimPicture pic, readTim(c.data));
        const std::string name = fmt::format("{}_{}.png", stem, written);
        OBR_TRY(core::Bytes png, formats::encodePng(pic.width, pic.height, timToRgba(pic)));
        OBR_TRY_VOID(core::writeFileAtomically(joinPath(out_dir, name), png));
        ++written;
        return {};
    }));
    writeSampleReport(ctx.out, written, "texture", "textures", out_dir);
    return ctx.out.status();
}

}  // namespace

Result<void> runVarnMissionCommand(const VarnCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes file, readInputFile(std::string(c.mission)));
    if (file.size() < directory_entries * 8) return Error::NotAMission;
    switch (c.sub) {
    case VarnCommand::Sub::sections: return varnSections(file, ctx);
    case VarnCommand::Sub::strings: return varnStrings(file, ctx);
    case VarnCommand::Sub::parts: return listMissionParts(ctx, file, gameDirectory(file));
    default: return listMissionScript(ctx, file, gameDirectory(file));
    }
}

Result<void> runVarnModelCommand(const VarnCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes file, readInputFile(std::string(c.model)));
    OBR_TRY(IncursionModel model, readModel(file));
    if (c.sub == VarnCommand::Sub::chunks) return varnChunks(model, ctx);
    return varnTextures(model, c.model, c.out_dir, ctx);
}

}  // namespace tool
