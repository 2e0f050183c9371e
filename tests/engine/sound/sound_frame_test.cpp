// The frame's sound update on the recording backend: the music that waits and its fade, the
// afterburner, sounds ending and following their sources, the pass-by sounds, the listener's
// velocity, a mods' ship's own engine sample and the resumption after a pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sound/sound_frame.h"
#include "engine/sound/sound_update.h"
#include "formats/shp.h"
#include "positioned_rig.h"

using namespace sound_test;

namespace {

struct FrameRig : PositionedRig {
    engine::LoadedModel model;
    static inline std::uint8_t burner_flags = 0;
    static inline float fraction = 0;

    FrameRig() {
        sound.world_hooks.afterburner = [](const engine::GameObject&) { return burner_flags; };
        sound.world_hooks.speed_fraction = [](const engine::GameObject&) { return fraction; };
        burner_flags = 0;
        fraction = 0;
        world->object_count = 1;
        world->objects[0].ship_type = 2;
    }
    void frame(std::uint32_t now, std::uint8_t view = 0) {
        engine::FrameListener f;
        f.listener = listener;
        f.world = world.get();
        f.now = now;
        f.view = view;
        engine::updateSound(sound, nullptr, f);
    }
    void startEngine() { engine::startPlayerEngineSound(sound, listener, *world); }
};

}  // namespace

TEST(SoundFrame, TheEngineFollowsTheShipsSpeed) {
    FrameRig rig;
    rig.startEngine();
    FrameRig::fraction = 0.5f;
    rig.frame(10);
    const Voice3dRecord& v = rig.voiceOf(*rig.sound.engine_emitter);
    // Type 2: 22050 + 2000 x 0.5 Hz, volume 30 + 20 x 0.5.
    EXPECT_EQ(v.frequency, 23050u);
    EXPECT_EQ(v.volume, 40);
    rig.frame(11, 13);
    EXPECT_EQ(v.volume, 0);
}

TEST(SoundFrame, AnAfterburnerClimbsWithTheTicksItBurns) {
    FrameRig rig;
    rig.startEngine();
    const std::uint8_t burner = *rig.sound.afterburner_emitter;
    FrameRig::burner_flags = 1;
    rig.frame(1000);
    EXPECT_EQ(rig.sound.afterburner_state, 1);
    EXPECT_EQ(rig.sound.emitters[burner].row, 44);
    struct Case { std::uint32_t after; std::int32_t n; };
    for (const Case c : {Case{80, 69}, Case{81, 70}, Case{200, 70}}) {
        rig.frame(1000 + c.after);
        EXPECT_EQ(rig.voiceOf(burner).frequency, static_cast<std::uint32_t>(12000 + 90 * c.n)) << c.after;
        EXPECT_EQ(rig.voiceOf(burner).volume, 57 + c.n) << c.after;
    }
    FrameRig::burner_flags = 3;
    rig.frame(1300);
    EXPECT_EQ(rig.voiceOf(burner).frequency, 7000u);
    // It fades for 25 ticks once it stops burning, then is stopped.
    FrameRig::burner_flags = 0;
    rig.frame(1400);
    EXPECT_EQ(rig.sound.afterburner_state, 3);
    rig.frame(1410);
    EXPECT_EQ(rig.voiceOf(burner).volume, static_cast<std::int32_t>(127 * (1 - 0.04 * 10)));
    rig.frame(1426);
    EXPECT_EQ(rig.sound.afterburner_state, 0);
    EXPECT_EQ(rig.sound.emitters[burner].source, -1);
}

TEST(SoundFrame, ATableSoundOfOneSecondEndsAfterAHundredTicks) {
    FrameRig rig;
    rig.listener.start_tick = 500;
    const auto e = rig.play(13, PositionedRig::at(0, 0, 100), std::uint16_t{0});
    ASSERT_TRUE(e);
    rig.voiceOf(*e).length = 22050;
    rig.frame(600);
    EXPECT_EQ(rig.sound.emitters[*e].source, 0);
    rig.frame(601);
    EXPECT_EQ(rig.sound.emitters[*e].source, -1);
    EXPECT_EQ(rig.voiceOf(*e).state, engine::VoiceState::stopped);
}

TEST(SoundFrame, AFollowedSoundMovesWithItsObjectAndEndsBeyondItsReach) {
    FrameRig rig;
    rig.world->objects[3].current.position = engine::vec3(0, 0, 1000);
    const auto e = engine::playTableSound(rig.sound, rig.listener, *rig.world, 3, 74, 1, 0);
    ASSERT_TRUE(e);
    rig.world->objects[3].current.position = engine::vec3(0, -1000, 0);
    rig.frame(1);
    EXPECT_NEAR(rig.voiceOf(*e).position.y, 0.4f, 1e-6f);
    rig.world->objects[3].current.position = engine::vec3(0, 0, 14001);
    rig.frame(2);
    EXPECT_EQ(rig.sound.emitters[*e].source, -1);
}

