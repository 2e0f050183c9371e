// The texture import's PNG calls, over the shared PNG reader.
#include "engine/kelvane/kvtexture/picture_files.h"

#include <algorithm>
#include <array>

#include "formats/png.h"

namespace engine {

namespace {

std::uint32_t bigEndian(core::ByteSpan b, std::size_t at) { return *core::readU32be(b, at); }

}  // namespace

// The first chunk only; no CRC is checked here (decoding checks them all).
Result<PngHeader> readTexturePngHeader(core::ByteSpan file) {
    static constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin())) return Error::NotAPng;
    if (file.size() <= 32 || bigEndian(file, 8) != 13 || core::asText(file.subspan(12, 4)) != "IHDR") return Error::Corrupt;
    PngHeader h;
    h.width = bigEndian(file, 16);
    h.height = bigEndian(file, 20);
    h.bit_depth = file[24];
    const std::uint8_t colour_type = file[25];
    if (h.width == 0 || h.height == 0 || h.width > formats::png_max_side || h.height > formats::png_max_side) {
        return Error::BadSize;
    }
    if (!formats::pngDepthAllowed(colour_type, h.bit_depth) || file[26] != 0 || file[27] != 0 || file[28] > 1) {
        return Error::Unsupported;
    }
    return h;
}

Result<Picture> decodeTexturePng(core::ByteSpan file, bool sixteen_bit) {
    // Pictures are capped by their total size as well as by their sides; the 16-bit decoder has no
    // cap of its own, so its header is checked before anything is allocated.
    if (sixteen_bit) {
        OBR_TRY(PngHeader header, readTexturePngHeader(file));
        if (std::uint64_t{header.width} * header.height * 8 > picture_max_bytes) return Error::BadSize;
    }
    auto decoded = sixteen_bit ? formats::decodePng16(file) : formats::decodePng(file, picture_max_bytes);
    if (!decoded) return decoded.error();
    Picture p;
    p.pixels = std::move(decoded->pixels);
    p.width = decoded->width;
    p.height = decoded->height;
    p.sixteen_bit = decoded->sixteen_bit;
    return p;
}

}  // namespace engine
