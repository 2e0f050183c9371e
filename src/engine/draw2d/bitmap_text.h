// Text with the game's bitmap fonts: one string of 8-bit text laid out by the font's advance
// widths and drawn as one quad per glyph; glyph pictures are made on a character's first draw
// and kept with the font. Shapes placed in the 640x480 space are drawn here too.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/result.h"
#include "engine/draw2d/screen_space.h"
#include "formats/font.h"
#include "formats/sprite.h"

namespace engine {

enum class TextAlign : std::uint8_t { left = 0, centred = 1, right = 2 };

// The advance of `text` in font pixels; 0xFF bytes count for nothing.
std::uint64_t textWidth(const formats::Font& font, std::string_view text);

// Draws `text` with its cell's top left at `at` (left), centred on at.x, or ending at at.x
// (align & 7: 0, 1, 2). Gives the pen's final x, or OutOfMemory.
Result<std::int32_t> drawFontText(formats::Font& font, Canvas& canvas, PixelPoint at, std::string_view text,
                                  const Color& color, std::uint8_t align, float scale, const ClipRect& clip);

// Draws one shape at a 640x480 point, tinted by the screen's brightness and cut to its clip.
Result<void> drawScreenShape(const ScreenContext& screen, formats::ShapePictures& shapes, std::uint64_t index,
                             PixelPoint at);

}  // namespace engine
