// Measuring an outline face against a bitmap font so that outline glyphs cover the bitmap glyphs
// they replace: the scale from em to font pixels, the capitals' baseline, the stroke change that
// matches the bitmap's ink, and each glyph's ink centre.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>

#include "core/result.h"
#include "engine/draw2d/glyph_rasterizer.h"
#include "formats/font.h"

namespace engine {

struct GlyphCentre {
    float centre = 0;  // font pixels from the glyph's left edge
    bool present = false;
};

struct OutlineFit {
    float scale = 0;     // font pixels per em
    float baseline = 0;  // the capitals' bottom, font pixels from the cell's top
    float stroke = 0;    // em, for rasterizeGlyph
    std::array<GlyphCentre, formats::glyph_slots> centres{};
    bool ok = false;  // false when none of the capitals HIEFLT could be measured
};

using IntensityTable = std::array<float, 256>;

// Ink of each pixel value of a grey font: v / 15 up to 15, none above.
IntensityTable greyIntensities();

// A palette font's letters' colour and every palette entry's ink measured against it.
struct FontColourSample {
    std::bitset<256> bitmap_glyphs;  // glyphs using a colour no letter or digit uses
    IntensityTable intensity{};
    std::array<std::uint8_t, 3> tint{};  // the letters' colour, 8 bits a channel
    bool ok = false;                     // false when the letters use no colour but black
};

// `palette`: 256 entries of red, green, blue, 6 bits each.
FontColourSample sampleFontColours(const formats::Font& font, core::ByteSpan palette);

// OutOfMemory only; a fit that is not ok when no capital could be measured.
Result<OutlineFit> fitOutlineMetrics(const GlyphRasterizer& rasterizer, GlyphFace* face, const formats::Font& font,
                                     const IntensityTable& intensity, bool fit_strokes);

}  // namespace engine
