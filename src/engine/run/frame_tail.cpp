#include "engine/run/frame_tail.h"

namespace engine {

float scriptsFrameStep(std::uint64_t& last, std::uint64_t now) {
    const std::uint64_t step = now > last ? now - last : 0;
    last = now;
    return static_cast<float>(step) / 1e9f;
}

bool takeScreenshotKey(InputState& input) {
    if (!input.keys[screenshot_key] || input.frame_latches[screenshot_key] || input.tick_latches[screenshot_key])
        return false;
    for (const std::uint8_t modifier : {42, 54, 29, 157, 56, 184})
        if (input.keys[modifier]) return false;
    input.frame_latches[screenshot_key] = 1;
    return true;
}

bool pointerWanted(bool fullscreen, std::uint64_t now, std::uint64_t last_motion, bool menu_showing) {
    const bool moved_lately = now < last_motion || now - last_motion < 2'000'000'000;
    return !fullscreen && moved_lately && !menu_showing;
}

bool relativeModeWanted(int mouse_mode, bool menu_showing, bool focused, bool screenshot_run) {
    return mouse_mode == 2 && !menu_showing && focused && !screenshot_run;
}

}  // namespace engine
