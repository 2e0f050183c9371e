#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "bc_decoder.h"
#include "engine/kelvane/kvtexture/bc7_encoder.h"
#include "engine/kelvane/kvtexture/bc7_subset_fit.h"
#include "engine/kelvane/kvtexture/compression_jobs.h"

namespace {

using engine::Bc7Settings;

struct Metric {
    bool perceptual;
    std::int64_t w[4];
};
const Metric perceptual{true, {512, 103, 18, 128}};
const Metric plain{false, {1, 1, 1, 1}};

// The error of a decoded pixel against its source, alpha always counted.
std::uint64_t pixelError(const Metric& m, const std::uint8_t* c, const std::uint8_t* p) {
    std::int64_t e;
    if (m.perceptual) {
        const std::int32_t yc = 109 * c[0] + 366 * c[1] + 37 * c[2], yp = 109 * p[0] + 366 * p[1] + 37 * p[2];
        const std::int64_t dy = (yc - yp) >> 8, dr = (512 * (c[0] - p[0]) + yp - yc) >> 8,
                           db = (512 * (c[2] - p[2]) + yp - yc) >> 8;
        e = m.w[0] * dy * dy + m.w[1] * dr * dr + m.w[2] * db * db;
    } else {
        e = m.w[0] * (c[0] - p[0]) * (c[0] - p[0]) + m.w[1] * (c[1] - p[1]) * (c[1] - p[1]) +
            m.w[2] * (c[2] - p[2]) * (c[2] - p[2]);
    }
    e += m.w[3] * (c[3] - p[3]) * (c[3] - p[3]);
    return static_cast<std::uint64_t>(e);
}

struct Encoded {
    std::uint8_t block[16];
    std::uint64_t reported;
    bc_test::Bc7Decoded decoded;
    std::uint64_t error;  // of the decoded block
};

Encoded encode(const std::uint8_t* pixels, const Metric& m) {
    engine::initBlockCompressor();
    const Bc7Settings settings = m.perceptual ? engine::colourBc7Settings() : engine::materialBc7Settings();
    Encoded e;
    e.reported = engine::encodeBc7Block(e.block, pixels, settings);
    e.decoded = bc_test::decodeBc7(e.block);
    e.error = 0;
    for (int i = 0; i < 16; ++i) e.error += pixelError(m, e.decoded.pixels[i], pixels + 4 * i);
    return e;
}

// Blocks of the kinds pictures hold: gradients, edges, noise, a few colours, with and without alpha.
void randomBlock(std::mt19937& random, std::uint8_t* px, bool translucent) {
    const int kind = static_cast<int>(random() % 4);
    int a[4], b[4];
    for (int c = 0; c < 4; ++c) {
        a[c] = static_cast<int>(random() % 256);
        b[c] = static_cast<int>(random() % 256);
    }
    for (int i = 0; i < 16; ++i) {
        const int x = i % 4, y = i / 4;
        for (int c = 0; c < 4; ++c) {
            int v = 0;
            switch (kind) {
            case 0: v = a[c] + (b[c] - a[c]) * (x + y) / 6; break;
            case 1: v = x < 2 ? a[c] : b[c]; break;
            case 2: v = static_cast<int>(random() % 256); break;
            default: v = a[c] + static_cast<int>(random() % 17) - 8; break;
            }
            px[4 * i + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
        if (!translucent) px[4 * i + 3] = 255;
    }
}

TEST(Bc7Encoder, ReportedErrorIsTheDecodedErrorOfEveryBlock) {
    std::mt19937 random(5);
    int modes[8] = {};
    for (int round = 0; round < 4000; ++round) {
        std::uint8_t px[64];
        const bool translucent = round % 2 == 1;
        randomBlock(random, px, translucent);
        for (const Metric* m : {&perceptual, &plain}) {
            const Encoded e = encode(px, *m);
            ASSERT_TRUE(e.decoded.ok) << "round " << round;
            ASSERT_EQ(e.reported, e.error) << "round " << round << " mode " << e.decoded.mode;
            if (!translucent) {
EXPECT_EQ(e.decoded.mode, 6);
}
            ++modes[e.decoded.mode];
        }
    }
    // Translucent blocks reach each of the three modes.
    EXPECT_GT(modes[5], 0);
    EXPECT_GT(modes[6], 0);
    EXPECT_GT(modes[7], 0);
}

TEST(Bc7Encoder, OpaqueBlocksStayOpaque) {
    // All-odd colours: the endpoints' alpha decodes to 255.
    for (int value : {1, 129, 255, 7}) {
        SCOPED_TRACE(value);
        std::uint8_t px[64];
        for (int i = 0; i < 16; ++i) px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = static_cast<std::uint8_t>(value), px[4 * i + 3] = 255;
        const Encoded e = encode(px, perceptual);
        EXPECT_EQ(e.decoded.mode, 6);
        for (auto& p : e.decoded.pixels) EXPECT_EQ(p[3], 255);
        EXPECT_EQ(e.reported, e.error);
        for (auto& p : e.decoded.pixels) EXPECT_NEAR(p[0], value, 1);
    }
}

// Flat opaque blocks decode to their own colour and stay opaque (alpha 255, never 254): in mode 6,
// or in mode 5 when a channel is 0, which mode 6 can't give with alpha 255. Without mode 5 such a
// block keeps its colour in mode 6 and decodes with alpha 254.
TEST(Bc7Encoder, FlatOpaqueBlocksDecodeToTheirExactColour) {
    std::vector<std::array<std::uint8_t, 3>> colours;
    for (int v = 0; v < 256; ++v) colours.push_back({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)});
    for (const auto& c : std::initializer_list<std::array<std::uint8_t, 3>>{
             {40, 50, 61}, {1, 2, 3}, {254, 128, 7}, {0, 128, 33}, {200, 0, 100}, {254, 1, 253}, {17, 254, 90}}) {
        colours.push_back(c);
    }
    for (const Metric* m : {&perceptual, &plain}) {
        for (const auto& c : colours) {
            SCOPED_TRACE(testing::Message() << "metric " << m->perceptual << " colour " << int(c[0]) << " " << int(c[1])
                                            << " " << int(c[2]));
            std::uint8_t px[64];
            for (int i = 0; i < 16; ++i) std::memcpy(px + 4 * i, c.data(), 3), px[4 * i + 3] = 255;
            const Encoded e = encode(px, *m);
            ASSERT_TRUE(e.decoded.ok);
            const bool has_zero = c[0] == 0 || c[1] == 0 || c[2] == 0;
            EXPECT_EQ(e.decoded.mode, has_zero ? 5 : 6);
            EXPECT_EQ(e.reported, 0u);
            for (auto& p : e.decoded.pixels) {
                ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{c[0], c[1], c[2], 255}));
            }
        }
    }
}

