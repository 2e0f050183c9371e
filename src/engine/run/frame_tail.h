// Decisions of the frame's tail: the screenshot key, whether the system pointer shows and whether
// the relative mouse mode is on. The pointer and mouse-mode calls are made only on a change.
#pragma once
#include <cstdint>

#include "engine/run/frame_input.h"

namespace engine {

// The scripts' frame step in seconds: the time since their last frame (0 when the clock reads
// earlier); `last` takes the new reading.
float scriptsFrameStep(std::uint64_t& last, std::uint64_t now);

constexpr std::uint8_t screenshot_key = 11;  // the 0 of the top row

// The screenshot key was pressed: held, neither of its latches set, and none of Shift, Ctrl or Alt
// held. Sets its frame latch, so a key held down takes one screenshot.
bool takeScreenshotKey(InputState& input);

// The system pointer shows in a window (not full screen) while the mouse moved within 2 s and
// neither the front end nor the in-flight menu is showing.
bool pointerWanted(bool fullscreen, std::uint64_t now, std::uint64_t last_motion, bool menu_showing);

// The relative mouse mode is on with the controls' mouse mode 2, no menu showing, the window
// focused, in a run that isn't a screenshot run.
bool relativeModeWanted(int mouse_mode, bool menu_showing, bool focused, bool screenshot_run);

}  // namespace engine
