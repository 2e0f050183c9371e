#include "tool/png.h"

#include <zlib.h>

#include "tool/io.h"

namespace tool {
namespace {

void chunk(core::ByteWriter& w, const char (&type)[5], core::ByteSpan data) {
    w.u32(static_cast<std::uint32_t>(data.size()));
    std::size_t start = w.size();
    w.text(std::string_view(type, 4));
    w.bytes(data);
    const core::Bytes& all = w.data();
    uLong crc = ::crc32(0L, Z_NULL, 0);
    crc = ::crc32_z(crc, all.data() + start, all.size() - start);
    w.u32(static_cast<std::uint32_t>(crc));
}

// Rows of `row_bytes` each, filter type 0 before every row, deflated.
Result<core::Bytes> imageData(core::ByteSpan pixels, std::size_t row_bytes, std::uint32_t height) {
    core::Bytes raw;
    raw.reserve((row_bytes + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        auto row = pixels.subspan(y * row_bytes, row_bytes);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    uLongf size = ::compressBound(static_cast<uLong>(raw.size()));
    core::Bytes packed(size);
    if (::compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return Error::OutOfMemory;
    packed.resize(size);
    return packed;
}

Result<core::Bytes> encode(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type, std::size_t bytes_per_pixel,
                           core::ByteSpan pixels, const PngPalette* palette, std::optional<std::uint8_t> transparent) {
    if (width == 0 || height == 0) return Error::DimensionsInvalid;
    if (static_cast<std::uint64_t>(width) * height * bytes_per_pixel != pixels.size()) return Error::PixelCountMismatch;
    core::ByteWriter w(core::Endian::big);
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    w.bytes(signature);
    core::ByteWriter ihdr(core::Endian::big);
    ihdr.u32(width);
    ihdr.u32(height);
    ihdr.u8(8);
    ihdr.u8(colour_type);
    ihdr.u8(0);
    ihdr.u8(0);
    ihdr.u8(0);
    chunk(w, "IHDR", ihdr.data());
    if (palette) {
        chunk(w, "PLTE", *palette);
        if (transparent) {
            core::Bytes alpha(static_cast<std::size_t>(*transparent) + 1, 255);
            alpha.back() = 0;
            chunk(w, "tRNS", alpha);
        }
    }
    OBR_TRY(core::Bytes idat, imageData(pixels, static_cast<std::size_t>(width) * bytes_per_pixel, height));
    chunk(w, "IDAT", idat);
    chunk(w, "IEND", {});
    return w.take();
}

}  // namespace

Result<core::Bytes> encodeRgbaPng(std::uint32_t width, std::uint32_t height, core::ByteSpan rgba) {
    return encode(width, height, 6, 4, rgba, nullptr, std::nullopt);
}

Result<core::Bytes> encodeIndexedPng(std::uint32_t width, std::uint32_t height, const PngPalette& palette,
                                     std::optional<std::uint8_t> transparent, core::ByteSpan indices) {
    return encode(width, height, 3, 1, indices, &palette, transparent);
}

Result<void> writePngFile(const std::string& path, std::uint32_t width, std::uint32_t height, core::ByteSpan rgba) {
    OBR_TRY(core::Bytes png, encodeRgbaPng(width, height, rgba));
    return writeWholeFile(path, png);
}

}  // namespace tool
