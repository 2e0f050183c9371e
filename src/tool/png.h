// The PNG pictures the tool writes, through the shared writer of formats/png.h: 8-bit RGBA
// (colour type 6) and 8-bit indexed (colour type 3) with an optional transparent index.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

using PngPalette = std::array<std::uint8_t, 768>;  // 256 entries of red, green, blue

// DimensionsInvalid for a zero width or height; PixelCountMismatch when `rgba` is not
// width × height × 4 bytes.
Result<core::Bytes> encodeRgbaPng(std::uint32_t width, std::uint32_t height, core::ByteSpan rgba);
// Same checks, one index a pixel. With a transparent index, tRNS gives it alpha 0 and every
// index below it alpha 255.
Result<core::Bytes> encodeIndexedPng(std::uint32_t width, std::uint32_t height, const PngPalette& palette,
                                     std::optional<std::uint8_t> transparent, core::ByteSpan indices);

// Encodes and writes an RGBA PNG as one whole file.
Result<void> writePngFile(const std::string& path, std::uint32_t width, std::uint32_t height, core::ByteSpan rgba);

}  // namespace tool
