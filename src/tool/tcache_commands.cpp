// tcache info, ls and extract: the game's texture cache, with colour indices looked up in the
// palette of a colour-mapped TGA picture.
#include <fmt/format.h>

#include "formats/png.h"
#include "formats/texture_cache.h"
#include "tool/commands.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {
namespace {

using formats::LoadableTexture;
using formats::PngPalette;
using formats::TextureEncoding;

// The first 256 entries of a colour-mapped TGA's 24-bit colour map, as red, green, blue.
Result<PngPalette> readPalettePicture(core::ByteSpan tga) {
    if (tga.size() < 18) return Error::Truncated;
    if (tga[1] != 1 || (tga[2] != 1 && tga[2] != 9)) return Error::NotColorMapped;
    if (tga[7] != 24 || *core::readU16le(tga, 3) != 0 || *core::readU16le(tga, 5) < 256) return Error::UnsupportedColorMap;
    const std::size_t start = 18 + static_cast<std::size_t>(tga[0]);
    if (tga.size() < start || tga.size() - start < 768) return Error::Truncated;
    PngPalette palette{};
    for (std::size_t i = 0; i < 256; ++i) {
        palette[i * 3] = tga[start + i * 3 + 2];
        palette[i * 3 + 1] = tga[start + i * 3 + 1];
        palette[i * 3 + 2] = tga[start + i * 3];
    }
    return palette;
}

// Level 0 of a texture as RGBA.
core::Bytes textureRgba(const LoadableTexture& t, const PngPalette& palette) {
    const std::size_t count = static_cast<std::size_t>(t.width) * t.height;
    core::Bytes rgba(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* o = &rgba[i * 4];
        switch (t.encoding) {
        case TextureEncoding::index8: {
            const std::uint8_t* c = &palette[t.pixels[i] * 3u];
            o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = 255;
            break;
        }
        case TextureEncoding::index8_alpha8: {
            const std::uint8_t* c = &palette[t.pixels[i * 2] * 3u];
            o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = t.pixels[i * 2 + 1];
            break;
        }
        case TextureEncoding::rgb565: {
            const std::uint32_t v = t.pixels[i * 2] | (t.pixels[i * 2 + 1] << 8);
            o[0] = static_cast<std::uint8_t>((((v >> 11) & 31) * 255 + 15) / 31);
            o[1] = static_cast<std::uint8_t>((((v >> 5) & 63) * 255 + 31) / 63);
            o[2] = static_cast<std::uint8_t>(((v & 31) * 255 + 15) / 31);
            o[3] = 255;
            break;
        }
        }
    }
    return rgba;
}

Result<void> writeTexturePng(const std::string& folder, const LoadableTexture& t, const PngPalette& palette) {
    OBR_TRY(core::Bytes png, formats::encodePng(t.width, t.height, textureRgba(t, palette)));
    return core::writeFileAtomically(joinPath(folder, std::string(t.name) + ".png"), png);
}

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
    OBR_TRY(PngPalette palette, readPalettePicture(tga));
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
        OBR_TRY_VOID(writeTexturePng(folder, t, palette));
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
