#include "engine/kelvane/kvtexture/texture_container.h"

#include <algorithm>

namespace engine {
namespace {

constexpr std::uint32_t dds_flag_mipmap_count = 0x20000;
constexpr std::uint32_t dds_pf_fourcc = 0x4;
constexpr std::uint32_t dds_pf_rgb = 0x40;
constexpr std::uint32_t dds_caps2_cube = 0x200;
constexpr std::uint32_t dds_caps2_volume = 0x200000;

std::uint32_t u32At(core::ByteSpan b, std::size_t offset) { return *core::readU32le(b, offset); }

constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

}  // namespace

bool isRgba8Dds(core::ByteSpan header) {
    if (header.size() < 108) return false;
    return (u32At(header, 80) & dds_pf_rgb) && u32At(header, 88) == 32 && u32At(header, 92) == 0xFF &&
           u32At(header, 96) == 0xFF00 && u32At(header, 100) == 0xFF0000 && u32At(header, 104) == 0xFF000000u;
}

std::optional<TextureFormat> ddsFormatFromDxgi(std::uint32_t dxgi_format) {
    switch (dxgi_format) {
    case 28:
    case 29: return TextureFormat::rgba8;
    case 71:
    case 72: return TextureFormat::bc1;
    case 77:
    case 78: return TextureFormat::bc3;
    case 83: return TextureFormat::bc5;
    case 98:
    case 99: return TextureFormat::bc7;
    default: return std::nullopt;
    }
}

Result<void> sliceDdsLevels(core::ByteSpan data, std::uint32_t width, std::uint32_t height, TextureFormat format,
                            std::uint32_t level_count, std::array<core::ByteSpan, container_max_levels>& slices) {
    if (level_count > container_max_levels) return Error::Corrupt;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < level_count; ++i) {
        const std::uint64_t size = mipLevelSize(format, width, height, i);
        if (size > data.size() - at) return Error::Corrupt;
        slices[i] = data.subspan(at, static_cast<std::size_t>(size));
        at += static_cast<std::size_t>(size);
    }
    return {};
}

Result<TextureContainer> readDdsContainer(core::ByteSpan file) {
    if (file.size() < 128 || !std::equal(file.begin(), file.begin() + 4, core::asBytes("DDS ").begin())) {
        return Error::NotADds;
    }
    TextureContainer out;
    const std::uint32_t flags = u32At(file, 8);
    out.height = u32At(file, 12);
    out.width = u32At(file, 16);
    if (u32At(file, 4) != 124 || out.width == 0 || out.height == 0) return Error::Corrupt;
    const std::uint32_t caps2 = u32At(file, 112);
    if (out.width > container_max_side || out.height > container_max_side) return Error::Unsupported;
    if (caps2 & (dds_caps2_cube | dds_caps2_volume)) return Error::Unsupported;
    out.level_count = 1;
    if (flags & dds_flag_mipmap_count) {
        out.level_count = std::max<std::uint32_t>(1, u32At(file, 28));
        if (out.level_count > container_max_levels) return Error::Corrupt;
    }
    std::size_t data_start = 128;
    if (u32At(file, 80) & dds_pf_fourcc) {
        const std::uint32_t code = u32At(file, 84);
        if (code == fourcc("DX10")) {
            if (file.size() < 148) return Error::Corrupt;
            if (u32At(file, 132) != 3 || u32At(file, 140) > 1) return Error::Unsupported;
            auto format = ddsFormatFromDxgi(u32At(file, 128));
            if (!format) return Error::Unsupported;
            out.format = *format;
            data_start = 148;
        } else if (code == fourcc("DXT1")) {
            out.format = TextureFormat::bc1;
        } else if (code == fourcc("DXT5")) {
            out.format = TextureFormat::bc3;
        } else if (code == fourcc("ATI2") || code == fourcc("BC5U")) {
            out.format = TextureFormat::bc5;
        } else {
            return Error::Unsupported;
        }
    } else {
        if (!isRgba8Dds(file)) return Error::Unsupported;
        out.format = TextureFormat::rgba8;
    }
    OBR_TRY_VOID(sliceDdsLevels(file.subspan(data_start), out.width, out.height, out.format, out.level_count, out.levels));
    return out;
}

Result<TextureContainer> readTextureContainer(bool is_dds, core::ByteSpan contents) {
    return is_dds ? readDdsContainer(contents) : readKtx2Container(contents);
}

}  // namespace engine
