// The run's sound phase on SDL's dummy audio driver (no sound card) and OpenAL Soft's loopback
// device: the output's channels and rate from the device's answer, the game's sound state with
// its voices and volumes, and the runs without OpenAL Soft or without sound.
#include "startup/sound_phase.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ini.h"
#include "engine/run/game_run.h"
#include "startup/options.h"
#include "support/log_capture.h"

namespace {

int device_channels = 2;
int device_rate = 44'100;
platform::SdlResult<platform::AudioSpec> deviceFormat(platform::AudioDeviceId) {
    return platform::AudioSpec{platform::AudioFormat::f32, device_channels, device_rate};
}

int openal_starts = 0;
Result<std::unique_ptr<engine::OpenalBackend>> countedOpenal(const engine::OpenalSettings& s) {
    ++openal_starts;
    return engine::OpenalBackend::start(s);
}

// The sound phase alone, then the releases it set.
struct SoundRun {
    SoundRun() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        inputs.options = &options;
        inputs.settings = &settings;
        inputs.hooks.device_format = &deviceFormat;
        inputs.hooks.start_openal = &countedOpenal;
    }
    ~SoundRun() { run.release.run(); }

    Result<engine::PhaseOutcome> start() {
        startup::installSoundPhase(run, inputs, sound);
        return run.phases[static_cast<std::size_t>(engine::RunPhase::input_and_sound)](run);
    }

    startup::Options options;
    core::IniFile settings;
    startup::SoundPhaseInputs inputs;
    startup::SoundOutput sound;
    engine::RunContext run;
};

TEST(SoundPhase, TheOutputTakesTheDevicesChannelsAsStereoQuadOr51Or71) {
    struct Case {
        int device;
        std::uint32_t output;
        bool subwoofer;
    };
    for (const Case c : {Case{1, 2, false}, Case{3, 2, false}, Case{4, 4, false}, Case{6, 6, true}, Case{8, 8, true},
                         Case{12, 8, true}}) {
        SCOPED_TRACE(c.device);
        device_channels = c.device;
        SoundRun s;
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(s.sound.device);
        EXPECT_FALSE(s.sound.device->usesMixer());
        EXPECT_EQ(s.sound.device->channels, c.output);
        EXPECT_EQ(s.sound.device->stream->spec().channels, static_cast<int>(c.output));
        EXPECT_EQ(s.sound.device->openal->lowFrequencySlot().present, c.subwoofer);
    }
    device_channels = 2;
}

TEST(SoundPhase, ADeviceSlowerThan8000HzRunsAt8000) {
    device_rate = 4'000;
    SoundRun s;
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.sound.device);
    EXPECT_EQ(s.sound.device->rate, 8'000u);
    EXPECT_EQ(s.sound.device->stream->spec().freq, 8'000);
    device_rate = 44'100;
}

TEST(SoundPhase, VolumesAreTheSoundSectionsLeadingDigitsUpTo127) {
    struct Case {
        const char* what;
        const char* settings;
        std::array<std::uint8_t, 4> expected;  // master, effects, music, speech
    };
    const Case cases[] = {
        {"no section", "[Device]\nMusicvolume=3\n", {127, 80, 80, 127}},
        {"over 127, empty, digits then letters",
         "[Sound]\nMusicvolume=200\nFxvolume=\nSpeechvolume=64abc\n", {127, 0, 127, 64}},
        {"no digits", "[sound]\nmastervolume=loud\n", {0, 80, 80, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::SoundSystem sound;
        startup::readSoundVolumes(c.settings, sound);
        EXPECT_EQ((std::array<std::uint8_t, 4>{sound.master, sound.effects, sound.music, sound.speech}), c.expected);
    }
}

TEST(SoundPhase, TheSoundStateClaimsTenVoicesThenOneForSpeech) {
    SoundRun s;
    s.settings.text = "[Sound]\nFxvolume=30\n";
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.sound.state);
    const engine::SoundSystem& state = *s.sound.state;
    EXPECT_EQ(state.backend, &s.sound.device->backend());
    EXPECT_TRUE(state.sound_on);
    EXPECT_EQ(state.voice_count, 10);
    ASSERT_TRUE(state.speech_voice);
    for (std::uint8_t i = 0; i < state.voice_count; ++i) EXPECT_NE(state.voices[i].voice, *state.speech_voice);
    EXPECT_EQ(state.effects, 30);

    // The release gives the voices back before the output closes.
    s.run.release.made(engine::ReleaseStep::sound_backend);
    s.run.release.run();
    EXPECT_EQ(s.sound.state->backend, nullptr);
    EXPECT_EQ(s.sound.state->voice_count, 0);
    EXPECT_FALSE(s.sound.device);
}

TEST(SoundPhase, TheGamesOwnSoundNeverOpensOpenalSoft) {
    SoundRun s;
    s.options.sound->mix.kind = startup::SoundMix::Kind::original;
    openal_starts = 0;
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.sound.device);
    EXPECT_TRUE(s.sound.device->usesMixer());
    EXPECT_EQ(openal_starts, 0);
    EXPECT_EQ(s.sound.state->voice_count, 10);
}

TEST(SoundPhase, NoSoundHasNoStreamNoWarningAndNoBackend) {
    test_support::LogCapture log;
    SoundRun s;
    s.options.sound.reset();
    openal_starts = 0;
    ASSERT_TRUE(s.start());
    EXPECT_FALSE(s.sound.device);
    ASSERT_TRUE(s.sound.state);
    EXPECT_EQ(s.sound.state->backend, nullptr);
    EXPECT_FALSE(s.sound.state->sound_on);
    EXPECT_EQ(openal_starts, 0);
    EXPECT_EQ(log.text(), "");
}

}  // namespace
