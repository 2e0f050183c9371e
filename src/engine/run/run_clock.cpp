#include "engine/run/run_clock.h"

#include <chrono>
#include <thread>

#include "platform/timer.h"

namespace engine {

namespace {

class PlatformClock final : public RunClock {
public:
    std::uint64_t now() override { return platform::getTicksNS(); }
    bool sleep(std::uint64_t ns) override {
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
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
