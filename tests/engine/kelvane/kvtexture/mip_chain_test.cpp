#include <gtest/gtest.h>

#include <cstring>

#include "engine/kelvane/kvtexture/mip_chain.h"
#include "texture_fixtures.h"

namespace engine {
namespace {

Picture flat(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return Picture{test::flatPixels(w, h, r, g, b, a), w, h, false};
}

Picture twoByTwo(std::initializer_list<std::array<std::uint8_t, 4>> px) {
    Picture p{{}, 2, 2, false};
    for (const auto& c : px) p.pixels.insert(p.pixels.end(), c.begin(), c.end());
    return p;
}

TEST(MipChain, OddSizesHalveWithoutReadingTheLastColumn) {
    Picture p{{}, 5, 1, false};
    for (std::uint8_t x = 0; x < 5; ++x) p.pixels.insert(p.pixels.end(), {x == 4 ? std::uint8_t(200) : std::uint8_t(10), 0, 0, 255});
    auto half = halvePicture(p, MipKind::data);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width, 2u);
    EXPECT_EQ(half->height, 1u);
    EXPECT_EQ(half->pixels[4], 10);  // column 4 is not read
    auto one = halvePicture(flat(1, 1, 1, 2, 3), MipKind::color);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->width, 1u);
    EXPECT_EQ(one->height, 1u);
}

TEST(MipChain, PixelsShorterThanTheSizeAreRefusedForEveryKind) {
    for (MipKind kind : {MipKind::color, MipKind::normal, MipKind::data}) {
        for (bool wide : {false, true}) {
            Picture p{core::Bytes(4 * 4 * (wide ? 8 : 4) - 1, 0), 4, 4, wide};
            EXPECT_EQ(buildMipChain(p, kind, 8192).error(), Error::InvalidArgument);
        }
    }
}

TEST(MipChain, LevelCountsAndLimit) {
    auto single = buildMipChain(flat(1, 1, 5, 5, 5), MipKind::color, 8192);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->size(), 1u);
    auto chain = buildMipChain(flat(256, 64, 5, 5, 5), MipKind::color, 8192);
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->size(), 9u);
    EXPECT_EQ((*chain)[6].width, 4u);
    EXPECT_EQ((*chain)[6].height, 1u);
    EXPECT_EQ((*chain)[8].width, 1u);
    auto limited = buildMipChain(flat(2048, 1024, 5, 5, 5), MipKind::data, 512);
    ASSERT_TRUE(limited);
    EXPECT_EQ((*limited)[0].width, 512u);
    EXPECT_EQ((*limited)[0].height, 256u);
    EXPECT_EQ(limited->size(), 10u);
}

TEST(MipChain, ColourAveragesAreWeightedByAlpha) {
    auto transparent = halvePicture(twoByTwo({{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}}),
                                    MipKind::color);
    ASSERT_TRUE(transparent);
    // Plain mean in linear light: 0.5 is code 188.
    EXPECT_EQ(transparent->pixels[0], 188);
    EXPECT_EQ(transparent->pixels[3], 0);
    auto one_opaque = halvePicture(twoByTwo({{200, 40, 7, 255}, {0, 0, 0, 0}, {9, 9, 9, 0}, {255, 0, 0, 0}}),
                                   MipKind::color);
    ASSERT_TRUE(one_opaque);
    EXPECT_EQ(one_opaque->pixels[0], 200);
    EXPECT_EQ(one_opaque->pixels[1], 40);
    EXPECT_EQ(one_opaque->pixels[2], 7);
    EXPECT_EQ(one_opaque->pixels[3], 64);
}

TEST(MipChain, FlatColourHalvesToItselfAtEveryCode) {
    for (int v = 0; v < 256; ++v) {
        auto half = halvePicture(flat(2, 2, std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v / 2), 255), MipKind::color);
        ASSERT_TRUE(half);
        EXPECT_EQ(half->pixels[0], v);
        EXPECT_EQ(half->pixels[1], 255 - v);
        EXPECT_EQ(half->pixels[2], v / 2);
    }
}

TEST(MipChain, OpposedNormalsAverageToUpWithNoAgreement) {
    // Codes c and 255 - c encode exactly opposite components.
    auto half = halvePicture(twoByTwo({{255, 127, 127, 255}, {0, 128, 128, 255}, {128, 255, 128, 255}, {127, 0, 127, 255}}),
                             MipKind::normal);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->pixels, (core::Bytes{128, 128, 255, 0}));
    Picture wide{{}, 2, 2, true};
    auto put = [&](std::uint16_t r, std::uint16_t g, std::uint16_t b) {
        const std::uint16_t px[4] = {r, g, b, 65535};
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(px);
        wide.pixels.insert(wide.pixels.end(), bytes, bytes + 8);
    };
    put(65535, 32767, 32767);
    put(0, 32768, 32768);
    put(32768, 65535, 32768);
    put(32767, 0, 32767);
    auto h16 = halvePicture(wide, MipKind::normal);
    ASSERT_TRUE(h16);
    std::uint16_t out[4];
    std::memcpy(out, h16->pixels.data(), 8);
    EXPECT_EQ(out[0], 32768);
    EXPECT_EQ(out[2], 65535);
    EXPECT_EQ(out[3], 0);
}

TEST(MipChain, NormalChainsStartWithFullAlphaAndKeepAgreementInAlpha) {
    auto chain = buildMipChain(twoByTwo({{128, 128, 255, 0}, {128, 128, 255, 3}, {128, 128, 255, 9}, {128, 128, 255, 0}}),
                               MipKind::normal, 8192);
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->size(), 2u);
    EXPECT_EQ((*chain)[0].pixels[3], 255);
    EXPECT_EQ((*chain)[1].pixels[3], 255);  // four equal normals agree fully
}

TEST(MipChain, SixteenBitPicturesGiveRgba16Levels) {
    Picture p{core::Bytes(4 * 4 * 8, 0x80), 4, 4, true};
    auto chain = buildMipChain(std::move(p), MipKind::data, 8192);
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->size(), 3u);
    EXPECT_EQ((*chain)[2].format, TextureFormat::rgba16);
    EXPECT_EQ((*chain)[2].pixels, core::Bytes(8, 0x80));
}

TEST(MipChain, LargePictureHalvedOnBandsMatchesRowByRow) {
    // Tall enough for several bands; each output row depends only on its own two source rows.
    Picture p{{}, 8, 1024, false};
    for (std::uint32_t y = 0; y < 1024; ++y) {
        for (int x = 0; x < 8; ++x) p.pixels.insert(p.pixels.end(), {std::uint8_t(y), std::uint8_t(y), 0, 255});
    }
    auto half = halvePicture(p, MipKind::data);
    ASSERT_TRUE(half);
    for (std::uint32_t y = 0; y < 512; ++y) {
        ASSERT_EQ(half->pixels[y * 4 * 4], ((2 * y) & 255) + 1) << y;  // the mean x.5 rounds up
    }
}

}  // namespace
}  // namespace engine
