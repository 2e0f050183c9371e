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

TEST(DelayPrecise, WaitsAtLeastTheTimeAskedAndNotMuchMore) {
    struct Case { std::uint64_t ns; };
    for (const Case c : {Case{0}, Case{300'000}, Case{2'500'000}, Case{12'000'000}}) {
        SCOPED_TRACE(c.ns);
        const std::uint64_t start = platform::getTicksNS();
        platform::delayPrecise(c.ns);
        const std::uint64_t waited = platform::getTicksNS() - start;
        EXPECT_GE(waited, c.ns);
        // The spin through the last millisecond keeps the end close; a loaded test machine may
        // still take the thread away for a while.
        EXPECT_LT(waited, c.ns + 20'000'000);
    }
}

}  // namespace
