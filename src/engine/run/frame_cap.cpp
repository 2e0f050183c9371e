#include "engine/run/frame_cap.h"

#include <algorithm>

#include "engine/run/run_clock.h"

namespace engine {

std::optional<std::uint64_t> framePeriod(float rate) {
    if (!(rate > 0.0f)) return std::nullopt;
    const double held = std::max(std::min(static_cast<double>(rate), 10'000.0), 1.0);
    return static_cast<std::uint64_t>(1'000'000'000.0 / held);
}

void paceFrame(std::uint64_t& deadline, const FrameRate& rate, const DisplayRefresh& refresh, RunClock& clock) {
    std::optional<float> frames = rate.cap;
    if (!frames) {
        if (rate.vsync) return;
        if (refresh) frames = refresh();
        if (!frames) return;
    }
    const std::optional<std::uint64_t> period = framePeriod(*frames);
    if (!period) return;
    const std::uint64_t now = clock.now();
    const std::uint64_t previous = deadline;
    deadline = std::max(previous, now) + *period;
    if (now < previous) clock.delayPrecise(previous - now);
}

}  // namespace engine
