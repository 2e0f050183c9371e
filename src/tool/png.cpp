// The tool's PNG helpers stand on the PNG writer the engine shares (formats/png.h).
#include "tool/png.h"

#include "formats/png.h"
#include "tool/io.h"

namespace tool {

Result<core::Bytes> encodeRgbaPng(std::uint32_t width, std::uint32_t height, core::ByteSpan rgba) {
    return formats::encodePng(width, height, rgba);
}

Result<core::Bytes> encodeIndexedPng(std::uint32_t width, std::uint32_t height, const PngPalette& palette,
                                     std::optional<std::uint8_t> transparent, core::ByteSpan indices) {
    formats::IndexedPicture picture{palette, width, height, transparent};
    return formats::encodeIndexedPng(picture, indices);
}

Result<void> writePngFile(const std::string& path, std::uint32_t width, std::uint32_t height, core::ByteSpan rgba) {
    OBR_TRY(core::Bytes png, formats::encodePng(width, height, rgba));
    return writeWholeFile(path, png);
}

}  // namespace tool
