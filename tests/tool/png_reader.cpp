#include "png_reader.h"

#include <zlib.h>

#include "formats/png.h"

namespace tool_test {

std::optional<DecodedPng> decodePng(const core::Bytes& file) {
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) return std::nullopt;
    DecodedPng png;
    std::vector<std::uint8_t> idat;
    std::size_t pos = 8;
    bool ended = false;
    auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
    };
    while (pos + 12 <= file.size() && !ended) {
        std::uint32_t len = be32(pos);
        if (pos + 12 + len > file.size()) return std::nullopt;
        std::string type(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        const std::uint8_t* data = &file[pos + 8];
        uLong crc = crc32(0, &file[pos + 4], len + 4);
        if (crc != be32(pos + 8 + len)) return std::nullopt;
        if (type == "IHDR") {
            png.width = be32(pos + 8);
            png.height = be32(pos + 12);
            if (data[8] != 8 || data[12] != 0) return std::nullopt;
            png.colour_type = data[9];
        } else if (type == "PLTE") {
            png.palette.assign(data, data + len);
        } else if (type == "tRNS") {
            png.alpha.assign(data, data + len);
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + len);
        } else if (type == "IEND") {
            ended = true;
        }
        pos += 12 + len;
    }
    if (!ended || pos != file.size()) return std::nullopt;
    std::size_t bpp = png.colour_type == 6 ? 4 : png.colour_type == 3 ? 1 : 0;
    if (bpp == 0) return std::nullopt;
    std::size_t row = png.width * bpp;
    std::vector<std::uint8_t> raw((row + 1) * png.height);
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &size, idat.data(), static_cast<uLong>(idat.size())) != Z_OK || size != raw.size()) return std::nullopt;
    if (!formats::unfilterPngRows(raw, row, bpp)) return std::nullopt;
    for (std::uint32_t y = 0; y < png.height; ++y) {
        png.pixels.insert(png.pixels.end(), raw.begin() + y * (row + 1) + 1, raw.begin() + (y + 1) * (row + 1));
    }
    return png;
}

}  // namespace tool_test
