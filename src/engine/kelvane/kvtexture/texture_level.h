// Textures on the CPU: a texture's levels as the import, the block compressor and the compressed
// texture cache hand them to each other. The GPU copy of a texture is the GPU layer's; nothing
// here knows of it.
//
// Shared by the texture import (mip chains, maps, containers) and the block compression with its
// cache: add fields where a user needs them, but keep the level lists and their order, which the
// cache files store.
#pragma once
#include <cstdint>
#include <vector>

namespace engine {

// A level's pixel format; the numbers are stored in cache files.
enum class TextureFormat : std::uint8_t {
    rgba8 = 0,   // 4 bytes a pixel: R, G, B, A
    bc1 = 1,     // 8-byte 4x4 blocks
    bc3 = 2,     // 16-byte 4x4 blocks
    bc5 = 3,     // 16-byte 4x4 blocks: two BC4 halves, red then green
    bc7 = 4,     // 16-byte 4x4 blocks
    rgba16 = 5,  // 8 bytes a pixel: four 16-bit little-endian channels
    rg16 = 6,    // 4 bytes a pixel: two 16-bit little-endian channels
};
inline constexpr std::uint32_t texture_format_count = 7;

inline constexpr bool isBlockFormat(TextureFormat format) {
    return format == TextureFormat::bc1 || format == TextureFormat::bc3 || format == TextureFormat::bc5 ||
           format == TextureFormat::bc7;
}

// Bytes a level of `width` x `height` takes in `format`, or all ones when the product doesn't fit
// 64 bits (so that it can never be allocated or found in a file).
inline std::uint64_t textureLevelSize(std::uint32_t width, std::uint32_t height, TextureFormat format) {
    std::uint64_t units_across = width, units_down = height, unit_bytes = 4;
    switch (format) {
    case TextureFormat::bc1: unit_bytes = 8; break;
    case TextureFormat::bc3:
    case TextureFormat::bc5:
    case TextureFormat::bc7: unit_bytes = 16; break;
    case TextureFormat::rgba16: unit_bytes = 8; break;
    case TextureFormat::rgba8:
    case TextureFormat::rg16: unit_bytes = 4; break;
    }
    if (isBlockFormat(format)) {
        units_across = (units_across + 3) / 4;
        units_down = (units_down + 3) / 4;
    }
    // width and height are 32-bit, so units_across x units_down fits; the byte count may not.
    const std::uint64_t units = units_across * units_down;
    if (units != 0 && unit_bytes > UINT64_MAX / units) return UINT64_MAX;
    return units * unit_bytes;
}

// One mipmap level: rows top to bottom without gaps (blocks in rows for the block formats).
struct TextureLevel {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TextureFormat format = TextureFormat::rgba8;
};

using TextureLevels = std::vector<TextureLevel>;  // largest first; empty for an absent map

// A texture's pixels on the CPU: the picture's levels and those of its maps, in the order the
// compressed texture cache stores them.
struct TextureImage {
    TextureLevels levels;
    TextureLevels normal_maps;
    TextureLevels material_maps;
    TextureLevels emissive_maps;
};

}  // namespace engine
