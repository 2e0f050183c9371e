// Playing the queued sound commands on the recording backend, and on both real backends.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/sound/sound_commands.h"
#include "engine/sound/speech_line.h"
#include "positioned_rig.h"

using namespace sound_test;

namespace {

struct CommandRig : PositionedRig {
    engine::SoundQueue queue;
    using PositionedRig::PositionedRig;
    void drain() { engine::playSoundCommands(queue, sound, listener); }
};

engine::PositionedSoundCommand effect(std::uint8_t row, std::optional<std::uint16_t> owner, std::uint8_t cls) {
    engine::PositionedSoundCommand c;
    c.row = row;
    c.owner = owner;
    c.emitter_class = cls;
    return c;
}

engine::PositionedSoundCommand missileSound(std::uint16_t slot, std::uint32_t generation) {
    engine::PositionedSoundCommand c = effect(15, slot, 0);
    c.placement.is_missile = true;
    c.placement.missile_slot = slot;
    c.placement.missile_generation = generation;
    return c;
}

}  // namespace

TEST(SoundCommands, AnEngineCommandPlaysOnlyWhileTheEngineEmitterIsFree) {
    CommandRig rig;
    const std::uint8_t engine = *rig.sound.engine_emitter;
    engine::pushSoundCommand(&rig.queue, engine::EngineCommand{effect(31, 0, 5)});
    rig.drain();
    EXPECT_EQ(rig.sound.emitters[engine].row, 31);
    EXPECT_EQ(rig.backend.count("playVoice3d " + std::to_string(rig.sound.emitters[engine].voice)), 1u);
    engine::pushSoundCommand(&rig.queue, engine::EngineCommand{effect(32, 0, 5)});
    rig.drain();
    EXPECT_EQ(rig.sound.emitters[engine].row, 31);
    EXPECT_EQ(rig.backend.count("playVoice3d " + std::to_string(rig.sound.emitters[engine].voice)), 1u);
    EXPECT_EQ(rig.queue.commands.length, 0u);
}

TEST(SoundCommands, AMissilesEndStopsItsSoundOnlyForItsGeneration) {
    CommandRig rig;
    engine::pushSoundCommand(&rig.queue, missileSound(7, 3));
    rig.drain();
    const std::uint8_t e = rig.sound.missile_links[7].emitter;
    engine::pushSoundCommand(&rig.queue, engine::MissileEndedCommand{4, 7});
    rig.drain();
    EXPECT_EQ(rig.sound.emitters[e].source, 7);
    EXPECT_EQ(rig.voiceOf(e).state, engine::VoiceState::playing);
    engine::pushSoundCommand(&rig.queue, engine::MissileEndedCommand{3, 7});
    rig.drain();
    EXPECT_EQ(rig.sound.emitters[e].source, -1);
    EXPECT_EQ(rig.voiceOf(e).state, engine::VoiceState::stopped);
    EXPECT_EQ(rig.sound.missile_links[7].active, 0);
}

TEST(SoundCommands, TheEffectsEndStopsEverySoundAndClearsTheMissilesLinks) {
    CommandRig rig;
    engine::pushSoundCommand(&rig.queue, missileSound(7, 3));
    engine::pushSoundCommand(&rig.queue, effect(13, 40, 0));
    rig.drain();
    const std::uint8_t e = rig.sound.missile_links[7].emitter;
    engine::pushSoundCommand(&rig.queue, engine::EffectsEndedCommand{});
    rig.drain();
    EXPECT_EQ(rig.sound.missile_links[7].active, 0);
    for (std::uint8_t i = 0; i < rig.sound.emitter_count; ++i) EXPECT_EQ(rig.sound.emitters[i].source, -1);
    // A later sound on that emitter is not ended by the missile's end.
    engine::pushSoundCommand(&rig.queue, effect(13, 41, rig.sound.emitter_class[e]));
    engine::pushSoundCommand(&rig.queue, engine::MissileEndedCommand{3, 7});
    rig.drain();
    EXPECT_EQ(rig.sound.emitters[e].source, 41);
}

TEST(SoundCommands, AKeptLoopIsRetriedInSlotsZeroToTwoButNotThree) {
    for (std::uint8_t slot : {0, 1, 2, 3}) {
        SCOPED_TRACE(int{slot});
        CommandRig rig;
        // Every voice held by a sound of higher priority: none is free for the loop.
        for (std::uint8_t v = 0; v < rig.sound.voice_count; ++v) {
            rig.backend.v2[rig.sound.voices[v].voice].state = engine::VoiceState::playing;
            rig.sound.voices[v].held = 1;
        }
        engine::SampleCommand loop;
        loop.loops = 0;
        loop.sound = 1;
        loop.loop_slot = slot;
        loop.remember = 1;
        loop.keep = 1;
        engine::pushSoundCommand(&rig.queue, loop);
        rig.drain();
        ASSERT_TRUE(rig.queue.loops[slot].kept);
        rig.backend.v2[rig.sound.voices[2].voice].state = engine::VoiceState::stopped;
        rig.drain();
        EXPECT_EQ(rig.queue.loops[slot].voice.has_value(), slot < 3);
        EXPECT_EQ(rig.queue.loops[slot].kept.has_value(), slot == 3);
        // Its end stops the voice and empties the slot.
        engine::pushSoundCommand(&rig.queue, engine::EndedCommand{slot});
        rig.drain();
        EXPECT_FALSE(rig.queue.loops[slot].voice);
        EXPECT_FALSE(rig.queue.loops[slot].kept);
        if (slot < 3) {
            EXPECT_EQ(rig.backend.v2[rig.sound.voices[2].voice].state, engine::VoiceState::stopped);
        }
    }
}

