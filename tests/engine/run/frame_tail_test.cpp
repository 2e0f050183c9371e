#include "engine/run/frame_tail.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenshotKey, AHeldKeyTakesOneScreenshotAndNoneWithAModifier) {
    engine::InputState input;
    input.keys[engine::screenshot_key] = 1;
    EXPECT_TRUE(engine::takeScreenshotKey(input));
    EXPECT_FALSE(engine::takeScreenshotKey(input));  // still held: latched
    for (const int modifier : {42, 54, 29, 157, 56, 184}) {
        SCOPED_TRACE(modifier);
        engine::InputState with;
        with.keys[engine::screenshot_key] = 1;
        with.keys[modifier] = 1;
        EXPECT_FALSE(engine::takeScreenshotKey(with));
    }
    engine::InputState taken_by_ticks;
    taken_by_ticks.keys[engine::screenshot_key] = 1;
    taken_by_ticks.tick_latches[engine::screenshot_key] = 1;
    EXPECT_FALSE(engine::takeScreenshotKey(taken_by_ticks));
}

TEST(Pointer, ShowsInAWindowWhileTheMouseMovedWithinTwoSecondsAndNoMenuShows) {
    constexpr std::uint64_t s = 1'000'000'000;
    struct Case {
        const char* what;
        bool fullscreen;
        std::uint64_t now, last_motion;
        bool menu;
        bool wanted;
    };
    const Case cases[] = {
        {"moved just now", false, 10 * s, 10 * s - 1, false, true},
        {"still for 2 s", false, 10 * s, 8 * s, false, false},
        {"full screen", true, 10 * s, 10 * s, false, false},
        {"a menu shows", false, 10 * s, 10 * s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(engine::pointerWanted(c.fullscreen, c.now, c.last_motion, c.menu), c.wanted);
    }
}

TEST(RelativeMouse, OnlyInMouseModeTwoFocusedWithoutAMenuOutsideScreenshotRuns) {
    EXPECT_TRUE(engine::relativeModeWanted(2, false, true, false));
    EXPECT_FALSE(engine::relativeModeWanted(0, false, true, false));
    EXPECT_FALSE(engine::relativeModeWanted(2, true, true, false));
    EXPECT_FALSE(engine::relativeModeWanted(2, false, false, false));
    EXPECT_FALSE(engine::relativeModeWanted(2, false, true, true));
}

}  // namespace

namespace {

TEST(ScriptsFrame, TheStepIsTheTimeSinceTheLastFrameAndNeverNegative) {
    std::uint64_t last = 1'000'000'000;
    EXPECT_FLOAT_EQ(engine::scriptsFrameStep(last, 1'250'000'000), 0.25f);
    EXPECT_EQ(last, 1'250'000'000u);
    EXPECT_FLOAT_EQ(engine::scriptsFrameStep(last, 1'000'000'000), 0.0f);
    EXPECT_EQ(last, 1'000'000'000u);
}

}  // namespace
