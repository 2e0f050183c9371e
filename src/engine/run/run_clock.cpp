#include "engine/run/run_clock.h"

#include "platform/timer.h"

namespace engine {

namespace {

class PlatformClock final : public RunClock {
public:
    std::uint64_t now() override { return platform::getTicksNS(); }
    bool sleepUntil(std::uint64_t deadline) override {
        platform::sleepUntilNS(deadline);
        return true;
    }
    void delayPrecise(std::uint64_t ns) override { platform::delayPrecise(ns); }
};

}  // namespace

RunClock& platformClock() {
    static PlatformClock clock;
    return clock;
}

}  // namespace engine
