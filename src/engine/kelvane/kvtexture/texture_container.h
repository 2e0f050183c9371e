// DDS and KTX2 texture containers as mods give them: 8-bit RGBA or BC1, BC3, BC5, BC7 levels
// already in the GPU's form. Reading checks the header and cuts the file's bytes into levels
// without copying; the slices live as long as the contents. Nothing is allocated here.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "core/result.h"
#include "engine/kelvane/kvtexture/texture_level.h"

namespace engine {

inline constexpr std::uint32_t container_max_side = 16384;
inline constexpr std::uint32_t container_max_levels = 17;

struct TextureContainer {
    TextureFormat format = TextureFormat::rgba8;
    std::uint32_t width = 0;   // of level 0
    std::uint32_t height = 0;
    std::uint32_t level_count = 0;
    std::array<core::ByteSpan, container_max_levels> levels{};
};

struct Ktx2Header {
    TextureFormat format = TextureFormat::rgba8;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t level_count = 0;  // 1 to 17
};

inline constexpr std::array<std::uint8_t, 12> ktx2_identifier = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32,
                                                                 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};

// Bytes of level i of a chain whose level 0 is width by height: max(1, side >> i) a side.
inline std::uint64_t mipLevelSize(TextureFormat format, std::uint32_t width, std::uint32_t height, std::uint32_t i) {
    const std::uint32_t w = i < 32 ? width >> i : 0, h = i < 32 ? height >> i : 0;
    return textureLevelSize(w > 0 ? w : 1, h > 0 ? h : 1, format);
}

// NotADds / NotAKtx2, Corrupt, Unsupported.
Result<TextureContainer> readTextureContainer(bool is_dds, core::ByteSpan contents);
Result<TextureContainer> readDdsContainer(core::ByteSpan contents);
Result<TextureContainer> readKtx2Container(core::ByteSpan contents);
// The sizes, format and level count of a KTX2 file whose identifier was checked: Corrupt or
// Unsupported. The supercompression scheme is not looked at.
Result<Ktx2Header> readKtx2Header(core::ByteSpan contents);
// Cuts `data` (from the first level on) into `level_count` levels; Corrupt when they don't fit.
Result<void> sliceDdsLevels(core::ByteSpan data, std::uint32_t width, std::uint32_t height, TextureFormat format,
                            std::uint32_t level_count, std::array<core::ByteSpan, container_max_levels>& slices);
// Uncompressed 32-bit RGBA: flag 0x40, 32 bits, masks FF, FF00, FF0000, FF000000. `header` is the
// file from its magic on.
bool isRgba8Dds(core::ByteSpan header);
std::optional<TextureFormat> ddsFormatFromDxgi(std::uint32_t dxgi_format);

}  // namespace engine
