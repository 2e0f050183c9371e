#include "tool/texture_pictures.h"

#include "core/file_io.h"
#include "tool/io.h"

namespace tool {

using formats::LoadableTexture;
using formats::PngPalette;
using formats::TextureEncoding;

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

Result<void> writeTexturePng(const std::string& folder, std::string_view name, const LoadableTexture& t, const PngPalette& palette) {
    OBR_TRY(core::Bytes png, formats::encodePng(t.width, t.height, textureRgba(t, palette)));
    return core::writeFileAtomically(joinPath(folder, formats::withPngExtension(name)), png);
}

}  // namespace tool