TEST(SoundFrame, APassBySoundWaitsFiveHundredTicksForTheSameShip) {
    FrameRig rig;
    rig.startEngine();
    engine::GameObject& fighter = rig.world->objects[1];
    rig.world->object_count = 2;
    const formats::ShpModel shp;
    rig.model.model = &shp;
    fighter.model = &rig.model;
    fighter.current.position = engine::vec3(0, 0, 2000);
    fighter.velocity = engine::vec3(0, 0, -150);
    fighter.speed = 150;
    fighter.side = 1;
    FrameRig::fraction = 0.5f;
    const auto passes = [&] { return rig.sound.pass_by[1].active != 0 ? rig.sound.pass_by[1].tick : 0u; };
    rig.frame(499);
    EXPECT_EQ(passes(), 0u);
    rig.frame(500);
    EXPECT_EQ(passes(), 500u);
    rig.frame(999);
    EXPECT_EQ(passes(), 500u);
    rig.frame(1000);
    EXPECT_EQ(passes(), 1000u);
    // A ship flying the listener's way is not passing by.
    fighter.velocity = engine::vec3(0, 0, 150);
    rig.frame(1600);
    EXPECT_EQ(passes(), 1000u);
}

TEST(SoundFrame, TheListenersVelocityIsTheShipsInItsFrame) {
    FrameRig rig;
    rig.startEngine();
    rig.world->objects[0].velocity = engine::vec3(0, 100000, 0);
    rig.frame(1);
    EXPECT_NEAR(rig.backend.listener_velocity.y, -1.0f, 1e-6f);
}

TEST(SoundFrame, ResumingAfterAPauseResumesTheSoundsAndTheCounter) {
    FrameRig rig;
    const auto e = rig.play(13, PositionedRig::at(0, 0, 100), std::uint16_t{0});
    rig.backend.pauseVoice3d(rig.sound.emitters[*e].voice);
    std::uint32_t counter = 40;
    engine::RadioLineState radio;
    engine::resumeGameSounds(rig.sound, counter, false, radio);
    EXPECT_EQ(counter, 0u);
    EXPECT_EQ(rig.voiceOf(*e).state, engine::VoiceState::playing);
}

