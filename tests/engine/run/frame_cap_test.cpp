#include "engine/run/frame_cap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fake_clock.h"

namespace {

constexpr std::uint64_t start = 1'000'000'000;

TEST(FrameCap, TheRateIsHeldBetweenOneAndTenThousandFramesASecond) {
    struct Case {
        float rate;
        std::optional<std::uint64_t> period;
    };
    const Case cases[] = {
        {60.0f, 16'666'666}, {20000.0f, 100'000}, {0.5f, 1'000'000'000}, {10000.0f, 100'000},
        {0.0f, std::nullopt}, {-3.0f, std::nullopt}, {std::nanf(""), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(engine::framePeriod(c.rate), c.period);
    }
}

struct Paced {
    std::uint64_t deadline_after;
    std::vector<std::uint64_t> delays;
    int clock_reads;
};

Paced pace(std::uint64_t deadline, engine::FrameRate rate, std::optional<float> refresh, std::uint64_t now = start) {
    run_test::FakeClock clock(now);
    engine::paceFrame(deadline, rate, [refresh] { return refresh; }, clock);
    return {deadline, clock.delays(), clock.reads()};
}

TEST(FrameCap, EachFrameWaitsForTheDeadlineTheFrameBeforeSet) {
    struct Case {
        const char* what;
        std::uint64_t deadline;
        engine::FrameRate rate;
        std::optional<float> refresh;
        std::uint64_t deadline_after;
        std::vector<std::uint64_t> delays;
    };
    const std::uint64_t p60 = 16'666'666;
    const Case cases[] = {
        {"the first frame doesn't wait", 0, {60.0f, true}, 60.0f, start + p60, {}},
        {"an early frame waits for the old deadline", start + 5000, {60.0f, true}, {}, start + 5000 + p60, {5000}},
        {"a late frame starts a period from its now", start - 7000, {60.0f, false}, {}, start + p60, {}},
        {"fps 0 turns the cap off without vsync", start + 5000, {0.0f, false}, 60.0f, start + 5000, {}},
        {"fps 20000 holds to 10000", start, {20000.0f, true}, {}, start + 100'000, {}},
        {"fps 0.5 holds to 1", start, {0.5f, true}, {}, start + 1'000'000'000, {}},
        {"no fps without vsync takes the display's rate", start, {std::nullopt, false}, 60.0f, start + p60, {}},
        {"no display rate: no cap", start + 5000, {std::nullopt, false}, std::nullopt, start + 5000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Paced paced = pace(c.deadline, c.rate, c.refresh);
        EXPECT_EQ(paced.deadline_after, c.deadline_after);
        EXPECT_EQ(paced.delays, c.delays);
    }
}

TEST(FrameCap, VsyncWithoutASetRateNeitherReadsTheClockNorWaits) {
    const Paced paced = pace(start + 5000, {std::nullopt, true}, 60.0f);
    EXPECT_EQ(paced.clock_reads, 0);
    EXPECT_TRUE(paced.delays.empty());
    EXPECT_EQ(paced.deadline_after, start + 5000);
}

}  // namespace
