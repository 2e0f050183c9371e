#include <gtest/gtest.h>

#include "core/bytes.h"
#include "formats/wave.h"
#include "tool_test_support.h"

using namespace tool_test;

namespace {

core::Bytes pcmWave(std::uint32_t rate, std::uint16_t channels, std::uint32_t frames) {
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(36 + frames * 2 * channels);
    w.text("WAVEfmt ");
    w.u32(16);
    w.u16(1);
    w.u16(channels);
    w.u32(rate);
    w.u32(rate * 2 * channels);
    w.u16(static_cast<std::uint16_t>(2 * channels));
    w.u16(16);
    w.text("data");
    w.u32(frames * 2 * channels);
    w.fill(0, frames * 2 * channels);
    return w.take();
}

// ADPCM without a fact chunk: its length is not stated.
core::Bytes adpcmWave() {
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(0);
    w.text("WAVEfmt ");
    w.u32(20);
    w.u16(17);
    w.u16(1);
    w.u32(22050);
    w.u32(11100);
    w.u16(512);
    w.u16(4);
    w.u16(2);
    w.u16(1017);
    w.text("data");
    w.u32(4);
    w.fill(0, 4);
    return w.take();
}

core::Bytes bank(std::vector<core::Bytes> sounds, std::string_view version = "2.00") {
    core::ByteWriter w;
    w.text(version);
    w.u32(static_cast<std::uint32_t>(sounds.size()));
    std::uint32_t offset = 8 + static_cast<std::uint32_t>(sounds.size()) * 12;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        w.u32(offset);
        w.u32(static_cast<std::uint32_t>(sounds[i].size()));
        w.u32(static_cast<std::uint32_t>(i * 10));
        offset += static_cast<std::uint32_t>(sounds[i].size());
    }
    for (auto& s : sounds) w.bytes(s);
    return w.take();
}

}  // namespace

TEST(Wave, ParsesFormatAndLength) {
    auto wave = formats::parseWave(pcmWave(22050, 2, 100));
    ASSERT_TRUE(wave.ok());
    EXPECT_EQ(wave->channels, 2);
    EXPECT_EQ(wave->frames, 100u);
    auto adpcm = formats::parseWave(adpcmWave());
    ASSERT_TRUE(adpcm.ok());
    EXPECT_FALSE(adpcm->frames);
    EXPECT_EQ(adpcm->samples_per_block, 1017);
    EXPECT_EQ(formats::parseWave(core::asBytes("RIFF\0\0\0\0WAVE")).error(), Error::NotAWave);
    EXPECT_EQ(formats::parseWave(core::asBytes("RIFF\0\0\0\0WAVEfmt \x08\0\0\0abcdefgh")).error(), Error::NotAWave);
}

TEST(FatCommands, ListsTheGamesBanks) {
    TempFolder dir;
    std::vector<core::Bytes> sounds = {pcmWave(22050, 1, 27562), core::Bytes{'j', 'u', 'n', 'k'}, adpcmWave()};
    auto b = bank(sounds);
    writeFile(dir / "voices.fat", b);
    auto ls = runTool({"fat", "ls", dir / "voices.fat"});
    EXPECT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(ls.out, "3 sounds\n\n"
                      "   #    offset     bytes  priority  format      ch   rate  seconds\n"
                      "   0        44     55168         0  pcm          1  22050     1.25\n"
                      "   1     55212         4        10  not a WAVE file\n"
                      "   2     55216        52        20  ima_adpcm    1  22050         \n");

    // The 3D bank is known by its name in any case; entry 67 plays GUN01, entries 0 GUN10.
    std::vector<core::Bytes> many(68, pcmWave(11025, 1, 11025));
    std::filesystem::create_directories(dir.path() / "sub");
    writeFile(dir.path() / "sub" / "SMP3D.FAT", bank(many));
    auto three = runTool({"fat", "ls", dir / "sub/SMP3D.FAT"});
    EXPECT_EQ(three.status, 0);
    EXPECT_NE(three.out.find("  priority  format      ch   rate  seconds  3D sounds\n"), std::string::npos);
    EXPECT_NE(three.out.find("     1.00  GUN10\n"), std::string::npos);
    EXPECT_NE(three.out.find("     1.00  GUN01\n"), std::string::npos);
    EXPECT_NE(three.out.find("  65  "), std::string::npos);
    writeFile(dir / "smp3d.fat.bak", bank(many));
    EXPECT_EQ(runTool({"fat", "ls", dir / "smp3d.fat.bak"}).out.find("3D sounds"), std::string::npos);

    writeFile(dir / "empty.fat", bank({}));
    EXPECT_EQ(runTool({"fat", "ls", dir / "empty.fat"}).out,
              "0 sounds\n\n   #    offset     bytes  priority  format      ch   rate  seconds\n");
}

