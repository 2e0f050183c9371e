// What both backends promise through the backend interface, rendered headless: the mixer
// directly, OpenAL Soft through its loopback device.
#include <gtest/gtest.h>

#include "sound_test_support.h"

using namespace sound_test;
using engine::VoiceState;

namespace {

class BackendConformance : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        b_ = makeBackend(GetParam());
        ASSERT_TRUE(b_.backend) << "the backend did not start";
    }
    engine::SoundBackend& backend() { return *b_.backend; }
    std::vector<float> render(std::size_t frames) { return renderFrames(b_, frames); }
    // A 3D voice of a steady level at `position`, reference 1, maximum 1000.
    std::uint32_t voice3dAt(const core::Bytes& sample, engine::Vec3 position) {
        const auto v = backend().claimVoice3d();
        EXPECT_TRUE(v);
        EXPECT_TRUE(backend().loadVoice3d(*v, sample));
        backend().setVoice3dDistances(*v, 1000, 1);
        backend().setVoice3dCone(*v, 360, 360, 127);
        backend().setVoice3dDirection(*v, {0, 0, 1});
        backend().setVoice3dVelocity(*v, {0, 0, 0});
        backend().setVoice3dPosition(*v, position);
        backend().setVoice3dLoops(*v, 0);
        return *v;
    }
    BackendUnderTest b_;
};

std::string backendName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "OpenalSoft" : "Mixer"; }

}  // namespace

TEST_P(BackendConformance, ClaimsRunOutAndReleaseFreesTheLowestIndex) {
    for (std::uint32_t i = 0; i < engine::voice_count; ++i) EXPECT_EQ(backend().claimVoice(), i);
    EXPECT_FALSE(backend().claimVoice());
    backend().resetVoice(3);
    EXPECT_FALSE(backend().claimVoice()) << "a reset voice stays claimed";

    const std::uint32_t count = backend().voice3dCount();
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(backend().claimVoice3d(), i);
    EXPECT_FALSE(backend().claimVoice3d());
    backend().releaseVoice3d(7);
    backend().releaseVoice3d(5);
    EXPECT_EQ(backend().claimVoice3d(), 5u);

    const core::Bytes sample = steady(8000, 100);
    for (std::uint32_t i = 0; i < engine::buffered_sound_count; ++i) EXPECT_EQ(backend().openBufferedSound(sample), i);
    EXPECT_FALSE(backend().openBufferedSound(sample));
}

TEST_P(BackendConformance, UnclaimedAndOutOfRangeIndicesAreIgnored) {
    const core::Bytes sample = steady(8000, 100);
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(backend().loadVoice(40, sample)), "");
    EXPECT_DEBUG_DEATH(backend().playVoice(2), "");
    EXPECT_DEBUG_DEATH(EXPECT_EQ(backend().voiceState(2), VoiceState::stopped), "");
    EXPECT_DEBUG_DEATH(EXPECT_EQ(backend().voice3dLength(200), 0u), "");
    EXPECT_DEBUG_DEATH(backend().playBufferedSound(9), "");
}

TEST_P(BackendConformance, LoopCountsPlayOnceThriceOrForEver) {
    const std::size_t length = 441;
    const core::Bytes sample = steady(16000, length);
    const auto v = backend().claimVoice();
    ASSERT_TRUE(v);
    ASSERT_TRUE(backend().loadVoice(*v, sample));
    backend().setVoiceLoops(*v, 3);
    backend().playVoice(*v);
    const auto thrice = render(length * 5);
    EXPECT_NEAR(static_cast<double>(soundingFrames(thrice)), 3.0 * length, 8.0);
    EXPECT_EQ(backend().voiceState(*v), VoiceState::stopped);

    backend().setVoiceLoops(*v, 0);
    backend().playVoice(*v);
    render(length * 10);
    EXPECT_EQ(backend().voiceState(*v), VoiceState::playing);
}

TEST_P(BackendConformance, StatesAfterPauseStopAndReset) {
    const auto v = backend().claimVoice();
    ASSERT_TRUE(v);
    backend().playVoice(*v);
    EXPECT_EQ(backend().voiceState(*v), VoiceState::stopped) << "no sample, nothing plays";
    const core::Bytes sample = steady(8000, 4410);  // the mixer reads it while it plays
    ASSERT_TRUE(backend().loadVoice(*v, sample));
    backend().setVoiceLoops(*v, 0);
    backend().setVoiceVolume(*v, 300);
    EXPECT_EQ(backend().getVoiceVolume(*v), 127u);
    backend().setVoiceVolume(*v, 50);
    backend().playVoice(*v);
    EXPECT_EQ(backend().voiceState(*v), VoiceState::playing);
    backend().pauseVoice(*v);
    EXPECT_EQ(backend().voiceState(*v), VoiceState::paused);
    backend().stopVoice(*v);
    backend().resumeVoice(*v);
    EXPECT_EQ(backend().voiceState(*v), VoiceState::stopped) << "only a paused voice resumes";
    backend().playVoice(*v);
    backend().resetVoice(*v);
    EXPECT_EQ(backend().voiceState(*v), VoiceState::stopped);
    EXPECT_EQ(backend().getVoiceVolume(*v), 127u);
    backend().playVoice(*v);
    EXPECT_EQ(backend().voiceState(*v), VoiceState::stopped);
    EXPECT_GT(0.001, level(render(512), 0, 0, 512));

    const auto v3 = backend().claimVoice3d();
    ASSERT_TRUE(v3);
    EXPECT_EQ(backend().voice3dLength(*v3), 0u);
    const core::Bytes short_sample = steady(8000, 300);
    ASSERT_TRUE(backend().loadVoice3d(*v3, short_sample));
    EXPECT_EQ(backend().voice3dLength(*v3), 300u);
    EXPECT_FALSE(backend().loadVoice3d(*v3, core::Bytes(40, 0)));
}

