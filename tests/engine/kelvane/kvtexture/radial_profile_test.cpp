#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/kelvane/kvtexture/radial_profile.h"
#include "texture_fixtures.h"

namespace engine {
namespace {

TextureImage picture(std::uint32_t w, std::uint32_t h, const std::function<std::array<std::uint8_t, 4>(double, double)>& at) {
    TextureImage t;
    TextureLevel level{std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h, TextureFormat::rgba8};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto c = at(x + 0.5, y + 0.5);
            std::copy(c.begin(), c.end(), level.pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * w + x) * 4));
        }
    }
    t.levels.push_back(std::move(level));
    return t;
}

const std::uint8_t* pixel(const TextureLevel& l, std::uint32_t x, std::uint32_t y) {
    return &l.pixels[(std::size_t{y} * l.width + x) * 4];
}

TEST(RadialProfile, BypassAndBlockCompressedPicturesAreDrawnAsTheyAre) {
    SmoothedPictures table;
    TextureImage flat = picture(4, 4, [](double, double) { return std::array<std::uint8_t, 4>{1, 2, 3, 4}; });
    auto a = fitRadialProfile(table, flat, "sunlayer1", true, true);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, &flat);
    TextureImage block;
    block.levels.push_back({std::vector<std::uint8_t>(16), 4, 4, TextureFormat::bc7});
    auto b = fitRadialProfile(table, block, "sunflare1", false, false);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, &block);
    EXPECT_EQ(table.count, 0u);
}

TEST(RadialProfile, ANameIsMadeOnceAndSizesAreEightfoldWithAFullChain) {
    SmoothedPictures table;
    TextureImage flat = picture(64, 64, [](double, double) { return std::array<std::uint8_t, 4>{90, 80, 70, 255}; });
    auto a = fitRadialProfile(table, flat, "sunflare2", false, false);
    auto b = fitRadialProfile(table, flat, "sunflare2", false, false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(table.count, 1u);
    const TextureLevels& levels = (*a)->levels;
    ASSERT_EQ(levels.size(), 10u);
    EXPECT_EQ(levels[0].width, 512u);
    EXPECT_EQ(levels[0].height, 512u);
    EXPECT_EQ(levels[9].width, 1u);
    // A flat area: the colour, plus noise that keeps neighbours within one level.
    const TextureLevel& top = levels[0];
    for (std::uint32_t x = 0; x + 1 < 512; ++x) {
        const int here = pixel(top, x, 100)[0], next = pixel(top, x + 1, 100)[0];
        ASSERT_GE(here, 90);
        ASSERT_LE(here, 91);
        ASSERT_LE(std::abs(here - next), 1);
    }
}

TEST(RadialProfile, TheCentreIsWhereEveryRingHoldsOneColour) {
    const double cx = 8 + 1.25, cy = 8;
    TextureImage rings = picture(16, 16, [&](double x, double y) {
        const auto ring = static_cast<int>(std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) * 4);
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(ring * 3), static_cast<std::uint8_t>(ring * 7 % 256), 9, 255};
    });
    const RadialCentre c = findRadialCentre(rings.levels[0]);
    EXPECT_DOUBLE_EQ(c.x, cx);
    EXPECT_DOUBLE_EQ(c.y, cy);
}

