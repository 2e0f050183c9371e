// PNG pictures: the one reader and writer shared by the engine and qvtool. The reader takes
// every standard colour type, bit depth and interlace method and gives 8-bit RGBA (or 16-bit
// for the texture import); every chunk's CRC is checked and nothing is read past the file. The
// writers produce 8-bit RGBA or 8-bit indexed pictures as one IDAT chunk, deflate level 6.
#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

struct Picture {
    core::Bytes pixels;          // rows top to bottom, R G B A; 16-bit channels in machine order
    std::uint32_t width = 0;     // 1 to 16384
    std::uint32_t height = 0;
    bool sixteen_bit = false;
};

inline constexpr std::uint32_t png_max_side = 16384;
inline constexpr std::uint64_t png_no_cap = std::numeric_limits<std::uint64_t>::max();

// 8 bits a channel. NotAPng, Corrupt, BadSize (a side of 0 or over 16384, or more than
// `max_pixel_bytes` of pixels), Unsupported, OutOfMemory.
Result<Picture> decodePng(core::ByteSpan file, std::uint64_t max_pixel_bytes = png_no_cap);
// 16 bits a channel (8 bytes a pixel); no cap.
Result<Picture> decodePng16(core::ByteSpan file);
// The tool's name for decodePng without a cap.
inline Result<Picture> readPng(core::ByteSpan file) { return decodePng(file); }

// Whether PNG allows `depth` bits a sample for the colour type (0 grey, 2 RGB, 3 indexed, 4 grey
// with alpha, 6 RGBA); false for an unknown colour type.
bool pngDepthAllowed(int colour_type, int depth);
// Undoes the row filters of whole rows (a filter byte, then `row_bytes`); Corrupt for a filter
// type above 4.
Result<void> unfilterPngRows(std::span<std::uint8_t> rows, std::size_t row_bytes, std::size_t bytes_per_pixel);
// Inflates one zlib stream that must fill `out` exactly; Corrupt otherwise.
Result<void> inflateExact(core::ByteSpan compressed, std::span<std::uint8_t> out);

// An 8-bit RGBA picture as a PNG file: DimensionsInvalid for a side of 0, PixelCountMismatch
// when `rgba` is not width x height x 4 bytes. Rows use the Sub filter.
Result<core::Bytes> encodePng(std::uint32_t width, std::uint32_t height, core::ByteSpan rgba);

using PngPalette = std::array<std::uint8_t, 768>;  // 256 entries of R, G, B

struct IndexedPicture {
    PngPalette palette{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::uint8_t> see_through;  // the one fully transparent entry
};
// One index a pixel; the same checks. tRNS covers entries up to the see-through one.
Result<core::Bytes> encodeIndexedPng(const IndexedPicture& picture, core::ByteSpan indices);

// Appends one chunk: length, type, data and the CRC-32 of type and data, big-endian.
void writePngChunk(core::Bytes& out, std::string_view type, core::ByteSpan data);

// Where loadPngPicture gets a file: its bytes, nothing when there is no such file, or an error.
struct PngFileReader {
    void* context = nullptr;
    Result<std::optional<core::Bytes>> (*read)(void* context, std::string_view name) = nullptr;
};
struct LoadedPngPicture {
    Picture picture;
    bool found = false;
};
// Reads and decodes a picture by name. A file that is no readable PNG is left out with a warning
// ("<name> is left out: <error>") and found clear; the reader's own errors are passed on.
Result<LoadedPngPicture> loadPngPicture(const PngFileReader& reader, std::string_view name);

// "<name>.png"
std::string withPngExtension(std::string_view name);

}  // namespace formats
