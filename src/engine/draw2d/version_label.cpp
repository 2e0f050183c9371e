#include "engine/draw2d/version_label.h"

#include <fmt/format.h>


namespace engine {

namespace {

constexpr std::size_t label_room = 64;

std::int32_t minus(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

Result<void> drawVersionLabel(formats::Font& font, Canvas& canvas, std::int32_t x, std::int32_t y,
                              std::string_view version, float scale) {
    std::string text = fmt::format("Obrynth {}", version);
    if (text.size() >= label_room) text = std::string(version);
    const PixelPoint at{minus(x, roundToInt32(8.0f * scale)),
                        minus(y, roundToInt32((static_cast<float>(font.height) + 8.0f) * scale))};
    OBR_TRY(std::int32_t end, drawFontText(font, canvas, at, text, version_label_color, 2, scale, {}));
    (void)end;
    return {};
}

Result<void> drawLoadingOverlay(const LoadingOverlay& overlay) {
    Canvas& canvas = *overlay.canvas;
    const float w = static_cast<float>(overlay.window.width), h = static_cast<float>(overlay.window.height);
    const float s = screenScale(overlay.window, 1.0f);
    if (overlay.picture != nullptr && !overlay.picture->levels.empty()) {
        const TextureLevel& level = overlay.picture->levels.front();
        const float tall = 480.0f * s;
        const float half_wide = static_cast<float>(level.width) * tall / static_cast<float>(level.height) / 2.0f;
        const float top = (h - tall) / 2.0f;
        const QuadRect rect{w / 2.0f - half_wide, top, w / 2.0f + half_wide, top + tall};
        OBR_TRY_VOID(clipQuadToRect(canvas, overlay.picture, rect, 0, 1, 0, 1, packColor({1, 1, 1, 1}), {}));
    }
    if (overlay.message && overlay.draw_message) OBR_TRY_VOID(overlay.draw_message(canvas, *overlay.message, {320, 440}));
    if (overlay.label_font != nullptr)
        OBR_TRY_VOID(drawVersionLabel(*overlay.label_font, canvas, static_cast<std::int32_t>(overlay.window.width),
                                      static_cast<std::int32_t>(overlay.window.height), engine_version, s));
    if (overlay.draw_scripts) OBR_TRY_VOID(overlay.draw_scripts(canvas));
    return {};
}

}  // namespace engine
