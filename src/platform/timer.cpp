#include "platform/timer.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point startTime() {
    static const Clock::time_point start = Clock::now();
    return start;
}

// Taken at load time so that the first reading of the program is close to 0.
[[maybe_unused]] const Clock::time_point start_at_load = startTime();

}  // namespace

std::uint64_t getTicksNS() {
    const auto elapsed = Clock::now() - startTime();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

std::uint64_t getTicks() { return getTicksNS() / 1'000'000; }

void delayPrecise(std::uint64_t ns) {
    constexpr std::uint64_t short_sleep_ns = 1'000'000;
    std::uint64_t now = getTicksNS();
    const std::uint64_t target = now + ns;
    while (now + short_sleep_ns < target) {
        // Sleep to a millisecond before the end: the system oversleeps by a fraction of that.
        std::this_thread::sleep_for(std::chrono::nanoseconds(target - now - short_sleep_ns));
        now = getTicksNS();
    }
    while (now < target) {
        std::this_thread::yield();
        now = getTicksNS();
    }
}

}  // namespace platform
