// What only the software mixer promises: its resampling, its 3D law and its counted loops.
#include <gtest/gtest.h>

#include "sound_test_support.h"

using namespace sound_test;

TEST(SoftwareMixer, A22kHzSampleAdvancesHalfAFramePerOutputFrame) {
    engine::SoftwareMixer mixer(44100);
    const auto v = mixer.claimVoice();
    mixer.setVoiceFrequency(*v, 11025);  // no sample yet: nothing to set
    const core::Bytes sample = pcm16({0, 1000, 2000, 3000}, 1, 22050);  // read while it plays
    ASSERT_TRUE(mixer.loadVoice(*v, sample));
    mixer.playVoice(*v);
    std::vector<float> out(2 * 8, 0.0f);
    mixer.render(out.data(), 8);
    const float step = 500.0f / 32768;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(out[2 * k], step * static_cast<float>(k), 1e-6) << k;
}

TEST(SoftwareMixer, AStereoSampleOnA3dVoicePlaysAsItsAverage) {
    engine::SoftwareMixer mixer(44100);
    const auto v = mixer.claimVoice3d();
    const core::Bytes sample = pcm16({1000, 3001, 1000, 3001}, 2);
    ASSERT_TRUE(mixer.loadVoice3d(*v, sample));
    mixer.setVoice3dLoops(*v, 0);
    mixer.playVoice3d(*v);
    std::vector<float> out(2 * 4, 0.0f);
    mixer.render(out.data(), 4);
    // At the listener's place: gain 1, centred, so each side gets cos(π/4) of (1000 + 3001) / 2 = 2000.
    EXPECT_NEAR(out[0], 2000.0f / 32768 * 0.70710678f, 1e-6);
    EXPECT_EQ(out[0], out[1]);
}

TEST(SoftwareMixer, DistanceGainKeepsFallingOnlyToTheMaximum) {
    engine::MixerVoice3d v;
    v.position = {10, 0, 0};
    const auto ten = engine::mixVoice3d(v);
    EXPECT_NEAR(ten.right, 0.1f, 1e-6);
    EXPECT_NEAR(ten.left, 0.0f, 1e-6);
    v.position = {0, 0, 2000};
    const auto far = engine::mixVoice3d(v);
    EXPECT_NEAR(far.left * far.left + far.right * far.right, 0.001f * 0.001f, 1e-10);
}

TEST(SoftwareMixer, ABufferedSoundPlaysToTheLoopEndThenLoopsItsCount) {
    engine::SoftwareMixer mixer(44100);
    std::vector<std::int16_t> ramp(100);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(100 * (i + 1));
    const core::Bytes sample = pcm16(ramp);
    const auto s = mixer.openBufferedSound(sample);
    ASSERT_TRUE(s);
    mixer.setBufferedSoundLoop(*s, 2 * 20, 2 * 60);  // frames 20 to 60
    mixer.setBufferedSoundLoops(*s, 2);
    mixer.setBufferedSoundStart(*s, 2 * 10);
    mixer.playBufferedSound(*s);
    std::vector<float> out(2 * 200, 0.0f);
    mixer.render(out.data(), 200);
    std::vector<int> heard;
    for (std::size_t k = 0; k < 200; ++k)
        if (out[2 * k] != 0) heard.push_back(static_cast<int>(std::lround(out[2 * k] * 32768 / 100)) - 1);
    std::vector<int> expected;
    for (int f = 10; f < 60; ++f) expected.push_back(f);
    for (int f = 20; f < 60; ++f) expected.push_back(f);
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(mixer.bufferedSoundState(*s), engine::VoiceState::stopped);
}
