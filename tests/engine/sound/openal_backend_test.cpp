// What only the OpenAL Soft backend does: its buffer cache, its guard against non-finite
// vectors, its channel layouts and its effects.
#include <gtest/gtest.h>

#include "sound_test_support.h"
#include "support/log_capture.h"

using namespace sound_test;

namespace {

std::unique_ptr<engine::OpenalBackend> startOpenal(std::uint32_t channels = 2) {
    engine::OpenalSettings s;
    s.channels = channels;
    s.hrtf = engine::HrtfChoice::off;
    auto b = engine::OpenalBackend::start(s);
    return b ? std::move(*b) : nullptr;
}

}  // namespace

TEST(OpenalBackend, TheSameBytesShareOneBuffer) {
    auto b = startOpenal();
    ASSERT_TRUE(b);
    const core::Bytes sample = steady(1000, 500);
    const core::Bytes copy = sample;  // other memory, the same content
    const auto v1 = b->claimVoice(), v2 = b->claimVoice();
    ASSERT_TRUE(b->loadVoice(*v1, sample));
    ASSERT_TRUE(b->loadVoice(*v2, copy));
    ASSERT_EQ(b->cache().size(), 1u);
    EXPECT_EQ(b->cache().begin()->second.users, 2u);
    b->resetVoice(*v1);
    ASSERT_EQ(b->cache().size(), 1u);
    EXPECT_EQ(b->cache().begin()->second.users, 1u);
}

TEST(OpenalBackend, UnusedBuffersAreEvictedOldestFirstPastTheBudget) {
    auto b = startOpenal();
    ASSERT_TRUE(b);
    // Each sample's buffer is 1000 bytes; room for two unused ones.
    b->setCacheBudget(2000);
    std::vector<core::Bytes> samples;
    for (int i = 0; i < 4; ++i) samples.push_back(steady(static_cast<std::int16_t>(100 + i), 500));
    const auto v = b->claimVoice();
    const auto keeper = b->claimVoice();
    ASSERT_TRUE(b->loadVoice(*keeper, samples[0]));  // used, so never evicted
    for (int i = 1; i < 4; ++i) ASSERT_TRUE(b->loadVoice(*v, samples[i]));
    b->resetVoice(*v);
    // Unused now: 1, 2, 3 (3000 bytes); the oldest, 1, goes.
    b->loadVoice(*v, samples[2]);
    b->resetVoice(*v);
    ASSERT_TRUE(b->loadVoice(*v, steady(999, 500)));
    auto has = [&](const core::Bytes& s) { return b->cache().count(core::wyhash(s, 0)) == 1; };
    EXPECT_TRUE(has(samples[0]));
    EXPECT_FALSE(has(samples[1]));
    EXPECT_TRUE(has(samples[2]));
    EXPECT_TRUE(has(samples[3]));
    ASSERT_TRUE(b->loadVoice(*keeper, steady(998, 500)));
    // samples[0] lost its user; of the unused 0, 2 and 3, 0 was used longest ago.
    EXPECT_FALSE(has(samples[0]));
    EXPECT_TRUE(has(samples[2]));
    EXPECT_TRUE(has(samples[3]));
}

TEST(OpenalBackend, ANonFinitePositionIsIgnoredAndLoggedOnce) {
    auto b = startOpenal();
    ASSERT_TRUE(b);
    const auto v = b->claimVoice3d();
    test_support::LogCapture log;
    const float nan = std::nanf("");
    b->setVoice3dPosition(*v, {nan, 0, 1});
    b->setVoice3dPosition(*v, {1, nan, 1});
    b->setVoice3dDirection(*v, {0, 0, INFINITY});
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning(openal): a 3D sound's position isn't a finite number (nan, 0, -1), so OpenAL "
                               "isn't given it; later ones aren't logged",
                               "warning(openal): a 3D sound's direction isn't a finite number (0, 0, -inf), so "
                               "OpenAL isn't given it; later ones aren't logged"}));
}

TEST(OpenalBackend, ChannelLayoutsAndTheSubwooferSend) {
    struct Case {
        std::uint32_t device;
        std::uint32_t layout;
        bool subwoofer;
    };
    for (const Case c : {Case{1, 2, false}, Case{2, 2, false}, Case{4, 4, false}, Case{5, 2, false},
                         Case{6, 6, true}, Case{8, 8, true}, Case{12, 8, true}}) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(engine::openalChannelsFor(c.device), c.layout);
        auto b = startOpenal(c.device);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->channels(), c.layout);
        EXPECT_EQ(b->lowFrequencySlot().present, c.subwoofer);
        EXPECT_TRUE(b->environmentReverb().present);
        EXPECT_TRUE(b->cockpitReverb().present);
        std::vector<float> out(64 * c.layout);
        b->render(out.data(), 64);
    }
}

TEST(OpenalBackend, TheSamePresetTwiceRefillsOnce) {
    auto b = startOpenal();
    ASSERT_TRUE(b);
    b->setReverbPreset(0);
    EXPECT_EQ(b->presetFills(), 0u);
    b->setReverbPreset(2);
    b->setReverbPreset(2);
    EXPECT_EQ(b->presetFills(), 1u);
    b->setReverbPreset(5);  // modulo 4: preset 1
    EXPECT_EQ(b->preset(), 1);
    EXPECT_EQ(b->presetFills(), 2u);
}
