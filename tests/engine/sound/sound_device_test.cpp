// Start-up's fallback chain, the output stream's callback and following the output device, on
// SDL's dummy audio driver (no sound card) and OpenAL Soft's loopback device.
#include "engine/sound/sound_device.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "sound_test_support.h"
#include "support/log_capture.h"

using namespace sound_test;

namespace {

class SoundDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

Result<std::unique_ptr<engine::OpenalBackend>> refuseOpenal(const engine::OpenalSettings&) { return Error::OpenAl; }

int openal_starts = 0;
Result<std::unique_ptr<engine::OpenalBackend>> countedOpenal(const engine::OpenalSettings& s) {
    ++openal_starts;
    return engine::OpenalBackend::start(s);
}

platform::SdlResult<std::unique_ptr<platform::AudioStream>> refuseStream(platform::AudioDeviceId,
                                                                         const platform::AudioSpec&,
                                                                         platform::AudioStreamCallback, void*) {
    return platform::sdlFailure("SDL_OpenAudioDeviceStream", "no device here");
}

platform::SdlResult<platform::AudioSpec> sixChannelsAt4kHz(platform::AudioDeviceId) {
    return platform::AudioSpec{platform::AudioFormat::s16, 6, 4000};
}

std::string device_name;
std::optional<std::string> injectedName() { return device_name; }

}  // namespace

TEST_F(SoundDevice, OpenalSoftThenTheMixerThenNoSound) {
    test_support::LogCapture log;
    engine::SoundHooks hooks;
    hooks.device_name = &injectedName;
    auto openal = engine::startSound(engine::SoundOptions{}, hooks);
    ASSERT_TRUE(openal);
    EXPECT_FALSE(openal->usesMixer());
    engine::shutDownAudio(std::move(openal));

    hooks.start_openal = &refuseOpenal;
    auto mixer = engine::startSound(engine::SoundOptions{}, hooks);
    ASSERT_TRUE(mixer);
    EXPECT_TRUE(mixer->usesMixer());
    EXPECT_EQ(mixer->channels, 2u);
    EXPECT_TRUE(log.hasLine("warning(sdl): OpenAL Soft cannot start (OpenAl); the software mixer plays instead"));
    engine::shutDownAudio(std::move(mixer));

    hooks.open_stream = &refuseStream;
    EXPECT_FALSE(engine::startSound(engine::SoundOptions{}, hooks));
    EXPECT_TRUE(log.hasLine("error(sdl): SDL_OpenAudioDeviceStream: no device here"));
    EXPECT_TRUE(log.hasLine("warning: playing without sound: Sdl"));
}

TEST_F(SoundDevice, NoSoundDoesNothingAndTheGamesOwnSoundNeverTriesOpenal) {
    test_support::LogCapture log;
    EXPECT_FALSE(engine::startSound(std::nullopt));
    EXPECT_EQ(log.text(), "");

    engine::SoundHooks hooks;
    hooks.start_openal = &countedOpenal;
    engine::SoundOptions original;
    original.original = true;
    openal_starts = 0;
    auto device = engine::startSound(original, hooks);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->usesMixer());
    EXPECT_EQ(openal_starts, 0);
    engine::shutDownAudio(std::move(device));
}

TEST_F(SoundDevice, TheStreamTakesTheBackendsChannelsAtEightKilohertzOrMore) {
    engine::SoundHooks hooks;
    hooks.device_format = &sixChannelsAt4kHz;
    engine::SoundOptions options;
    options.reverb = false;
    auto openal = engine::startSound(options, hooks);
    ASSERT_TRUE(openal);
    EXPECT_EQ(openal->channels, 6u);
    EXPECT_EQ(openal->rate, 8000u);
    EXPECT_EQ(openal->stream->spec().channels, 6);
    EXPECT_EQ(openal->stream->spec().freq, 8000);
    engine::shutDownAudio(std::move(openal));

    hooks.start_openal = &refuseOpenal;
    auto mixer = engine::startSound(options, hooks);
    ASSERT_TRUE(mixer);
    EXPECT_EQ(mixer->stream->spec().channels, 2) << "the mixer is always stereo";
    engine::shutDownAudio(std::move(mixer));
}

TEST_F(SoundDevice, TheCallbackRendersWholeFramesForWhatIsAsked) {
    engine::SoundHooks hooks;
    hooks.start_openal = &refuseOpenal;
    engine::SoundOptions options;
    options.compressor.reset();
    test_support::LogCapture log;
    auto device = engine::startSound(options, hooks);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->stream->pauseDevice());
    std::lock_guard<platform::AudioStream> hold(*device->stream);
    device->stream->clear();
    engine::renderAudio(device.get(), *device->stream, 10, 10);
    EXPECT_EQ(device->stream->available(), 2 * 8) << "10 bytes of stereo float are 2 frames, rounded up";
    device->stream->clear();
    engine::renderAudio(device.get(), *device->stream, 1 << 30, 1 << 30);
    EXPECT_EQ(device->stream->available(), static_cast<int>(device->rate * 8)) << "at most a second";
}

TEST_F(SoundDevice, FollowsTheOutputDeviceForHeadphones) {
    EXPECT_TRUE(engine::isHeadphoneName("USB HEADPHONES"));
    EXPECT_TRUE(engine::isHeadphoneName("Galaxy Buds2 Pro"));
    EXPECT_TRUE(engine::isHeadphoneName("earbuds"));
    EXPECT_TRUE(engine::isHeadphoneName("Gaming Headset"));
    EXPECT_TRUE(engine::isHeadphoneName("AirPods"));
    EXPECT_TRUE(engine::isHeadphoneName("earphones"));
    EXPECT_FALSE(engine::isHeadphoneName("Built-in Audio Analog Stereo"));
    EXPECT_FALSE(engine::isHeadphoneName(std::nullopt));

    struct Case {
        engine::HrtfChoice choice;
        bool follows;
    };
    for (const Case c : {Case{engine::HrtfChoice::automatic, true}, Case{engine::HrtfChoice::off, false}}) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        engine::SoundDevice device(44100);
        engine::OpenalSettings s;
        s.hrtf = c.choice;
        auto openal = engine::OpenalBackend::start(s);
        ASSERT_TRUE(openal.ok());
        device.openal = std::move(*openal);
        device.device_name = &injectedName;
        device_name = "Speakers";
        engine::updateSoundDevice(device, 1000);
        EXPECT_FALSE(device.openal->hrtfOn());
        device_name = "Headphones";
        engine::updateSoundDevice(device, 1500);
        EXPECT_FALSE(device.openal->hrtfOn()) << "checked once a second";
        engine::updateSoundDevice(device, 2000);
        EXPECT_EQ(device.openal->hrtfOn(), c.follows);
        device_name = "Speakers";
        engine::updateSoundDevice(device, 3000);
        EXPECT_FALSE(device.openal->hrtfOn());
    }
}

TEST_F(SoundDevice, WhatTheAudioThreadCountedIsLoggedByTheMainThread) {
    engine::SoundDevice device(44100);
    device.refused_chunks = 3;
    test_support::LogCapture log;
    engine::updateSoundDevice(device, 0);
    engine::updateSoundDevice(device, 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning(sound): the audio stream refused 3 chunks of the sound"}));
}
