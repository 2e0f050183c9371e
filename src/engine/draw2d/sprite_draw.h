// Drawing sprite shapes: each shape is decoded through its palette on its first draw (or taken
// from a mod's .png of it), kept in its slot, and drawn as one quad.
#pragma once
#include <array>
#include <cstdint>

#include "core/result.h"
#include "engine/draw2d/screen_space.h"
#include "formats/sprite.h"

namespace engine {

// Pictures are capped at this many pixels; a larger shape is refused before it is decoded.
inline constexpr std::uint64_t max_shape_pixels = 16777216;

// 6-bit palette colours widened to 8 bits: 63 gives 255, 32 gives 130.
std::array<std::uint8_t, 768> widenPalette(core::ByteSpan six_bit);

// Draws shape `entry` with its top left corner (left, top) times `scale` from (x, y). A block that
// is no shape, or has no palette, draws nothing. Errors: OutOfMemory, the replacement's read.
Result<void> drawSpriteShape(formats::ShapePictures& pictures, Canvas& canvas, std::uint64_t entry, std::int32_t x,
                             std::int32_t y, const Color& color, float scale, const QuadStyle& style);

}  // namespace engine
