#include "engine/run/playback.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace {

TEST(MovieOverlay, AMovieIsDrawnAsOnA640By480ScreenOrFittedToTheWindow) {
    const engine::MoviePlacement game_look = engine::placeMovieFrame(1920, 1080, 320, 240, true);
    EXPECT_FLOAT_EQ(game_look.scale, 2.25f);
    EXPECT_FLOAT_EQ(game_look.x, (1920 - 720) / 2.0f);
    EXPECT_FLOAT_EQ(game_look.y, (1080 - 540) / 2.0f);
    const engine::MoviePlacement fitted = engine::placeMovieFrame(1920, 1080, 320, 240, false);
    EXPECT_FLOAT_EQ(fitted.scale, 4.5f);
    EXPECT_FLOAT_EQ(fitted.x, (1920 - 1440) / 2.0f);
    EXPECT_FLOAT_EQ(fitted.y, 0.0f);
}

TEST(MovieOverlay, AMovieCutShortIsOneWarning) {
    test_support::LogCapture log;
    engine::logMovieStopsShort("intro1.mve", Error::Truncated);
    EXPECT_TRUE(log.hasLine("warning: the movie intro1.mve stops short: Truncated")) << log.text();
}

}  // namespace
