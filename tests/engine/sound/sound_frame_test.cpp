// The frame's sound update on the recording backend: the afterburner, sounds ending and
// following their sources, the pass-by sounds and the listener's velocity.
#include <gtest/gtest.h>

#include "engine/sound/sound_frame.h"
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
    engine::resumeGameSounds(rig.sound, counter);
    EXPECT_EQ(counter, 0u);
    EXPECT_EQ(rig.voiceOf(*e).state, engine::VoiceState::playing);
}
