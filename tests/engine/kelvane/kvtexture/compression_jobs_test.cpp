#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "bc_decoder.h"
#include "engine/kelvane/kvtexture/bc5_encoder.h"
#include "engine/kelvane/kvtexture/bc7_encoder.h"
#include "engine/kelvane/kvtexture/compression_jobs.h"
#include "engine/kelvane/kvtexture/worker_pool.h"
#include "support/bounded_wait.h"

namespace {

using engine::CompressionKind;
using engine::TextureFormat;
using engine::TextureLevel;

TextureLevel randomPicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::mt19937 random(seed);
    TextureLevel level;
    level.width = width;
    level.height = height;
    level.pixels.resize(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                level.pixels[(std::size_t{y} * width + x) * 4 + c] =
                    static_cast<std::uint8_t>((x * (c + 1) + y * 3 + (random() % 24)) & 0xFF);
    return level;
}

TEST(CompressionJobs, OnePixelLevelIsOneBlockOfThatPixel) {
    TextureLevel level;
    level.width = level.height = 1;
    level.pixels = {30, 60, 90, 255};
    auto result = engine::compressTextureOnThreads({}, level, CompressionKind::colour);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format, TextureFormat::bc7);
    ASSERT_EQ(result->pixels.size(), 16u);
    std::uint8_t block[64];
    for (int i = 0; i < 16; ++i) std::memcpy(block + 4 * i, level.pixels.data(), 4);
    std::uint8_t expected[16];
    engine::encodeBc7Block(expected, block, engine::colourBc7Settings());
    EXPECT_EQ(0, std::memcmp(expected, result->pixels.data(), 16));
}

TEST(CompressionJobs, PartialBlocksRepeatTheLastColumnAndRow) {
    const TextureLevel level = randomPicture(5, 3, 1);
    auto result = engine::compressTextureOnThreads({}, level, CompressionKind::colour);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->pixels.size(), 32u);  // 2 x 1 blocks
    std::uint8_t block[64];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            std::memcpy(block + 4 * (4 * j + i), level.pixels.data() + (std::min(j, 2) * 5 + std::min(4 + i, 4)) * 4, 4);
    std::uint8_t expected[16];
    engine::encodeBc7Block(expected, block, engine::colourBc7Settings());
    EXPECT_EQ(0, std::memcmp(expected, result->pixels.data() + 16, 16));
}

TEST(CompressionJobs, KindChoosesTheFormat) {
    const TextureLevel level = randomPicture(8, 8, 2);
    const std::pair<std::uint8_t, TextureFormat> cases[] = {
        {0, TextureFormat::bc7}, {1, TextureFormat::bc7}, {2, TextureFormat::bc5}, {3, TextureFormat::bc7}};
    for (auto [kind, format] : cases) {
        auto result = engine::compressTextureOnThreads({}, level, static_cast<CompressionKind>(kind));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->format, format) << int(kind);
        for (std::size_t b = 0; b + 16 <= result->pixels.size() && format == TextureFormat::bc7; b += 16)
            EXPECT_TRUE(bc_test::decodeBc7(result->pixels.data() + b).ok);
    }
    // Kind 3 is encoded as colour.
    EXPECT_EQ(engine::compressTextureOnThreads({}, level, static_cast<CompressionKind>(3))->pixels,
              engine::compressTextureOnThreads({}, level, CompressionKind::colour)->pixels);
}

TEST(CompressionJobs, NormalMapsIgnoreBlueAndAlpha) {
    TextureLevel a = randomPicture(12, 8, 3), b = a;
    for (std::size_t i = 0; i < b.pixels.size(); i += 4) b.pixels[i + 2] = b.pixels[i + 3] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(engine::compressTextureOnThreads({}, a, CompressionKind::two_channel)->pixels,
              engine::compressTextureOnThreads({}, b, CompressionKind::two_channel)->pixels);
}

