// Builders of the small texture files the tests read: DDS, KTX2 and pictures of one colour.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "engine/kelvane/kvtexture/texture_level.h"

namespace engine::test {

inline void putU32(core::Bytes& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putU64(core::Bytes& b, std::size_t at, std::uint64_t v) {
    putU32(b, at, static_cast<std::uint32_t>(v));
    putU32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}
inline std::uint32_t code(std::string_view s) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

inline std::uint64_t chainBytes(TextureFormat f, std::uint32_t w, std::uint32_t h, std::uint32_t levels) {
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < levels; ++i) {
        sum += textureLevelSize(std::max<std::uint32_t>(1, w >> i), std::max<std::uint32_t>(1, h >> i), f);
    }
    return sum;
}

struct DdsSpec {
    std::uint32_t width = 4, height = 4;
    std::string_view fourcc = "DXT1";  // empty: uncompressed
    std::uint32_t dxgi = 98;           // with "DX10"
    std::uint32_t mip_count = 0;
    bool mip_flag = false;
    std::uint32_t caps2 = 0;
    std::uint32_t dimension = 3, array_size = 1;
    std::uint32_t bits = 32, rmask = 0xFF, gmask = 0xFF00, bmask = 0xFF0000, amask = 0xFF000000u;
    std::uint64_t data_bytes = 0;      // bytes of level data after the header
    std::uint8_t fill = 0x5A;
};

inline core::Bytes makeDds(const DdsSpec& s) {
    core::Bytes b(128, 0);
    b[0] = 'D', b[1] = 'D', b[2] = 'S', b[3] = ' ';
    putU32(b, 4, 124);
    putU32(b, 8, s.mip_flag ? 0x20000 : 0);
    putU32(b, 12, s.height);
    putU32(b, 16, s.width);
    putU32(b, 28, s.mip_count);
    if (!s.fourcc.empty()) {
        putU32(b, 80, 0x4);
        putU32(b, 84, code(s.fourcc));
    } else {
        putU32(b, 80, 0x40 | 0x1);
        putU32(b, 88, s.bits);
        putU32(b, 92, s.rmask);
        putU32(b, 96, s.gmask);
        putU32(b, 100, s.bmask);
        putU32(b, 104, s.amask);
    }
    putU32(b, 112, s.caps2);
    if (s.fourcc == "DX10") {
        putU32(b, 128, s.dxgi);
        putU32(b, 132, s.dimension);
        putU32(b, 140, s.array_size);
        putU32(b, 144, 0);
    }
    b.resize(b.size() + s.data_bytes, s.fill);
    return b;
}

struct Ktx2Spec {
    std::uint32_t vk_format = 37;
    std::uint32_t width = 4, height = 4, depth = 0, layers = 0, faces = 1, levels = 1;
    std::uint32_t supercompression = 0;
};

// Levels follow the index one after another; `level_bytes` gives each level's stored bytes.
inline core::Bytes makeKtx2(const Ktx2Spec& s, const std::vector<core::Bytes>& level_bytes,
                            const std::vector<std::uint64_t>& uncompressed = {}) {
    static constexpr std::uint8_t id[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    const std::size_t index_entries = std::max<std::size_t>(1, level_bytes.size());
    core::Bytes b(80 + 24 * index_entries, 0);
    std::copy(std::begin(id), std::end(id), b.begin());
    putU32(b, 12, s.vk_format);
    putU32(b, 20, s.width);
    putU32(b, 24, s.height);
    putU32(b, 28, s.depth);
    putU32(b, 32, s.layers);
    putU32(b, 36, s.faces);
    putU32(b, 40, s.levels);
    putU32(b, 44, s.supercompression);
    for (std::size_t i = 0; i < level_bytes.size(); ++i) {
        putU64(b, 80 + 24 * i, b.size());
        putU64(b, 80 + 24 * i + 8, level_bytes[i].size());
        putU64(b, 80 + 24 * i + 16, i < uncompressed.size() ? uncompressed[i] : level_bytes[i].size());
        b.insert(b.end(), level_bytes[i].begin(), level_bytes[i].end());
    }
    return b;
}

// The level data of a KTX2 file in `f`: each level its exact size, filled with its index.
inline std::vector<core::Bytes> ktx2Levels(TextureFormat f, std::uint32_t w, std::uint32_t h, std::uint32_t n) {
    std::vector<core::Bytes> out;
    for (std::uint32_t i = 0; i < n; ++i) {
        out.emplace_back(textureLevelSize(std::max<std::uint32_t>(1, w >> i), std::max<std::uint32_t>(1, h >> i), f),
                         static_cast<std::uint8_t>(i + 1));
    }
    return out;
}

inline core::Bytes flatPixels(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                              std::uint8_t a = 255) {
    core::Bytes p(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < p.size(); i += 4) p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
    return p;
}

}  // namespace engine::test