TEST(SoundCommands, ASampleTakesReverbAndHoldsItsVoice) {
    CommandRig rig;
    engine::SampleCommand c;
    c.sound = 2;
    c.reverb = 1;
    c.hold = 1;
    engine::pushSoundCommand(&rig.queue, c);
    rig.drain();
    EXPECT_EQ(rig.backend.v2[rig.sound.voices[1].voice].reverb, 2);
    EXPECT_EQ(rig.sound.voices[1].held, 1u);
    // Bank B is absent: nothing plays.
    c.bank = 1;
    c.hold = 0;
    engine::pushSoundCommand(&rig.queue, c);
    rig.drain();
    EXPECT_EQ(rig.backend.count("playVoice " + std::to_string(rig.sound.voices[2].voice)), 0u);
}

TEST(SoundCommands, BufferedLevelsAddUpAndAtTheListenerAreFull) {
    CommandRig rig;
    engine::BufferedCommand at_listener;
    at_listener.slot = 3;
    at_listener.level = 1;
    engine::pushSoundCommand(&rig.queue, at_listener);
    rig.drain();
    EXPECT_EQ(rig.sound.stereo[3].left, 1.0f);
    EXPECT_EQ(rig.sound.stereo[3].right, 1.0f);
    rig.sound.stereo[3] = {};
    // At 20 units to the right, level 63.5: g = 0.5, p = 20 / 2540.
    engine::BufferedCommand right;
    right.slot = 3;
    right.level = 63.5f;
    right.position = {20, 0, 0, 0};
    engine::pushSoundCommand(&rig.queue, right);
    engine::pushSoundCommand(&rig.queue, right);
    right.slot = 18;
    engine::pushSoundCommand(&rig.queue, right);
    rig.drain();
    EXPECT_NEAR(rig.sound.stereo[3].right, 1.0f, 1e-6f);
    EXPECT_NEAR(rig.sound.stereo[3].left, 2 * 0.5f * (1 - 20.0f / 2540), 1e-6f);
    // A listener turned half round hears it on the left.
    rig.sound.stereo[3] = {};
    rig.listener.axes.m[0][0] = -1;
    rig.listener.axes.m[2][2] = -1;
    right.slot = 3;
    engine::pushSoundCommand(&rig.queue, right);
    rig.drain();
    EXPECT_NEAR(rig.sound.stereo[3].left, 0.5f, 1e-6f);
    EXPECT_LT(rig.sound.stereo[3].right, 0.5f);
}

TEST(SoundCommands, MusicGoesToTheMusicPlayer) {
    CommandRig rig;
    static int played = 0;
    rig.sound.play_music = [](engine::SoundSystem&, const engine::MusicCommand& c) { played = static_cast<int>(c.loops); };
    engine::MusicCommand m;
    m.loops = 3;
    engine::pushSoundCommand(&rig.queue, m);
    rig.drain();
    EXPECT_EQ(played, 3);
}

TEST(SoundCommands, ALineOfSpeechPlaysAndItsEndStopsIt) {
    CommandRig rig;
    engine::claimSpeechVoice(rig.sound);
    const core::Bytes wave = steady(1000, 2205, 22050);
    auto data = engine::copyIntoQueue(rig.queue, wave.data(), wave.size());
    ASSERT_TRUE(data);
    engine::pushSoundCommand(&rig.queue, engine::SpeechCommand{*data, {0, 2, 1}});
    rig.drain();
    const std::uint32_t voice = *rig.sound.speech_voice;
    EXPECT_EQ(rig.backend.v2[voice].state, engine::VoiceState::playing);
    EXPECT_FALSE(rig.queue.speech.image.empty());
    engine::pushSoundCommand(&rig.queue, engine::SpeechEndedCommand{});
    rig.drain();
    EXPECT_EQ(rig.backend.v2[voice].state, engine::VoiceState::stopped);
    EXPECT_TRUE(rig.queue.speech.image.empty());
    // Data that is not speech is dropped, and freed with the queue's allocator.
    const std::uint8_t junk[] = {1, 2, 3, 4, 5};
    engine::pushSoundCommand(&rig.queue, engine::SpeechCommand{*engine::copyIntoQueue(rig.queue, junk, 5), {}});
    rig.drain();
    EXPECT_EQ(rig.backend.v2[voice].state, engine::VoiceState::stopped);
}

