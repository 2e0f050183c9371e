#include <gtest/gtest.h>

#include <cstdint>

#include "platform/timer.h"

namespace {

TEST(Ticks, NeverGoBackAndAgreeInMilliseconds) {
    const std::uint64_t first = platform::getTicksNS();
    std::uint64_t last = first;
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = platform::getTicksNS();
        ASSERT_GE(now, last);
        last = now;
    }
    const std::uint64_t ms = platform::getTicks();
    EXPECT_GE(ms, first / 1'000'000);
    EXPECT_LE(ms, platform::getTicksNS() / 1'000'000);
}

TEST(DelayPrecise, WaitsAtLeastTheTimeAsked) {
    struct Case { std::uint64_t ns; };
    for (const Case c : {Case{0}, Case{300'000}, Case{2'500'000}, Case{12'000'000}}) {
        SCOPED_TRACE(c.ns);
        const std::uint64_t start = platform::getTicksNS();
        platform::delayPrecise(c.ns);
        const std::uint64_t waited = platform::getTicksNS() - start;
        EXPECT_GE(waited, c.ns);
        // How close the end stays is a matter for a benchmark: a loaded machine can take the
        // thread away for any time. This only catches a delay that never ends or runs on.
        EXPECT_LT(waited, c.ns + 2'000'000'000);
    }
}

}  // namespace

namespace {

TEST(DateTime, TimeStampsBecomeCalendarDatesInUtc) {
    struct Case { std::int64_t ns; platform::DateTime expected; };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0, 4, 0}},
        {951'782'400'000'000'000 + 5, {2000, 2, 29, 0, 0, 0, 5, 2, 0}},
        {-1, {1969, 12, 31, 23, 59, 59, 999'999'999, 3, 0}},
        {1'700'000'000'123'000'000, {2023, 11, 14, 22, 13, 20, 123'000'000, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns);
        auto got = platform::timeToDateTime(c.ns, false);
        ASSERT_TRUE(got) << got.failure().message();
        EXPECT_EQ(got->year, c.expected.year);
        EXPECT_EQ(got->month, c.expected.month);
        EXPECT_EQ(got->day, c.expected.day);
        EXPECT_EQ(got->hour, c.expected.hour);
        EXPECT_EQ(got->minute, c.expected.minute);
        EXPECT_EQ(got->second, c.expected.second);
        EXPECT_EQ(got->nanosecond, c.expected.nanosecond);
        EXPECT_EQ(got->day_of_week, c.expected.day_of_week);
        EXPECT_EQ(got->utc_offset, 0);
    }
}

TEST(DateTime, LocalTimeIsUtcMovedByItsOffset) {
    auto now = platform::getCurrentTime();
    ASSERT_TRUE(now);
    EXPECT_GT(*now, 1'600'000'000'000'000'000);
    auto local = platform::timeToDateTime(*now, true);
    auto utc = platform::timeToDateTime(*now, false);
    ASSERT_TRUE(local && utc);
    const auto minutes = [](const platform::DateTime& d) { return d.hour * 60 + d.minute; };
    const int shift = ((minutes(*local) - minutes(*utc)) % 1440 + 1440) % 1440;
    EXPECT_EQ(shift, ((local->utc_offset / 60) % 1440 + 1440) % 1440);
}

}  // namespace
