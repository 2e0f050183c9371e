// Ticks and delays: a monotonic clock counted from the layer's first use, and a delay that
// holds close to its end by spinning through the last millisecond. Also the calendar: a time
// stamp in nanoseconds since 1970-01-01 UTC as a date and time.
#pragma once
#include <cstdint>

#include "platform/sdl_result.h"

namespace platform {

// SDL_GetTicksNS: nanoseconds since the layer started; never goes back; any thread.
std::uint64_t getTicksNS();
// SDL_GetTicks: the same clock in milliseconds.
std::uint64_t getTicks();
// SDL_DelayPrecise: waits `ns` nanoseconds, sleeping while more than a millisecond is left and
// spinning for the rest, so the wait ends close to its deadline; 0 returns at once.
void delayPrecise(std::uint64_t ns);
// Sleeps until the clock of getTicksNS reaches `ns`; a time already past returns at once. Absolute,
// so a sleeper held up between reading the clock and sleeping doesn't oversleep by the delay.
void sleepUntilNS(std::uint64_t ns);

// SDL_DateTime's fields.
struct DateTime {
    int year = 0;
    int month = 0;        // 1 to 12
    int day = 0;          // 1 to 31
    int hour = 0;         // 0 to 23
    int minute = 0;       // 0 to 59
    int second = 0;       // 0 to 60
    int nanosecond = 0;   // 0 to 999,999,999
    int day_of_week = 0;  // 0 Sunday to 6
    int utc_offset = 0;   // seconds east of UTC
};
// SDL_GetCurrentTime: nanoseconds since 1970-01-01 UTC.
SdlResult<std::int64_t> getCurrentTime();
// SDL_TimeToDateTime: the time stamp as a date in local time, or in UTC.
SdlResult<DateTime> timeToDateTime(std::int64_t ns_since_1970, bool local_time);

}  // namespace platform