TEST(Bc7Encoder, WithoutModeFiveAFlatColourWithAZeroChannelKeepsItsColourInModeSix) {
    Bc7Settings settings = engine::colourBc7Settings();
    settings.allowed_modes = 1u << 6;
    engine::initBlockCompressor();
    for (const auto& c : std::initializer_list<std::array<std::uint8_t, 3>>{{0, 0, 0}, {0, 128, 33}, {200, 0, 100}}) {
        std::uint8_t px[64], block[16];
        for (int i = 0; i < 16; ++i) std::memcpy(px + 4 * i, c.data(), 3), px[4 * i + 3] = 255;
        engine::encodeBc7Block(block, px, settings);
        const auto decoded = bc_test::decodeBc7(block);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.mode, 6);
        for (auto& p : decoded.pixels) ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{c[0], c[1], c[2], 254}));
    }
}

TEST(Bc7Encoder, OnePixelBelowFullAlphaTakesTheTranslucentPath) {
    std::uint8_t px[64];
    for (int i = 0; i < 16; ++i) px[4 * i] = 10, px[4 * i + 1] = 200, px[4 * i + 2] = 90, px[4 * i + 3] = 255;
    px[4 * 9 + 3] = 254;
    const Encoded e = encode(px, perceptual);
    EXPECT_EQ(e.reported, e.error);
    EXPECT_EQ(e.decoded.pixels[9][3], 254);
}