// The run's end frees the queue whatever it holds: pending lines' data, the list, and the line
// that plays, whose voice is stopped first because it reads that image; a second release frees
// nothing again.
TEST(SoundCommands, ReleasingTheQueueStopsTheLineAndFreesEverything) {
    struct Live {
        int blocks = 0;
    } live;
    engine::QueueAllocator counting;
    counting.context = &live;
    counting.allocate = [](void* c, std::size_t bytes) -> void* {
        ++static_cast<Live*>(c)->blocks;
        return std::malloc(bytes);
    };
    counting.extend = [](void*, void*, std::size_t, std::size_t) { return false; };
    counting.free = [](void* c, void* block, std::size_t) {
        --static_cast<Live*>(c)->blocks;
        std::free(block);
    };
    CommandRig rig;
    engine::SoundQueue queue(counting);
    engine::claimSpeechVoice(rig.sound);
    const core::Bytes wave = steady(1000, 2205, 22050);
    engine::pushSoundCommand(&queue, engine::SpeechCommand{*engine::copyIntoQueue(queue, wave.data(), wave.size()), {0, 2, 1}});
    engine::playSoundCommands(queue, rig.sound, rig.listener);
    const std::uint32_t voice = *rig.sound.speech_voice;
    ASSERT_EQ(rig.backend.v2[voice].state, engine::VoiceState::playing);
    engine::pushSoundCommand(&queue, engine::SpeechCommand{*engine::copyIntoQueue(queue, wave.data(), wave.size()), {}});
    engine::pushSoundCommand(&queue, engine::SampleCommand{});
    queue.loops[1].kept = engine::SampleCommand{};
    ASSERT_GT(live.blocks, 0);

    for (int run = 0; run < 2; ++run) engine::releaseSoundQueue(queue, &rig.sound);
    EXPECT_EQ(live.blocks, 0);
    EXPECT_EQ(queue.commands.length, 0u);
    EXPECT_TRUE(queue.speech.image.empty());
    EXPECT_FALSE(queue.loops[1].kept);
    EXPECT_EQ(rig.backend.v2[voice].state, engine::VoiceState::stopped);

    // Without a sound output only the memory goes.
    engine::pushSoundCommand(&queue, engine::SpeechCommand{*engine::copyIntoQueue(queue, wave.data(), wave.size()), {}});
    engine::releaseSoundQueue(queue, nullptr);
    EXPECT_EQ(live.blocks, 0);
}

// In a small world, a positioned sound, a sample and a line of speech sound on either backend.
TEST(SoundCommands, CommandsSoundOnBothBackends) {
    for (bool openal : {false, true}) {
        SCOPED_TRACE(openal ? "openal" : "mixer");
        BackendUnderTest b = makeBackend(openal);
        if (!b.backend) GTEST_SKIP() << "OpenAL Soft's loopback device is not available";
        engine::SoundSystem sound;
        engine::attachSoundBackend(sound, *b.backend, 4);
        engine::claimSpeechVoice(sound);
        const engine::SoundBank bank_3d = makeBank(std::vector<std::int32_t>(76, 5), 22050);
        const engine::SoundBank bank_a = makeBank({5, 5}, 22050);
        sound.bank_3d = &bank_3d;
        sound.bank_a = &bank_a;
        engine::setUpEmitters(sound);
        ASSERT_GT(sound.emitter_count, 0);
        engine::SoundQueue queue;
        engine::SoundListener listener;
        const auto frames = [&] { return soundingFrames(renderFrames(b, 4410), 0.005f); };

        engine::PositionedSoundCommand near = effect(13, std::nullopt, 0);
        near.placement.position = {0, 0, 500};
        engine::pushSoundCommand(&queue, near);
        engine::playSoundCommands(queue, sound, listener);
        EXPECT_GT(frames(), 2000u);
        engine::pushSoundCommand(&queue, engine::EffectsEndedCommand{});
        engine::playSoundCommands(queue, sound, listener);
        renderFrames(b, 4410);

        engine::SampleCommand sample;
        sample.sound = 1;
        engine::pushSoundCommand(&queue, sample);
        engine::playSoundCommands(queue, sound, listener);
        EXPECT_GT(frames(), 2000u);
        renderFrames(b, 44100);

        const core::Bytes wave = steady(8000, 22050, 22050);
        engine::pushSoundCommand(&queue, engine::SpeechCommand{*engine::copyIntoQueue(queue, wave.data(), wave.size()), {0, 2, 1}});
        engine::playSoundCommands(queue, sound, listener);
        EXPECT_GT(frames(), 2000u);
        engine::pushSoundCommand(&queue, engine::SpeechEndedCommand{});
        engine::playSoundCommands(queue, sound, listener);
    }
}
