// varn ls and varn extract: the slots of VARNGAME.RES on a disc image, named from the executable.
#include "tool/varn_archive.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/file_io.h"
#include "formats/disc_image.h"
#include "formats/mission_file.h"
#include "tool/commands.h"
#include "tool/disc_walk.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {

using formats::fieldU32;

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

std::string_view trim(std::string_view s, std::string_view blanks) {
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool isNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '\\' || c == '_'; }

}  // namespace

Result<IsoFile> findIsoFile(const formats::IsoVolume& volume, std::string_view path) {
    std::uint32_t extent = volume.root_extent, size = volume.root_size;
    std::vector<std::string_view> parts;
    core::forEachPathComponent(path, [&](std::string_view part) {
        parts.push_back(part);
        return true;
    });
    if (parts.empty()) return IsoFile{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        OBR_TRY(std::vector<formats::IsoDirectoryEntry> entries, formats::readIsoDirectory(volume, extent, size));
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const auto& e) { return e.is_dir != last && equalIgnoringCase(e.name, parts[i]); });
        if (it == entries.end()) return IsoFile{};
        extent = it->extent;
        size = it->size;
    }
    return IsoFile{true, extent, size};
}

std::optional<std::string_view> systemCnfBootValue(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (!equalIgnoringCase(trim(line.substr(0, eq), " \t"), "BOOT")) continue;
        return trim(line.substr(eq + 1), std::string_view(" \t\0", 3));
    }
    return std::nullopt;
}

std::string_view bootExecutablePath(std::string_view value) {
    if (value.size() >= 6 && equalIgnoringCase(value.substr(0, 6), "cdrom:")) value.remove_prefix(6);
    while (!value.empty() && (value.front() == '\\' || value.front() == '/')) value.remove_prefix(1);
    return value.substr(0, value.find(';'));
}

std::optional<std::string_view> slotNameAt(core::ByteSpan text, std::uint32_t load_address, std::uint32_t address) {
    if (address < load_address || address - load_address >= text.size()) return std::nullopt;
    const std::string_view rest = core::asText(text.subspan(address - load_address));
    const std::string_view window = rest.substr(0, 64);
    const std::size_t nul = window.find('\0');
    if (nul == std::string_view::npos || nul == 0) return std::nullopt;
    const std::string_view name = window.substr(0, nul);
    if (!std::all_of(name.begin(), name.end(), isNameChar)) return std::nullopt;
    std::string_view parts = name.substr(std::min(name.find_first_not_of('\\'), name.size()));
    std::string_view last;
    for (;;) {
        const std::size_t cut = parts.find('\\');
        const std::string_view part = parts.substr(0, cut);
        if (part.find_first_not_of('.') == std::string_view::npos) return std::nullopt;
        last = part;
        if (cut == std::string_view::npos) break;
        parts.remove_prefix(cut + 1);
    }
    const std::size_t dot = last.find('.');
    if (dot == std::string_view::npos || dot + 1 == last.size()) return std::nullopt;
    return name;
}

std::vector<std::string_view> findSlotNames(core::ByteSpan text, std::uint32_t load_address) {
    std::size_t best_at = 0, best = 0;
    std::size_t o = 0;
    while (text.size() >= 4 && o <= text.size() - 4) {
        std::size_t k = 0;
        while (o + 4 * k + 4 <= text.size() && slotNameAt(text, load_address, fieldU32(text, o + 4 * k))) ++k;
        if (k > best) {
            best = k;
            best_at = o;
        }
        o += k > 0 ? 4 * k : 4;
    }
    std::vector<std::string_view> names;
    names.reserve(best);
    for (std::size_t i = 0; i < best; ++i) names.push_back(*slotNameAt(text, load_address, fieldU32(text, best_at + 4 * i)));
    return names;
}