TEST(CompressionJobs, BandCounts) {
    struct Case {
        std::uint32_t height, processors, bands;
    };
    const Case cases[] = {{4096, 32, 16}, {4096, 4, 4}, {124, 8, 1}, {125, 8, 2}, {125, 1, 1}, {1, 8, 1}, {0, 8, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(engine::compressionBandCount(c.height, c.processors), c.bands) << c.height << " " << c.processors;
}

TEST(CompressionJobs, OutputIsTheSameOnAnyNumberOfThreads) {
    const TextureLevel level = randomPicture(72, 260, 4);
    engine::WorkerPool alone(0), four(3);
    for (auto kind : {CompressionKind::colour, CompressionKind::material, CompressionKind::two_channel}) {
        auto one = engine::compressTextureOnPool(alone, level, kind);
        auto many = engine::compressTextureOnPool(four, level, kind);
        ASSERT_TRUE(one && many);
        EXPECT_EQ(one->pixels, many->pixels);
    }
}

TEST(CompressionJobs, ManyCallersAtOnceAndNestedCallersShareThePool) {
    const TextureLevel level = randomPicture(64, 256, 5);
    engine::WorkerPool pool(3);
    const auto expected = engine::compressTextureOnPool(pool, level, CompressionKind::colour)->pixels;
    std::vector<std::thread> callers;
    std::vector<int> same(4, 0);
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            same[i] = engine::compressTextureOnPool(pool, level, CompressionKind::colour)->pixels == expected;
        });
    }
    for (auto& t : callers) test_support::joinWithin(t, "a caller's compression on the shared pool");
    for (int s : same) EXPECT_TRUE(s);
    // A share that compresses again runs that work inline rather than waiting on its own pool.
    std::vector<int> nested(3, 0);
    {
        test_support::Watchdog watch("the return of a call whose shares call the pool again");
        pool.run(3, [&](std::uint32_t i) {
            nested[i] = engine::compressTextureOnPool(pool, level, CompressionKind::colour)->pixels == expected;
        });
    }
    for (int s : nested) EXPECT_TRUE(s);
}

TEST(CompressionJobs, SixteenBitLevelsBecomeBc5FromTheirFirstTwoChannels) {
    TextureLevel level;
    level.width = 6;
    level.height = 5;
    level.format = TextureFormat::rgba16;
    level.pixels.resize(6 * 5 * 8);
    for (std::size_t p = 0; p < 30; ++p) {
        const std::uint16_t red = static_cast<std::uint16_t>(40 * 257), green = static_cast<std::uint16_t>(p * 2000);
        level.pixels[p * 8] = red & 0xFF, level.pixels[p * 8 + 1] = red >> 8;
        level.pixels[p * 8 + 2] = green & 0xFF, level.pixels[p * 8 + 3] = green >> 8;
        level.pixels[p * 8 + 4] = level.pixels[p * 8 + 6] = 0x55;
    }
    auto result = engine::compressTextureOnThreads({}, level, CompressionKind::two_channel);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format, TextureFormat::bc5);
    ASSERT_EQ(result->pixels.size(), 4u * 16u);
    for (int b = 0; b < 4; ++b) {
        const auto red = bc_test::decodeBc4(result->pixels.data() + 16 * b);
        for (auto v : red) EXPECT_EQ(v, 40);  // exactly n/255: no error
    }
    // Bottom-right block repeats column 5 and row 4.
    const auto green = bc_test::decodeBc4(result->pixels.data() + 16 * 3 + 8);
    const double corner = (4 * 6 + 5) * 2000 / 65535.0 * 255;
    for (int j = 0; j < 16; ++j) EXPECT_NEAR(green[j], corner, 255.0 / 14 + 1);
}

TEST(CompressionJobs, RefusesLevelsItCannotRead) {
    TextureLevel short_buffer;
    short_buffer.width = short_buffer.height = 4;
    short_buffer.pixels.resize(60);
    EXPECT_EQ(engine::compressTextureOnThreads({}, short_buffer, CompressionKind::colour).error(), Error::InvalidArgument);
    TextureLevel compressed;
    compressed.width = compressed.height = 4;
    compressed.format = TextureFormat::bc7;
    compressed.pixels.resize(16);
    EXPECT_EQ(engine::compressTextureOnThreads({}, compressed, CompressionKind::colour).error(), Error::InvalidArgument);
    TextureLevel sixteen_bit;
    sixteen_bit.width = sixteen_bit.height = 4;
    sixteen_bit.format = TextureFormat::rgba16;
    sixteen_bit.pixels.resize(4 * 4 * 8);
    EXPECT_EQ(engine::compressTextureOnThreads({}, sixteen_bit, CompressionKind::colour).error(), Error::InvalidArgument);
    EXPECT_TRUE(engine::compressTextureOnThreads({}, sixteen_bit, CompressionKind::two_channel));
}

TEST(CompressionJobs, EmptyLevelGivesNoBlocks) {
    TextureLevel empty;
    auto result = engine::compressTextureOnThreads({}, empty, CompressionKind::colour);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->pixels.empty());
}

}  // namespace
