#include "engine/sound/compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Compressor, ReductionWithASoftKnee) {
    struct Case {
        float over, reduction;
    };
    for (const Case c : {Case{10, 5}, Case{2, 0.5f * 25 / 12}, Case{-4, 0}, Case{-3, 0}, Case{3, 1.5f}}) {
        SCOPED_TRACE(c.over);
        EXPECT_NEAR(engine::compressorReduction(c.over, 2, 6), c.reduction, 1e-4);
    }
    EXPECT_EQ(engine::compressorReduction(30, 1, 6), 0) << "ratio 1 (--no-compressor) compresses nothing";
}

TEST(Compressor, NoSampleEverPassesTheCeiling) {
    engine::PeakCompressor c;
    engine::startCompressor(c, {}, 44100, 2);
    EXPECT_EQ(c.window, 132u);
    const float ceiling = std::pow(10.0f, -0.3f / 20);
    std::vector<float> samples(2 * 44100);
    for (std::size_t i = 0; i < 44100; ++i) {
        // Loud bursts and sudden peaks over a quiet tone.
        const float tone = 0.2f * std::sin(static_cast<float>(i) * 0.05f);
        const float burst = (i / 2000) % 2 ? 3.0f * std::sin(static_cast<float>(i) * 0.3f) : 0.0f;
        const float spike = i % 977 == 0 ? 8.0f : 0.0f;
        samples[2 * i] = tone + burst + spike;
        samples[2 * i + 1] = -tone - spike;
    }
    for (std::size_t at = 0; at < 44100; at += 512) engine::runCompressor(c, samples.data() + 2 * at, std::min<std::size_t>(512, 44100 - at));
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, ceiling);
    EXPECT_GT(peak, 0.5f * ceiling);
}

TEST(Compressor, TheOutputIsLateByTheWindow) {
    engine::PeakCompressor c;
    engine::CompressorSettings s;
    s.ratio = 1;
    s.makeup = 0;
    engine::startCompressor(c, s, 8000, 1);
    EXPECT_EQ(c.window, 24u);
    std::vector<float> samples(100, 0.0f);
    samples[0] = 0.5f;
    engine::runCompressor(c, samples.data(), samples.size());
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(samples[i] != 0, i == 24) << i;
}
