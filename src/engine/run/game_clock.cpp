#include "engine/run/game_clock.h"

namespace engine {

GameClock startGameClock(std::uint64_t now, std::uint64_t tick) {
    GameClock clock;
    clock.last_tick = now / tick;
    return clock;
}

void resetGameClock(GameClock& clock, std::uint64_t now, std::uint64_t tick) {
    const std::uint32_t ticks = clock.ticks;
    const std::uint32_t due = clock.due_ticks;
    clock = GameClock{};
    clock.last_tick = now / tick;
    clock.ticks = ticks;
    clock.due_ticks = due;
    clock.ticks_run = due;
}

namespace {

void stepTimeOfDay(GameClock& clock) {
    if (clock.hundredths < 100) {
        ++clock.hundredths;
        return;
    }
    clock.hundredths = 0;
    if (++clock.seconds < 60) return;
    clock.seconds = 0;
    if (++clock.minutes < 60) return;
    clock.minutes = 0;
    ++clock.hours;
}

}  // namespace

float advanceTicks(GameClock& clock, std::uint64_t now, std::uint64_t tick) {
    const std::uint64_t t = now / tick;
    const auto elapsed = static_cast<std::uint32_t>(t - clock.last_tick);
    clock.last_tick = t;
    if (elapsed != 0) {
        if (!clock.paused) {
            for (std::uint32_t i = 0; i < elapsed; ++i) stepTimeOfDay(clock);
            clock.due_ticks += elapsed;
        }
        clock.ticks += elapsed;
    }
    clock.fraction = static_cast<float>(now % tick) / static_cast<float>(tick);
    return clock.fraction;
}

float frameFraction(const GameClock& clock, std::uint64_t now, std::uint64_t tick) {
    const std::uint64_t start = clock.last_tick * tick;
    if (now < start) return 0.0f;
    const float fraction = static_cast<float>(now - start) / 10'000'000.0f;
    return fraction > 1.0f ? 1.0f : fraction;
}

}  // namespace engine
