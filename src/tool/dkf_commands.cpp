// The dkf group: Duskfleet's missions (its 15-section directory read through this game's
// listings), the command names in its executable, its comms films and its .hxb archives.
#include <array>
#include <charconv>
#include <unordered_map>

#include <fmt/format.h>

#include "formats/mission_file.h"
#include "formats/png.h"
#include "tool/btga.h"
#include "tool/commands.h"
#include "tool/dte_listings.h"
#include "tool/film_frames.h"
#include "tool/hxb.h"
#include "tool/io.h"
#include "tool/listing.h"
#include "tool/mdl_gltf.h"
#include "tool/xbe.h"

namespace tool {
namespace {

using Sub = DkfCommand::Sub;
using formats::MissionSection;

constexpr std::uint32_t mission_magic = 0xDEADDEAD;
constexpr std::size_t mission_header = 124;
constexpr std::size_t section_count = 15;

struct DkfSection {
    const char* name;  // null: shown by number
    int game_section;  // -1: no counterpart
};
constexpr std::array<DkfSection, section_count> sections = {{
    {"ships", -1},
    {"flight_groups", static_cast<int>(MissionSection::flight_groups)},
    {"squads", -1},
    {"squad_members", static_cast<int>(MissionSection::squad_members)},
    {"objects", static_cast<int>(MissionSection::objects)},
    {nullptr, -1},
    {"curves", static_cast<int>(MissionSection::curves)},
    {"globals", -1},
    {"parts", static_cast<int>(MissionSection::parts)},
    {"triggers", static_cast<int>(MissionSection::triggers)},
    {"script", static_cast<int>(MissionSection::script)},
    {"command_flags", static_cast<int>(MissionSection::command_flags)},
    {nullptr, -1},
    {nullptr, -1},
    {nullptr, -1},
}};

Result<core::Bytes> readMission(std::string_view path) {
    OBR_TRY(core::Bytes bytes, readInputFile(std::string(path)));
    if (bytes.size() < mission_header || formats::fieldU32(bytes, 0) != mission_magic) return Error::NotAMission;
    return bytes;
}

Result<void> listSections(const core::Bytes& mission, const ToolContext& ctx) {
    ctx.out.put("  #  count   size    offset  section\n");
    for (std::size_t i = 0; i < section_count; ++i) {
        const core::ByteSpan e = core::ByteSpan(mission).subspan(4 + i * 8, 8);
        const std::uint32_t offset = formats::fieldU32(e, 0);
        if (offset == 0) continue;
        ctx.out.print("{:>3}  {:>5}  {:>5}  {:08x}  ", i, formats::fieldU16(e, 4), e[7], offset);
        const DkfSection& s = sections[i];
        if (s.name) ctx.out.put(s.name);
        else writeSectionNumber(ctx.out, static_cast<std::uint8_t>(i));
        writeSectionName(ctx.out, static_cast<std::uint8_t>(s.game_section < 0 ? 0 : s.game_section), s.game_section < 0 ? 0 : 1);
    }
    return ctx.out.status();
}

Result<void> runMissionCommand(const DkfCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes mission, readMission(c.mission));
    if (c.sub == Sub::sections) return listSections(mission, ctx);
    std::array<std::uint8_t, formats::mission_directory_bytes> directory{};
    const formats::MissionFile view = formats::dkfSectionDirectory(mission, directory);
    if (c.sub == Sub::parts) return listMissionParts(ctx.out, view);
    if (c.sub == Sub::triggers) return listMissionTriggers(ctx.out, view, nullptr);
    OBR_TRY(XbeCommandTable table, readXbeCommandNames(std::string(c.executable)));
    std::vector<std::string_view> names;
    names.reserve(table.commands.size());
    for (const XbeCommand& command : table.commands) names.push_back(command.name);
    return listMissionScript(ctx.out, view, nullptr, CommandNaming{CommandNaming::Kind::list, names});
}

Result<void> listCommands(const DkfCommand& c, const ToolContext& ctx) {
    OBR_TRY(XbeCommandTable table, readXbeCommandNames(std::string(c.executable)));
    for (std::size_t i = 0; i < table.commands.size(); ++i) {
        const XbeCommand& command = table.commands[i];
        ctx.out.print("0x{:02X}  {}", i, command.name);
        if (!command.description.empty()) ctx.out.print(": {}", command.description);
        ctx.out.put("\n");
        for (const XbeArgument& a : command.arguments) ctx.out.print("        {}\n", a.name);
        OBR_TRY_VOID(ctx.out.status());
    }
    return ctx.out.status();
}

// --- comms films

struct CommsFilms {
    core::Bytes index;
    core::Bytes data;
    std::uint32_t count = 0;

