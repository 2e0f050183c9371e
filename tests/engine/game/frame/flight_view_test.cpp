// The in-flight view's projection by the kind of view: the field of view for the player's views,
// the fixed factor for the cinematic ones, and the launch bay's own fixed vertical field.
#include "engine/game/frame/flight_view.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(FlightView, ThePlayersViewsFollowTheFieldOfViewAndTheCinematicOnesKeepTheirs) {
    struct Case {
        View view;
        float fov;
        float focal;
    };
    const Case cases[] = {
        {0, 64, 0.8002f},   // cockpit
        {4, 64, 0.8002f},   // chase
        {12, 64, 0.8002f},  // external
        {40, 64, 0.8002f},  // jump_in_spread
        {50, 64, 0.8002f},  // past the table
        {13, 64, 0.8f},     // director
        {18, 94, 0.8f},     // missile keeps its factor at a wide field
        {7, 94, 0.8f},      // eject
        {0, 94, 0.4663f},   // the cockpit widens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.view));
        EXPECT_NEAR(viewFocalFactor(c.view, c.fov), c.focal, 5e-5f);
    }
}

TEST(FlightView, ALetterboxOfAnEighthOn720RowsDrawsRows90To630) {
    SceneView view;
    setFlightViewProjection(view, 1280, 720, 13, 64, 0.125f);
    EXPECT_FLOAT_EQ(view.clip_rect[1], 90);
    EXPECT_FLOAT_EQ(view.clip_rect[3], 630);
    EXPECT_FLOAT_EQ(view.slopes[1], -0.375f / 0.8f);
    EXPECT_FLOAT_EQ(view.slopes[3], 0.375f / 0.8f);
    EXPECT_FLOAT_EQ(view.scale[0], 719.9f * 0.8f);
}

TEST(FlightView, TheLaunchBayKeepsItsVerticalFieldAtEveryShapeAndDrawsTheWholeFrame) {
    for (const auto [width, height] : {std::pair{1280u, 720u}, std::pair{640u, 480u}, std::pair{2560u, 1080u}}) {
        for (const float fov : {40.0f, 94.0f}) {
            SCOPED_TRACE(width);
            SceneView view;
            setFlightViewProjection(view, width, height, view_launch_bay, fov, 0.125f);
            EXPECT_FLOAT_EQ(view.slopes[1], -1.0706638f);
            EXPECT_FLOAT_EQ(view.slopes[3], 1.0706638f);
            EXPECT_FLOAT_EQ(view.side_planes[2].b, -0.6825786f);
            EXPECT_FLOAT_EQ(view.side_planes[3].c, -0.73081225f);
            EXPECT_FLOAT_EQ(view.clip_rect[1], 0);
            EXPECT_FLOAT_EQ(view.clip_rect[3], static_cast<float>(height));
            // Across it follows the window with its own focal length.
            const float pixels = (static_cast<float>(height) - 0.1f) * 0.467f;
            EXPECT_FLOAT_EQ(view.slopes[2], 0.5f * (static_cast<float>(width) - 0.1f) / pixels);
        }
    }
}

}  // namespace
}  // namespace engine
