// The game's palette picture (palette.tga): a colour-mapped TGA whose 24-bit colour map holds the
// 256 colours that paletted textures and sprites index. Shared by the engine's start-up and qvtool.
#pragma once
#include "core/bytes.h"
#include "core/result.h"
#include "formats/png.h"

namespace formats {

// The first 256 entries of a colour-mapped TGA's 24-bit colour map, as red, green, blue:
// Truncated, NotColorMapped, UnsupportedColorMap. Entries past 256 and the image are not read.
Result<PngPalette> readPalettePicture(core::ByteSpan tga);

}  // namespace formats
