#include "tool/texture_pictures.h"

#include "core/file_io.h"
#include "tool/io.h"

namespace tool {

using formats::LoadableTexture;
using formats::PngPalette;
using formats::TextureEncoding;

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
