#include "engine/kelvane/kvtexture/texture_container.h"

#include <algorithm>

namespace engine {
namespace {

std::uint32_t u32At(core::ByteSpan b, std::size_t offset) { return *core::readU32le(b, offset); }
std::uint64_t u64At(core::ByteSpan b, std::size_t offset) {
    return std::uint64_t{u32At(b, offset)} | std::uint64_t{u32At(b, offset + 4)} << 32;
}

}  // namespace

Result<Ktx2Header> readKtx2Header(core::ByteSpan file) {
    if (file.size() < 80) return Error::Corrupt;
    Ktx2Header h;
    const std::uint32_t vk_format = u32At(file, 12);
    h.width = u32At(file, 20);
    h.height = u32At(file, 24);
    if (h.width == 0 || h.height == 0) return Error::Corrupt;
    if (h.width > container_max_side || h.height > container_max_side) return Error::Unsupported;
    if (u32At(file, 28) > 1 || u32At(file, 32) > 1 || u32At(file, 36) != 1) return Error::Unsupported;
    switch (vk_format) {
    case 37:
    case 43: h.format = TextureFormat::rgba8; break;
    case 131:
    case 132:
    case 133:
    case 134: h.format = TextureFormat::bc1; break;
    case 137:
    case 138: h.format = TextureFormat::bc3; break;
    case 141: h.format = TextureFormat::bc5; break;
    case 145:
    case 146: h.format = TextureFormat::bc7; break;
    default: return Error::Unsupported;
    }
    h.level_count = std::max<std::uint32_t>(1, u32At(file, 40));
    if (h.level_count > container_max_levels) return Error::Corrupt;
    if (file.size() < 80 + 24 * std::size_t{h.level_count}) return Error::Corrupt;
    return h;
}

Result<TextureContainer> readKtx2Container(core::ByteSpan file) {
    if (file.size() < 80 || !std::equal(ktx2_identifier.begin(), ktx2_identifier.end(), file.begin())) {
        return Error::NotAKtx2;
    }
    if (u32At(file, 44) != 0) return Error::Unsupported;
    OBR_TRY(Ktx2Header header, readKtx2Header(file));
    TextureContainer out;
    out.format = header.format;
    out.width = header.width;
    out.height = header.height;
    out.level_count = header.level_count;
    for (std::uint32_t i = 0; i < header.level_count; ++i) {
        const std::size_t entry = 80 + 24 * std::size_t{i};
        const std::uint64_t offset = u64At(file, entry);
        const std::uint64_t length = u64At(file, entry + 8);
        const std::uint64_t size = mipLevelSize(header.format, header.width, header.height, i);
        if (length != size || offset > file.size() || length > file.size() - offset) return Error::Corrupt;
        out.levels[i] = file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }
    return out;
}

}  // namespace engine