namespace {

struct Slot {
    std::uint32_t index = 0;
    std::uint32_t first = 0;   // as stored, from the archive's first block
    std::uint32_t length = 0;
    std::uint32_t block = 0;   // on the disc
    std::uint32_t sectors = 0;
    bool streamed = false;
};

struct VarnDisc {
    core::Bytes executable;
    std::vector<std::string_view> names;
    std::uint32_t table_blocks = 0;
    std::vector<Slot> slots;
};

Result<core::Bytes> readIsoFile(const formats::DiscImage& image, const IsoFile& file) {
    core::Bytes bytes((std::uint64_t{file.size} + 2047) / 2048 * 2048);
    OBR_TRY_VOID(formats::readImageBlocks(image, file.block, bytes));
    return bytes;
}

Result<VarnDisc> readVarnDisc(const formats::DiscImage& image) {
    OBR_TRY(formats::IsoVolume volume, formats::readIsoVolume(image));
    OBR_TRY(IsoFile cnf_file, findIsoFile(volume, "SYSTEM.CNF"));
    if (!cnf_file.found) return Error::NoSystemCnf;
    OBR_TRY(core::Bytes cnf, readIsoFile(image, cnf_file));
    const std::optional<std::string_view> boot = systemCnfBootValue(core::asText(cnf));
    if (!boot) return Error::NoExecutable;
    std::string path(bootExecutablePath(*boot));
    if (path.empty()) return Error::NoExecutable;
    std::replace(path.begin(), path.end(), '\\', '/');
    OBR_TRY(IsoFile exe_file, findIsoFile(volume, path));
    if (!exe_file.found) return Error::NoExecutable;
    VarnDisc disc;
    OBR_TRY(disc.executable, readIsoFile(image, exe_file));
    const core::ByteSpan exe(disc.executable);
    if (exe.size() < 2048 || core::asText(exe.first(8)) != "PS-X EXE") return Error::NotAnExecutable;
    const std::uint32_t load = fieldU32(exe, 24);
    const core::ByteSpan text = exe.subspan(2048, std::min<std::uint64_t>(exe.size() - 2048, fieldU32(exe, 28)));
    disc.names = findSlotNames(text, load);

    OBR_TRY(IsoFile archive, findIsoFile(volume, "VARNGAME.RES"));
    if (!archive.found) return Error::NoArchive;
    core::Bytes first(2048);
    OBR_TRY_VOID(formats::readImageBlocks(image, archive.block, first));
    disc.table_blocks = fieldU32(first, 0);
    if (disc.table_blocks < 1 || disc.table_blocks > 64) return Error::BadIndex;
    core::Bytes table(std::size_t{disc.table_blocks} * 2048);
    OBR_TRY_VOID(formats::readImageBlocks(image, archive.block, table));
    for (std::uint32_t i = 0; i < disc.table_blocks * 256; ++i) {
        Slot s;
        s.index = i;
        s.first = fieldU32(table, i * 8);
        s.length = fieldU32(table, i * 8 + 4);
        if (s.length == 0) continue;
        s.block = archive.block + s.first;
        s.sectors = static_cast<std::uint32_t>((std::uint64_t{s.length} + 2335) / 2336);
        OBR_TRY(s.streamed, hasForm2Sectors(image, s.block, s.sectors));
        disc.slots.push_back(s);
    }
    return disc;
}

Result<void> listSlots(const VarnDisc& disc, const ToolContext& ctx) {
    ctx.out.put(" slot   sector       bytes  name\n");
    for (const Slot& s : disc.slots) {
        ctx.out.print("{:>5}  {:>7}  {:>10}  {}{}\n", s.index, s.first, s.length,
                      s.index < disc.names.size() ? disc.names[s.index] : std::string_view("-"), s.streamed ? "  (streamed)" : "");
        OBR_TRY_VOID(ctx.out.status());
    }
    ctx.out.print("{} in {}; the executable has names for {}\n", countNoun(disc.slots.size(), "file", "files"),
                  countNoun(std::uint64_t{disc.table_blocks} * 256, "slot", "slots"), disc.names.size());
    return ctx.out.status();
}

std::string slotPath(const VarnDisc& disc, const Slot& s) {
    if (s.index >= disc.names.size()) return fmt::format("slot_{}", s.index);
    std::string path(disc.names[s.index].substr(disc.names[s.index].find_first_not_of('\\')));
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

Result<void> extractSlots(const formats::DiscImage& image, const VarnDisc& disc, std::string_view out_dir, const ToolContext& ctx) {
    const std::string root(out_dir);
    OBR_TRY_VOID(core::createFolders(root));
    OutputNameSet names;
    std::uint64_t files = 0, bytes = 0, streamed = 0;
    for (const Slot& s : disc.slots) {
        const std::string path = claimOutputName(names, slotPath(disc, s));
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) OBR_TRY_VOID(core::createFolders(joinPath(root, std::string_view(path).substr(0, slash))));
        OBR_TRY(core::AtomicFile file, core::AtomicFile::create(joinPath(root, path)));
        if (s.streamed) {
            OBR_TRY_VOID(copyTrackBlocks(image, s.block, s.sectors, file));
            ++streamed;
            bytes += std::uint64_t{s.sectors} * 2336;
        } else {
            OBR_TRY_VOID(copyImageBytes(image, s.block, s.length, file));
            bytes += s.length;
        }
        OBR_TRY_VOID(file.commit());
        ++files;
    }
    writeExtractSummary(ctx.out, files, bytes, out_dir);
    if (streamed != 0) writeStreamedCopyNote(ctx.out, streamed);
    writeRenamedNote(ctx.out, names.suffixed, "file", "files");
    return ctx.out.status();
}

}  // namespace

Result<void> runVarnCommand(const ToolContext& ctx, std::string_view image_path, std::optional<std::string_view> out_dir) {
    OBR_TRY(formats::DiscImage image, formats::openDiscImage(std::string(image_path)));
    OBR_TRY(VarnDisc disc, readVarnDisc(image));
    if (!out_dir) return listSlots(disc, ctx);
    return extractSlots(image, disc, *out_dir, ctx);
}

}  // namespace tool
