#include "engine/draw2d/outline_glyphs.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "core/log.h"

namespace engine {

namespace {

constexpr std::uint32_t largest_size_key = 32768;  // 512 pixels
constexpr std::size_t slots_before_reuse = 4;

// Windows-1252's characters at 0x80-0x9F; the unassigned positions stay themselves.
constexpr std::uint16_t windows_1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void warnFonts(std::string_view text) { core::logMessage(core::LogLevel::warning, "fonts", text); }

std::uint32_t sizeKey(float scale, float fit_scale) {
    const float key = std::round(scale * fit_scale * 64.0f);
    if (!(key >= 1.0f)) return 1;
    return key >= static_cast<float>(largest_size_key) ? largest_size_key : static_cast<std::uint32_t>(key);
}

std::uint64_t powerOfTwoAtLeast(std::uint64_t n) {
    std::uint64_t p = 1;
    while (p < n) p *= 2;
    return p;
}

// The ink's centre over the bitmap's columns, with sub-pixel edges from the first and last
// inked columns' coverage; the middle when nothing is inked.
float inkCentre(const GlyphBitmap& b) {
    std::optional<float> left;
    float right = 0;
    for (std::uint32_t x = 0; x < b.width; ++x) {
        std::uint8_t most = 0;
        for (std::uint32_t y = 0; y < b.rows; ++y) most = std::max(most, b.pixels[std::size_t{y} * b.width + x]);
        if (most == 0) continue;
        const float g = static_cast<float>(most) / 255.0f;
        if (!left) left = static_cast<float>(x + 1) - g;
        right = static_cast<float>(x) + g;
    }
    return left ? (*left + right) * 0.5f : static_cast<float>(b.width) * 0.5f;
}

struct Rendered {
    std::array<AtlasGlyph, formats::glyph_slots> glyphs{};
    std::vector<std::pair<std::uint8_t, GlyphBitmap>> bitmaps;  // those to pack, in character order
    std::uint64_t widest = 0;
    std::uint64_t area = 0;
};

// Shelves from (1, 1), a free pixel around every glyph; gives the last shelf's y + height.
std::uint64_t packShelves(Rendered& r, std::uint64_t width) {
    std::uint64_t x = 1, shelf_y = 1, shelf_height = 0;
    for (auto& [c, bitmap] : r.bitmaps) {
        if (!(x + bitmap.width < width)) {
            shelf_y += shelf_height + 1;
            shelf_height = 0;
            x = 1;
        }
        r.glyphs[c].x = static_cast<std::uint32_t>(x);
        r.glyphs[c].y = static_cast<std::uint32_t>(shelf_y);
        x += bitmap.width + 1;
        shelf_height = std::max<std::uint64_t>(shelf_height, bitmap.rows);
    }
    return shelf_y + shelf_height;
}

// Chooses the slot for a new size: the least recently used one not used in this frame once 4
// are in use, else the first empty one; none when all 16 were used in this frame.
std::optional<std::size_t> chooseSlot(const OutlineFont& font) {
    std::optional<std::size_t> oldest, empty;
    std::size_t in_use = 0;
    for (std::size_t i = 0; i < atlas_slot_count; ++i) {
        const AtlasSlot& slot = font.slots[i];
        if (!slot.valid) {
            if (!empty) empty = i;
            continue;
        }
        ++in_use;
        if (slot.last_use <= font.frame_mark && (!oldest || slot.last_use < font.slots[*oldest].last_use)) oldest = i;
    }
    if (in_use >= slots_before_reuse && oldest) return oldest;
    return empty;
}

}  // namespace

std::uint32_t outlineCodePoint(std::uint8_t c) { return c >= 0x80 && c <= 0x9F ? windows_1252[c - 0x80] : c; }

Result<OutlineSlot> drawOutlineGlyphs(OutlineFont& font, float scale) try {
    if (font.failed) return OutlineSlot{};
    ++font.use_count;
    const std::uint32_t key = sizeKey(scale, font.fit.scale);
    for (AtlasSlot& slot : font.slots) {
        if (slot.valid && slot.size_key == key) {
            slot.last_use = font.use_count;
            return OutlineSlot{&font, &slot};
        }
    }
    const std::optional<std::size_t> chosen = chooseSlot(font);
    if (!chosen) {
        if (!font.size_warned)
            warnFonts("an outline font is drawn at more than 16 sizes in a frame; the rest are drawn in its bitmap font");
        font.size_warned = true;
        return OutlineSlot{};
    }
    AtlasSlot& slot = font.slots[*chosen];

    Rendered r;
    const float pixel_size = static_cast<float>(key) / 64.0f;
    for (std::size_t c = 0; c < formats::glyph_slots; ++c) {
        if (!font.fit.centres[c].present) continue;
        auto bitmap = font.rasterizer->rasterizeGlyph(font.face, outlineCodePoint(static_cast<std::uint8_t>(c)),
                                                      pixel_size, font.fit.stroke);
        if (!bitmap) {
            if (bitmap.error() != Error::Rasterizing) return bitmap.error();
            warnFonts("can't draw an outline font's glyphs; using the bitmap font");
            font.failed = true;
            return OutlineSlot{};
        }
        AtlasGlyph& glyph = r.glyphs[c];
        if (!bitmap->present) {
            glyph.source = GlyphSource::bitmap;
            continue;
        }
        if (bitmap->width == 0 || bitmap->rows == 0) continue;
        glyph.width = bitmap->width;
        glyph.rows = bitmap->rows;
        glyph.top = bitmap->top;
        glyph.centre = inkCentre(*bitmap);
        glyph.source = GlyphSource::outline;
        r.widest = std::max<std::uint64_t>(r.widest, bitmap->width);
        r.area += (std::uint64_t{bitmap->width} + 1) * (std::uint64_t{bitmap->rows} + 1);
        r.bitmaps.emplace_back(static_cast<std::uint8_t>(c), std::move(*bitmap));
    }

    std::uint64_t width = 0, height = 0;
    if (slot.valid && slot.texture && slot.texture->levels[0].width >= r.widest + 2) {
        const std::uint64_t end = packShelves(r, slot.texture->levels[0].width);
        if (end + 1 <= slot.texture->levels[0].height) {
            width = slot.texture->levels[0].width;
            height = slot.texture->levels[0].height;
        }
    }
    if (width == 0) {
        const auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(r.area)));
        width = powerOfTwoAtLeast(std::max({root, r.widest + 2, std::uint64_t{64}}));
        height = powerOfTwoAtLeast(packShelves(r, width) + 1);
    }

    const bool reuse = slot.texture && slot.texture->levels[0].width == width && slot.texture->levels[0].height == height;
    std::vector<std::uint8_t> fresh;
    if (!reuse) fresh.resize(width * height * 4);
    std::vector<std::uint8_t>& pixels = reuse ? slot.texture->levels[0].pixels : fresh;
    std::unique_ptr<DrawTexture> texture;
    if (!reuse) {
        texture = std::make_unique<DrawTexture>();
        texture->levels.emplace_back();
        if (slot.valid) font.retired.reserve(font.retired.size() + 1);
    }
    // Nothing can fail from here on.
    // White everywhere, so that the vertex colour alone colours the glyphs; the alpha is coverage.
    for (std::size_t p = 0; p < pixels.size(); p += 4) {
        pixels[p] = pixels[p + 1] = pixels[p + 2] = 255;
        pixels[p + 3] = 0;
    }
    for (const auto& [c, bitmap] : r.bitmaps) {
        const AtlasGlyph& glyph = r.glyphs[c];
        for (std::uint32_t y = 0; y < bitmap.rows; ++y)
            for (std::uint32_t x = 0; x < bitmap.width; ++x)
                pixels[((std::uint64_t{glyph.y} + y) * width + glyph.x + x) * 4 + 3] =
                    bitmap.pixels[std::size_t{y} * bitmap.width + x];
    }
    if (reuse) {
        slot.texture->resend = true;
    } else {
        TextureLevel& level = texture->levels[0];
        level.pixels = std::move(fresh);
        level.width = static_cast<std::uint32_t>(width);
        level.height = static_cast<std::uint32_t>(height);
        if (slot.texture) font.retired.push_back(std::move(slot.texture));
        slot.texture = std::move(texture);
    }
    slot.size_key = key;
    slot.glyphs = r.glyphs;
    slot.valid = true;
    slot.last_use = font.use_count;
    return OutlineSlot{&font, &slot};
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

