#include "platform/timer.h"

#include <chrono>
#include <ctime>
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

void sleepUntilNS(std::uint64_t ns) {
    std::this_thread::sleep_until(startTime() + std::chrono::nanoseconds(ns));
}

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

SdlResult<std::int64_t> getCurrentTime() {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return sdlFailure("SDL_GetCurrentTime", "the system has no clock");
    }
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

SdlResult<DateTime> timeToDateTime(std::int64_t ns_since_1970, bool local_time) {
    // Floor division, so that a time before 1970 keeps a nanosecond part from 0 up.
    std::int64_t seconds = ns_since_1970 / 1'000'000'000;
    std::int64_t nanoseconds = ns_since_1970 % 1'000'000'000;
    if (nanoseconds < 0) {
        nanoseconds += 1'000'000'000;
        --seconds;
    }
    const std::time_t stamp = static_cast<std::time_t>(seconds);
    std::tm parts{};
    const std::tm* made = local_time ? localtime_r(&stamp, &parts) : gmtime_r(&stamp, &parts);
    if (made == nullptr) {
        return sdlFailure("SDL_TimeToDateTime", "the time is out of the calendar's range");
    }
    DateTime out;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    out.nanosecond = static_cast<int>(nanoseconds);
    out.day_of_week = parts.tm_wday;
    out.utc_offset = static_cast<int>(parts.tm_gmtoff);
    return out;
}

}  // namespace platform
