#include "engine/draw2d/interface_fonts.h"

#include <fmt/format.h>

#include "core/log.h"

namespace engine {

std::optional<formats::Font> tryLoadFont(const formats::GameFiles& files, std::string_view name,
                                         formats::OutlineFontSource* outline) {
    auto font = formats::loadFont(files, name, outline);
    if (font) return std::move(*font);
    core::logMessage(core::LogLevel::warning, "hud",
                     fmt::format("{} is left out: {}", name, core::errorName(font.error())));
    return std::nullopt;
}

}  // namespace engine
