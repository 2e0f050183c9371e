// Duskfleet's chunk files (a 12-byte lead-in, then chunks of counted pieces) and the BTGA
// textures built on them: a header piece, a palette for 8-bit indexed pictures, and pixels in
// Z-order blocks. Pieces are slices of the file's bytes, never copies.
#pragma once
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

struct ChunkFile {
    core::ByteSpan lead_in;
    std::vector<std::vector<core::ByteSpan>> chunks;  // each chunk's pieces
};

// Truncated under 12 bytes; BadSection when a chunk's counts, size table or pieces don't fit.
Result<ChunkFile> splitChunkFile(core::ByteSpan file);

enum class BtgaFormat : std::uint32_t { bgra32 = 6, bgrx32 = 7, indexed8 = 11 };

struct BtgaTexture {
    std::uint32_t width = 0, height = 0;
    BtgaFormat format = BtgaFormat::bgra32;
    core::ByteSpan header;
    std::vector<std::uint32_t> palette;  // indexed8 only
    core::ByteSpan pixels;
};

// splitChunkFile's errors, NotATexture, UnsupportedFormat, Truncated (too few pixels).
Result<BtgaTexture> readBtgaTexture(core::ByteSpan file);
// Where the pixel in column x and row y is stored.
std::uint64_t btgaPixelIndex(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y);
// The picture as 8-bit RGBA rows, top row first.
Result<core::Bytes> btgaRgba(const BtgaTexture& texture);
// The picture as a PNG file's bytes.
Result<core::Bytes> encodeBtgaPng(const BtgaTexture& texture);

}  // namespace tool
