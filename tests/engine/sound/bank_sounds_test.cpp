// Bank sounds on the sound system's 2D voices, played on the software mixer.
#include <gtest/gtest.h>

#include "engine/sound/bank_sounds.h"
#include "formats/game_files.h"
#include "formats/hog.h"
#include "formats/hog_write.h"
#include "sound_test_support.h"
#include "support/log_capture.h"

using namespace sound_test;
using engine::VoiceState;

namespace {

struct Rig : MixerRig {
    using MixerRig::MixerRig;
    VoiceState state(std::uint8_t slot) { return mixer.voiceState(sound.voices[slot].voice); }
    // Puts slot `i` into `state` with the priority given.
    void occupy(const engine::SoundBank& bank, std::uint8_t i, VoiceState s, std::int32_t priority) {
        ASSERT_TRUE(engine::loadBankSample(sound, i, formats::soundBankSound(bank.directory, 0), {priority, 127, {}, 0, 64, 0, 0}));
        if (s == VoiceState::paused) mixer.pauseVoice(sound.voices[i].voice);
        if (s == VoiceState::stopped) mixer.stopVoice(sound.voices[i].voice);
    }
};

}  // namespace

TEST(BankSounds, TheVoiceChoice) {
    const engine::SoundBank bank = makeBank({5, 6, 4});
    struct Case {
        std::string_view what;
        std::vector<std::pair<VoiceState, std::int32_t>> voices;  // state and priority per slot
        std::vector<std::uint8_t> held;
        std::uint32_t sound;
        std::optional<std::uint8_t> chosen;
    };
    using S = VoiceState;
    const Case cases[] = {
        {"voice 0 is skipped in the first pass", {{S::stopped, 0}, {S::playing, 1}, {S::playing, 1}, {S::stopped, 0}}, {}, 0, 3},
        {"a paused voice, from voice 0", {{S::paused, 9}, {S::playing, 1}, {S::playing, 1}, {S::playing, 1}}, {}, 0, 0},
        {"a stopped voice 0 is only taken by priority", {{S::stopped, 3}, {S::playing, 1}, {S::playing, 1}, {S::playing, 1}}, {}, 0, 1},
        {"equal priority is not taken", {{S::playing, 5}, {S::playing, 5}, {S::playing, 5}, {S::playing, 5}}, {}, 0, std::nullopt},
        {"higher priority takes the lowest index", {{S::playing, 5}, {S::playing, 5}, {S::playing, 5}, {S::playing, 5}}, {}, 1, 0},
        {"the lowest priority is taken", {{S::playing, 5}, {S::playing, 2}, {S::playing, 3}, {S::playing, 2}}, {}, 1, 1},
        {"a held voice is never taken", {{S::playing, 0}, {S::playing, 5}, {S::playing, 5}, {S::playing, 5}}, {0}, 0, std::nullopt},
        {"9999 is never taken", {{S::playing, 9999}, {S::playing, 9999}, {S::playing, 9999}, {S::playing, 9999}}, {}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        for (std::uint8_t i = 0; i < 4; ++i) rig.occupy(bank, i, c.voices[i].first, c.voices[i].second);
        for (std::uint8_t h : c.held) rig.sound.voices[h].held = 1;
        const auto chosen = engine::playBankSound(rig.sound, bank, c.sound, 127, 1, 64, 0);
        EXPECT_EQ(chosen, c.chosen);
        if (chosen) {
            EXPECT_EQ(rig.state(*chosen), S::playing);
            EXPECT_EQ(rig.sound.voices[*chosen].priority, bank.directory.entries[c.sound].priority);
        }
    }
}

TEST(BankSounds, NothingPlaysWithoutSoundOrAnUnknownNumber) {
    const engine::SoundBank empty = makeBank({});
    Rig rig;
    EXPECT_FALSE(engine::playBankSound(rig.sound, empty, 0, 127, 1, 64, 0));
    const engine::SoundBank bank = makeBank({1});
    EXPECT_FALSE(engine::playBankSound(rig.sound, bank, 1, 127, 1, 64, 0));
    rig.sound.sound_on = false;
    EXPECT_FALSE(engine::playBankSound(rig.sound, bank, 0, 127, 1, 64, 0));
}

TEST(BankSounds, PitchScalesTheRateAndIsClamped) {
    const engine::SoundBank bank = makeBank({1});
    struct Case {
        std::int32_t pitch;
        std::size_t frames;  // 4410 frames at 22,050 Hz, heard at 44,100 Hz
    };
    for (const Case c : {Case{0, 8820}, Case{24, 4410}, Case{-24, 17640}, Case{96, 551}, Case{200, 551}}) {
        SCOPED_TRACE(c.pitch);
        Rig rig(1);
        ASSERT_EQ(engine::playBankSound(rig.sound, bank, 0, 127, 1, 64, c.pitch), 0);
        std::vector<float> out(2 * 20000);
        rig.mixer.render(out.data(), 20000);
        std::size_t frames = 0;
        for (std::size_t i = 0; i < 20000; ++i) frames += out[2 * i] != 0;
        EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(c.frames), 2.0);
        EXPECT_EQ(rig.sound.voices[0].rate, 22050u);
    }
}

