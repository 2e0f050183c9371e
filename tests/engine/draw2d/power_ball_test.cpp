#include "engine/draw2d/power_ball.h"

#include <gtest/gtest.h>

#include "engine/kelvane/kvcore/random_state.h"

#include <limits>

#include "support/counting_allocator.h"

namespace engine {
namespace {

formats::RgbPicture pictureOf(std::uint16_t width, std::uint16_t height, std::uint8_t red = 0) {
    formats::RgbPicture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(std::size_t{width} * height * 3, 0);
    for (std::size_t i = 0; i < p.pixels.size(); i += 3) p.pixels[i] = red;
    return p;
}

struct Ball {
    test_support::CountingAllocator allocator;
    PowerBall* ball = nullptr;
    explicit Ball(const formats::RgbPicture& picture) { ball = *initPowerBall(allocator, picture); }
    ~Ball() { deinitPowerBall(allocator, ball); }
};

TEST(PowerBall, TablesGrowWithThePicturesScale) {
    for (std::uint16_t width : {256, 512}) {
        Ball b(pictureOf(width, 10));
        const std::uint32_t s = width / 256;
        EXPECT_EQ(b.ball->scale, s);
        EXPECT_EQ(b.ball->mapBytes(), 65536u * s * s);
        EXPECT_EQ(b.ball->discPixels(), 3844u * s * s);
        EXPECT_EQ(b.ball->texture.levels[0].width, 82 * s);
        EXPECT_EQ(b.ball->texture.levels[0].height, 62 * s);
    }
    EXPECT_EQ(powerBallScale(pictureOf(100, 1)), 1u);
}

TEST(PowerBall, MapsTheCentreToTheMapsCentreAndLightsIt56) {
    for (std::uint16_t width : {256, 512}) {
        Ball b(pictureOf(width, 4, 0xF8));
        const std::int64_t s = b.ball->scale, side = 62 * s, centre = 31 * s * side + 31 * s;
        EXPECT_EQ(b.ball->sphere_lookup[centre], (256 * s + 1) * 128 * s);
        EXPECT_EQ(b.ball->light_levels[centre], 56);
        for (std::uint64_t i = 0; i < b.ball->discPixels(); ++i) ASSERT_LE(b.ball->light_levels[i], 63);
        EXPECT_EQ(b.ball->light_levels[b.ball->discPixels() - 1], 0);  // outside the shifted unit disc
        // Only the picture's four rows reach the map; the rest stays 0.
        EXPECT_EQ(b.ball->intensity_map[0], 31);
        EXPECT_EQ(b.ball->intensity_map[4 * 256 * s], 0);
    }
}

// Points off the centre, worked out by hand from the sphere's formulas: right and left of the
// centre move the column, below and above it the row (a row further down the ball reads a row
// further down the map), and a point outside the disc folds back inside it.
TEST(PowerBall, MapsPointsOffTheCentreToTheirSidesOfTheMap) {
    Ball b(pictureOf(256, 1));
    struct Point {
        const char* where;
        int row, column;
        std::int32_t texel;  // map row × 256 + map column
    };
    const Point points[] = {
        {"right of the centre", 31, 46, 128 * 256 + 128 + 16},
        {"left of the centre", 31, 16, 128 * 256 + 128 - 16},
        {"below the centre", 46, 31, (128 + 16) * 256 + 128},
        {"above and left", 16, 16, (128 - 17) * 256 + 128 - 17},
        {"below and right", 60, 31, (128 + 47) * 256 + 128},
        {"outside the disc, above and left", 0, 10, (128 - 33) * 256 + 128 - 21},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.where);
        EXPECT_EQ(b.ball->sphere_lookup[p.row * 62 + p.column], p.texel);
    }
}

TEST(PowerBall, ColourRampRows) {
    Ball b(pictureOf(256, 1));
    using Rgb = std::array<std::uint8_t, 3>;
    const auto& ramp = b.ball->colour_ramp;
    EXPECT_EQ(ramp[0][0], (Rgb{0, 0, 0}));
    EXPECT_EQ(ramp[0][31], (Rgb{46, 17, 0}));
    EXPECT_EQ(ramp[54][31], (Rgb{181, 66, 0}));
    EXPECT_EQ(ramp[55][0], (Rgb{3, 3, 3}));
    EXPECT_EQ(ramp[55][31], (Rgb{187, 70, 3}));
    EXPECT_EQ(ramp[63][0], (Rgb{63, 63, 63}));
    EXPECT_EQ(ramp[63][31], (Rgb{247, 130, 63}));
}

TEST(PowerBall, AllocationFailureLeavesNothingAllocated) {
    for (std::int64_t fail = 0; fail < 4; ++fail) {
        SCOPED_TRACE(fail);
        test_support::CountingAllocator allocator;
        allocator.fail_at = fail;
        auto ball = initPowerBall(allocator, pictureOf(256, 1));
        ASSERT_FALSE(ball);
        EXPECT_EQ(ball.error(), Error::OutOfMemory);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        EXPECT_EQ(allocator.bad_frees, 0);
    }
    test_support::CountingAllocator allocator;
    auto ball = initPowerBall(allocator, pictureOf(256, 1));
    ASSERT_TRUE(ball);
    deinitPowerBall(allocator, *ball);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}

// The columns of row `row` that the draw painted.
std::pair<int, int> paintedColumns(const PowerBall& ball, std::uint32_t row) {
    const TextureLevel& level = ball.texture.levels[0];
    int first = -1, last = -1;
    for (std::uint32_t x = 0; x < level.width; ++x) {
        if (level.pixels[(row * level.width + x) * 4 + 3] == 0) continue;
        if (first < 0) first = static_cast<int>(x);
        last = static_cast<int>(x);
    }
    return {first, last};
}

TEST(PowerBall, DrawsACentredDiscWithoutInterference) {
    Ball b(pictureOf(256, 256, 0x80));
    drawPowerBall(*b.ball, 0, 0, 0, nullptr);
    EXPECT_TRUE(b.ball->resend);
    EXPECT_EQ(paintedColumns(*b.ball, 31), (std::pair{0, 61}));
    EXPECT_EQ(paintedColumns(*b.ball, 0), (std::pair{-1, -1}));          // the top row's half width is 0
    EXPECT_EQ(paintedColumns(*b.ball, 1), (std::pair{31 - 8, 30 + 8}));  // d = sqrt(61) + 0.5
}

TEST(PowerBall, TurnsMoveTheLookupByCells) {
    formats::RgbPicture picture = pictureOf(256, 256);
    const std::size_t centre = (128 * 256 + 128) * 3;
    picture.pixels[centre + 3] = 8 << 3;      // one cell right of the centre
    picture.pixels[centre + 256 * 3] = 16 << 3;  // one cell below it
    Ball b(picture);
    const auto centrePixel = [&] {
        const TextureLevel& level = b.ball->texture.levels[0];
        const std::uint8_t* p = &level.pixels[(31 * level.width + 31) * 4];
        return b.ball->colour_ramp[56][8] == std::array<std::uint8_t, 3>{p[0], p[1], p[2]} ? 8
               : b.ball->colour_ramp[56][16] == std::array<std::uint8_t, 3>{p[0], p[1], p[2]} ? 16
                                                                                                 : 0;
    };
    drawPowerBall(*b.ball, 0, 0, 0, nullptr);
    EXPECT_EQ(centrePixel(), 0);
    drawPowerBall(*b.ball, 2, 0, 0, nullptr);
    EXPECT_EQ(centrePixel(), 8);
    drawPowerBall(*b.ball, 0, 2, 0, nullptr);
    EXPECT_EQ(centrePixel(), 16);
    // Far past the map's ends: its first and last bytes, no read outside it.
    drawPowerBall(*b.ball, 1e9f, 0, 0, nullptr);
    drawPowerBall(*b.ball, -1e9f, std::numeric_limits<float>::quiet_NaN(), 0, nullptr);
}

TEST(PowerBall, InterferenceMovesBandsRightWithinThePicture) {
    Ball b(pictureOf(512, 512, 0x80));
    RandomState random{{1, 2, 3, 4}};
    for (float interference : {0.5f, 2.0f, 1e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(interference);
        drawPowerBall(*b.ball, 0, 0, interference, &random);
        for (std::uint32_t row = 2; row < 124; row += 2) {
            const auto a = paintedColumns(*b.ball, row), c = paintedColumns(*b.ball, row + 1);
            // Rows of one band share one jump: each starts at its disc edge plus the band's jump.
            const int jump_a = a.first - (124 - (a.second - a.first + 1)) / 2;
            const int jump_c = c.first - (124 - (c.second - c.first + 1)) / 2;
            EXPECT_EQ(jump_a, jump_c) << row;
            EXPECT_EQ(jump_a % 2, 0);
            EXPECT_LE(a.second, 164 - 1);
        }
    }
}

}  // namespace
}  // namespace engine
