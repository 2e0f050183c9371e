// The frame presenter's falloff pictures: discs of light whose outside keeps the glow's floor.
#include <gtest/gtest.h>

#include "engine/kelvane/gpu/falloff_pictures.h"

namespace {

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

Rgba pixel(const engine::Picture& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* at = p.pixels.data() + (std::size_t(y) * p.width + x) * 4;
    return {at[0], at[1], at[2], at[3]};
}

TEST(FalloffPictures, CornersLieOutsideTheDiscAtTheGlowsFloor) {
    auto made = engine::makeFalloffPictures();
    ASSERT_TRUE(made.ok());
    for (std::size_t p = 0; p < engine::falloff_picture_count; ++p) {
        SCOPED_TRACE(p);
        const engine::Picture& picture = (*made)[p];
        ASSERT_EQ(picture.width, 64u);
        ASSERT_EQ(picture.height, 64u);
        ASSERT_EQ(picture.pixels.size(), 64u * 64 * 4);
        // n 57 in the first four, 39 in the dimmer last four.
        const Rgba floor = p < 4 ? Rgba{0, 0, 0, 85} : Rgba{0, 0, 0, 58};
        for (auto [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 63u}, {63u, 63u}}) EXPECT_EQ(pixel(picture, x, y), floor);
    }
}

TEST(FalloffPictures, CentresAreBrightestWhereTheFalloffIsSteepest) {
    auto made = engine::makeFalloffPictures();
    ASSERT_TRUE(made.ok());
    // At the centre f = (k + 1) + 0.4: n = 344, 487, 916 and 1630 for the four steepnesses; the
    // last four keep seven tenths of n.
    const Rgba centres[] = {{48, 48, 48, 255}, {95, 95, 95, 255}, {238, 238, 238, 255}, {255, 255, 255, 255},
                            {13, 13, 13, 255}, {46, 46, 46, 255}, {147, 147, 147, 255}, {255, 255, 255, 255}};
    for (std::size_t p = 0; p < engine::falloff_picture_count; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(pixel((*made)[p], 32, 32), centres[p]);
    }
}

}  // namespace