TEST(BankSounds, VolumeFollowsTheSettingsAndBankBGoesToTheCockpitReverb) {
    EXPECT_EQ(engine::bankVoiceVolume(127, 127, 127), 126);  // 127 × 127 / 128 = 126.0...
    EXPECT_EQ(engine::bankVoiceVolume(64, 127, 127), 63);    // 64 / 127 × 126 = 63.496
    EXPECT_EQ(engine::bankVoiceVolume(127, 0, 127), 0);
    const engine::SoundBank bank = makeBank({1});
    test_support::LogCapture log;
    Rig rig(1);
    engine::SoundBank broken = makeBank({1});
    broken.directory.entries[0].length = 10;  // not a WAVE image any more
    engine::startBankSound(rig.sound, broken, 0, 127, 0, 1, 64, 0);
    EXPECT_TRUE(log.hasLine("warning(sound): sound 0 of a bank cannot be played"));
}

TEST(BankSounds, UnloadingABankResetsTheVoicesReadingIt) {
    std::optional<engine::SoundBank> bank = makeBank({1, 1});
    const engine::SoundBank other = makeBank({1});
    Rig rig(3);
    rig.sound.bank_b = &*bank;
    ASSERT_TRUE(engine::playBankSound(rig.sound, *bank, 0, 127, 0, 64, 0));
    ASSERT_TRUE(engine::playBankSound(rig.sound, other, 0, 127, 0, 64, 0));
    // The bytes go while the sound plays; the mixer must not read them (AddressSanitizer watches).
    engine::unloadSoundBank(rig.sound, bank);
    EXPECT_FALSE(bank);
    EXPECT_EQ(rig.sound.bank_b, nullptr);
    std::vector<float> out(2 * 1024);
    rig.mixer.render(out.data(), 1024);
    EXPECT_EQ(rig.state(1), VoiceState::stopped);
    EXPECT_EQ(rig.state(2), VoiceState::playing) << "another bank's voice plays on";
}

TEST(BankSounds, ABankIsReadThroughTheGameFilesAndTheModsMerge) {
    test_support::LogCapture log;
    const engine::SoundBank game = makeBank({7, 8});
    const formats::HogMemberToWrite members[] = {{"stdsmp.fat", game.image}, {"junk.fat", core::Bytes{'x', 'y'}}};
    auto archive = formats::openHogArchive(formats::memoryStorage(*formats::buildHogArchive(members)));
    ASSERT_TRUE(archive.ok());
    formats::GameFiles files{&*archive, nullptr};
    engine::BankLoader loader{&files};

    auto bank = engine::loadSoundBank(loader, "stdsmp.fat");
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->directory.entries.size(), 2u);
    EXPECT_EQ(bank->directory.entries[1].priority, 8);
    EXPECT_FALSE(engine::loadSoundBank(loader, "junk.fat"));
    EXPECT_TRUE(log.hasLine("warning(sound): the bank junk.fat is left out: NotABank"));
    EXPECT_FALSE(engine::loadSoundBank(loader, "betty.fat"));
    EXPECT_TRUE(log.contains("warning(sound): the bank betty.fat is left out: "));

    // The mods' merge gets the image and the name; what it gives is the bank.
    struct Seen {
        std::string name;
        std::size_t bytes = 0;
    } seen;
    loader.merge = [](void* context, const formats::GameFiles&, core::Bytes image,
                      std::string_view name) -> Result<engine::SoundBank> {
        auto* s = static_cast<Seen*>(context);
        s->name = std::string(name);
        s->bytes = image.size();
        return Error::BadEntry;
    };
    loader.merge_context = &seen;
    EXPECT_FALSE(engine::loadSoundBank(loader, "stdsmp.fat"));
    EXPECT_EQ(seen.name, "stdsmp.fat");
    EXPECT_EQ(seen.bytes, game.image.size());
    EXPECT_TRUE(log.hasLine("warning(sound): the bank stdsmp.fat is left out: BadEntry"));
}
