// Pictures of the game's texture cache as PNG files, shared by the texture cache's extract and
// the model exports: a texture's first level turned into 8-bit RGBA through the palette of a
// colour-mapped TGA picture (formats::readPalettePicture).
#pragma once
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"
#include "formats/png.h"
#include "formats/texture_cache.h"

namespace tool {

// Level 0 of a texture as RGBA: palette colours for the indexed encodings (with the stored alpha
// for index8_alpha8), each 16-bit channel widened to the nearest 8-bit value.
core::Bytes textureRgba(const formats::LoadableTexture& t, const formats::PngPalette& palette);

// Writes "<name>.png" in `folder`, whole or not at all. `name` must be a plain file name.
Result<void> writeTexturePng(const std::string& folder, std::string_view name, const formats::LoadableTexture& t,
                             const formats::PngPalette& palette);

}  // namespace tool