TEST(RadialProfile, WithoutDetailTheResultIsRadiallySymmetricButForTheNoise) {
    TextureImage glow = picture(16, 16, [](double x, double y) {
        const double d = std::sqrt((x - 8) * (x - 8) + (y - 8) * (y - 8));
        const auto v = static_cast<std::uint8_t>(std::max(0.0, 250 - 20 * d));
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    SmoothedPictures table;
    auto t = fitRadialProfile(table, glow, "sunlayer3", false, false);
    ASSERT_TRUE(t);
    const TextureLevel& top = (*t)->levels[0];
    for (std::uint32_t y = 0; y < 128; y += 7) {
        for (std::uint32_t x = 0; x < 128; ++x) {
            ASSERT_LE(std::abs(pixel(top, x, y)[0] - pixel(top, 127 - x, y)[0]), 1) << x << "," << y;
            ASSERT_LE(std::abs(pixel(top, x, y)[1] - pixel(top, y, x)[1]), 1) << x << "," << y;
        }
    }
}

TEST(RadialProfile, AHardEdgeStaysSharp) {
    TextureImage disc = picture(32, 32, [](double x, double y) {
        const double d = std::sqrt((x - 16) * (x - 16) + (y - 16) * (y - 16));
        return d < 9 ? std::array<std::uint8_t, 4>{240, 200, 40, 255} : std::array<std::uint8_t, 4>{10, 20, 30, 255};
    });
    SmoothedPictures table;
    auto t = fitRadialProfile(table, disc, "sunflare4", false, false);
    ASSERT_TRUE(t);
    const TextureLevel& top = (*t)->levels[0];
    int between = 0;
    for (std::uint32_t x = 128; x < 256; ++x) {
        const int r = pixel(top, x, 128)[0];
        if (r > 12 && r < 239) ++between;
    }
    EXPECT_LE(between, 1);
}

TEST(RadialProfile, AQuantisedGradientBecomesSmoothRamps) {
    // Bands 2 pixels wide, each one 5-bit (6-bit for green) level darker than the one inside it.
    TextureImage steps = picture(48, 48, [](double x, double y) {
        const double d = std::sqrt((x - 24) * (x - 24) + (y - 24) * (y - 24));
        const int level = std::max(0, 24 - static_cast<int>(d / 2));
        const auto five = static_cast<std::uint8_t>(std::lround(level * 255.0 / 31));
        const auto six = static_cast<std::uint8_t>(std::lround(level * 255.0 / 63));
        return std::array<std::uint8_t, 4>{five, six, five, 255};
    });
    SmoothedPictures table;
    auto t = fitRadialProfile(table, steps, "sunlayer3", false, false);
    ASSERT_TRUE(t);
    const TextureLevel& top = (*t)->levels[0];
    // Along a radius, away from the centre's few pixels, no jump is anywhere near a level (8).
    int largest = 0;
    for (std::uint32_t x = 192 + 24; x < 192 + 150; ++x) {
        largest = std::max(largest, std::abs(pixel(top, x + 1, 192)[0] - pixel(top, x, 192)[0]));
    }
    EXPECT_LE(largest, 3);
}

TEST(RadialProfile, DetailLargerThanQuantisationStays) {
    TextureImage spot = picture(16, 16, [](double x, double y) {
        const bool dot = x > 3 && x < 6 && y > 3 && y < 6;
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(dot ? 200 : 100), 100, 100, 255};
    });
    SmoothedPictures table;
    auto with = fitRadialProfile(table, spot, "sunlayer1", true, false);
    auto without = fitRadialProfile(table, spot, "sunlayer3", false, false);
    ASSERT_TRUE(with && without);
    const int at_dot_with = pixel((*with)->levels[0], 36, 36)[0];
    const int at_dot_without = pixel((*without)->levels[0], 36, 36)[0];
    EXPECT_GT(at_dot_with, at_dot_without + 20);
}

TEST(RadialProfile, DetailWithinHalfAQuantisationStepIsDropped) {
    TextureImage faint = picture(16, 16, [](double x, double y) {
        const bool dot = x > 3 && x < 6 && y > 3 && y < 6;
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(dot ? 103 : 100), 100, 100, 255};
    });
    SmoothedPictures table;
    auto with = fitRadialProfile(table, faint, "sunlayer2", true, false);
    auto without = fitRadialProfile(table, faint, "sunflare3", false, false);
    ASSERT_TRUE(with && without);
    EXPECT_EQ((*with)->levels[0].pixels, (*without)->levels[0].pixels);
}

}  // namespace
}  // namespace engine
