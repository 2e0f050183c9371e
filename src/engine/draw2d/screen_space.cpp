#include "engine/draw2d/screen_space.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/kelvane/kvcore/random_state.h"

namespace engine {

namespace {

// Rounds half to even like nearbyint, without a library call: the scene packs a colour per
// vertex. Between 0 and 255, adding and taking away 2^23 leaves the nearest whole number.
std::uint8_t packChannel(float value) {
    const float v = value * 255.0f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    constexpr float shift = 8388608.0f;
    return static_cast<std::uint8_t>((v + shift) - shift);
}

// The member of a clip edge: the rectangle's coordinate unless it is NaN.
float clipLow(float clip, float rect) { return std::isnan(rect) ? clip : std::max(clip, rect); }
float clipHigh(float clip, float rect) { return std::isnan(rect) ? clip : std::min(clip, rect); }

float along(float a0, float a1, float at, float p0, float p1) { return a0 + (a1 - a0) * (at - p0) / (p1 - p0); }

ScreenVertex quadVertex(float x, float y, float u, float v, std::uint32_t color) {
    ScreenVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.depth = 1.0f;
    vertex.one_over_distance = 1.0f;
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
    vertex.light_mask = 0xFFFFFFFFu;
    return vertex;
}

}  // namespace

std::int32_t roundToInt32(double value) {
    const double r = std::nearbyint(value);
    if (!(r >= -2147483648.0 && r < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

float screenScale(WindowExtent window, float ui_scale) {
    const float across = std::min(static_cast<float>(window.width) / 640.0f, std::numeric_limits<float>::max());
    return std::min(across, static_cast<float>(window.height) / 480.0f) * ui_scale;
}

PixelPoint screenPointFrom640(WindowExtent window, float ui_scale, PixelPoint point) {
    const float width = static_cast<float>(window.width), height = static_cast<float>(window.height);
    const float scale = screenScale(window, ui_scale);
    const float x = static_cast<float>(point.x) * scale + (width - 640.0f * scale) / 2.0f;
    const float y = (height - 480.0f * scale) / 2.0f + static_cast<float>(point.y) * scale;
    return {roundToInt32(x), roundToInt32(y)};
}

PixelPoint hudAnchorPoint(WindowExtent extent, PixelPoint offset, float fraction_x, float fraction_y, float scale) {
    auto axis = [scale](std::uint32_t size, std::int32_t at, float fraction) {
        const std::int32_t from_edge = roundToInt32((static_cast<float>(size) - 33.0f * scale) * fraction);
        const std::int32_t moved = roundToInt32((static_cast<float>(at) + 16.0f) * scale);
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(from_edge) + static_cast<std::uint32_t>(moved));
    };
    return {axis(extent.width, offset.x, fraction_x), axis(extent.height, offset.y, fraction_y)};
}

std::optional<PixelPoint> roundPoint(float x, float y) {
    constexpr float limit = 16777216.0f;
    if (!(std::fabs(x) < limit) || !(std::fabs(y) < limit)) return std::nullopt;
    return PixelPoint{roundToInt32(x), roundToInt32(y)};
}

std::uint32_t packColor(const Color& color) {
    return std::uint32_t{packChannel(color.alpha)} << 24 | std::uint32_t{packChannel(color.red)} << 16 |
           std::uint32_t{packChannel(color.green)} << 8 | packChannel(color.blue);
}

void drawTexturedQuads(Canvas& canvas, const DrawTexture* texture, std::uint32_t width, std::uint32_t height, float x,
                       float y, const Color& color, float scale, const QuadStyle& style) {
    const bool flip_h = style.flags & flip_horizontal, flip_v = style.flags & flip_vertical;
    const float u0 = flip_h ? 1.0f : 0.0f, u1 = flip_h ? 0.0f : 1.0f;
    const float v_base = flip_v ? 1.0f : 0.0f;
    const std::uint32_t packed = packColor(color);
    const float w = static_cast<float>(width) * scale;
    if (!style.strips) {
        const QuadRect rect{x, y, x + w, y + static_cast<float>(height) * scale};
        (void)clipQuadToRect(canvas, texture, rect, u0, u1, v_base, flip_v ? 0.0f : 1.0f, packed, style.clip);
        return;
    }
    if (height == 0) return;
    const float step = (flip_v ? -1.0f : 1.0f) / static_cast<float>(height);
    const float amount = flip_h && flip_v ? style.flipped_jitter_amount : style.jitter_amount;
    const bool jitter = amount > 0.0f && style.jitter_state != nullptr;
    for (std::uint32_t i = 0; i < height; ++i) {
        float left = x;
        if (jitter) {
            const float r = static_cast<float>(nextRandom(*style.jitter_state) & 0x7FFF);
            const std::int32_t j = roundToInt32(r * (1.0f / 32767.0f) * 10.0f * amount);
            left = x + static_cast<float>(j) * scale;
        }
        const float fi = static_cast<float>(i);
        const QuadRect rect{left, y + fi * scale, left + w, y + (fi + 1.0f) * scale};
        (void)clipQuadToRect(canvas, texture, rect, u0, u1, fi * step + v_base, (fi + 1.0f) * step + v_base, packed,
                             style.clip);
    }
}

Result<void> clipQuadToRect(Canvas& canvas, const DrawTexture* texture, const QuadRect& rect, float u0, float u1,
                            float v0, float v1, std::uint32_t packed_color, const ClipRect& clip) {
    QuadRect r = rect;
    if (clip.enabled) {
        r.x0 = clipLow(clip.rect.x0, rect.x0);
        r.y0 = clipLow(clip.rect.y0, rect.y0);
        r.x1 = clipHigh(clip.rect.x1, rect.x1);
        r.y1 = clipHigh(clip.rect.y1, rect.y1);
        if (!(r.x0 < r.x1) || !(r.y0 < r.y1)) return {};
        const float cu0 = along(u0, u1, r.x0, rect.x0, rect.x1), cu1 = along(u0, u1, r.x1, rect.x0, rect.x1);
        const float cv0 = along(v0, v1, r.y0, rect.y0, rect.y1), cv1 = along(v0, v1, r.y1, rect.y0, rect.y1);
        u0 = cu0, u1 = cu1, v0 = cv0, v1 = cv1;
    }
    const ScreenVertex vertices[4] = {quadVertex(r.x0, r.y0, u0, v0, packed_color),
                                      quadVertex(r.x1, r.y0, u1, v0, packed_color),
                                      quadVertex(r.x1, r.y1, u1, v1, packed_color),
                                      quadVertex(r.x0, r.y1, u0, v1, packed_color)};
    DrawState state;
    state.leading[4] = 1.0f;
    state.leading[8] = 1.0f;
    state.leading[12] = 1.0f;
    state.texture = texture;
    state.source_blend = 5;
    state.destination_blend = 6;
    state.blended = true;
    return canvas.drawIndexedPrimitives(state, primitive_quad, vertices, {});
}

}  // namespace engine
