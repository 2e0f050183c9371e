#include "engine/run/playback.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/log.h"

namespace engine {

MoviePlacement placeMovieFrame(float target_w, float target_h, float movie_w, float movie_h, bool as_on_640x480) {
    const float scale = as_on_640x480 ? std::min(target_w / 640.0f, target_h / 480.0f)
                                      : std::min(target_w / movie_w, target_h / movie_h);
    return {(target_w - movie_w * scale) / 2.0f, (target_h - movie_h * scale) / 2.0f, scale};
}

void logMovieStopsShort(std::string_view name, Error error) {
    core::logMessage(core::LogLevel::warning, "default",
                     fmt::format("the movie {} stops short: {}", name, errorName(error)));
}

}  // namespace engine