TEST(SoundFrame, ResumingAPausedRadioLineMovesItsEndOnByThePause) {
    FrameRig rig;
    rig.sound.speech_voice = rig.sound.voices[0].voice;
    const std::uint32_t pause = 250;
    rig.sound.pause_ticks = &pause;
    std::uint32_t counter = 3;
    struct Case { const char* what; bool radio_paused; std::uint8_t busy; std::uint8_t busy_after;
                  std::uint32_t until_after; engine::VoiceState speech_after; };
    const Case cases[] = {
        {"paused line", true, 2, 1, 1250, engine::VoiceState::playing},
        {"line playing", true, 1, 1, 1000, engine::VoiceState::playing},
        {"no line", true, 0, 0, 1000, engine::VoiceState::paused},
        {"radio not paused", false, 2, 2, 1000, engine::VoiceState::paused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.backend.v2[*rig.sound.speech_voice].state = engine::VoiceState::paused;
        engine::RadioLineState radio{c.busy, 1000};
        engine::resumeGameSounds(rig.sound, counter, c.radio_paused, radio);
        EXPECT_EQ(radio.busy, c.busy_after);
        EXPECT_EQ(radio.busy_until, c.until_after);
        EXPECT_EQ(rig.backend.v2[*rig.sound.speech_voice].state, c.speech_after);
    }
}

namespace {

// The music player's double: what the sound asked of it, in order.
struct MusicDouble final : engine::MusicSteps {
    std::vector<std::string> calls;
    void feedModMusic(engine::SoundSystem&) override { calls.push_back("feed"); }
    void startPendingMusic(engine::SoundSystem& sound) override {
        calls.push_back("start");
        sound.music_state.has_pending = false;
    }
    void stopMusicStream(engine::SoundSystem& sound) override {
        calls.push_back("stop");
        sound.music_state.open = false;
    }
};

struct MusicRig : FrameRig {
    MusicDouble player;
    MusicRig() {
        sound.music_player = &player;
        sound.music_state.open = true;
        sound.music_state.volume = 127;
    }
};

}  // namespace

TEST(SoundFrame, WaitingMusicStartsOnceTheCurrentPieceIsDone) {
    struct Case { const char* what; engine::VoiceState state; bool paused; bool decoding; bool sound_on; bool starts; };
    const Case cases[] = {
        {"current one plays", engine::VoiceState::playing, false, false, true, false},
        {"held paused by the frame loop", engine::VoiceState::paused, true, false, true, false},
        {"paused, not by the frame loop", engine::VoiceState::paused, false, false, true, true},
        {"current one ended", engine::VoiceState::stopped, false, false, true, true},
        {"a mod's piece decodes", engine::VoiceState::stopped, false, true, true, false},
        {"sound off", engine::VoiceState::playing, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MusicRig rig;
        rig.backend.buffered_state = c.state;
        rig.sound.music_state.paused = c.paused;
        rig.sound.music_state.is_decoding = c.decoding;
        rig.sound.music_state.has_pending = true;
        rig.sound.sound_on = c.sound_on;
        rig.frame(1);
        const std::vector<std::string> expected =
            c.starts ? std::vector<std::string>{"feed", "start"} : std::vector<std::string>{"feed"};
        EXPECT_EQ(rig.player.calls, expected);
    }
    MusicRig rig;
    rig.frame(1);
    EXPECT_EQ(rig.player.calls, std::vector<std::string>{"feed"}) << "nothing waits";
}

TEST(SoundFrame, AMusicFadeFromFullVolumeWithStep15EndsAfterNineSteps) {
    MusicRig rig;
    rig.backend.buffered_state = engine::VoiceState::playing;
    rig.sound.music_state.fading = true;
    rig.sound.music_state.fade_step = 15;
    std::uint32_t tick = 6;
    for (int step = 1; step <= 8; ++step, tick += 6) {
        engine::updateSoundFades(rig.sound, tick);
        EXPECT_EQ(rig.backend.buffered_volume, 127 - 15 * step);
    }
    // A paused stream waits.
    rig.backend.buffered_state = engine::VoiceState::paused;
    engine::updateSoundFades(rig.sound, tick);
    tick += 6;
    EXPECT_EQ(rig.sound.music_state.volume, 7);
    rig.backend.buffered_state = engine::VoiceState::playing;
    EXPECT_TRUE(rig.player.calls.empty());
    engine::updateSoundFades(rig.sound, tick);
    EXPECT_EQ(rig.player.calls, std::vector<std::string>{"stop"});
    EXPECT_FALSE(rig.sound.music_state.fading);
}

TEST(SoundFrame, TheMusicsVolumeIsItsFadeLevelScaledByTheSettings) {
    MusicRig rig;
    rig.sound.master = 100;
    rig.sound.music = 64;
    rig.sound.music_state.volume = 100;
    engine::applyMusicVolume(rig.sound);
    // 100 x 64 / 127 = 50 whole, then 100 / 127 x 50 = 39.4.
    EXPECT_EQ(rig.backend.buffered_volume, 39);
    rig.sound.music_state.open = false;
    rig.backend.buffered_volume = -1;
    engine::applyMusicVolume(rig.sound);
    EXPECT_EQ(rig.backend.buffered_volume, -1);
}

TEST(SoundFrame, ResumingUnpausesTheMusicAndADecodingPiece) {
    MusicRig rig;
    rig.backend.buffered_state = engine::VoiceState::paused;
    rig.sound.music_state.is_decoding = true;
    rig.sound.music_state.start_paused = true;
    std::uint32_t counter = 1;
    engine::RadioLineState radio;
    engine::resumeGameSounds(rig.sound, counter, false, radio);
    EXPECT_EQ(rig.backend.buffered_state, engine::VoiceState::playing);
    EXPECT_FALSE(rig.sound.music_state.start_paused);
}

TEST(SoundFrame, AModsShipTypePlaysItsOwnEngineSampleOnItsBasesRow) {
    FrameRig rig;
    const std::uint32_t bases[] = {2, 3};
    const core::Bytes own = steady(100, 4410, 44100);
    const core::ByteSpan samples[] = {own, {}};
    rig.sound.world_hooks.mod_ship_bases = bases;
    rig.sound.world_hooks.mod_engine_sounds = samples;
    struct Case { std::uint32_t type; std::int32_t row; float pitch; };
    for (const Case& c : {Case{256, 33, 2.0f}, Case{257, 34, 1.0f}, Case{2, 33, 1.0f}}) {
        SCOPED_TRACE(c.type);
        rig.world->objects[0].ship_type = c.type;
        rig.startEngine();
        const std::uint8_t engine = *rig.sound.engine_emitter;
        EXPECT_EQ(rig.sound.emitters[engine].row, c.row);
        EXPECT_FLOAT_EQ(rig.sound.emitter_pitch[engine], c.pitch);
        engine::stopEmitter(rig.sound, engine);
    }
}
