#include "startup/sound_settings.h"

#include <gtest/gtest.h>

namespace {

startup::Options parsed(std::vector<std::string_view> args) {
    auto r = startup::parseOptions(args, startup::Options{});
    EXPECT_EQ(r.kind, startup::OptionsParseResult::Kind::run);
    return r.options;
}

}  // namespace

TEST(SoundSettings, TheCommandLineReachesTheAudioDevice) {
    EXPECT_FALSE(startup::engineSoundOptions(parsed({"--no-sound"}).sound));

    const auto plain = startup::engineSoundOptions(parsed({}).sound);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->original);
    EXPECT_EQ(plain->hrtf, engine::HrtfChoice::automatic);
    EXPECT_FLOAT_EQ(plain->environment_gain, 0.35f);
    ASSERT_TRUE(plain->compressor);
    EXPECT_FLOAT_EQ(plain->compressor->ratio, 2);
    EXPECT_FLOAT_EQ(plain->compressor->look_ahead, 0.003f);

    const auto original = startup::engineSoundOptions(parsed({"--original"}).sound);
    ASSERT_TRUE(original);
    EXPECT_TRUE(original->original);

    const auto own = startup::engineSoundOptions(parsed({"--no-hrtf", "--no-reverb", "--no-compressor"}).sound);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->hrtf, engine::HrtfChoice::off);
    EXPECT_FALSE(own->reverb);
    ASSERT_TRUE(own->compressor) << "--no-compressor keeps the limiter";
    EXPECT_FLOAT_EQ(own->compressor->ratio, 1);
    EXPECT_FLOAT_EQ(own->compressor->makeup, 0);
    EXPECT_EQ(startup::engineSoundOptions(parsed({"--hrtf"}).sound)->hrtf, engine::HrtfChoice::on);
}
