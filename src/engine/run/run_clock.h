// The time the run goes by: a monotonic clock in nanoseconds and two waits on it. Every timed
// part of the run (the tick thread, the frame cap, the playback loops) takes it as a parameter,
// so tests drive them on a clock of their own.
#pragma once
#include <cstdint>

namespace engine {

class RunClock {
public:
    virtual ~RunClock() = default;
    // Nanoseconds on the monotonic clock; never goes back; any thread.
    virtual std::uint64_t now() = 0;
    // Sleeps until now() reaches `deadline`; false when it was cut short because the sleeper is
    // being cancelled. Absolute, not relative: a sleep worked out from an earlier reading of now()
    // would miss a clock that moved between that reading and the sleep.
    virtual bool sleepUntil(std::uint64_t deadline) = 0;
    // A wait that ends close to its end (the frame cap's).
    virtual void delayPrecise(std::uint64_t ns) = 0;
};

// The platform's clock: SDL's ticks, a thread sleep to a time point, SDL's precise delay.
RunClock& platformClock();

}  // namespace engine
