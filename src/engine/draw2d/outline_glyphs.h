// Outline glyphs: for each pixel size an outline font is drawn at, one atlas slot holding all its
// glyphs; each character placed on its bitmap glyph's ink centre and baseline, keeping the bitmap
// font's advance. Atlases replaced during a frame are let go only when the frame is over.
#pragma once
#include <cstdint>

#include "core/result.h"
#include "engine/draw2d/outline_font.h"
#include "engine/draw2d/screen_space.h"

namespace engine {

// The atlas slot a text is drawn from; not valid: the text is drawn from the bitmap font.
struct OutlineSlot {
    const OutlineFont* font = nullptr;
    const AtlasSlot* slot = nullptr;
    bool valid() const { return slot != nullptr; }
};

struct GlyphPlacement {
    const DrawTexture* texture = nullptr;  // the atlas, for outline glyphs
    QuadRect quad;                         // window pixels
    float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    GlyphSource source = GlyphSource::none;
};

// The code point an outline font draws the game's character `c` as: 0x80-0x9F as Windows-1252.
std::uint32_t outlineCodePoint(std::uint8_t c);

// The slot for a text at `scale` window pixels per font pixel, rendered when no slot holds that
// size yet. OutOfMemory, leaving the slots as they were.
Result<OutlineSlot> drawOutlineGlyphs(OutlineFont& font, float scale);

// Where character `c` goes with the pen at (pen_x, pen_y), the top of the line.
GlyphPlacement placeGlyph(const formats::Font& font, const OutlineSlot& slot, std::uint8_t c, float pen_x,
                          float pen_y, float scale);

// The frame is over: the atlases replaced during it go, and its slots may be taken again.
void finishOutlineFontFrame(OutlineFont& font);

}  // namespace engine
