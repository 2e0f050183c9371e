#include <gtest/gtest.h>

#include "../formats/mission_fixture.h"
#include "core/bytes.h"
#include "png_reader.h"
#include "tool_test_support.h"

using namespace tool_test;

namespace {

// A mission with every directory entry absent except those given (index, count, flags, offset).
core::Bytes mission(std::vector<std::tuple<int, std::uint16_t, std::uint8_t, std::uint32_t>> entries, core::Bytes tail = {}) {
    core::ByteWriter w;
    for (int i = 0; i < 128; ++i) {
        w.u16(0);
        w.u8(0);
        w.u8(0);
        w.u32(0xFFFF);
    }
    core::Bytes b = w.take();
    for (auto [index, count, flags, offset] : entries) {
        b[index * 8] = static_cast<std::uint8_t>(count);
        b[index * 8 + 1] = static_cast<std::uint8_t>(count >> 8);
        b[index * 8 + 3] = flags;
        for (int k = 0; k < 4; ++k) b[index * 8 + 4 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
    }
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

core::Bytes tim1x1() {
    core::ByteWriter w;
    w.u32(0x10);
    w.u32(2);
    w.u32(14);
    w.u16(0);
    w.u16(0);
    w.u16(1);
    w.u16(1);
    w.u16(0x7fff);
    return w.take();
}

core::Bytes model(bool depth, std::vector<std::pair<std::string, core::Bytes>> chunks, std::size_t stray = 0) {
    core::ByteWriter w;
    w.text("VARN");
    w.u32(0);
    if (depth) w.u32(3);
    for (auto& [id, data] : chunks) {
        w.text(id);
        w.u32(static_cast<std::uint32_t>(data.size()));
        w.bytes(data);
        if (data.size() % 2) w.u8(0);
    }
    w.fill(0, stray);
    w.patchU32(4, static_cast<std::uint32_t>(w.size()));
    return w.take();
}

}  // namespace

TEST(VarnCommands, Sections) {
    TempFolder dir;
    writeFile(dir / "empty.dat", mission({}));
    EXPECT_EQ(runTool({"varn", "sections", dir / "empty.dat"}).out, "  #  count  flags    offset  section\n");
    writeFile(dir / "m.dat", mission({{1, 12, 0x01, 1024}, {2, 3, 0, 0x500}, {3, 4, 0xab, 0x600}, {9, 2, 0, 0x700}}));
    auto r = runTool({"varn", "sections", dir / "m.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "  #  count  flags    offset  section\n"
                     "  1     12   0x01  00000400  strings, Orvessa's strings\n"
                     "  2      3   0x00  00000500  section 2\n"
                     "  3      4   0xab  00000600  ships\n"
                     "  9      2   0x00  00000700  parts, Orvessa's parts\n");
    writeFile(dir / "short.dat", core::Bytes(1023, 0));
    EXPECT_EQ(runTool({"varn", "sections", dir / "short.dat"}).err, "error: NotAMission\n");
}

TEST(VarnCommands, Strings) {
    TempFolder dir;
    writeFile(dir / "none.dat", mission({}));
    auto none = runTool({"varn", "strings", dir / "none.dat"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    std::string pool("Alpha\0Beta\0Cut off", 18);
    writeFile(dir / "m.dat", mission({{1, 100, 0, 1024}}, core::Bytes(pool.begin(), pool.end())));
    EXPECT_EQ(runTool({"varn", "strings", dir / "m.dat"}).out, "     0  Alpha\n     6  Beta\n");
}

// The sample mission of the dte tests moved behind a 128-entry directory, each of its sections at
// the index that stands for it: parts list as the dte command lists them.
TEST(VarnCommands, PartsAndScriptReadThroughTheGameDirectory) {
    TempFolder dir;
    const core::Bytes game = mission_fixture::buildMission(mission_fixture::sampleMission());
    writeFile(dir / "m.dte", game);
    core::Bytes varn = mission({}, game);
    const std::pair<int, int> moved[] = {{0, 1}, {4, 4}, {5, 6}, {6, 7}, {7, 8}, {8, 9}};
    for (auto [from, to] : moved) {
        std::copy_n(game.begin() + from * 8, 8, varn.begin() + to * 8);
        const std::uint32_t offset = mission_fixture::entryOffset(game, static_cast<std::size_t>(from));
        if (offset != 0xFFFF) mission_fixture::setEntry(varn, static_cast<std::size_t>(to), static_cast<std::uint16_t>(varn[to * 8] | varn[to * 8 + 1] << 8), offset + 1024);
    }
    writeFile(dir / "m.dat", varn);
    const tool_test::Run parts = runTool({"varn", "parts", dir / "m.dat"});
    EXPECT_EQ(parts.status, 0) << parts.err;
    EXPECT_EQ(parts.out, runTool({"dte", "parts", dir / "m.dte"}).out);
    // The script's routines and blocks are the same; its commands are written as numbers, as no
    // list of a sibling game's command names is at hand.
    const tool_test::Run script = runTool({"varn", "script", dir / "m.dat"});
    const tool_test::Run game_script = runTool({"dte", "script", dir / "m.dte"});
    EXPECT_EQ(script.status, 0) << script.err;
    EXPECT_EQ(script.out.substr(0, script.out.find('\n')), game_script.out.substr(0, game_script.out.find('\n')));
    EXPECT_NE(script.out, game_script.out);
    // A script section that runs past the file ends the listing before its first line.
    mission_fixture::setEntry(varn, 7, 0x7FFF, mission_fixture::entryOffset(varn, 7));
    writeFile(dir / "bad.dat", varn);
    const tool_test::Run bad = runTool({"varn", "parts", dir / "bad.dat"});
    EXPECT_EQ(bad.err, "error: Truncated\n");
    EXPECT_EQ(bad.out, "");
}

TEST(VarnCommands, Chunks) {
    TempFolder dir;
    writeFile(dir / "a.dat", model(true, {{"TIMS", tim1x1()}, {"ODDS", core::Bytes(3, 1)}, {"TIMS", core::Bytes(4, 0)}}));
    auto r = runTool({"varn", "chunks", dir / "a.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "depth 3\n"
                     "offset  id      bytes\n"
                     "    12  TIMS      22  1x1, direct15\n"
                     "    42  ODDS       3\n"
                     "    54  TIMS       4  NotATim\n");
    // Chunks from byte 8 when it reads as letters; an odd last chunk without its padding byte.
    auto noPad = model(false, {{"TIMS", tim1x1()}, {"LAST", core::Bytes(1, 9)}});
    noPad.pop_back();
    noPad[4] = static_cast<std::uint8_t>(noPad.size());
    writeFile(dir / "b.dat", noPad);
    auto b = runTool({"varn", "chunks", dir / "b.dat"});
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, "offset  id      bytes\n     8  TIMS      22  1x1, direct15\n    38  LAST       1\n");
    writeFile(dir / "stray.dat", model(false, {{"TIMS", tim1x1()}}, 3));
    auto stray = runTool({"varn", "chunks", dir / "stray.dat"});
    EXPECT_EQ(stray.status, 1);
    EXPECT_EQ(stray.out, "offset  id      bytes\n     8  TIMS      22  1x1, direct15\n");
    EXPECT_EQ(stray.err, "error: Truncated\n");
    writeFile(dir / "x.dat", std::string_view("VARX\x10\0\0\0", 8));
    EXPECT_EQ(runTool({"varn", "chunks", dir / "x.dat"}).err, "error: NotAModel\n");
    writeFile(dir / "big.dat", std::string_view("VARN\xff\0\0\0AAAA", 12));
    EXPECT_EQ(runTool({"varn", "chunks", dir / "big.dat"}).err, "error: Truncated\n");
}

TEST(VarnCommands, Textures) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "ships");
    writeFile(dir.path() / "ships" / "MODEL.DAT", model(false, {{"TIMS", tim1x1()}, {"MESH", core::Bytes(2, 0)}, {"TIMS", tim1x1()}}));
    auto r = runTool({"varn", "textures", dir / "ships/MODEL.DAT", dir / "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote 2 textures to " + (dir / "out") + "\n");
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"MODEL_0.png", "MODEL_1.png"}));
    auto png = decodePng(readFile(dir.path() / "out" / "MODEL_1.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->pixels, (std::vector<std::uint8_t>{255, 255, 255, 255}));

    writeFile(dir / ".hidden", model(false, {{"TIMS", tim1x1()}}));
    EXPECT_EQ(runTool({"varn", "textures", dir / ".hidden", dir / "h"}).status, 0);
    EXPECT_EQ(listTree(dir.path() / "h"), (std::vector<std::string>{".hidden_0.png"}));

    writeFile(dir / "bad.dat", model(false, {{"TIMS", core::Bytes(8, 0)}}));
    EXPECT_EQ(runTool({"varn", "textures", dir / "bad.dat", dir / "b"}).err, "error: NotATim\n");
}