TEST_P(BackendConformance, PanPlacesA2dVoice) {
    const auto v = backend().claimVoice();
    ASSERT_TRUE(v);
    const core::Bytes sample = steady(16384, 44100);
    ASSERT_TRUE(backend().loadVoice(*v, sample));
    backend().setVoiceLoops(*v, 0);
    struct Case {
        std::int32_t pan;
        int louder;  // -1 left, 0 both, 1 right
    };
    for (const Case c : {Case{0, -1}, Case{64, 0}, Case{127, 1}}) {
        SCOPED_TRACE(c.pan);
        backend().setVoicePan(*v, c.pan);
        backend().playVoice(*v);
        const auto out = render(4096);
        const double left = level(out, 0, 2048, 4096), right = level(out, 1, 2048, 4096);
        if (c.louder == 0) {
            EXPECT_NEAR(left, right, 0.01);
        } else if (c.louder < 0) {
            EXPECT_GT(left, 4 * right + 0.05);
        } else {
            EXPECT_GT(right, 4 * left + 0.05);
        }
        if (!b_.openal) {
            // The mixer's own law: (v, 0), (v, v), (0, v).
            EXPECT_NEAR(c.louder <= 0 ? left : right, 0.5, 0.001);
            EXPECT_NEAR(c.louder < 0 ? right : c.louder > 0 ? left : right, c.louder == 0 ? 0.5 : 0.0, 0.001);
        }
    }
}

TEST_P(BackendConformance, DistanceTenGivesATenth) {
    const core::Bytes sample = steady(16384, 44100);
    const auto near = voice3dAt(sample, {1, 0, 0});
    backend().playVoice3d(near);
    const double at_one = level(render(4096), 1, 2048, 4096);
    backend().setVoice3dPosition(near, {10, 0, 0});
    const double at_ten = level(render(4096), 1, 2048, 4096);
    ASSERT_GT(at_one, 0.1);
    EXPECT_NEAR(at_ten / at_one, 0.1, 0.005);
}

TEST_P(BackendConformance, DopplerShiftsByTwoThirdsAndTwo) {
    const std::size_t length = 4410;
    const core::Bytes sample = steady(16384, length);
    struct Case {
        float velocity;
        double factor;
    };
    for (const Case c : {Case{0.5f, 0.3433 / 0.51495}, Case{-0.5f, 2.0}}) {
        SCOPED_TRACE(c.velocity);
        const auto v = voice3dAt(sample, {1, 0, 0});
        backend().setVoice3dLoops(v, 1);
        backend().setVoice3dVelocity(v, {c.velocity, 0, 0});
        backend().playVoice3d(v);
        const auto out = render(length * 2);
        EXPECT_NEAR(static_cast<double>(soundingFrames(out)) / (length / c.factor), 1.0, 0.02);
        backend().releaseVoice3d(v);
    }
}

TEST_P(BackendConformance, ASixtyDegreeConeGivesTwoThirds) {
    const core::Bytes sample = steady(16384, 44100);
    const auto v = voice3dAt(sample, {0, 0, 1});
    backend().playVoice3d(v);
    const auto open = render(4096);
    const double full = level(open, 0, 2048, 4096) + level(open, 1, 2048, 4096);
    // The listener is 60° off the facing direction; the cone runs from 45° to 90°.
    backend().setVoice3dDirection(v, {0.8660254f, 0, -0.5f});
    backend().setVoice3dCone(v, 90, 180, 0);
    const auto coned = render(4096);
    const double part = level(coned, 0, 2048, 4096) + level(coned, 1, 2048, 4096);
    EXPECT_NEAR(part / full, 2.0 / 3.0, 0.01);
}

TEST_P(BackendConformance, ANegativeLoopEndLoopsToTheSamplesEnd) {
    const std::size_t length = 441;
    const core::Bytes sample = steady(16000, length);
    const auto s = backend().openBufferedSound(sample);
    ASSERT_TRUE(s);
    backend().setBufferedSoundLoop(*s, 0, -1);
    backend().setBufferedSoundLoops(*s, 2);
    backend().playBufferedSound(*s);
    render(length * 3 / 2);
    EXPECT_EQ(backend().bufferedSoundState(*s), VoiceState::playing);
    if (!b_.openal) {
        // The mixer counts its loops; OpenAL Soft loops for ever whatever the count.
        render(length);
        EXPECT_EQ(backend().bufferedSoundState(*s), VoiceState::stopped);
    }
    backend().closeBufferedSound(*s);
    EXPECT_EQ(backend().bufferedSoundState(*s), VoiceState::stopped);
}

TEST_P(BackendConformance, AnAdpcmStartInsideABlockStartsAtTheBlock) {
    const core::Bytes sample = adpcm(8);
    auto renderFrom = [&](std::int32_t offset) {
        const auto s = backend().openBufferedSound(sample);
        EXPECT_TRUE(s);
        backend().setBufferedSoundStart(*s, offset);
        backend().playBufferedSound(*s);
        auto out = render(256);
        backend().closeBufferedSound(*s);
        return out;
    };
    const auto block_start = renderFrom(2 * 36);
    const auto inside = renderFrom(2 * 36 + 17);
    const auto next_block = renderFrom(3 * 36);
    double other = 0;
    for (std::size_t i = 0; i < 128; ++i) {
        EXPECT_FLOAT_EQ(inside[i], block_start[i]) << i;
        other += std::fabs(inside[i] - next_block[i]);
    }
    EXPECT_GT(other, 0.1) << "the next block sounds different";
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendConformance, ::testing::Values(false, true), backendName);
