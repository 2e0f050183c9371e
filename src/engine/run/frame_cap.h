// The frame cap: each frame ends no earlier than the deadline the frame before it set, and sets
// the next one a period after the later of that deadline and its own now, so a late frame starts
// afresh instead of catching up. The main loop and the playback loops pace the same way.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace engine {

class RunClock;

struct FrameRate {
    std::optional<float> cap;  // frames a second (--fps, FrameRate); 0 or less: no cap
    bool vsync = true;         // presenting waits for the display
};

// The refresh rate of the display that shows the window, or none when it can't be read.
using DisplayRefresh = std::function<std::optional<float>()>;

// The period in nanoseconds of a rate: held to 1 to 10,000 frames a second; none when the rate
// is not above 0 (or not a number).
std::optional<std::uint64_t> framePeriod(float rate);

// Waits until this frame is due and moves `deadline` on. The rate is the cap when set; else none
// with vsync on (the clock isn't even read); else the display's refresh rate.
void paceFrame(std::uint64_t& deadline, const FrameRate& rate, const DisplayRefresh& refresh, RunClock& clock);

}  // namespace engine
