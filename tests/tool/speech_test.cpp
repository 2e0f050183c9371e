#include <gtest/gtest.h>

#include "core/bytes.h"
#include "tool/speech_codec.h"
#include "tool_test_support.h"

using namespace tool_test;

TEST(Speech, RecognisesSpeechFiles) {
    EXPECT_FALSE(tool::isSpeechFile(core::asBytes("xxxxCB97xxx")));
    EXPECT_TRUE(tool::isSpeechFile(core::asBytes("xxxxCB97xxxx")));
    EXPECT_TRUE(tool::isSpeechFile(core::asBytes("xxxxCB00xxxx")));
    EXPECT_FALSE(tool::isSpeechFile(core::asBytes("xxxxCB98xxxx")));
}

TEST(Speech, ScrambledPayloadsAndTheirLastEightBytes) {
    EXPECT_FALSE(tool::isScrambledSpeech(core::asBytes("xxxxCB97xxxxyyyyyyyy")));  // 20 bytes
    EXPECT_TRUE(tool::isScrambledSpeech(core::asBytes("xxxxCB97xxxxyyyyyyyyz")));  // 21 bytes
    EXPECT_FALSE(tool::isScrambledSpeech(core::asBytes("manxCB97xxxxyyyyyyyyzzzz")));
    EXPECT_FALSE(tool::isScrambledSpeech(core::asBytes("CBxxCB97xxxxyyyyyyyyzzzz")));
    core::Bytes file(21, 0);
    tool::unscrambleSpeech(file, {1, 2, 3, 4});
    core::Bytes expected(21, 0);
    expected[12] = 1;  // only offset 12: the last 8 bytes stay
    EXPECT_EQ(file, expected);
    core::Bytes longer(26, 0);
    tool::unscrambleSpeech(longer, {1, 2, 3, 4});
    EXPECT_EQ(core::Bytes(longer.begin() + 12, longer.begin() + 19), (core::Bytes{1, 2, 3, 4, 1, 2, 0}));
}

TEST(Speech, WaveHeader) {
    std::vector<std::int16_t> samples = {1, -1};
    auto wav = tool::speechWave(samples);
    ASSERT_EQ(wav.size(), 48u);
    EXPECT_EQ(core::asText(core::ByteSpan(wav).first(4)), "RIFF");
    EXPECT_EQ(*core::readU32le(wav, 4), 40u);
    EXPECT_EQ(*core::readU32le(wav, 24), 22050u);
    EXPECT_EQ(*core::readU32le(wav, 28), 44100u);
    EXPECT_EQ(*core::readU32le(wav, 40), 4u);
    EXPECT_EQ(wav[46], 0xFF);
    EXPECT_EQ(tool::speechWave({}).size(), 44u);
}

TEST(SpeechCommands, RefusesWhatIsNoSpeechFile) {
    TempDir dir;
    writeFile(dir / "short.ut", std::string_view("xxxxCB97xxx"));
    writeFile(dir / "other.ut", std::string_view("xxxxCB98xxxxxxxxxxxx"));
    for (const char* name : {"short.ut", "other.ut"}) {
        auto r = runTool({"speech", "decode", dir / name, dir / "out.wav"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "error: NotASpeechFile\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
    writeFile(dir / "line.ut", std::string_view("CBxxCB97xxxxpayload"));
    EXPECT_EQ(runTool({"speech", "decode", dir / "line.ut", dir / "out.wav"}).err, "error: NotBuiltYet\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
}