GlyphPlacement placeGlyph(const formats::Font& font, const OutlineSlot& slot, std::uint8_t c, float pen_x,
                          float pen_y, float scale) {
    GlyphPlacement placement;
    if (!slot.valid() || font.bitmap_glyphs[c]) {
        placement.source = GlyphSource::bitmap;
        return placement;
    }
    if (c >= formats::glyph_slots) return placement;
    const AtlasGlyph& glyph = slot.slot->glyphs[c];
    const OutlineFit& fit = slot.font->fit;
    if (glyph.source != GlyphSource::outline) {
        placement.source = glyph.source;
        return placement;
    }
    if (!fit.centres[c].present) return placement;
    const float x0 = std::round(pen_x + fit.centres[c].centre * scale - glyph.centre);
    const float y0 = std::round(pen_y + scale * fit.baseline) - static_cast<float>(glyph.top);
    const TextureLevel& atlas = slot.slot->texture->levels[0];
    const auto w = static_cast<float>(atlas.width), h = static_cast<float>(atlas.height);
    placement.quad = {x0 - 0.5f, y0 - 0.5f, x0 + static_cast<float>(glyph.width) - 0.5f,
                      y0 + static_cast<float>(glyph.rows) - 0.5f};
    placement.u0 = static_cast<float>(glyph.x) / w;
    placement.u1 = static_cast<float>(glyph.x + glyph.width) / w;
    placement.v0 = static_cast<float>(glyph.y) / h;
    placement.v1 = static_cast<float>(glyph.y + glyph.rows) / h;
    placement.texture = slot.slot->texture.get();
    placement.source = GlyphSource::outline;
    return placement;
}

void finishOutlineFontFrame(OutlineFont& font) {
    font.retired.clear();
    font.frame_mark = font.use_count;
}

}  // namespace engine
