// Chunk files and BTGA textures for the tests, built from the format alone.
#pragma once
#include <optional>
#include <vector>

#include "core/bytes.h"

namespace tool_test {

// The 12-byte lead-in, then one chunk per list of pieces.
inline core::Bytes chunkFile(const std::vector<std::vector<core::Bytes>>& chunks) {
    core::ByteWriter w;
    w.fill(0, 12);
    for (const auto& pieces : chunks) {
        std::uint32_t total = 0;
        for (const auto& p : pieces) total += static_cast<std::uint32_t>(p.size());
        w.u32(static_cast<std::uint32_t>(pieces.size()));
        w.u32(total);
        for (const auto& p : pieces) w.u32(static_cast<std::uint32_t>(p.size()));
        for (const auto& p : pieces) w.bytes(p);
    }
    return w.take();
}

inline core::Bytes btgaHeader(std::uint32_t width, std::uint32_t height, std::uint32_t format) {
    core::ByteWriter w;
    w.u32(width);
    w.u32(height);
    w.u32(0);
    w.u32(format);
    w.fill(0, 112);
    return w.take();
}

// A texture whose pixels are stored as given (already in the swizzled order).
inline core::Bytes btga(std::uint32_t width, std::uint32_t height, std::uint32_t format, core::Bytes pixels,
                        std::optional<core::Bytes> palette = std::nullopt) {
    std::vector<core::Bytes> pieces{btgaHeader(width, height, format)};
    if (palette) pieces.push_back(*palette);
    pieces.push_back(std::move(pixels));
    return chunkFile({pieces});
}

}  // namespace tool_test
