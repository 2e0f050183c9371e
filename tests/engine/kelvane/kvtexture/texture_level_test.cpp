#include <gtest/gtest.h>

#include <cmath>

#include "texture_fixtures.h"
#include "engine/kelvane/kvtexture/texture_formats.h"
#include "engine/kelvane/kvtexture/texture_tint.h"

namespace engine {
namespace {

TextureLevels oneLevel(core::Bytes pixels, std::uint32_t w, std::uint32_t h) {
    TextureLevels levels(1);
    levels[0] = {std::move(pixels), w, h, TextureFormat::rgba8};
    return levels;
}

TEST(TextureFormats, NamesAsMessagesUseThem) {
    EXPECT_EQ(textureFormatName(TextureFormat::rg16), "rg16");
    EXPECT_EQ(textureFormatName(TextureFormat::bc7), "bc7");
}

TEST(Tint, FlatLumaBecomesFullRedOrGreen) {
    TextureLevels red = oneLevel(test::flatPixels(4, 4, 90, 90, 90, 77), 4, 4);
    tintTexture(true, red);
    EXPECT_EQ(red[0].pixels[0], 255);
    EXPECT_EQ(red[0].pixels[1], 0);
    EXPECT_EQ(red[0].pixels[2], 0);
    EXPECT_EQ(red[0].pixels[3], 77);
    TextureLevels green = oneLevel(test::flatPixels(4, 4, 90, 90, 90), 4, 4);
    tintTexture(false, green);
    EXPECT_EQ(green[0].pixels[0], 23);
    EXPECT_EQ(green[0].pixels[1], 255);
    EXPECT_EQ(green[0].pixels[2], 13);
}

TEST(Tint, LumaIsStretchedBetweenTheFirstLevelsDarkestAndBrightest) {
    // 100 pixels: 2 at luma 0 (darker than the 1% cut), 49 at 50, 49 at 200.
    core::Bytes pixels;
    auto add = [&](int n, std::uint8_t v) {
        for (int i = 0; i < n; ++i) pixels.insert(pixels.end(), {v, v, v, 255});
    };
    add(2, 0);
    add(49, 50);
    add(49, 200);
    TextureLevels levels = oneLevel(pixels, 10, 10);
    levels.push_back({test::flatPixels(1, 1, 125, 125, 125), 1, 1, TextureFormat::rgba8});
    tintTexture(true, levels);
    // low = 0 (two pixels exceed q = 1), high = 200; luma 50 gives c = 0.25.
    EXPECT_EQ(levels[0].pixels[2 * 4], static_cast<int>(std::floor((0.8039216 * 0.5 + 0.19607843) * 255 + 0.5)));
    EXPECT_EQ(levels[0].pixels[99 * 4], 255);
    // The second level takes the colour of its own luma from the first level's range.
    const double c = 125.0 / 200.0;
    EXPECT_EQ(levels[1].pixels[0], static_cast<int>(std::floor((0.8039216 * std::sqrt(c) + 0.19607843) * 255 + 0.5)));
}

TEST(Tint, BlockCompressedLevelsAreLeftAlone) {
    TextureLevels levels(1);
    levels[0] = {core::Bytes(8, 0x11), 4, 4, TextureFormat::bc1};
    tintTexture(true, levels);
    EXPECT_EQ(levels[0].pixels, core::Bytes(8, 0x11));
}

}  // namespace
}  // namespace engine
