// hog info, ls, extract and pack: describing, listing, unpacking and building HOG archives.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "formats/hog.h"
#include "formats/hog_write.h"
#include "formats/refpack_pack.h"
#include "tool/commands.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {
namespace {

struct MemberHead {
    bool refpack = false;
    std::uint32_t expanded = 0;
};

// Looks at no more than a member's first 10 bytes: a RefPack mark and its declared size.
Result<MemberHead> memberHead(const formats::HogArchive& archive, const formats::HogEntry& e) {
    std::uint8_t head[10];
    const std::size_t want = std::min<std::size_t>(e.size, sizeof head);
    std::size_t got = 0;
    while (got < want) {
        OBR_TRY(std::size_t n, archive.storage->readAt(std::uint64_t{e.offset} + got, std::span(head + got, want - got)));
        if (n == 0) break;
        got += n;
    }
    MemberHead h;
    if (got >= 5 && head[0] == 0x10 && head[1] == 0xFB) {
        h.refpack = true;
        h.expanded = std::uint32_t{head[2]} << 16 | std::uint32_t{head[3]} << 8 | head[4];
    }
    return h;
}

std::uint32_t headerWord(const formats::HogArchive& a, int at) {
    return std::uint32_t{a.header[at]} << 24 | std::uint32_t{a.header[at + 1]} << 16 | std::uint32_t{a.header[at + 2]} << 8 |
           a.header[at + 3];
}

Result<void> info(const HogCommand& c, const ToolContext& ctx) {
    OBR_TRY(formats::HogArchive archive, formats::openHogArchive(std::filesystem::path(), c.archive));
    std::uint64_t stored = 0, expanded = 0, packed = 0;
    const std::uint32_t archive_size = headerWord(archive, 4);
    const std::uint32_t first = headerWord(archive, 12);
    std::uint32_t at = first;
    bool contiguous = true;
    for (const formats::HogEntry& e : archive.entries) {
        OBR_TRY(MemberHead h, memberHead(archive, e));
        stored += e.size;
        expanded += h.refpack ? h.expanded : e.size;
        packed += h.refpack ? 1 : 0;
        if (e.offset != at) contiguous = false;
        at = e.offset + e.size;
    }
    if (at != archive_size) contiguous = false;
    ctx.out.print("archive size: {}\nmembers:      {}\ndirectory:    {} bytes, members start at {:06x}\n", byteSize(archive_size),
                  archive.entries.size(), first - 16, first);
    ctx.out.print("contiguous:   {}\ncompressed:   {} of {} members (RefPack)\nstored:       {}\nuncompressed: {}\n",
                  contiguous ? "true" : "false", packed, archive.entries.size(), byteSize(stored), byteSize(expanded));
    if (archive.filler_count > 0) {
        ctx.out.print("\nthe header counts {} more entr{}, which the directory does not hold: trailing\n"
                      "filler left by the packer, past the last real member\n",
                      archive.filler_count, archive.filler_count == 1 ? "y" : "ies");
    }
    return ctx.out.status();
}

Result<void> list(const HogCommand& c, const ToolContext& ctx) {
    OBR_TRY(formats::HogArchive archive, formats::openHogArchive(std::filesystem::path(), c.archive));
    for (const formats::HogEntry& e : archive.entries) {
        OBR_TRY(MemberHead h, memberHead(archive, e));
        const std::string expanded = h.refpack ? fmt::format("{:>10}", h.expanded) : std::string("         -");
        ctx.out.print("{:08x}  {:>9} {}  {}\n", e.offset, e.size, expanded, e.name);
        OBR_TRY_VOID(ctx.out.status());
    }
    return ctx.out.status();
}

Result<void> extract(const HogCommand& c, const ToolContext& ctx) {
    OBR_TRY(formats::HogArchive archive, formats::openHogArchive(std::filesystem::path(), c.archive));
    const std::string folder(c.out_dir);
    OBR_TRY_VOID(createOutputFolder(folder));
    OutputNameSet names;
    std::uint64_t total = 0, written = 0;
    for (const formats::HogEntry& e : archive.entries) {
        // The reader refuses such names already; a member is never written outside the folder.
        if (!core::isPlainFileName(e.name)) {
            writeUnsafeNameSkip(ctx.out, e.name);
            continue;
        }
        OBR_TRY(core::Bytes bytes, c.raw ? formats::readHogMemberRaw(archive, e.offset, e.size)
                                         : formats::readHogMember(archive, e.offset, e.size));
        const std::string name = claimOutputName(names, e.name);
        OBR_TRY_VOID(core::writeFileAtomically(joinPath(folder, name), bytes));
        total += bytes.size();
        ++written;
    }
    ctx.out.print("extracted {} ({}, {}) to {}\n", countNoun(written, "member", "members"), byteSize(total),
                  c.raw ? "as stored" : "decompressed", c.out_dir);
    writeRenamedNote(ctx.out, names.suffixed, "member", "members");
    return ctx.out.status();
}

bool storedAsIs(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4) return false;
    std::string ext(name.substr(dot + 1));
    for (char& ch : ext) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return ext == "fm8" || ext == "bik";
}

