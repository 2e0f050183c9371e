#include "formats/palette_picture.h"

#include "core/bytes.h"

namespace formats {

Result<PngPalette> readPalettePicture(core::ByteSpan tga) {
    if (tga.size() < 18) return Error::Truncated;
    if (tga[1] != 1 || (tga[2] != 1 && tga[2] != 9)) return Error::NotColorMapped;
    if (tga[7] != 24 || *core::readU16le(tga, 3) != 0 || *core::readU16le(tga, 5) < 256) return Error::UnsupportedColorMap;
    const std::size_t start = 18 + static_cast<std::size_t>(tga[0]);
    if (tga.size() < start || tga.size() - start < 768) return Error::Truncated;
    PngPalette palette{};
    for (std::size_t i = 0; i < 256; ++i) {
        palette[i * 3] = tga[start + i * 3 + 2];
        palette[i * 3 + 1] = tga[start + i * 3 + 1];
        palette[i * 3 + 2] = tga[start + i * 3];
    }
    return palette;
}

}  // namespace formats
