// The stereo slots, the voices' fades, the reapplied volumes and the pause, on the software mixer.
#include <gtest/gtest.h>

#include "engine/sound/bank_sounds.h"
#include "engine/sound/sound_update.h"
#include "sound_test_support.h"

using namespace sound_test;
using engine::VoiceState;

namespace {

// Two bank sounds started on voice slots 1 and 2, the second then paused.
struct Rig : MixerRig {
    const engine::SoundBank bank = makeBank({5, 5}, 44100);
    void startTwo() {
        ASSERT_TRUE(engine::playBankSound(sound, bank, 0, 100, 1, 64, 0));
        ASSERT_TRUE(engine::playBankSound(sound, bank, 1, 100, 1, 64, 0));
        mixer.pauseVoice(sound.voices[2].voice);
    }
};

}  // namespace

TEST(StereoSlots, PanFromTheSidesAndVolumeFromTheLouder) {
    struct Case { engine::StereoSlot slot; std::int32_t pan, volume; };
    const Case cases[] = {{{0.5f, 0.0f}, 0, 50}, {{0.0f, 0.5f}, 127, 50}, {{0.3f, 0.3f}, 64, 30}, {{2.0f, 1.0f}, 64, 100}};
    for (const Case& c : cases) {
        const engine::StereoStart s = engine::stereoSlotStart(127, 100, c.slot);
        EXPECT_EQ(s.pan, c.pan) << c.slot.left << " " << c.slot.right;
        EXPECT_EQ(s.volume, c.volume) << c.slot.left << " " << c.slot.right;
    }
}

TEST(StereoSlots, EachSlotPlaysItsSoundOnceThenIsCleared) {
    Rig rig;
    rig.sound.effects = 100;
    const engine::SoundBank bank = makeBank({5, 5, 5});
    rig.sound.stereo[2] = {0.5f, 0.0f};
    engine::playStereoSlots(rig.sound, bank);
    const std::uint32_t voice = rig.sound.voices[1].voice;
    EXPECT_EQ(rig.mixer.voiceState(voice), VoiceState::playing);
    // 50 given to the bank sound, which scales it by the settings once more: (50 x 100) / 128.
    EXPECT_EQ(rig.mixer.getVoiceVolume(voice), 39u);
    EXPECT_EQ(rig.sound.stereo[2].left, 0.0f);
    rig.mixer.stopVoice(voice);
    engine::playStereoSlots(rig.sound, bank);
    EXPECT_EQ(rig.mixer.voiceState(voice), VoiceState::stopped);
}

TEST(SoundFades, StepEverySixTicksAndStopAVoiceAtZero) {
    Rig rig;
    ASSERT_TRUE(engine::playBankSound(rig.sound, rig.bank, 0, 127, 1, 64, 0));
    engine::VoiceSlot& slot = rig.sound.voices[1];
    rig.mixer.setVoiceVolume(slot.voice, 10);
    slot.fading = 1;
    slot.fade_step = 4;
    std::vector<std::uint32_t> volumes;
    for (std::uint32_t tick : {0u, 3u, 6u, 7u, 12u, 13u, 18u}) {
        engine::updateSoundFades(rig.sound, tick);
        volumes.push_back(rig.mixer.getVoiceVolume(slot.voice));
    }
    EXPECT_EQ(volumes, (std::vector<std::uint32_t>{10, 10, 6, 6, 2, 2, 0}));
    EXPECT_EQ(rig.mixer.voiceState(slot.voice), VoiceState::stopped);
    EXPECT_EQ(slot.fading, 0u);
}

TEST(SoundVolumes, ReappliedToPlayingVoicesAndTheSpeechVoice) {
    Rig rig;
    rig.startTwo();
    rig.sound.speech_voice = rig.mixer.claimVoice();
    rig.sound.master = 100;
    rig.sound.effects = 64;
    rig.sound.speech = 50;
    engine::applyMusicVolume(rig.sound);
    EXPECT_EQ(rig.mixer.getVoiceVolume(rig.sound.voices[1].voice), 39u);  // 100 / 127 x (6400 / 127 = 50)
    EXPECT_EQ(rig.mixer.getVoiceVolume(rig.sound.voices[2].voice), 99u);  // paused: as it started
    EXPECT_EQ(rig.mixer.getVoiceVolume(*rig.sound.speech_voice), 39u);    // 39.37
}

TEST(SoundPause, OnlyThePlayingVoicesArePausedAndResumed) {
    Rig rig;
    rig.startTwo();
    engine::pauseVoices(rig.sound);
    EXPECT_EQ(rig.mixer.voiceState(rig.sound.voices[1].voice), VoiceState::paused);
    engine::resumeVoices(rig.sound);
    EXPECT_EQ(rig.mixer.voiceState(rig.sound.voices[1].voice), VoiceState::playing);
    EXPECT_EQ(rig.mixer.voiceState(rig.sound.voices[2].voice), VoiceState::paused);
}
