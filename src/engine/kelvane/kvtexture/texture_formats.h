// What the texture import decides by a level's format: its name in messages and its channels.
#pragma once
#include <string_view>

#include "engine/kelvane/kvtexture/texture_level.h"

namespace engine {

// "rgba8", "bc1", "bc3", "bc5", "bc7", "rgba16", "rg16".
std::string_view textureFormatName(TextureFormat format);
inline constexpr bool hasFourUncompressedChannels(TextureFormat f) {
    return f == TextureFormat::rgba8 || f == TextureFormat::rgba16;
}
inline constexpr bool isSixteenBit(TextureFormat f) { return f == TextureFormat::rgba16 || f == TextureFormat::rg16; }

// Lets a texture's picture pixels go once its GPU copy is made; the level sizes stay.
void dropTexturePixels(TextureImage& texture);

}  // namespace engine
