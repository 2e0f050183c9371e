#include "engine/draw2d/glyph_rasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/log.h"

namespace engine {

namespace {

constexpr std::uint32_t code_mask = 0x1FFFFF;

FT_Library libraryOf(void* library) { return static_cast<FT_Library>(library); }
FT_Face faceOf(GlyphFace* face) { return reinterpret_cast<FT_Face>(face); }

// Half away from zero; NaN gives 0, beyond the 32-bit range its ends.
std::int32_t roundSaturated(float value) {
    if (std::isnan(value)) return 0;
    const float r = std::round(value);
    if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

void warnFonts(const std::string& text) { core::logMessage(core::LogLevel::warning, "fonts", text); }

}  // namespace

std::optional<GlyphRasterizer> GlyphRasterizer::start() {
    FT_Library library = nullptr;
    if (const FT_Error e = FT_Init_FreeType(&library); e != 0) {
        warnFonts(fmt::format("FreeType doesn't start: error {}", e));
        return std::nullopt;
    }
    return GlyphRasterizer(library);
}

GlyphRasterizer::~GlyphRasterizer() {
    if (library_) FT_Done_FreeType(libraryOf(library_));
}

GlyphFace* GlyphRasterizer::openFace(core::ByteSpan bytes) const {
    if (bytes.size() >= (std::size_t{1} << 31)) return nullptr;
    FT_Face face = nullptr;
    if (const FT_Error e = FT_New_Memory_Face(libraryOf(library_), bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
        e != 0) {
        warnFonts(fmt::format("FreeType can't read a font: error {}", e));
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face)) {
        warnFonts("a font holds no outlines, only bitmaps");
        FT_Done_Face(face);
        return nullptr;
    }
    return reinterpret_cast<GlyphFace*>(face);
}

void GlyphRasterizer::closeFace(GlyphFace* face) const {
    if (face) FT_Done_Face(faceOf(face));
}

std::optional<float> GlyphRasterizer::capHeight(GlyphFace* glyph_face, std::uint32_t code) const {
    FT_Face face = faceOf(glyph_face);
    const FT_UInt index = FT_Get_Char_Index(face, code & code_mask);
    if (index == 0 || face->units_per_EM == 0) return std::nullopt;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) return std::nullopt;
    return static_cast<float>(face->glyph->metrics.horiBearingY) / static_cast<float>(face->units_per_EM);
}

Result<GlyphBitmap> GlyphRasterizer::rasterizeGlyph(GlyphFace* glyph_face, std::uint32_t code, float pixel_size,
                                                    float stroke) const {
    FT_Face face = faceOf(glyph_face);
    const FT_UInt index = FT_Get_Char_Index(face, code & code_mask);
    if (index == 0) return GlyphBitmap{};
    // 72 dots per inch: one point is one pixel.
    if (FT_Set_Char_Size(face, 0, roundSaturated(64.0f * pixel_size), 72, 72) != 0) return Error::Rasterizing;
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0) return GlyphBitmap{};
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return GlyphBitmap{};
    if (stroke != 0.0f) {
        const std::int32_t strength = roundSaturated(pixel_size * stroke * 64.0f);
        if (FT_Outline_Embolden(&slot->outline, strength) != 0) return Error::Rasterizing;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) return GlyphBitmap{};
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0) return GlyphBitmap{};
    GlyphBitmap out;
    try {
        out.pixels.resize(std::size_t{bitmap.rows} * bitmap.width);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    for (unsigned row = 0; row < bitmap.rows; ++row)
        std::copy_n(bitmap.buffer + std::size_t{row} * static_cast<std::size_t>(bitmap.pitch), bitmap.width,
                    out.pixels.data() + std::size_t{row} * bitmap.width);
    out.width = bitmap.width;
    out.rows = bitmap.rows;
    out.top = slot->bitmap_top;
    out.present = true;
    return out;
}

}  // namespace engine
