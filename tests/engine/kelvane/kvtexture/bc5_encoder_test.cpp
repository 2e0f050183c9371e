#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <random>

#include "bc_decoder.h"
#include "engine/kelvane/kvtexture/bc5_encoder.h"

namespace {

using engine::encodeBc4Block;

std::uint32_t decodedError(const std::uint8_t* block, const std::uint8_t* values, int stride) {
    const auto decoded = bc_test::decodeBc4(block);
    std::uint32_t total = 0;
    for (int j = 0; j < 16; ++j) {
        const int d = decoded[j] - values[j * stride];
        total += static_cast<std::uint32_t>(d * d);
    }
    return total;
}

std::uint64_t indexBits(const std::uint8_t* block) {
    std::uint64_t bits = 0;
    for (int i = 5; i >= 0; --i) bits = (bits << 8) | block[2 + i];
    return bits;
}

TEST(Bc4Encoder, ReportedErrorIsTheDecodedErrorForRandomAndSmoothBlocks) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::uint8_t values[16];
        const int base = static_cast<int>(random() % 256), spread = static_cast<int>(random() % 256);
        for (auto& v : values) v = static_cast<std::uint8_t>(std::clamp(base + static_cast<int>(random() % (spread + 1)) - spread / 2, 0, 255));
        for (std::uint32_t mask : {1u, 2u, 3u}) {
            std::uint8_t block[8];
            const std::uint32_t error = encodeBc4Block(block, values, 1, 3, mask);
            ASSERT_EQ(error, decodedError(block, values, 1)) << "round " << round << " mask " << mask;
            if (mask == 1) {
EXPECT_GT(block[0], block[1]);
}
            if (mask == 2) {
EXPECT_LE(block[0], block[1]);
}
        }
    }
}

TEST(Bc4Encoder, FlatBlocks) {
    struct Case {
        const char* what;
        std::uint8_t value;
        std::uint32_t mask;
        std::uint8_t e0, e1;
        std::uint64_t indices;
    };
    const std::uint64_t all_ones = 0x249249249249ull;  // every 3-bit index 1
    const Case cases[] = {
        {"both modes keep one endpoint twice", 77, 3, 77, 77, 0},
        {"eight values only steps one below", 77, 1, 77, 76, 0},
        {"zero with eight values only uses 1 and 0", 0, 1, 1, 0, all_ones},
        {"zero in both modes", 0, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t values[16];
        std::fill(values, values + 16, c.value);
        std::uint8_t block[8];
        EXPECT_EQ(encodeBc4Block(block, values, 1, 3, c.mask), 0u);
        EXPECT_EQ(block[0], c.e0);
        EXPECT_EQ(block[1], c.e1);
        EXPECT_EQ(indexBits(block), c.indices);
        EXPECT_EQ(decodedError(block, values, 1), 0u);
    }
}

TEST(Bc4Encoder, ZeroAndFullStayInTheEightValueModeOnATie) {
    std::uint8_t values[16];
    for (int j = 0; j < 16; ++j) values[j] = j % 2 ? 255 : 0;
    std::uint8_t block[8];
    EXPECT_EQ(encodeBc4Block(block, values, 1, 3, 3), 0u);
    EXPECT_EQ(block[0], 255);
    EXPECT_EQ(block[1], 0);
}

TEST(Bc4Encoder, SixValueModeWinsOnlyWhenStrictlyBetter) {
    // Values on the six-value palette of 0 and 255, which the eight-value palettes nearby miss.
    std::uint8_t values[16] = {0, 51, 102, 153, 204, 255, 0, 51, 102, 153, 204, 255, 0, 51, 102, 153};
    std::uint8_t both[8], eight[8];
    const std::uint32_t both_error = encodeBc4Block(both, values, 1, 3, 3);
    const std::uint32_t eight_error = encodeBc4Block(eight, values, 1, 3, 1);
    EXPECT_EQ(both_error, 0u);
    EXPECT_GT(eight_error, 0u);
    EXPECT_LE(both[0], both[1]);
    EXPECT_EQ(decodedError(both, values, 1), 0u);
}

TEST(Bc5Encoder, HalvesComeFromRedAndGreenAndIgnoreBlueAndAlpha) {
    std::mt19937 random(3);
    std::uint8_t pixels[64], other[64];
    for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
    std::copy(pixels, pixels + 64, other);
    for (int j = 0; j < 16; ++j) other[4 * j + 2] = other[4 * j + 3] = static_cast<std::uint8_t>(random());
    std::uint8_t block[16], other_block[16];
    const std::uint32_t green_error = engine::encodeBc5Block(block, pixels, 0, 1, 4, 3, 3);
    engine::encodeBc5Block(other_block, other, 0, 1, 4, 3, 3);
    EXPECT_EQ(0, std::memcmp(block, other_block, 16));
    EXPECT_EQ(decodedError(block + 8, pixels + 1, 4), green_error);
    std::uint8_t red[8];
    encodeBc4Block(red, pixels, 4, 3, 3);
    EXPECT_EQ(0, std::memcmp(block, red, 8));
}

TEST(Bc4FloatEncoder, FlatValuesOnTheGridAreExact) {
    for (int n : {0, 1, 128, 255}) {
        SCOPED_TRACE(n);
        float values[16];
        std::fill(values, values + 16, static_cast<float>(n) / 255.0f);
        std::uint8_t block[8];
        engine::encodeBc4Float(block, values);
        const auto decoded = bc_test::decodeBc4(block);
        for (auto v : decoded) EXPECT_EQ(v, n);
        if (n == 0) {
            EXPECT_EQ(block[0], 1);
            EXPECT_EQ(block[1], 0);
            EXPECT_EQ(indexBits(block), 0x249249249249ull);
        } else {
            EXPECT_EQ(block[0], n);
            EXPECT_EQ(block[1], n - 1);
            EXPECT_EQ(indexBits(block), 0u);
        }
    }
}

TEST(Bc4FloatEncoder, AlwaysWritesEightValueBlocksCloseToTheInput) {
    std::mt19937 random(11);
    for (int round = 0; round < 500; ++round) {
        float values[16];
        for (float& v : values) v = static_cast<float>(random() % 65536) / 65535.0f;
        std::uint8_t block[8];
        engine::encodeBc4Float(block, values);
        EXPECT_GT(block[0], block[1]);
        const auto decoded = bc_test::decodeBc4(block);
        for (int j = 0; j < 16; ++j) EXPECT_NEAR(decoded[j] / 255.0, values[j], 0.5 / 7 + 2.0 / 255);
    }
}

}  // namespace
