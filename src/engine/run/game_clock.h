// The game clock: ticks of 10 ms counted from the monotonic clock, the world's tick counts, the
// share of the current tick already gone (for smooth motion) and the time of day. Its hundredths
// run from 0 to 100, so a clock second is 101 ticks. Read and written only under the tick lock.
#pragma once
#include <cstdint>

namespace engine {

constexpr std::uint64_t tick_ns = 10'000'000;

struct GameClock {
    std::uint64_t last_tick = 0;       // whole ticks of the now clock counted so far
    std::uint32_t ticks = 0;           // every tick counted, paused or not
    std::uint32_t due_ticks = 0;       // ticks counted while not paused: what the world must reach
    std::uint32_t world_ticks = 0;     // the ticks the world has run
    std::uint32_t paused_ticks = 0;    // due ticks consumed while paused, without the world
    std::uint32_t update_tick = 0;     // world ticks when the world update last ran
    std::uint32_t ticks_since_update = 0;
    std::uint32_t step_phase = 0;      // 0 to 3: the tick's place in the four-tick simulation step
    std::uint32_t orthonormal_cursor = 0;  // the object whose axes the next step straightens
    std::uint32_t frame_start = 0;
    std::uint32_t quarter = 0;
    std::uint32_t ticks_run = 0;       // due ticks consumed, paused or not
    float fraction = 0.0f;             // 0 to 1: the share of the current tick gone
    std::uint16_t hundredths = 0;      // 0 to 100
    std::uint16_t seconds = 0;
    std::uint16_t minutes = 0;
    std::uint16_t hours = 0;
    bool paused = false;
};

// A clock at the run's start: all zero, counting from `now`.
GameClock startGameClock(std::uint64_t now, std::uint64_t tick = tick_ns);

// A mission's start: counts from `now` again with the world's counts and the time of day at zero;
// ticks and due ticks carry on, and nothing is left to run.
void resetGameClock(GameClock& clock, std::uint64_t now, std::uint64_t tick = tick_ns);

// Counts the ticks elapsed up to `now` into the clock (the time of day and the due ticks only while
// not paused) and stores and gives the share of the current tick gone. The tick thread and every
// clock step of the main loop go through this one rule.
float advanceTicks(GameClock& clock, std::uint64_t now, std::uint64_t tick = tick_ns);

// The share of the current tick that the frame draws with while the tick thread runs the ticks:
// measured from the last counted tick, 0 before it and at most 1.
float frameFraction(const GameClock& clock, std::uint64_t now, std::uint64_t tick = tick_ns);

}  // namespace engine
