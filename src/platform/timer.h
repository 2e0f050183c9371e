// Ticks and delays: a monotonic clock counted from the layer's first use, and a delay that
// holds close to its end by spinning through the last millisecond.
#pragma once
#include <cstdint>

namespace platform {

// SDL_GetTicksNS: nanoseconds since the layer started; never goes back; any thread.
std::uint64_t getTicksNS();
// SDL_GetTicks: the same clock in milliseconds.
std::uint64_t getTicks();
// SDL_DelayPrecise: waits `ns` nanoseconds, sleeping while more than a millisecond is left and
// spinning for the rest, so the wait ends close to its deadline; 0 returns at once.
void delayPrecise(std::uint64_t ns);

}  // namespace platform
