// Screen space: the 640x480 layout mapped onto the window with one uniform scale, the HUD's
// anchored points, colours and their packing, and quads handed to a canvas with flips, jittered
// strips and a clip. Every rounding is half to even; nothing here allocates.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/draw2d/canvas.h"

namespace engine {

struct Color {
    float red = 0, green = 0, blue = 0, alpha = 0;
};

struct PixelPoint {
    std::int32_t x = 0, y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct WindowExtent {
    std::uint32_t width = 0, height = 0;
};

struct QuadRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ClipRect {
    QuadRect rect;
    bool enabled = false;
};

struct RandomState;  // the world's xoshiro256++ state: the strips' jitter source

inline constexpr std::uint8_t flip_horizontal = 1;
inline constexpr std::uint8_t flip_vertical = 2;

struct QuadStyle {
    RandomState* jitter_state = nullptr;
    float jitter_amount = 0;
    float flipped_jitter_amount = 0;
    bool strips = false;
    ClipRect clip;
    std::uint8_t flags = 0;
};

// How a screen laid out for 640x480 is drawn.
struct ScreenContext {
    Canvas* canvas = nullptr;
    WindowExtent window;
    float ui_scale = 1;    // the UiScale setting / 100, or 1 where a screen ignores it
    float brightness = 1;  // the grey that shapes are tinted with
    std::int16_t clip[4] = {0, 0, 0, 0};  // x, y, width, height in 640x480 units
    bool clip_enabled = false;
};

// min(width / 640, height / 480) times the UI scale.
float screenScale(WindowExtent window, float ui_scale);

// Half to even; a value outside the 32-bit range, or NaN, gives -2^31.
std::int32_t roundToInt32(double value);

// The window pixel of a point laid out in 640x480.
PixelPoint screenPointFrom640(WindowExtent window, float ui_scale, PixelPoint point);
// A HUD element's point: offset in HUD units from a fraction of the window, inside a 16/17 unit margin.
PixelPoint hudAnchorPoint(WindowExtent extent, PixelPoint offset, float fraction_x, float fraction_y, float scale);
// None when a coordinate is NaN or its magnitude is 2^24 or more.
std::optional<PixelPoint> roundPoint(float x, float y);
// Alpha, red, green, blue from the high byte down.
std::uint32_t packColor(const Color& color);

void drawTexturedQuads(Canvas& canvas, const DrawTexture* texture, std::uint32_t width, std::uint32_t height, float x,
                       float y, const Color& color, float scale, const QuadStyle& style);
// One quad, cut to the clip with its texture coordinates following; nothing when the clip leaves no area.
Result<void> clipQuadToRect(Canvas& canvas, const DrawTexture* texture, const QuadRect& rect, float u0, float u1,
                            float v0, float v1, std::uint32_t packed_color, const ClipRect& clip);

}  // namespace engine
