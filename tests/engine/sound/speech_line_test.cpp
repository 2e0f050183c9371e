#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/run/game_clock.h"
#include "engine/sound/bank_sounds.h"
#include "engine/sound/loudness.h"
#include "engine/sound/mixer.h"
#include "engine/sound/speech_line.h"
#include "formats/hog.h"
#include "formats/hog_write.h"
#include "formats/mod_source.h"
#include "formats/scramble_key.h"
#include "formats/speech_codec.h"
#include "folder_mods.h"
#include "sound_test_support.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

using core::Bytes;
using sound_test::FolderMods;

namespace {

// A speech file of `size` bytes whose first four bytes are `lead`, with payload bytes 0x11.
Bytes speechFile(std::size_t size, const char* lead = "\x10\0\0\0", std::uint32_t decoded = 0) {
    Bytes b(size, 0x11);
    std::copy_n(lead, 4, b.begin());
    std::copy_n("CB00", 4, b.begin() + 4);
    for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<std::uint8_t>(decoded >> (8 * i));
    return b;
}

std::vector<std::int16_t> tone(std::size_t frames, double amplitude, double hz, std::uint32_t rate) {
    std::vector<std::int16_t> s(frames);
    for (std::size_t i = 0; i < frames; ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
    return s;
}

struct Rig : sound_test::MixerRig {
    engine::SpeechSlot slot;
    Rig() : MixerRig(2) { engine::claimSpeechVoice(sound); }
};

}  // namespace

TEST(SpeechData, ScrambledFilesAreUnscrambledInPlaceByTheirSizeAndFirstBytes) {
    struct Case { std::string_view what; Bytes file; std::vector<std::size_t> scrambled; };
    const Case cases[] = {
        {"20 bytes", speechFile(20), {}},
        {"21 bytes", speechFile(21), {12}},
        {"30 bytes", speechFile(30), {12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
        {"CB", speechFile(30, "CB\0\0"), {}},
        {"man", speechFile(30, "man\0"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes copy = c.file;
        const engine::SpeechData d = engine::isSpeechData(copy);
        ASSERT_TRUE(d.valid);
        EXPECT_EQ(d.kind, engine::SpeechKind::codec);
        EXPECT_EQ(d.payload.size(), c.file.size() - 12);
        for (std::size_t i = 0; i < c.file.size(); ++i) {
            const bool changed = std::find(c.scrambled.begin(), c.scrambled.end(), i) != c.scrambled.end();
            const auto want = static_cast<std::uint8_t>(changed ? c.file[i] ^ formats::payload_scramble_key[(i - 12) % 4] : c.file[i]);
            EXPECT_EQ(copy[i], want) << i;
        }
    }
}

TEST(SpeechData, WhatIsNotALine) {
    Bytes short_file = {'R', 'I', 'F'};
    Bytes other_tag = speechFile(30);
    other_tag[7] = '1';
    Bytes deep = test_support::waveImage(1, 1, 22050, 3, 24, Bytes(30, 0));
    for (Bytes* b : {&short_file, &other_tag, &deep}) EXPECT_FALSE(engine::isSpeechData(*b).valid);

    test_support::LogCapture log;
    engine::SpeechSlot slot;
    engine::playSpeechFile({}, slot, deep, "brief_01.wav", 0, std::nullopt);
    EXPECT_TRUE(log.contains("brief_01.wav is left out: it is not speech"));
}

TEST(SpeechLine, WithoutAVoiceTheSlotIsTimedForTheLine) {
    engine::GameClock clock;
    clock.ticks = 1000;
    engine::SoundSystem sound;
    sound.clock = &clock;
    struct Case { std::string_view what; Bytes line; std::uint32_t end; };
    const Case cases[] = {
        {"codec 22,050", speechFile(20, "\x10\0\0\0", 44100), 1100},
        {"codec 22,051", speechFile(20, "\x10\0\0\0", 44102), 1101},
        {"wave 22,050", sound_test::steady(0, 22050, 22050), 1100},
        {"wave 22,051", sound_test::steady(0, 22051, 22050), 1101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes copy = c.line;
        engine::SpeechSlot slot;
        engine::playSpeechLine(slot, sound, engine::isSpeechData(copy), {}, std::nullopt);
        EXPECT_TRUE(slot.timed);
        EXPECT_EQ(slot.end_time, c.end);
        EXPECT_TRUE(slot.image.empty());
    }
}

TEST(SpeechLine, PcmEightBitValues) {
    Bytes image = test_support::waveImage(1, 1, 22050, 1, 8, Bytes{0x80, 0x00, 0xFF});
    auto d = engine::decodeSpeechLine(engine::isSpeechData(image), {}, std::nullopt);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d->samples, (std::vector<std::int16_t>{0, -32768, 32512}));
}

TEST(SpeechLine, LevellingLowersALouderLineOnly) {
    const std::vector<std::int16_t> samples = tone(22050, 9000, 440, 22050);
    const float loudness = **engine::measureLoudness(samples, 1, 22050);
    Bytes image = sound_test::pcm16(samples, 1, 22050);
    const engine::SpeechData line = engine::isSpeechData(image);

    auto lowered = engine::decodeSpeechLine(line, {}, loudness - 10);
    ASSERT_TRUE(lowered.ok());
    const float factor = std::pow(10.0f, -0.5f);
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(lowered->samples[i], std::round(static_cast<float>(samples[i]) * factor)) << i;
    EXPECT_EQ(engine::decodeSpeechLine(line, {}, loudness + 5)->samples, samples);
    EXPECT_EQ(engine::decodeSpeechLine(line, {0, 0, 1}, loudness - 10)->samples, samples);
}

TEST(SpeechLine, CodecLinesAreSoftenedUnlessHardClipped) {
    // One pulse of +2 at a fixed gain near 21,000 through flat coefficients: about 42,000.
    Bytes payload;
    std::size_t bits = 0;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i, ++bits) {
            if (bits % 8 == 0) payload.push_back(0);
            payload.back() |= static_cast<std::uint8_t>(((v >> i) & 1) << (bits % 8));
        }
    };
    put(0, 1), put(0, 4), put(15, 4), put(63, 6);  // gains 128 x 1.103^i
    put(32, 6), put(0, 18);
    for (int i = 0; i < 8; ++i) put(16, 5);
    put(0, 8), put(0, 4), put(52, 6), put(3, 2);
    payload.resize(payload.size() + 64);  // the frame's silent rest
    Bytes file = speechFile(12, "CB\0\0", 2 * 432);
    file.insert(file.end(), payload.begin(), payload.end());
    const engine::SpeechData line = engine::isSpeechData(file);
    auto soft = engine::decodeSpeechLine(line, {}, std::nullopt);
    auto hard = engine::decodeSpeechLine(line, {1, 0, 0}, std::nullopt);
    ASSERT_TRUE(soft.ok() && hard.ok());
    EXPECT_EQ(soft->samples, *formats::decodeSpeech(payload, 2 * 432, formats::SpeechPeaks::soften));
    EXPECT_EQ(hard->samples, *formats::decodeSpeech(payload, 2 * 432, formats::SpeechPeaks::clamp));
    EXPECT_EQ(hard->samples[0], 32767);
    EXPECT_GT(soft->samples[0], 32000);
    EXPECT_LT(soft->samples[0], 32767);
    EXPECT_EQ(soft->rate, 22050u);
}

TEST(SpeechLine, PlaysOnTheSpeechVoiceAsAWaveImage) {
    Rig rig;
    ASSERT_TRUE(rig.sound.speech_voice);
    rig.sound.master = 100;
    rig.sound.speech = 90;
    Bytes file = speechFile(12, "CB\0\0", 0);
    engine::playSpeechLine(rig.slot, rig.sound, engine::isSpeechData(file), {}, std::nullopt);
    EXPECT_EQ(rig.slot.image.size(), 44u);  // an empty line is a header alone
    EXPECT_FALSE(rig.slot.timed);

    Bytes wave = sound_test::steady(1000, 4410, 22050);
    engine::playSpeechLine(rig.slot, rig.sound, engine::isSpeechData(wave), {}, std::nullopt);
    const std::uint32_t v = *rig.sound.speech_voice;
    EXPECT_EQ(rig.mixer.voiceState(v), engine::VoiceState::playing);
    EXPECT_EQ(rig.mixer.getVoiceVolume(v), 71u);  // 100 / 127 x 90 = 70.87
    auto image = formats::parseWave(rig.slot.image);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->sample_rate, 22050u);
    EXPECT_EQ(image->data.size(), 2u * 4410);
}

TEST(Loudness, MeasuresLikeTheBroadcastMeter) {
    auto sine = engine::measureLoudness(tone(48000 * 3, 32767, 1000, 48000), 1, 48000);
    ASSERT_TRUE(sine.ok() && sine->has_value());
    EXPECT_NEAR(**sine, -3.01, 0.05);

    const std::vector<std::int16_t> mono = tone(22050, 8000, 440, 22050);
    std::vector<std::int16_t> both;
    for (std::int16_t s : mono) both.insert(both.end(), {s, s});
    EXPECT_NEAR(**engine::measureLoudness(both, 2, 22050) - **engine::measureLoudness(mono, 1, 22050), 3.01, 0.01);
}

TEST(Loudness, UnmeasurableInputIsAbsent) {
    const std::vector<std::int16_t> silence(22050, 0), some(18, 1000);
    EXPECT_FALSE(engine::measureLoudness(silence, 1, 22050)->has_value());
    EXPECT_FALSE(engine::measureLoudness(some, 9, 22050)->has_value());
    EXPECT_FALSE(engine::measureLoudness(some, 1, 0)->has_value());
    EXPECT_FALSE(engine::measureLoudness(std::span(some).first(1), 2, 22050)->has_value());
    EXPECT_TRUE(engine::measureLoudness(some, 1, 5)->has_value());  // blocks of one frame
}

namespace {

formats::HogArchive speechArchive(std::initializer_list<std::pair<std::string, std::string>> members) {
    std::vector<formats::HogMemberToWrite> m;
    for (const auto& [name, text] : members) m.push_back({name, Bytes(text.begin(), text.end())});
    return *formats::openHogArchive(formats::memoryStorage(*formats::buildHogArchive(m)));
}

std::string text(const std::optional<Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "(absent)"; }

}  // namespace

TEST(SpeechLineLookup, TheStemOfAName) {
    struct Case { std::string_view name, stem; };
    const Case cases[] = {{"hud_012.ut", "hud_012"},          {"hud_012.utx", "hud_012"},
                          {"hud_012.ut.old", "hud_012"},      {"hud_012.UT", "hud_012.UT"},
                          {"a.b.ut", "a.b.ut"},                {"ms_speech\\enrbr_tag01.ut", "enrbr_tag01"},
                          {"sounds/hud_012.ut", "sounds/hud_012"}, {"\\hud_012.ut", "\\hud_012"}};
    for (const Case& c : cases) EXPECT_EQ(engine::speechLineStem(c.name), c.stem) << c.name;
    const std::string long_name = std::string(200, 'a') + ".ut";
    EXPECT_EQ(engine::speechLineStem(long_name).size(), 128u);
}

TEST(SpeechLineLookup, NamesFindTheArchiveMemberByItsStem) {
    const formats::HogArchive archive = speechArchive({{"hud_012", "archive"}});
    for (std::string_view name : {"hud_012.ut", "HUD_012", "sounds\\hud_012.ut"})
        EXPECT_EQ(text(engine::loadSpeechLine(nullptr, &archive, name)), "archive") << name;
    test_support::LogCapture log;
    EXPECT_FALSE(engine::loadSpeechLine(nullptr, &archive, "HUD_012.UT"));
    EXPECT_TRUE(log.contains("the line HUD_012.UT is not in ms_speech/msspeech.hog"));
}

TEST(SpeechLineLookup, ARecordingThenTheStemThenTheStemWithUtThenTheArchive) {
    test_support::TempFolder folder;
    FolderMods mods(folder);
    const formats::HogArchive archive = speechArchive({{"hud_012", "archive"}, {"empty", ""}});
    EXPECT_EQ(text(engine::loadSpeechLine(&mods, &archive, "hud_012.ut")), "archive");
    mods.add(folder, "hud_012.ut", "stem.ut");
    EXPECT_EQ(text(engine::loadSpeechLine(&mods, &archive, "hud_012.ut")), "stem.ut");
    mods.add(folder, "hud_012", "");
    EXPECT_EQ(text(engine::loadSpeechLine(&mods, &archive, "hud_012.ut")), "stem.ut");  // empty: passed over
    folder.write("hud_012", "stem");
    EXPECT_EQ(text(engine::loadSpeechLine(&mods, &archive, "hud_012.ut")), "stem");

    struct Recordings {
        static std::optional<Bytes> find(void* context, const formats::ModFileMap&, std::string_view stem) {
            if (!*static_cast<bool*>(context)) return std::nullopt;  // left out, or none
            return Bytes(stem.begin(), stem.end());
        }
    };
    bool has_recording = true;
    const engine::SpeechRecordings recordings{&Recordings::find, &has_recording};
    EXPECT_EQ(text(engine::loadSpeechLine(&mods, &archive, "hud_012.ut", recordings)), "hud_012");
    has_recording = false;
    EXPECT_EQ(text(engine::loadSpeechLine(&mods, &archive, "hud_012.ut", recordings)), "stem");

    test_support::LogCapture log;
    EXPECT_FALSE(engine::loadSpeechLine(&mods, &archive, "empty.ut"));
    EXPECT_TRUE(log.contains("the line empty is not in ms_speech/msspeech.hog"));
    const formats::HogArchive closed;
    EXPECT_FALSE(engine::loadSpeechLine(&mods, &closed, "missing.ut"));
    EXPECT_FALSE(log.contains("missing"));
}

TEST(SpeechLineLookup, AModFileThatCantBeReadEndsTheSearch) {
    test_support::TempFolder folder;
    FolderMods mods(folder);
    mods.add(folder, "hud_012", "x");
    std::filesystem::remove(folder.path() / "hud_012");
    const formats::HogArchive archive = speechArchive({{"hud_012", "archive"}});
    test_support::LogCapture log;
    EXPECT_FALSE(engine::loadSpeechLine(&mods, &archive, "hud_012.ut"));
    EXPECT_TRUE(log.contains("can't read the line hud_012: FileNotFound"));
}
