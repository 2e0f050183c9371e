#include "engine/kelvane/kvtexture/texture_formats.h"

namespace engine {

std::string_view textureFormatName(TextureFormat format) {
    switch (format) {
    case TextureFormat::rgba8: return "rgba8";
    case TextureFormat::bc1: return "bc1";
    case TextureFormat::bc3: return "bc3";
    case TextureFormat::bc5: return "bc5";
    case TextureFormat::bc7: return "bc7";
    case TextureFormat::rgba16: return "rgba16";
    case TextureFormat::rg16: return "rg16";
    }
    return "rgba8";
}

void dropTexturePixels(TextureImage& texture) {
    for (TextureLevel& level : texture.levels) std::vector<std::uint8_t>().swap(level.pixels);
}

}  // namespace engine
