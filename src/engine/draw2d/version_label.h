// The engine's name and version in a screen's bottom right corner, and the loading screen's 2D
// layer: its picture fitted to the window's height, a message line, the label and the menu
// scripts' drawings.
#pragma once
#include <functional>
#include <optional>
#include <string_view>

#include "engine/draw2d/bitmap_text.h"

namespace engine {

inline constexpr std::string_view engine_version = "1.0.2";
inline constexpr Color version_label_color{0.49803922f, 0.26078433f, 0.050980393f, 1.0f};

// Draws "Obrynth <version>" ending 8 units left of x, 8 units above y.
Result<void> drawVersionLabel(formats::Font& font, Canvas& canvas, std::int32_t x, std::int32_t y,
                              std::string_view version, float scale);

struct LoadingOverlay {
    Canvas* canvas = nullptr;
    formats::Font* label_font = nullptr;
    const DrawTexture* picture = nullptr;  // none while the picture isn't loaded
    std::optional<std::string_view> message;
    WindowExtent window;
    // The front end's option row draws the message centred at a 640x480 point; the menu
    // scripts' drawings come after the label. Either may be empty.
    std::function<Result<void>(Canvas&, std::string_view message, PixelPoint at)> draw_message;
    std::function<Result<void>(Canvas&)> draw_scripts;
};

// The loading screen's overlay; the first error ends it.
Result<void> drawLoadingOverlay(const LoadingOverlay& overlay);

}  // namespace engine
