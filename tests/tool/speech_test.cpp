#include <gtest/gtest.h>

#include "core/bytes.h"
#include "formats/speech_codec.h"
#include "tool_test_support.h"

using namespace tool_test;

TEST(SpeechCommands, RefusesWhatIsNoSpeechFile) {
    TempFolder dir;
    writeFile(dir / "short.ut", std::string_view("xxxxCB97xxx"));
    writeFile(dir / "other.ut", std::string_view("xxxxCB98xxxxxxxxxxxx"));
    for (const char* name : {"short.ut", "other.ut"}) {
        auto r = runTool({"speech", "decode", dir / name, dir / "out.wav"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "error: NotASpeechFile\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
    writeFile(dir / "line.ut", std::string_view("CBxxCB97xxxxpayload"));
    // "xxxx" declares about 2 GB of samples: refused before anything is allocated.
    EXPECT_EQ(runTool({"speech", "decode", dir / "line.ut", dir / "out.wav"}).err, "error: TooLarge\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
}

namespace {

// A HOG archive of the given members.
core::Bytes hog(const std::vector<std::pair<std::string, core::Bytes>>& members) {
    core::ByteWriter dir(core::Endian::big);
    std::uint32_t dir_size = 0;
    for (const auto& [name, data] : members) dir_size += 8 + static_cast<std::uint32_t>(name.size()) + 1;
    std::uint32_t offset = 16 + dir_size;
    for (const auto& [name, data] : members) {
        dir.u32(offset);
        dir.u32(static_cast<std::uint32_t>(data.size()));
        dir.text(name);
        dir.u8(0);
        offset += static_cast<std::uint32_t>(data.size());
    }
    core::ByteWriter w(core::Endian::big);
    w.text("BIGF");
    w.u32(offset);
    w.u32(static_cast<std::uint32_t>(members.size()));
    w.u32(16 + dir_size);
    w.bytes(dir.data());
    for (const auto& [name, data] : members) w.bytes(data);
    return w.take();
}

// A mono 16-bit WAV image of `frames` samples at `rate`.
core::Bytes wave(std::uint32_t rate, int frames) {
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(36 + 2 * std::uint32_t(frames));
    w.text("WAVEfmt ");
    w.u32(16);
    w.u16(1);
    w.u16(1);
    w.u32(rate);
    w.u32(rate * 2);
    w.u16(2);
    w.u16(16);
    w.text("data");
    w.u32(2 * std::uint32_t(frames));
    for (int i = 0; i < frames; ++i) w.i16(static_cast<std::int16_t>((i % 50) * 200 - 5000));
    return w.take();
}

}  // namespace

TEST(SpeechCommands, ExtractCountsMembersThatAreNoSpeech) {
    TempFolder dir;
    writeFile(dir / "a.hog", hog({{"README.TXT", core::Bytes{'h', 'i'}}}));
    auto r = runTool({"speech", "extract", dir / "a.hog", dir / "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote 0 lines to " + (dir / "out") + ", skipped 1 member that aren't speech files\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "out"));
    std::string_view line = "CBxxCB97xxxxdata";
    writeFile(dir / "b.hog", hog({{"A.TXT", core::Bytes{1}}, {"LINE01.UT", core::Bytes(line.begin(), line.end())}}));
    EXPECT_EQ(runTool({"speech", "extract", dir / "b.hog", dir / "out2"}).err, "error: TooLarge\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out2"));
    writeFile(dir / "c.hog", std::string_view("not an archive at all"));
    auto c = runTool({"speech", "extract", dir / "c.hog", dir / "out3"});
    EXPECT_EQ(c.err, "error: NotAHog\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out3"));
}

TEST(SpeechCommands, EncodeThenDecodeAndExtract) {
    TempFolder dir;
    writeFile(dir / "in.wav", wave(22050, 1000));
    auto enc = runTool({"speech", "encode", dir / "in.wav", dir / "line.ut"});
    ASSERT_EQ(enc.status, 0) << enc.err;
    const auto size = std::filesystem::file_size(dir.path() / "line.ut");
    EXPECT_EQ(enc.out, "wrote 1000 samples, 0.05 s, to " + (dir / "line.ut") + ", " + std::to_string(size) + " bytes\n");
    auto dec = runTool({"speech", "decode", dir / "line.ut", dir / "out.wav"});
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_EQ(dec.out, "wrote 1000 samples, 0.05 s, to " + (dir / "out.wav") + "\n");
    EXPECT_EQ(readFile(dir.path() / "out.wav").size(), 44u + 2000);

    writeFile(dir / "a.hog", hog({{"hud_001.ut", readFile(dir.path() / "line.ut")}, {"notes.txt", core::Bytes{1}}}));
    auto ex = runTool({"speech", "extract", dir / "a.hog", dir / "lines"});
    ASSERT_EQ(ex.status, 0) << ex.err;
    EXPECT_EQ(ex.out, "wrote 1 line to " + (dir / "lines") + ", skipped 1 member that aren't speech files\n");
    EXPECT_EQ(readFile(dir.path() / "lines" / "hud_001.ut.wav"), readFile(dir.path() / "out.wav"));

    writeFile(dir / "empty.wav", wave(22050, 0));
    auto e = runTool({"speech", "encode", dir / "empty.wav", dir / "empty.ut"});
    EXPECT_EQ(e.out, "wrote 0 samples, 0.00 s, to " + (dir / "empty.ut") + ", 14 bytes\n");
    writeFile(dir / "bad.wav", std::string_view("RIFF....WAVE"));
    EXPECT_EQ(runTool({"speech", "encode", dir / "bad.wav", dir / "bad.ut"}).err, "error: NotAWave\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.ut"));
}


// Lengths the stored data can't encode, cut lines and rates the codec isn't made for are refused
// before anything is written.
TEST(SpeechCommands, RefuseClaimsTheDataCantBackAndCutLines) {
    TempFolder dir;
    writeFile(dir / "in.wav", wave(22050, 1000));
    ASSERT_EQ(runTool({"speech", "encode", dir / "in.wav", dir / "line.ut"}).status, 0);
    core::Bytes whole = readFile(dir.path() / "line.ut");
    formats::scrambleSpeechPayload(whole);
    // Unscrambled and led by "CB", so that it reads as it is.
    whole[0] = 'C';
    whole[1] = 'B';
    core::Bytes cut(whole.begin(), whole.end() - 4);
    // 12 bytes that claim about 50 minutes of speech.
    core::ByteWriter claim;
    claim.text("CBxxCB00");
    claim.u32(128u << 20);
    writeFile(dir / "claim.ut", claim.data());
    writeFile(dir / "cut.ut", cut);
    writeFile(dir / "whole.ut", whole);
    for (const char* name : {"claim.ut", "cut.ut"}) {
        SCOPED_TRACE(name);
        auto r = runTool({"speech", "decode", dir / name, dir / "out.wav"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "error: Truncated\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
    }
    EXPECT_EQ(runTool({"speech", "decode", dir / "whole.ut", dir / "out.wav"}).status, 0);

    // One good line and one cut: nothing of the archive is written.
    writeFile(dir / "a.hog", hog({{"good.ut", whole}, {"cut.ut", cut}}));
    auto ex = runTool({"speech", "extract", dir / "a.hog", dir / "lines"});
    EXPECT_EQ(ex.status, 1);
    EXPECT_EQ(ex.err, "error: Truncated\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "lines"));
    writeFile(dir / "b.hog", hog({{"claim.ut", claim.data()}}));
    EXPECT_EQ(runTool({"speech", "extract", dir / "b.hog", dir / "lines"}).err, "error: Truncated\n");

    for (const std::uint32_t rate : {64u, 7999u, 192001u}) {
        SCOPED_TRACE(rate);
        writeFile(dir / "rate.wav", wave(rate, 1000));
        auto r = runTool({"speech", "encode", dir / "rate.wav", dir / "rate.ut"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "error: Unsupported\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "rate.ut"));
    }
    for (const std::uint32_t rate : {8000u, 192000u}) {
        writeFile(dir / "rate.wav", wave(rate, 1000));
        EXPECT_EQ(runTool({"speech", "encode", dir / "rate.wav", dir / "rate.ut"}).status, 0) << rate;
    }
}