    std::uint32_t offset(std::uint32_t film) const { return formats::fieldU32(index, 8 + 4 * std::size_t{film}); }
    // The film's bytes, header included, or nothing when the span is no film.
    std::optional<std::span<std::uint8_t>> film(std::uint32_t i) {
        const std::uint64_t start = offset(i);
        const std::uint64_t end = i + 1 < count ? offset(i + 1) : data.size();
        if (end < start || end > data.size() || end - start < 12) return std::nullopt;
        std::span<std::uint8_t> bytes = std::span(data).subspan(start, end - start);
        if (core::asText(bytes.first(4)) != "VQ03") return std::nullopt;
        return bytes;
    }
};

Result<CommsFilms> readCommsFilms(const DkfCommand& c) {
    CommsFilms films;
    OBR_TRY(films.index, readInputFile(std::string(c.index)));
    if (films.index.size() < 8) return Error::NotAnIndex;
    films.count = formats::fieldU32(films.index, 0);
    if (std::uint64_t{films.count} * 4 > films.index.size() - 8) return Error::NotAnIndex;
    OBR_TRY(films.data, readInputFile(std::string(c.data)));
    return films;
}

Result<void> listFilms(const DkfCommand& c, const ToolContext& ctx) {
    OBR_TRY(CommsFilms films, readCommsFilms(c));
    ctx.out.put("   #     offset  frames  size\n");
    for (std::uint32_t i = 0; i < films.count; ++i) {
        ctx.out.print("{:>4} {:>10}", i, films.offset(i));
        const auto film = films.film(i);
        if (!film) {
            ctx.out.put("  not a film\n");
            continue;
        }
        const std::uint32_t stored = formats::fieldU32(*film, 8);
        ctx.out.print("  {:>6}  {}x{}\n", stored == 0 ? 0 : stored - 1, formats::fieldU16(*film, 4), formats::fieldU16(*film, 6));
        OBR_TRY_VOID(ctx.out.status());
    }
    return ctx.out.status();
}

Result<void> saveFilms(const DkfCommand& c, const ToolContext& ctx) {
    OBR_TRY(CommsFilms films, readCommsFilms(c));
    std::uint32_t first = 0, end = films.count;
    if (c.which != "all") {
        std::uint32_t number = 0;
        auto [ptr, ec] = std::from_chars(c.which.data(), c.which.data() + c.which.size(), number);
        if (ec != std::errc() || ptr != c.which.data() + c.which.size() || c.which.empty() || number >= films.count) {
            ctx.out.print("there is no film {}: give a number from 0 to {}, or all\n", c.which, films.count == 0 ? 0 : films.count - 1);
            return Error::NoSuchFilm;
        }
        first = number;
        end = number + 1;
    }
    std::uint64_t frames = 0;
    for (std::uint32_t i = first; i < end; ++i) {
        auto film = films.film(i);
        if (!film) return Error::NotAFilm;
        const std::string base = fmt::format("film_{:03}", i);
        OBR_TRY(std::uint64_t written, writeFilmFrames(ctx, film->subspan(12), false, base, c.out_dir));
        frames += written;
    }
    ctx.out.print("wrote {} of {} to {}\n", countNoun(frames, "frame", "frames"), countNoun(end - first, "film", "films"), c.out_dir);
    return ctx.out.status();
}

// --- archives

Result<void> listArchive(const DkfCommand& c, const ToolContext& ctx) {
    OBR_TRY(HxbArchive archive, openHxbArchive(std::string(c.archive)));
    ctx.out.put("      size    stored  checksum  name\n");
    std::uint64_t plain = 0;
    for (std::size_t i = 0; i < archive.member_count; ++i) {
        const HxbMember m = archive.member(i);
        OBR_TRY(std::string_view name, hxbMemberName(archive, m));
        ctx.out.print("{:>10}", m.size);
        if (m.stored_size == 0) {
            ctx.out.put("         -");
            ++plain;
        } else {
            ctx.out.print("{:>10}", m.stored_size);
        }
        ctx.out.print("  {:08x}  {}\n", m.checksum, name);
        OBR_TRY_VOID(ctx.out.status());
    }
    ctx.out.print("{}, {} stored as they are\n", countNoun(archive.member_count, "file", "files"), plain);
    return ctx.out.status();
}

// Writes `bytes` at `path` under `root`, creating the path's folders.
Result<void> writeUnder(const std::string& root, std::string_view path, core::ByteSpan bytes) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) OBR_TRY_VOID(core::createFolders(joinPath(root, path.substr(0, slash))));
    return core::writeFileAtomically(joinPath(root, path), bytes);
}

