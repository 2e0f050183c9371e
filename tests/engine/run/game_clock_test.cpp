#include "engine/run/game_clock.h"

#include <gtest/gtest.h>

namespace {

using engine::GameClock;
using engine::tick_ns;

struct TimeOfDay {
    std::uint16_t hundredths, seconds, minutes, hours;
    bool operator==(const TimeOfDay&) const = default;
};
TimeOfDay timeOf(const GameClock& c) { return {c.hundredths, c.seconds, c.minutes, c.hours}; }

TEST(GameClock, HundredthsRunToAHundredSoASecondIsAHundredAndOneTicks) {
    struct Case {
        const char* what;
        TimeOfDay before;
        std::uint32_t elapsed;
        TimeOfDay after;
    };
    const Case cases[] = {
        {"99 and three ticks", {99, 0, 0, 0}, 3, {1, 1, 0, 0}},
        {"100 carries a second", {100, 5, 0, 0}, 1, {0, 6, 0, 0}},
        {"every field carries", {100, 59, 59, 7}, 1, {0, 0, 0, 8}},
        {"a whole clock second", {0, 0, 0, 0}, 101, {0, 1, 0, 0}},
        {"a hundred ticks fall short", {0, 0, 0, 0}, 100, {100, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameClock clock = engine::startGameClock(50 * tick_ns);
        clock.hundredths = c.before.hundredths;
        clock.seconds = c.before.seconds;
        clock.minutes = c.before.minutes;
        clock.hours = c.before.hours;
        engine::advanceTicks(clock, (50 + c.elapsed) * tick_ns);
        EXPECT_EQ(timeOf(clock), c.after);
        EXPECT_EQ(clock.ticks, c.elapsed);
        EXPECT_EQ(clock.due_ticks, c.elapsed);
    }
}

TEST(GameClock, APausedClockCountsTicksOnly) {
    GameClock clock = engine::startGameClock(0);
    clock.paused = true;
    engine::advanceTicks(clock, 7 * tick_ns);
    EXPECT_EQ(clock.ticks, 7u);
    EXPECT_EQ(clock.due_ticks, 0u);
    EXPECT_EQ(timeOf(clock), (TimeOfDay{0, 0, 0, 0}));
}

TEST(GameClock, NoNewBoundaryChangesNoCountButStoresTheFraction) {
    GameClock clock = engine::startGameClock(3 * tick_ns);
    EXPECT_FLOAT_EQ(engine::advanceTicks(clock, 3 * tick_ns + tick_ns / 4), 0.25f);
    EXPECT_FLOAT_EQ(clock.fraction, 0.25f);
    EXPECT_EQ(clock.ticks, 0u);
    EXPECT_EQ(clock.last_tick, 3u);
}

TEST(GameClock, TheFrameFractionIsMeasuredFromTheLastCountedTickAndHeldToOne) {
    GameClock clock = engine::startGameClock(10 * tick_ns);
    EXPECT_FLOAT_EQ(engine::frameFraction(clock, 10 * tick_ns + tick_ns / 2), 0.5f);
    EXPECT_FLOAT_EQ(engine::frameFraction(clock, 9 * tick_ns), 0.0f);
    EXPECT_FLOAT_EQ(engine::frameFraction(clock, 14 * tick_ns), 1.0f);
}

TEST(GameClock, AMissionStartCountsAfreshButKeepsTheTicks) {
    GameClock clock = engine::startGameClock(0);
    engine::advanceTicks(clock, 30 * tick_ns);
    clock.world_ticks = 12;
    clock.paused = true;
    engine::resetGameClock(clock, 95 * tick_ns);
    EXPECT_EQ(clock.last_tick, 95u);
    EXPECT_EQ(clock.ticks, 30u);
    EXPECT_EQ(clock.due_ticks, 30u);
    EXPECT_EQ(clock.ticks_run, 30u);
    EXPECT_EQ(clock.world_ticks, 0u);
    EXPECT_EQ(timeOf(clock), (TimeOfDay{0, 0, 0, 0}));
    EXPECT_FALSE(clock.paused);
}

}  // namespace
