// Mods' recordings: found by stem and extension, opened by their containers, decoded through
// FFmpeg (tones made with Debian's encoders) or a counting double, and wrapped as WAVE images.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/sound/mod_recordings.h"
#include "engine/sound/movie_decoder.h"
#include "engine/sound/speech_line.h"
#include "folder_mods.h"
#include "formats/hog.h"
#include "formats/hog_write.h"
#include "formats/wave.h"
#include "support/log_capture.h"
#include "sound_test_support.h"
#include "support/temp_folder.h"

using core::Bytes;
using engine::RecordingKind;

namespace {

Bytes fixture(std::string_view name) {
    const std::string t = test_support::readText(std::filesystem::path(OBR_TEST_DATA) / "recordings" / name);
    EXPECT_FALSE(t.empty()) << name;
    return Bytes(t.begin(), t.end());
}

engine::ModRecordingFile recording(Bytes bytes, RecordingKind kind) { return {std::move(bytes), kind, true}; }

// Gives `frames` frames of `channels` for each packet handed to it, and counts what it opened and freed.
class CountingDecoder final : public engine::MovieDecoder {
public:
    std::size_t frames = 1000;
    std::uint8_t channels = 1;
    int opened = 0, freed = 0;
    std::vector<std::size_t> packets;

    Result<engine::AudioDecoder*> openTrackAudioDecoder(formats::TrackCodec, core::ByteSpan) override {
        ++opened;
        return reinterpret_cast<engine::AudioDecoder*>(&token_);
    }
    Result<void> sendAudioPacket(engine::AudioDecoder*, core::ByteSpan packet) override {
        packets.push_back(packet.size());
        pending_ = true;
        return {};
    }
    Result<bool> receiveAudioSamples(engine::AudioDecoder*, std::vector<std::int16_t>& samples) override {
        if (!pending_) return false;
        pending_ = false;
        samples.insert(samples.end(), frames * channels, 100);
        return true;
    }
    void freeMovieDecoder(engine::AudioDecoder*) override { ++freed; }

private:
    int token_ = 0;
    bool pending_ = false;
};

struct Page {
    std::uint32_t sequence;
    std::uint8_t type;
    std::int64_t granule;
    std::vector<Bytes> packets;  // each under 255 bytes
};

Bytes oggFile(const std::vector<Page>& pages) {
    Bytes out;
    for (const Page& p : pages) {
        core::ByteWriter w;
        w.text("OggS");
        w.u8(0);
        w.u8(p.type);
        w.u64(static_cast<std::uint64_t>(p.granule));
        w.u32(1);
        w.u32(p.sequence);
        w.u32(0);
        w.u8(static_cast<std::uint8_t>(p.packets.size()));
        for (const Bytes& b : p.packets) w.u8(static_cast<std::uint8_t>(b.size()));
        for (const Bytes& b : p.packets) w.bytes(b);
        Bytes page = w.take();
        const std::uint32_t crc = formats::oggChecksum(page);
        for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

Bytes opusHead(std::uint16_t pre_skip) {
    Bytes head(19, 0);
    std::copy_n("OpusHead", 8, head.begin());
    head[8] = 1;
    head[9] = 1;
    head[10] = static_cast<std::uint8_t>(pre_skip);
    head[11] = static_cast<std::uint8_t>(pre_skip >> 8);
    return head;
}

Bytes text(std::string_view t) { return Bytes(t.begin(), t.end()); }

}  // namespace

TEST(ModRecordings, EachFormatsToneDecodesToAWaveOfItsOwnRateAndLength) {
    const auto ffmpeg = engine::ffmpegMovieDecoder();
    struct Case { std::string_view file; RecordingKind kind; std::uint32_t rate; std::uint32_t min_frames, max_frames; };
    // 5,512 frames of 440 Hz at 22,050 Hz; Opus decodes at 48,000 Hz (11,999 frames by its last
    // granule position); MP3 keeps its encoder's delay and padding.
    const Case cases[] = {{"tone.flac", RecordingKind::flac, 22050, 5512, 5512},
                          {"tone.ogg", RecordingKind::ogg, 22050, 5512, 5512},
                          {"tone.opus", RecordingKind::opus, 48000, 11999, 11999},
                          {"tone.mp3", RecordingKind::mp3, 22050, 5512, 5512 + 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto wave = engine::decodeRecording(ffmpeg.get(), recording(fixture(c.file), c.kind), engine::no_recording_cap);
        ASSERT_TRUE(wave.ok()) << errorName(wave.error());
        const auto info = formats::parseWave(*wave);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(info->channels, 1);
        EXPECT_EQ(info->sample_rate, c.rate);
        const std::size_t frames = (wave->size() - 44) / 2;
        EXPECT_GE(frames, c.min_frames);
        EXPECT_LE(frames, c.max_frames);
        std::int32_t peak = 0;
        for (std::size_t i = 44; i + 1 < wave->size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<std::int32_t>(static_cast<std::int16_t>((*wave)[i] | (*wave)[i + 1] << 8))));
        EXPECT_GT(peak, 8000);
    }
}

TEST(ModRecordings, AnOpusStreamIsCutAtItsLastGranuleLessThePreSkip) {
    CountingDecoder decoder;
    decoder.frames = 20000;
    const Bytes file = oggFile({{0, 2, 0, {opusHead(312)}},
                                {1, 0, 0, {text("OpusTags")}},
                                {2, 0, 20312, {Bytes(10, 1)}},
                                {3, 4, 48312, {Bytes(10, 2), Bytes(10, 3)}}});
    auto wave = engine::decodeRecording(&decoder, recording(file, RecordingKind::opus), engine::no_recording_cap);
    ASSERT_TRUE(wave.ok());
    EXPECT_EQ(decoder.packets.size(), 3u);
    EXPECT_EQ((wave->size() - 44) / 2, 48000u);
    EXPECT_EQ(decoder.freed, 1);
}

TEST(ModRecordings, OverTheCapIsTooLargeWithNothingLeft) {
    CountingDecoder decoder;
    decoder.frames = 1152;
    Bytes frame(417, 0);
    frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90;
    Bytes file;
    for (int i = 0; i < 200; ++i) file.insert(file.end(), frame.begin(), frame.end());
    auto wave = engine::decodeRecording(&decoder, recording(file, RecordingKind::mp3), 100000);
    ASSERT_FALSE(wave.ok());
    EXPECT_EQ(wave.error(), Error::TooLarge);
    EXPECT_EQ(decoder.opened, 1);
    EXPECT_EQ(decoder.freed, 1);
    EXPECT_EQ(engine::decodeRecording(&decoder, recording(Bytes(200, 0), RecordingKind::wave), 100).error(),
              Error::TooLarge);
}

TEST(ModRecordings, WithoutDecodersOnlyWaveFilesPlay) {
    EXPECT_EQ(engine::decodeRecording(nullptr, recording(fixture("tone.flac"), RecordingKind::flac), 1000000).error(),
              Error::NoDecoder);
    EXPECT_EQ(engine::decodeRecording(nullptr, recording(text("RIFF...."), RecordingKind::wave), 1000000)->size(), 8u);
    test_support::LogCapture log;
    engine::warnRecordingLeftOut("hud_012", RecordingKind::flac, Error::NoDecoder);
    engine::warnRecordingLeftOut("hud_012", RecordingKind::opus, Error::BadHeaders);
    EXPECT_TRUE(log.contains("the recording hud_012.flac is left out: there's no decoder for it"));
    EXPECT_TRUE(log.contains("the recording hud_012.opus is left out: BadHeaders"));
}

TEST(ModRecordings, ExtensionsAreTriedInOrderWithinTheNamesRoom) {
    test_support::TempFolder folder;
    sound_test::FolderMods mods(folder);
    mods.add(folder, "line.ogg", "ogg");
    mods.add(folder, "line.wav", "wav");
    mods.add(folder, "quiet.wav", "");
    mods.add(folder, "quiet.mp3", "mp3");
    const std::string long_stem(129, 's');
    mods.add(folder, long_stem + ".flac", "flac");
    auto found = engine::loadModRecording(mods, "LINE");
    EXPECT_EQ(std::string(found.bytes.begin(), found.bytes.end()), "wav");
    EXPECT_EQ(found.kind, RecordingKind::wave);
    found = engine::loadModRecording(mods, "quiet");
    EXPECT_EQ(found.kind, RecordingKind::mp3);
    // "<stem>.wav" fits in 133 bytes, "<stem>.flac" does not, and nothing after it is tried.
    EXPECT_FALSE(engine::loadModRecording(mods, long_stem).found);
    mods.add(folder, long_stem + ".wav", "wav");
    EXPECT_TRUE(engine::loadModRecording(mods, long_stem).found);
    // A file that can't be read ends the search.
    mods.addMissing("gone.wav");
    mods.add(folder, "gone.ogg", "ogg");
    test_support::LogCapture log;
    EXPECT_FALSE(engine::loadModRecording(mods, "gone").found);
    EXPECT_TRUE(log.contains("can't read the recording gone.wav: "));
}

TEST(ModRecordings, HeadersTellTheCodecRateAndLengthWithoutDecoding) {
    struct Case { std::string_view file; formats::TrackCodec codec; std::uint32_t rate; std::uint64_t frames; };
    // MPEG-2 Layer III frames hold 576 frames each, the encoder's delay and padding included.
    const Case cases[] = {{"tone.flac", formats::TrackCodec::flac, 22050, 5512},
                          {"tone.ogg", formats::TrackCodec::vorbis, 22050, 5512},
                          {"tone.opus", formats::TrackCodec::opus, 48000, 11999},
                          {"tone.mp3", formats::TrackCodec::mp3, 22050, 576 * 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto info = formats::readRecordingInfo(fixture(c.file));
        ASSERT_TRUE(info.ok()) << errorName(info.error());
        EXPECT_EQ(info->codec, c.codec);
        EXPECT_EQ(info->sample_rate, c.rate);
        EXPECT_EQ(info->channels, 1);
        EXPECT_EQ(info->frames, c.frames);
    }
}

TEST(ModRecordings, ALineFindsARecordingFirstAndFallsThroughOneThatCantPlay) {
    test_support::TempFolder folder;
    sound_test::FolderMods mods(folder);
    mods.add(folder, "hud_012.flac", "not flac at all");
    mods.add(folder, "hud_013.opus", fixture("tone.opus"));
    // A FLAC header that promises 2^35 frames: more than 64 MiB once decoded.
    Bytes huge = fixture("tone.flac");
    huge[21] = static_cast<std::uint8_t>((huge[21] & 0xF0) | 0x08);
    mods.add(folder, "hud_014.flac", huge);
    std::vector<formats::HogMemberToWrite> members{{"hud_012", text("archive")}, {"hud_013", text("archive")},
                                                   {"hud_014", text("archive")}};
    const formats::HogArchive archive = *formats::openHogArchive(formats::memoryStorage(*formats::buildHogArchive(members)));
    const auto ffmpeg = engine::ffmpegMovieDecoder();
    const engine::SpeechRecordings recordings = engine::speechRecordings(ffmpeg.get());
    test_support::LogCapture log;
    EXPECT_EQ(engine::loadSpeechLine(&mods, &archive, "hud_012.ut", recordings), text("archive"));
    EXPECT_TRUE(log.contains("the recording hud_012.flac is left out: NotFlac"));
    EXPECT_EQ(engine::loadSpeechLine(&mods, &archive, "hud_014.ut", recordings), text("archive"));
    EXPECT_TRUE(log.contains("the recording hud_014.flac is left out: TooLarge"));
    EXPECT_EQ(engine::loadSpeechLine(&mods, &archive, "hud_013.ut", engine::speechRecordings(nullptr)), text("archive"));
    EXPECT_TRUE(log.contains("the recording hud_013.opus is left out: there's no decoder for it"));

    // Found as it is stored: its header gives the line's length, and it decodes when it plays.
    auto recorded = engine::loadSpeechLine(&mods, &archive, "hud_013.ut", recordings);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(*recorded, fixture("tone.opus"));
    const engine::SpeechData line = engine::isSpeechData(*recorded);
    ASSERT_TRUE(line.valid);
    EXPECT_EQ(line.kind, engine::SpeechKind::recording);
    EXPECT_EQ(engine::speechLineHundredths(line), 25u);
    EXPECT_EQ(engine::decodeSpeechLine(line, {}, std::nullopt).error(), Error::NoDecoder);
    const auto decoded = engine::decodeSpeechLine(line, {}, std::nullopt, ffmpeg.get());
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->rate, 48000u);
    EXPECT_EQ(decoded->samples.size(), 11999u);

    sound_test::MixerRig rig(2);
    rig.sound.decoders = ffmpeg.get();
    engine::claimSpeechVoice(rig.sound);
    engine::SpeechSlot slot;
    engine::playSpeechLine(slot, rig.sound, line, {}, std::nullopt);
    EXPECT_EQ(formats::parseWave(slot.image)->sample_rate, 48000u);
    EXPECT_EQ(rig.mixer.voiceState(*rig.sound.speech_voice), engine::VoiceState::playing);
}