Result<void> extractArchive(const DkfCommand& c, const ToolContext& ctx) {
    OBR_TRY(HxbArchive archive, openHxbArchive(std::string(c.archive)));
    const std::string root(c.out_dir);
    OBR_TRY_VOID(createOutputFolder(root));
    std::unordered_map<std::uint32_t, std::uint32_t> first_checksum;
    OutputNameSet names;
    std::uint64_t files = 0, total = 0, duplicates = 0;
    for (std::size_t i = 0; i < archive.member_count; ++i) {
        const HxbMember m = archive.member(i);
        OBR_TRY(std::string_view name, hxbMemberName(archive, m));
        auto [seen, first] = first_checksum.try_emplace(m.name_offset, m.checksum);
        if (!first) {
            if (seen->second != m.checksum) ctx.out.print("{}: a later copy differs from the first, and is skipped\n", name);
            ++duplicates;
            continue;
        }
        if (!isPlainPath(name)) {
            writeUnsafeNameSkip(ctx.out, name);
            continue;
        }
        OBR_TRY(core::Bytes bytes, readHxbMember(archive, m));
        OBR_TRY_VOID(writeUnder(root, claimOutputName(names, name), bytes));
        ++files;
        total += bytes.size();
        OBR_TRY_VOID(ctx.out.status());
    }
    ctx.out.print("extracted {} ({}) to {}", countNoun(files, "file", "files"), byteSize(total), c.out_dir);
    if (duplicates > 0) ctx.out.print(", skipping {}", countNoun(duplicates, "duplicate", "duplicates"));
    ctx.out.put("\n");
    writeRenamedNote(ctx.out, names.suffixed, "file", "files");
    return ctx.out.status();
}

Result<void> saveTextures(const DkfCommand& c, const ToolContext& ctx) {
    OBR_TRY(HxbArchive archive, openHxbArchive(std::string(c.archive)));
    const std::string root(c.out_dir);
    OBR_TRY_VOID(createOutputFolder(root));
    OBR_TRY(HxbNameIndex index, indexHxbArchive(archive));
    OutputNameSet names;
    std::uint64_t saved = 0;
    std::optional<Error> first_failure;
    for (std::size_t i = 0; i < archive.member_count; ++i) {
        const HxbMember m = archive.member(i);
        OBR_TRY(std::string_view name, hxbMemberName(archive, m));
        if (!name.ends_with(".btga") || findHxbMember(index, name)->data_offset != m.data_offset) continue;
        const std::string png = formats::withPngExtension(name.substr(0, name.size() - 5));
        if (!isPlainPath(png)) {
            writeUnsafeNameSkip(ctx.out, name);
            continue;
        }
        OBR_TRY(core::Bytes bytes, readHxbMember(archive, m));
        auto texture = readBtgaTexture(bytes);
        if (!texture) {
            ctx.out.print("{}: {}\n", name, errorName(texture.error()));
            if (!first_failure) first_failure = texture.error();
            continue;
        }
        OBR_TRY(core::Bytes file, encodeBtgaPng(*texture));
        OBR_TRY_VOID(writeUnder(root, claimOutputName(names, png), file));
        ++saved;
        OBR_TRY_VOID(ctx.out.status());
    }
    ctx.out.print("saved {} to {}\n", countNoun(saved, "texture", "textures"), c.out_dir);
    writeRenamedNote(ctx.out, names.suffixed, "file", "files");
    // Textures that all failed to read are the reader's failure, not an archive without any.
    if (saved == 0 && first_failure) {
        OBR_TRY_VOID(ctx.out.status());
        return *first_failure;
    }
    return ctx.out.status();
}

Result<void> exportModel(const DkfCommand& c, const ToolContext& ctx) {
    OBR_TRY(HxbArchive archive, openHxbArchive(std::string(c.archive)));
    OBR_TRY(HxbNameIndex index, indexHxbArchive(archive));
    return writeDkfGltf(ctx, archive, index, c.model, c.out, c.lod);
}

}  // namespace

Result<void> runDkfCommand(const DkfCommand& c, const ToolContext& ctx) {
    switch (c.sub) {
    case Sub::sections: case Sub::parts: case Sub::triggers: case Sub::script: return runMissionCommand(c, ctx);
    case Sub::commands: return listCommands(c, ctx);
    case Sub::films: return listFilms(c, ctx);
    case Sub::film: return saveFilms(c, ctx);
    case Sub::ls: return listArchive(c, ctx);
    case Sub::extract: return extractArchive(c, ctx);
    case Sub::textures: return saveTextures(c, ctx);
    case Sub::gltf: return exportModel(c, ctx);
    }
    return Error::Usage;
}

}  // namespace tool
