#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/kelvane/kvcore/kvcore.h"
#include "support/frame_expect.h"

using namespace engine;
using test_support::expectNear;

namespace {

Vec3 randomVec(std::mt19937& rng, float scale) {
    std::uniform_real_distribution<float> d(-scale, scale);
    return vec3(d(rng), d(rng), d(rng));
}

// A random orthonormal frame: three random turns about the elementary axes.
Mat3 randomFrame(std::mt19937& rng) {
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
    return matrixFromAngles(angle(rng), angle(rng), angle(rng));
}

}  // namespace

TEST(Frames, RoundTripsHoldForRandomOrthonormalFrames) {
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        const Pose pose{randomVec(rng, 1000), randomFrame(rng)};
        const Vec3 v = randomVec(rng, 100);
        expectNear(frameToLocal(pose, frameToWorld(pose, v)), v, 2e-3f);
        expectNear(rotateByColumns(pose.axes, rotateByRows(pose.axes, v)), v, 1e-4f);
        // Composing on an identity outer frame changes nothing.
        const Pose same = composeFrameWith(pose, Pose{});
        expectNear(same.position, pose.position, 0);
        expectNear(same.axes, pose.axes, 0);
    }
}

TEST(Frames, ComposedFramePlacesPointsAsTheTwoStepsDo) {
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        const Pose inner{randomVec(rng, 50), randomFrame(rng)}, outer{randomVec(rng, 50), randomFrame(rng)};
        const Vec3 v = randomVec(rng, 10);
        expectNear(frameToWorld(composeFrameWith(inner, outer), v), frameToWorld(outer, frameToWorld(inner, v)), 1e-3f);
    }
}

TEST(Frames, DirectionsGiveTheirAxes) {
    struct Case {
        const char* what;
        Vec3 direction;
        Vec3 x, y, z;
    };
    const Case cases[] = {
        {"ahead", vec3(0, 0, 1), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)},
        {"right", vec3(1, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0), vec3(1, 0, 0)},
        {"straight down", vec3(0, 1, 0), vec3(1, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0)},
        {"zero", vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)},
        {"long ahead", vec3(0, 0, 40), vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Mat3 m = orientationFromDirection(c.direction);
        expectNear(m.column(0), c.x);
        expectNear(m.column(1), c.y);
        expectNear(m.column(2), c.z);
    }
}

TEST(Frames, ADirectionBecomesTheUnitZAxisWithALevelXAxis) {
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        const Vec3 d = randomVec(rng, 10);
        const Mat3 m = orientationFromDirection(d);
        const float length = std::sqrt(dot(d, d));
        expectNear(m.column(2), d * (1 / length), 1e-4f);
        EXPECT_EQ(m.m[1][0], 0.0f);
        expectNear(cross(m.column(0), m.column(1)), m.column(2), 1e-4f);
    }
}

TEST(Frames, AxisSelectorsPickTheirTurn) {
    const float t = 0.3f;
    struct Case {
        std::uint32_t selector;
        Mat3 expected;
    };
    const Case cases[] = {
        {0, matrixFromAngles(t, 0, 0)}, {1, matrixFromAngles(0, t, 0)}, {2, matrixFromAngles(0, 0, t)},
        {3, matrixFromAngles(0, t, 0)}, {4, matrixFromAngles(t, 0, 0)}, {6, matrixFromAngles(0, 0, t)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        expectNear(rotateAboutAxis(Mat3{}, c.selector, t), c.expected, 0);
    }
    // The y axis turns toward +z for a positive turn about x.
    expectNear(rotateAboutAxis(Mat3{}, 0, t).column(1), vec3(0, std::cos(t), std::sin(t)));
    // The turn is about the frame's own axis: applied after the frame's axes.
    const Mat3 frame = matrixFromAngles(0.1f, 0.2f, 0.3f);
    expectNear(rotateAboutAxis(frame, 2, t), composeRotations(frame, matrixFromAngles(0, 0, t)), 0);
}

TEST(Frames, AnglesComposeAsXThenYThenZ) {
    const Mat3 m = matrixFromAngles(0.4f, -0.7f, 1.1f);
    const Mat3 expected = composeRotations(composeRotations(rotateAboutAxis(Mat3{}, 0, 0.4f), rotateAboutAxis(Mat3{}, 1, -0.7f)),
                                           rotateAboutAxis(Mat3{}, 2, 1.1f));
    expectNear(m, expected, 1e-6f);
    EXPECT_EQ(matrixFromAngles(0, 0, 0), Mat3{});
    // Ry turns the x axis toward −z.
    expectNear(matrixFromAngles(0, 1.5707964f, 0).column(0), vec3(0, 0, -1));
}

TEST(Frames, DrifterStartsAtItsStartPoseAndTumblesAboutItsOwnAxes) {
    DebrisPiece piece;
    piece.start_position = vec3(1, 2, 3);
    piece.start_axes = matrixFromAngles(0.5f, 0, 0);
    piece.velocity = vec3(10, 0, -2);
    piece.spin = vec3(0, 0.1f, 0);
    const Pose start = drifterPoseAt(piece, 0);
    expectNear(start.position, piece.start_position, 0);
    expectNear(start.axes, piece.start_axes, 0);
    const Pose later = drifterPoseAt(piece, 5);
    expectNear(later.position, vec3(51, 2, -7));
    expectNear(later.axes, composeRotations(piece.start_axes, matrixFromAngles(0, 0.5f, 0)));
}
