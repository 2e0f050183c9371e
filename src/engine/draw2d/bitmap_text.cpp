#include "engine/draw2d/bitmap_text.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "engine/draw2d/outline_glyphs.h"
#include "engine/draw2d/sprite_draw.h"

namespace engine {

namespace {

constexpr std::uint8_t skipped = 0xFF;

// The halo's eight copies of an outline glyph, one font pixel away.
constexpr std::pair<float, float> halo_offsets[] = {
    {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.70710677f, 0.70710677f}, {0.70710677f, -0.70710677f},
    {-0.70710677f, 0.70710677f}, {-0.70710677f, -0.70710677f}};

std::uint32_t le32(const core::Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

std::uint8_t sampledLevel(float intensity) {
    const float q = std::round(255.0f * intensity);
    if (!(q > 0.0f)) return 0;
    return q >= 255.0f ? 255 : static_cast<std::uint8_t>(q);
}

// The glyph's picture, made on its first draw; nothing for a character that has none to draw.
Result<const DrawTexture*> glyphTexture(formats::Font& font, std::uint8_t c) {
    if (c >= formats::glyph_slots) return nullptr;
    formats::TextureSlot& slot = font.glyph_pictures[c];
    // Only this file fills glyph slots, so the slot holds a DrawTexture.
    if (slot.loaded()) return static_cast<const DrawTexture*>(slot.texture.get());
    const std::uint32_t at = font.glyphOffset(c);
    if (at == 0 || std::uint64_t{at} + 4 > font.file.size()) return nullptr;
    core::ByteSpan palette;
    if (font.color_mode == 0) {
        palette = font.palette();
        if (palette.empty() && font.hud_palette) palette = core::ByteSpan(*font.hud_palette);
        if (palette.size() < 768) return nullptr;
    }
    const std::uint64_t width = le32(font.file, at), height = font.height;
    const std::uint64_t count = width * height;
    if (count == 0 || count > font.file.size() - at - 4) return nullptr;
    auto texture = std::unique_ptr<DrawTexture>(new (std::nothrow) DrawTexture);
    if (!texture) return Error::OutOfMemory;
    try {
        TextureLevel& level = texture->levels.emplace_back();
        level.width = static_cast<std::uint32_t>(width);
        level.height = static_cast<std::uint32_t>(height);
        level.pixels.resize(count * 4);
        for (std::uint64_t p = 0; p < count; ++p) {
            const std::uint8_t v = font.file[at + 4 + p];
            std::uint8_t* out = &level.pixels[p * 4];
            if (font.color_mode == 0) {
                for (int k = 0; k < 3; ++k) {
                    const std::uint8_t six = palette[std::size_t{v} * 3 + k] & 63;
                    out[k] = static_cast<std::uint8_t>(six * 4 + six / 16);
                }
                out[3] = v != 0 ? 255 : 0;
                continue;
            }
            const std::uint8_t q = font.color_mode == 1 ? (v <= 15 ? v * 17 : 0) : sampledLevel(font.color_factors[v]);
            out[0] = out[1] = out[2] = q;
            out[3] = q != 0 ? 255 : 0;
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    texture->magnify = font.color_mode != 0 ? 3 : 0;
    slot.texture = std::move(texture);
    return static_cast<const DrawTexture*>(slot.texture.get());
}

}  // namespace

std::uint64_t textWidth(const formats::Font& font, std::string_view text) {
    std::uint64_t width = 0;
    for (char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c != skipped) width += font.glyph_widths[c];
    }
    return width;
}

Result<std::int32_t> drawFontText(formats::Font& font, Canvas& canvas, PixelPoint at, std::string_view text,
                                  const Color& color, std::uint8_t align, float scale, const ClipRect& clip) {
    if (text.empty()) return at.x;
    std::uint64_t width = textWidth(font, text);
    const std::uint8_t how = align & 7;
    if (how == 1) width /= 2;
    if (how == 1 || how == 2) {
        const std::int32_t shift = roundToInt32(static_cast<float>(width) * scale);
        at.x = static_cast<std::int32_t>(static_cast<std::uint32_t>(at.x) - static_cast<std::uint32_t>(shift));
    }
    const std::uint32_t packed = packColor(color);
    OutlineSlot slot;
    std::uint32_t packed_outline = packed;
    if (font.outline) {
        OBR_TRY(slot, drawOutlineGlyphs(*font.outline, scale));
        Color tinted = color;
        if (font.outline_color) {
            tinted.red *= static_cast<float>((*font.outline_color)[0]) / 255.0f;
            tinted.green *= static_cast<float>((*font.outline_color)[1]) / 255.0f;
            tinted.blue *= static_cast<float>((*font.outline_color)[2]) / 255.0f;
        }
        packed_outline = packColor(tinted);
    }
    const float top = static_cast<float>(at.y), bottom = top + scale * static_cast<float>(font.height);
    // The halo goes first, so that it lies under every glyph of the text.
    if (slot.valid()) {
        const std::uint32_t halo = packColor({0, 0, 0, color.alpha});
        float pen = static_cast<float>(at.x);
        for (char ch : text) {
            const auto c = static_cast<std::uint8_t>(ch);
            if (c == skipped) continue;
            const GlyphPlacement g = placeGlyph(font, slot, c, pen, top, scale);
            if (g.source == GlyphSource::outline) {
                for (const auto& [dx, dy] : halo_offsets) {
                    const QuadRect moved{g.quad.x0 + dx * scale, g.quad.y0 + dy * scale, g.quad.x1 + dx * scale,
                                         g.quad.y1 + dy * scale};
                    (void)clipQuadToRect(canvas, g.texture, moved, g.u0, g.u1, g.v0, g.v1, halo, clip);
                }
            }
            pen += scale * static_cast<float>(font.glyph_widths[c]);
        }
    }
    float pen = static_cast<float>(at.x);
    for (char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == skipped) continue;
        const float next = pen + scale * static_cast<float>(font.glyph_widths[c]);
        const GlyphPlacement g = placeGlyph(font, slot, c, pen, top, scale);
        if (g.source == GlyphSource::outline) {
            (void)clipQuadToRect(canvas, g.texture, g.quad, g.u0, g.u1, g.v0, g.v1, packed_outline, clip);
        } else if (g.source == GlyphSource::bitmap) {
            OBR_TRY(const DrawTexture* texture, glyphTexture(font, c));
            if (texture) (void)clipQuadToRect(canvas, texture, {pen, top, next, bottom}, 0, 1, 0, 1, packed, clip);
        }
        pen = next;
    }
    return roundToInt32(std::trunc(pen));
}

Result<void> drawScreenShape(const ScreenContext& screen, formats::ShapePictures& shapes, std::uint64_t index,
                             PixelPoint at) {
    const float s = screenScale(screen.window, screen.ui_scale);
    const PixelPoint point = screenPointFrom640(screen.window, screen.ui_scale, at);
    const Color tint{screen.brightness, screen.brightness, screen.brightness, 1};
    QuadStyle style;
    if (screen.clip_enabled) {
        const float x0 = (static_cast<float>(screen.window.width) - 640.0f * s) / 2.0f + screen.clip[0] * s;
        const float y0 = (static_cast<float>(screen.window.height) - 480.0f * s) / 2.0f + screen.clip[1] * s;
        style.clip = {{x0, y0, x0 + screen.clip[2] * s, y0 + screen.clip[3] * s}, true};
    }
    return drawSpriteShape(shapes, *screen.canvas, index, point.x, point.y, tint, s, style);
}

}  // namespace engine
