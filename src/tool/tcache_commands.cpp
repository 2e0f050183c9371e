// tcache info, ls and extract: the game's texture cache, with colour indices looked up in the
// palette of a colour-mapped TGA picture.
#include <fmt/format.h>

#include "formats/palette_picture.h"
#include "formats/png.h"
#include "formats/texture_cache.h"
#include "tool/commands.h"
#include "tool/io.h"
#include "tool/listing.h"
#include "tool/texture_pictures.h"

namespace tool {
namespace {

using formats::LoadableTexture;
using formats::PngPalette;
using formats::TextureEncoding;

void cacheInfo(const formats::TextureCacheIndex& index, const ToolContext& ctx) {
    std::uint64_t mipmapped = 0, by_encoding[3] = {0, 0, 0};
    for (const LoadableTexture& t : index.textures) {
        if (t.levels >= 2) ++mipmapped;
        ++by_encoding[static_cast<int>(t.encoding)];
    }
    ctx.out.print("version:        {}\n", index.version);
    ctx.out.print("entries:        {} of {}\n", index.count, formats::texture_cache_slots);
    ctx.out.print("  loadable:     {}\n", index.textures.size());
    ctx.out.print("  mipmapped:    {}\n", mipmapped);
    ctx.out.print("pixels end at:  {}\n", index.pixels_end);
    for (int e = 0; e < 3; ++e) {
        ctx.out.print("  {:<14}{}\n", formats::textureEncodingName(static_cast<TextureEncoding>(e)), by_encoding[e]);
    }
}

void cacheList(const formats::TextureCacheIndex& index, const ToolContext& ctx) {
    ctx.out.put("index  name                              size      levels  encoding       offset\n");
    for (const LoadableTexture& t : index.textures) {
        ctx.out.print("{:>5}  {:<32}  {:<9}  {:>5}  {:<13}  {:08x}\n", t.index, t.name, fmt::format("{}x{}", t.width, t.height),
                      t.levels, formats::textureEncodingName(t.encoding), t.pixels_offset);
    }
}

Result<void> cacheExtract(const formats::TextureCacheIndex& index, const TcacheCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes tga, readInputFile(std::string(c.palette)));
    OBR_TRY(PngPalette palette, formats::readPalettePicture(tga));
    std::vector<LoadableTexture> chosen;
    if (c.names.empty()) {
        chosen = index.textures;
    } else {
        for (std::string_view name : c.names) {
            auto t = formats::findTextureInCache(index, name);
            if (!t) {
                ctx.err.print("no texture named {}\n", name);
                return Error::TextureNotFound;
            }
            chosen.push_back(*t);
        }
    }
    const std::string folder(c.out_dir);
    OBR_TRY_VOID(core::createFolders(folder));
    std::uint64_t written = 0;
    for (const LoadableTexture& t : chosen) {
        if (!core::isPlainFileName(t.name)) {
            writeUnsafeNameSkip(ctx.out, t.name);
            continue;
        }
        OBR_TRY_VOID(writeTexturePng(folder, t.name, t, palette));
        ++written;
    }
    writeSampleReport(ctx.out, written, "texture", "textures", c.out_dir);
    return ctx.out.status();
}

}  // namespace

Result<void> runTcacheCommand(const TcacheCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes file, readInputFile(std::string(c.cache)));
    OBR_TRY(formats::TextureCacheIndex index, formats::openTextureCache(file));
    switch (c.sub) {
    case TcacheCommand::Sub::info: cacheInfo(index, ctx); break;
    case TcacheCommand::Sub::ls: cacheList(index, ctx); break;
    case TcacheCommand::Sub::extract: return cacheExtract(index, c, ctx);
    }
    return ctx.out.status();
}

}  // namespace tool
