#include "tool/btga.h"

#include <bit>
#include <new>

#include "formats/mission_file.h"
#include "formats/png.h"

namespace tool {

using formats::fieldU32;

Result<ChunkFile> splitChunkFile(core::ByteSpan file) try {
    if (file.size() < 12) return Error::Truncated;
    ChunkFile chunks;
    chunks.lead_in = file.first(12);
    std::size_t at = 12;
    while (at < file.size()) {
        if (file.size() - at < 8) return Error::BadSection;
        const std::uint64_t n = fieldU32(file, at), total = fieldU32(file, at + 4);
        at += 8;
        if (n * 4 > file.size() - at) return Error::BadSection;
        const std::size_t table = at;
        at += n * 4;
        if (total > file.size() - at) return Error::BadSection;
        std::vector<core::ByteSpan> pieces;
        pieces.reserve(n);
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t size = fieldU32(file, table + 4 * i);
            if (size > total - sum) return Error::BadSection;
            pieces.push_back(file.subspan(at + sum, size));
            sum += size;
        }
        if (sum != total) return Error::BadSection;
        chunks.chunks.push_back(std::move(pieces));
        at += total;
    }
    return chunks;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<BtgaTexture> readBtgaTexture(core::ByteSpan file) try {
    OBR_TRY(ChunkFile chunks, splitChunkFile(file));
    if (chunks.chunks.size() != 1 || chunks.chunks[0].empty() || chunks.chunks[0][0].size() < 128) return Error::NotATexture;
    const std::vector<core::ByteSpan>& pieces = chunks.chunks[0];
    BtgaTexture t;
    t.header = pieces[0];
    t.width = fieldU32(t.header, 0);
    t.height = fieldU32(t.header, 4);
    const std::uint32_t code = fieldU32(t.header, 12);
    if (code != 6 && code != 7 && code != 11) return Error::UnsupportedFormat;
    t.format = static_cast<BtgaFormat>(code);
    if (pieces.size() != (t.format == BtgaFormat::indexed8 ? 3u : 2u)) return Error::NotATexture;
    if (!std::has_single_bit(t.width) || !std::has_single_bit(t.height)) return Error::NotATexture;
    const std::uint64_t pixel_bytes = t.format == BtgaFormat::indexed8 ? 1 : 4;
    // Both sides are at most 2^31, so the product stays below 2^64.
    t.pixels = pieces.back();
    if (std::uint64_t{t.width} * t.height > t.pixels.size() / pixel_bytes) return Error::Truncated;
    if (t.format == BtgaFormat::indexed8) {
        const core::ByteSpan p = pieces[1];
        t.palette.reserve(p.size() / 4);
        for (std::size_t i = 0; i + 4 <= p.size(); i += 4) t.palette.push_back(fieldU32(p, i));
    }
    return t;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

std::uint64_t btgaPixelIndex(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t m = std::min(width, height);
    const int k = std::countr_zero(m);
    const std::uint32_t bx = x & (m - 1), by = y & (m - 1);
    std::uint64_t index = 0;
    for (int i = 0; i < k; ++i) {
        index |= std::uint64_t{(bx >> i) & 1u} << (2 * i);
        index |= std::uint64_t{(by >> i) & 1u} << (2 * i + 1);
    }
    const std::uint64_t block = width > height ? x >> k : y >> k;
    return index | block << (2 * k);
}

Result<core::Bytes> btgaRgba(const BtgaTexture& t) try {
    core::Bytes rgba(std::uint64_t{t.width} * t.height * 4);
    bool palette_alpha = false;
    for (std::uint32_t e : t.palette) palette_alpha = palette_alpha || (e >> 24) != 0;
    std::size_t at = 0;
    for (std::uint32_t y = 0; y < t.height; ++y) {
        for (std::uint32_t x = 0; x < t.width; ++x, at += 4) {
            const std::uint64_t i = btgaPixelIndex(t.width, t.height, x, y);
            std::uint32_t bgra = 0;
            if (t.format == BtgaFormat::indexed8) {
                const std::uint8_t index = t.pixels[i];
                if (index < t.palette.size()) {
                    bgra = t.palette[index];
                    if (!palette_alpha) bgra |= 0xFF000000u;
                } else {
                    bgra = 0xFFFF00FFu;
                }
            } else {
                bgra = fieldU32(t.pixels, i * 4);
                if (t.format == BtgaFormat::bgrx32) bgra |= 0xFF000000u;
            }
            rgba[at] = static_cast<std::uint8_t>(bgra >> 16);
            rgba[at + 1] = static_cast<std::uint8_t>(bgra >> 8);
            rgba[at + 2] = static_cast<std::uint8_t>(bgra);
            rgba[at + 3] = static_cast<std::uint8_t>(bgra >> 24);
        }
    }
    return rgba;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<core::Bytes> encodeBtgaPng(const BtgaTexture& t) {
    OBR_TRY(core::Bytes rgba, btgaRgba(t));
    return formats::encodePng(t.width, t.height, rgba);
}

}  // namespace tool