TEST(FatCommands, ExtractWritesEachSoundAsStored) {
    TempFolder dir;
    std::vector<core::Bytes> sounds = {pcmWave(22050, 1, 4), core::Bytes{'j', 'u', 'n', 'k'}};
    writeFile(dir / "smp3d.fat", bank(sounds));
    auto ex = runTool({"fat", "extract", dir / "smp3d.fat", dir / "out"});
    EXPECT_EQ(ex.status, 0) << ex.err;
    EXPECT_EQ(ex.out, "wrote 2 sounds to " + (dir / "out") + "\n");
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"smp3d_000.wav", "smp3d_001.wav"}));
    EXPECT_EQ(readFile(dir.path() / "out" / "smp3d_001.wav"), sounds[1]);

    writeFile(dir / "empty.fat", bank({}));
    EXPECT_EQ(runTool({"fat", "extract", dir / "empty.fat", dir / "e"}).out, "wrote 0 sounds to " + (dir / "e") + "\n");
}

TEST(FatCommands, FirstVersionBanks) {
    TempFolder dir;
    core::ByteWriter w;
    w.text("1.00");
    w.u32(2);
    for (std::uint32_t v : {48u, 0x7F000001u, 2u, 3u, 40u, 4u, 5u, 6u}) w.u32(v);  // the decoded count is 24 bits
    w.text("abcdefgh12345678");  // sound 1 at 40 (8 bytes), sound 0 at 48 (8 bytes)
    writeFile(dir / "c2.fat", w.data());
    auto ls = runTool({"fat", "ls", dir / "c2.fat"});
    EXPECT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(ls.out, "version 1.00, 2 sounds\n\n"
                      "   #    offset     bytes  priority   decoded  unknown\n"
                      "   0        48         8         2         1  03000000\n"
                      "   1        40         8         5         4  06000000\n");
    auto ex = runTool({"fat", "extract", dir / "c2.fat", dir / "out"});
    EXPECT_EQ(ex.out, "wrote 2 sounds to " + (dir / "out") + "\n"
                      "the sounds are as stored: their codec is unknown (docs/games/caldrith-2.md)\n");
    EXPECT_EQ(readFile(dir.path() / "out" / "c2_000.raw"), core::Bytes({'1', '2', '3', '4', '5', '6', '7', '8'}));
}

TEST(FatCommands, DamagedBanks) {
    TempFolder dir;
    auto good = bank({core::Bytes{1, 2, 3}});
    writeFile(dir / "exact.fat", good);
    EXPECT_EQ(runTool({"fat", "ls", dir / "exact.fat"}).status, 0);
    auto past = good;
    past[12] = 4;  // size one byte past the end
    writeFile(dir / "past.fat", past);
    EXPECT_EQ(runTool({"fat", "ls", dir / "past.fat"}).err, "error: BadEntry\n");
    writeFile(dir / "short.fat", core::asBytes("2.00"));
    EXPECT_EQ(runTool({"fat", "ls", dir / "short.fat"}).err, "error: NotABank\n");
    writeFile(dir / "v3.fat", core::asBytes(std::string_view("3.00\0\0\0\0", 8)));
    EXPECT_EQ(runTool({"fat", "ls", dir / "v3.fat"}).err, "error: NotABank\n");
    writeFile(dir / "trunc.fat", core::asBytes(std::string_view("2.00\x02\0\0\0", 8)));
    EXPECT_EQ(runTool({"fat", "extract", dir / "trunc.fat", dir / "o"}).err, "error: Truncated\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "o"));
}

TEST(FatCommands, SoundNumbersPastThreeDigits) {
    TempFolder dir;
    writeFile(dir / "big.fat", bank(std::vector<core::Bytes>(1001, core::Bytes{})));
    EXPECT_EQ(runTool({"fat", "extract", dir / "big.fat", dir / "out"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "big_1000.wav"));
}

TEST(FatCommands, FirstVersionSizesRunToTheNextLargerOffset) {
    // Offsets out of order, one shared by two sounds, and one at the very end of the file.
    TempFolder dir;
    const std::uint32_t offsets[] = {100, 88, 100, 94, 110};
    core::ByteWriter w;
    w.text("1.00");
    w.u32(5);
    for (std::uint32_t offset : offsets) {
        w.u32(offset);
        for (int k = 0; k < 3; ++k) w.u32(0);
    }
    w.text("abcdefghijklmnopqrstuv");  // bytes 88 to 109
    ASSERT_EQ(w.size(), 110u);
    writeFile(dir / "v1.fat", w.data());
    auto ls = runTool({"fat", "ls", dir / "v1.fat"});
    ASSERT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(ls.out, "version 1.00, 5 sounds\n\n"
                      "   #    offset     bytes  priority   decoded  unknown\n"
                      "   0       100        10         0         0  00000000\n"
                      "   1        88         6         0         0  00000000\n"
                      "   2       100        10         0         0  00000000\n"
                      "   3        94         6         0         0  00000000\n"
                      "   4       110         0         0         0  00000000\n");
    ASSERT_EQ(runTool({"fat", "extract", dir / "v1.fat", dir / "out"}).status, 0);
    auto bytesOf = [](std::string_view s) { return core::Bytes(s.begin(), s.end()); };
    EXPECT_EQ(readFile(dir.path() / "out" / "v1_001.raw"), bytesOf("abcdef"));
    EXPECT_EQ(readFile(dir.path() / "out" / "v1_003.raw"), bytesOf("ghijkl"));
    EXPECT_EQ(readFile(dir.path() / "out" / "v1_002.raw"), bytesOf("mnopqrstuv"));
    EXPECT_EQ(readFile(dir.path() / "out" / "v1_004.raw"), core::Bytes{});
}