Result<std::string> sha256Hex(core::ByteSpan bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return Error::OutOfMemory;
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

Result<std::vector<std::string>> packSourceNames(std::string_view dir, const ToolContext& ctx) {
    std::vector<std::string> links;
    OBR_TRY(std::vector<std::string> names, listFileNames(dir, &links));
    // Links are not followed; naming them keeps a pack that leaves one out from passing unnoticed.
    std::sort(links.begin(), links.end());
    for (const std::string& link : links) ctx.err.print("{}: a symbolic link, not packed\n", printableName(link));
    for (const std::string& name : names) {
        if (!formats::isHogMemberName(name)) {
            if (!name.empty()) ctx.err.put(printableName(name));
            ctx.err.put(": a member's name is a plain file name in printable ASCII\n");
            return Error::BadName;
        }
    }
    std::sort(names.begin(), names.end());  // bytes compared unsigned: a prefix comes first
    return names;
}

Result<void> pack(const HogCommand& c, const ToolContext& ctx) {
    OBR_TRY(std::vector<std::string> names, packSourceNames(c.dir, ctx));
    OBR_TRY(formats::MatchFinder finder, formats::makeMatchFinder());
    std::vector<formats::HogMemberToWrite> members;
    std::uint64_t compressed = 0, kept = 0, stored = 0;
    for (std::string& name : names) {
        OBR_TRY(core::Bytes file, readInputFile(joinPath(c.dir, name)));
        formats::HogMemberToWrite m{std::move(name), {}};
        if (storedAsIs(m.name)) {
            m.stored = std::move(file);
            ++stored;
        } else if (file.size() >= 5 && formats::isRefPack(file) && formats::isLoadableRefPack(file)) {
            m.stored = std::move(file);
            ++kept;
        } else {
            core::Bytes source = std::move(file);
            if (formats::isRefPack(source)) {
                // A stream the game could not load as it is goes in expanded, when it expands.
                auto expanded = formats::unpackRefPack(source);
                if (expanded) source = std::move(*expanded);
                else if (expanded.error() == Error::OutOfMemory) return Error::OutOfMemory;
            }
            auto packed = formats::packHogMember(finder, c.store, source);
            if (!packed) {
                if (packed.error() == Error::Unloadable) {
                    ctx.err.print("{}: begins 10 FB, so the game would expand it, and no stream of it loads\n", m.name);
                }
                return packed.error();
            }
            m.stored = std::move(packed->bytes);
            ++(packed->compressed ? compressed : stored);
        }
        members.push_back(std::move(m));
    }
    formats::freeMatchFinder(finder);
    OBR_TRY(core::Bytes archive, formats::buildHogArchive(members));
    members.clear();
    const std::string path(c.archive);
    OBR_TRY_VOID(core::writeFileAtomically(path, archive));
    if (c.checksum) {
        OBR_TRY(std::string hex, sha256Hex(archive));
        const std::string sum_path = path + ".sha256";
        OBR_TRY_VOID(core::writeFileAtomically(sum_path, core::asBytes(fmt::format("{}  {}\n", hex, pathBaseName(path)))));
        ctx.out.print("wrote {}\n", sum_path);
    }
    ctx.out.print("packed {} ({}) into {}: {} compressed, {} already compressed, {} stored\n",
                  countNoun(names.size(), "member", "members"), byteSize(archive.size()), c.archive, compressed, kept, stored);
    return ctx.out.status();
}

}  // namespace

Result<void> runHogCommand(const HogCommand& c, const ToolContext& ctx) {
    switch (c.sub) {
    case HogCommand::Sub::info: return info(c, ctx);
    case HogCommand::Sub::ls: return list(c, ctx);
    case HogCommand::Sub::extract: return extract(c, ctx);
    case HogCommand::Sub::pack: return pack(c, ctx);
    }
    return Error::Usage;
}

}  // namespace tool
