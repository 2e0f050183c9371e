// cd info, cd ls and cd extract: a disc image described, listed and copied off.
#include <fmt/format.h>

#include "tool/commands.h"
#include "tool/disc_walk.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {
namespace {

using formats::DiscImage;

std::string volumeIdentifier(const formats::IsoVolume& volume) {
    auto name = formats::decodeIsoName(volume.joliet, volume.volume_identifier);
    std::string id = name ? *name : std::string();
    while (!id.empty() && id.back() == ' ') id.pop_back();
    return id;
}

Result<void> cdInfo(const DiscImage& image, const DiscFileSystem& fs, const ToolContext& ctx) {
    ctx.out.print("layout:     {} ({} byte sectors)\n", formats::sectorLayoutName(image.layout), formats::sectorSize(image.layout));
    ctx.out.print("blocks:     {} ({})\n", image.blocks, byteSize(static_cast<std::uint64_t>(image.blocks) * 2048));
    if (image.first_block != 0) ctx.out.print("first block: {}, a track of a later session\n", image.first_block);
    if (std::holds_alternative<XdvdfsVolume>(fs)) {
        ctx.out.put("filesystem: Xbox (XDVDFS)\n");
    } else {
        const auto& iso = std::get<formats::IsoVolume>(fs);
        ctx.out.print("volume:     {}\n", volumeIdentifier(iso));
        ctx.out.print("namespace:  {}\n", iso.joliet ? "joliet" : "iso9660");
    }
    return ctx.out.status();
}

Result<void> cdList(DiscWalker& walker, const ToolContext& ctx) {
    for (;;) {
        OBR_TRY(std::optional<DiscEntry> e, walker.next());
        if (!e) break;
        if (e->is_dir) ctx.out.put("            ");
        else ctx.out.print("{:>10}  ", e->size);
        if (e->recorded) {
            const auto& d = *e->recorded;
            ctx.out.print("{:04}-{:02}-{:02} {:02}:{:02}  ", 1900 + d[0], d[1], d[2], d[3], d[4]);
        }
        ctx.out.put(e->path);
        ctx.out.put(e->is_dir ? "/\n" : "\n");
        OBR_TRY_VOID(ctx.out.status());
    }
    return {};
}

Result<void> cdExtract(const DiscImage& image, DiscWalker& walker, std::string_view out_dir, const ToolContext& ctx) {
    const std::string root(out_dir);
    OBR_TRY_VOID(createOutputFolder(root));
    std::uint64_t files = 0, bytes = 0, streamed = 0;
    for (;;) {
        OBR_TRY(std::optional<DiscEntry> e, walker.next());
        if (!e) break;
        if (!isPlainPath(e->path)) {
            // A name with a drive colon or a control character is left out, with its subtree.
            writeUnsafeNameSkip(ctx.out, e->path);
            if (e->is_dir) walker.skipLastDirectory();
            continue;
        }
        const std::string target = joinPath(root, e->path);
        if (e->is_dir) {
            OBR_TRY_VOID(core::createFolders(target));
            continue;
        }
        OBR_TRY(core::AtomicFile file, core::AtomicFile::create(target));
        const std::uint32_t blocks = static_cast<std::uint32_t>((static_cast<std::uint64_t>(e->size) + 2047) / 2048);
        // An empty file reads no block: its recorded sector (often 0) need not lie in this track.
        bool form2 = false;
        if (blocks != 0) {
            OBR_TRY(form2, hasForm2Sectors(image, e->sector, blocks));
        }
        if (form2) {
            OBR_TRY_VOID(copyTrackBlocks(image, e->sector, blocks, file));
            ++streamed;
            bytes += static_cast<std::uint64_t>(blocks) * 2336;
        } else {
            OBR_TRY_VOID(copyImageBytes(image, e->sector, e->size, file));
            bytes += e->size;
        }
        OBR_TRY_VOID(file.commit());
        ++files;
    }
    writeExtractSummary(ctx.out, files, bytes, out_dir);
    if (streamed != 0) writeStreamedCopyNote(ctx.out, streamed);
    return ctx.out.status();
}

}  // namespace

Result<void> runCdCommand(const CdCommand& c, const ToolContext& ctx) {
    OBR_TRY(DiscImage image, formats::openDiscImage(std::string(c.image)));
    OBR_TRY(DiscFileSystem fs, findDiscFileSystem(image));
    if (c.sub == CdCommand::Sub::info) return cdInfo(image, fs, ctx);
    DiscWalker walker(image, fs);
    OBR_TRY_VOID(walker.start());
    if (c.sub == CdCommand::Sub::ls) return cdList(walker, ctx);
    return cdExtract(image, walker, c.out_dir, ctx);
}

}  // namespace tool