TEST(Bc7Encoder, TranslucentSolidColours) {
    struct Case {
        const char* what;
        std::uint8_t colour[4];
        int mode;
    };
    const Case cases[] = {
        {"all channels even: mode 6 exact", {10, 200, 90, 128}, 6},
        {"all channels odd: mode 6 exact", {11, 201, 91, 129}, 6},
        {"even colour at most 126, odd alpha: mode 5 exact", {10, 100, 126, 77}, 5},
        {"odd colour at least 129, even alpha: mode 5 exact", {131, 201, 255, 80}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t px[64];
        for (int i = 0; i < 16; ++i) std::memcpy(px + 4 * i, c.colour, 4);
        const Encoded e = encode(px, perceptual);
        EXPECT_EQ(e.decoded.mode, c.mode);
        EXPECT_EQ(e.reported, 0u);
        EXPECT_EQ(e.error, 0u);
    }
}

// Whatever mode a flat translucent block lands in, it decodes to its own colour and alpha.
TEST(Bc7Encoder, FlatTranslucentBlocksDecodeToTheirExactColour) {
    const std::uint8_t colours[][4] = {{10, 133, 90, 200}, {255, 255, 255, 0}, {0, 0, 0, 1},   {2, 6, 10, 253},
                                       {255, 0, 128, 77},  {1, 254, 3, 128},   {0, 255, 0, 254}, {130, 127, 128, 129}};
    for (const Metric* m : {&perceptual, &plain}) {
        for (const auto& c : colours) {
            SCOPED_TRACE(testing::Message() << "metric " << m->perceptual << " colour " << int(c[0]) << " " << int(c[1])
                                            << " " << int(c[2]) << " " << int(c[3]));
            std::uint8_t px[64];
            for (int i = 0; i < 16; ++i) std::memcpy(px + 4 * i, c, 4);
            const Encoded e = encode(px, *m);
            ASSERT_TRUE(e.decoded.ok);
            EXPECT_EQ(e.reported, 0u);
            EXPECT_EQ(e.error, 0u);
            for (auto& p : e.decoded.pixels) ASSERT_EQ(std::memcmp(p, c, 4), 0);
        }
    }
}

TEST(Bc7Encoder, MixedSolidColourTakesTheLowestModeAndStillDecodesAsReported) {
    std::uint8_t px[64];
    for (int i = 0; i < 16; ++i) px[4 * i] = 10, px[4 * i + 1] = 133, px[4 * i + 2] = 90, px[4 * i + 3] = 200;
    const Encoded e = encode(px, perceptual);
    EXPECT_EQ(e.reported, e.error);
    EXPECT_TRUE(e.decoded.mode == 5 || e.decoded.mode == 6 || e.decoded.mode == 7);
}

TEST(Bc7SubsetFit, EqualPixelsFallBackToTheFixedAxis) {
    engine::initBlockCompressor();
    std::uint8_t px[64];
    for (int i = 0; i < 16; ++i) px[4 * i] = 40, px[4 * i + 1] = 50, px[4 * i + 2] = 61, px[4 * i + 3] = 255;
    for (bool perceptual_metric : {false, true}) {
        SCOPED_TRACE(perceptual_metric);
        engine::SubsetFitParams p;
        p.pixel_count = 16;
        p.pixels = px;
        p.weight_count = 16;
        p.weights = engine::bc7_weights4;
        p.weight_terms = engine::bc7_weight_terms4;
        p.endpoint_bits = 7;
        p.uses_p_bits = true;
        p.perceptual_metric = perceptual_metric;
        std::uint8_t indices[16], scratch[16];
        engine::SubsetFitResult result;
        result.indices = indices;
        result.scratch_indices = scratch;
        engine::fitBc7Subset(6, p, result, engine::colourBc7Settings());
        for (auto index : indices) EXPECT_EQ(index, perceptual_metric ? 0 : 1);
    }
}

TEST(Bc7SubsetFit, IdenticalModeSevenSubsetComesFromTheSolidTable) {
    engine::initBlockCompressor();
    std::uint8_t px[32];
    for (int i = 0; i < 8; ++i) px[4 * i] = 17, px[4 * i + 1] = 99, px[4 * i + 2] = 201, px[4 * i + 3] = 60;
    engine::SubsetFitParams p;
    p.pixel_count = 8;
    p.pixels = px;
    p.weight_count = 4;
    p.weights = engine::bc7_weights2;
    p.weight_terms = engine::bc7_weight_terms2;
    p.endpoint_bits = 5;
    p.fits_alpha = true;
    p.uses_p_bits = true;
    std::uint8_t indices[8], scratch[8];
    engine::SubsetFitResult result;
    result.indices = indices;
    result.scratch_indices = scratch;
    const std::uint64_t error = engine::fitBc7Subset(7, p, result, engine::materialBc7Settings());
    for (auto index : indices) EXPECT_EQ(index, 1);
    // The table's colour is within the 6-bit grid's reach of every channel.
    EXPECT_LE(error, 8u * 4u * 4u);
}

}  // namespace
