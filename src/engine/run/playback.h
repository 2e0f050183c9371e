// What the screens that run their own loop (movies, room films, menus) share with the frame: where
// a movie frame goes over the scene, and the warning for a movie cut short. They pace with
// paceFrame and read events with pollPlaybackEvents like the main loop.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/error.h"

namespace engine {

struct MoviePlacement {
    float x = 0.0f;  // the frame's top left corner in the target
    float y = 0.0f;
    float scale = 1.0f;
};

// A w × h movie frame on a W × H target, centred: at its size on a 640 × 480 screen scaled up
// with it when `as_on_640x480`, else fitted to the target.
MoviePlacement placeMovieFrame(float target_w, float target_h, float movie_w, float movie_h, bool as_on_640x480);

// warning: "the movie <name> stops short: <error>".
void logMovieStopsShort(std::string_view name, Error error);

}  // namespace engine
