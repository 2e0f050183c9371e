// Fonts a run can do without: loaded on trial, left out with a warning when they can't be.
#pragma once
#include <optional>
#include <string_view>

#include "formats/font.h"
#include "formats/game_files.h"

namespace engine {

// The font, or none after "<name> is left out: <error>" (warning, hud).
std::optional<formats::Font> tryLoadFont(const formats::GameFiles& files, std::string_view name,
                                         formats::OutlineFontSource* outline);

}  // namespace engine
