#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/bytes.h"
#include "formats/film.h"
#include "hxb_fixture.h"
#include "png_reader.h"
#include "tool/xbe.h"
#include "tool_test_support.h"
#include "xbe_fixture.h"

using namespace tool_test;
using core::Bytes;

namespace {

// A Duskfleet mission: the magic, 15 entries (offset, count, a byte, size) and a tail.
Bytes dkfMission(std::vector<std::tuple<int, std::uint32_t, std::uint16_t, std::uint8_t>> entries, std::size_t size = 124) {
    Bytes b(size, 0);
    b[0] = 0xAD, b[1] = 0xDE, b[2] = 0xAD, b[3] = 0xDE;
    for (auto [index, offset, count, size_byte] : entries) {
        const std::size_t at = 4 + index * 8;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(offset >> (8 * k));
        b[at + 4] = static_cast<std::uint8_t>(count);
        b[at + 5] = static_cast<std::uint8_t>(count >> 8);
        b[at + 7] = size_byte;
    }
    return b;
}

}  // namespace

TEST(DkfCommands, Sections) {
    TempFolder dir;
    writeFile(dir / "empty.msn", dkfMission({}));
    EXPECT_EQ(runTool({"dkf", "sections", dir / "empty.msn"}).out, "  #  count   size    offset  section\n");
    writeFile(dir / "m.msn", dkfMission({{9, 0x1A2B, 7, 3}, {13, 0x80, 2, 0}, {0, 0x7C, 1, 76}}));
    auto r = runTool({"dkf", "sections", dir / "m.msn"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "  #  count   size    offset  section\n"
                     "  0      1     76  0000007c  ships\n"
                     "  9      7      3  00001a2b  triggers, Orvessa's triggers\n"
                     " 13      2      0  00000080  section 13\n");
    Bytes short_mission = dkfMission({});
    short_mission.pop_back();
    writeFile(dir / "short.msn", short_mission);
    EXPECT_EQ(runTool({"dkf", "sections", dir / "short.msn"}).err, "error: NotAMission\n");
    Bytes wrong = dkfMission({});
    wrong[0] = 0;
    writeFile(dir / "wrong.msn", wrong);
    EXPECT_EQ(runTool({"dkf", "parts", dir / "wrong.msn"}).err, "error: NotAMission\n");
}

TEST(DkfCommands, MissionListingsRunOnTheGamesDirectory) {
    TempFolder dir;
    writeFile(dir / "m.msn", dkfMission({}));
    writeFile(dir / "bad.xbe", Bytes(300, 'x'));
    auto parts = runTool({"dkf", "parts", dir / "m.msn"});
    EXPECT_EQ(parts.status, 0) << parts.err;
    EXPECT_EQ(parts.out.substr(0, 33), "0 parts over 0 bytes of script\n\n ");
    EXPECT_EQ(runTool({"dkf", "triggers", dir / "m.msn"}).status, 0);
    // The mission is read before the executable.
    EXPECT_EQ(runTool({"dkf", "script", dir / "bad.xbe", dir / "bad.xbe"}).err, "error: NotAMission\n");
    EXPECT_EQ(runTool({"dkf", "script", dir / "m.msn", dir / "bad.xbe"}).err, "error: NotAnExecutable\n");
}

TEST(DkfCommands, LevelOfDetailIsCheckedOnTheCommandLine) {
    for (auto words : std::vector<std::vector<std::string>>{{"dkf", "gltf", "a.hxb", "m", "o.gltf", "--lod", "0"},
                                                            {"dkf", "gltf", "a.hxb", "m", "o.gltf", "--lod", "6"},
                                                            {"dkf", "gltf", "a.hxb", "m", "o.gltf", "--lod"},
                                                            {"dkf", "gltf", "a.hxb", "m", "o.gltf", "--level", "2"}}) {
        EXPECT_EQ(runTool(words).status, 2);
    }
}

TEST(DkfCommands, ListArchive) {
    TempFolder dir;
    writeFile(dir / "a.hxb", buildHxb({{"textures/hull.btga", textBytes("123456789")}, {"data/big.bin", Bytes(1000, 7), true}}));
    auto r = runTool({"dkf", "ls", dir / "a.hxb"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string packed = std::to_string(packHxbBlocks(Bytes(1000, 7)).size());
    EXPECT_EQ(r.out, "      size    stored  checksum  name\n"
                     "         9         -  340bc6d9  textures/hull.btga\n"
                     "      1000" + std::string(10 - packed.size(), ' ') + packed + "  " +
                         fmt::format("{:08x}", tool::hxbChecksum(Bytes(1000, 7))) + "  data/big.bin\n"
                     "2 files, 1 stored as they are\n");
    writeFile(dir / "one.hxb", buildHxb({{"x", textBytes("x")}}));
    EXPECT_EQ(runTool({"dkf", "ls", dir / "one.hxb"}).out.substr(37), "         1         -  7323e97c  x\n1 file, 1 stored as they are\n");
    writeFile(dir / "bad.hxb", Bytes(19, 0));
    EXPECT_EQ(runTool({"dkf", "ls", dir / "bad.hxb"}).err, "error: NotAnArchive\n");
}

TEST(DkfCommands, ExtractWritesEachNameOffsetOnce) {
    TempFolder dir;
    // Records 0, 3 and 5 share one name offset; 3 differs from 0, 5 is the same.
    writeFile(dir / "a.hxb", buildHxb({{"sub/x.txt", textBytes("first")},
                                       {"y.txt", textBytes("y")},
                                       {"Y.TXT", textBytes("other y")},
                                       {"", textBytes("changed"), false, 0},
                                       {"c:bad/z.txt", textBytes("z")},
                                       {"", textBytes("first"), false, 0}}));
    auto r = runTool({"dkf", "extract", dir / "a.hxb", dir / "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sub/x.txt: a later copy differs from the first, and is skipped\n"
                     "skipping c:bad/z.txt: UnsafeName\n"
                     "extracted 3 files (13B) to " + (dir / "out") + ", skipping 2 duplicates\n"
                     "1 file shared a name with an earlier one and got a ~N suffix\n");
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"Y~2.TXT", "sub/", "sub/x.txt", "y.txt"}));
    EXPECT_EQ(readFile(dir.path() / "out" / "sub" / "x.txt"), textBytes("first"));
    EXPECT_EQ(readFile(dir.path() / "out" / "Y~2.TXT"), textBytes("other y"));

    // Equal text at two offsets: both written, the later under a ~2 name.
    writeFile(dir / "twice.hxb", buildHxb({{"a/b.txt", textBytes("one")}, {"a/b.txt", textBytes("two")}}));
    auto twice = runTool({"dkf", "extract", dir / "twice.hxb", dir / "twice"});
    EXPECT_EQ(twice.out, "extracted 2 files (6B) to " + (dir / "twice") + "\n"
                         "1 file shared a name with an earlier one and got a ~N suffix\n");
    EXPECT_EQ(readFile(dir.path() / "twice" / "a" / "b~2.txt"), textBytes("two"));

    writeFile(dir / "empty.hxb", buildHxb({}));
    auto e = runTool({"dkf", "extract", dir / "empty.hxb", dir / "new/deep"});
    EXPECT_EQ(e.out, "extracted 0 files (0B) to " + (dir / "new/deep") + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "new" / "deep"));
    // An empty folder name would write into the current folder.
    for (const char* sub : {"extract", "textures"}) {
        auto none = runTool({"dkf", sub, dir / "a.hxb", ""});
        EXPECT_EQ(none.status, 1);
        EXPECT_EQ(none.err, "error: BadPathName\n");
    }

    writeFile(dir / "damaged.hxb", buildHxb({{"a", textBytes("a"), false, std::nullopt, 1}}));
    EXPECT_EQ(runTool({"dkf", "extract", dir / "damaged.hxb", dir / "d"}).err, "error: BadChecksum\n");
}

TEST(DkfCommands, Commands) {
    XbeBuilder x;
    std::vector<XbeRecord> records = {{"PrintShipName", {"ship"}, "prints a ship's name"}, {"Wait", {}, ""}, {"Jump", {"to", "if"}, "goes"}};
    for (int i = 3; i < 257; ++i) records.push_back({"C" + std::to_string(i), {}, ""});
    x.table(records);
    TempFolder dir;
    writeFile(dir / "default.xbe", x.build());
    auto r = runTool({"dkf", "commands", dir / "default.xbe"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 114), "0x00  PrintShipName: prints a ship's name\n"
                                    "        ship\n"
                                    "0x01  Wait\n"
                                    "0x02  Jump: goes\n"
                                    "        to\n"
                                    "        if\n"
                                    "0x03  C3\n");
    EXPECT_NE(r.out.find("0x0A  C10\n"), std::string::npos);
    EXPECT_NE(r.out.find("0x100  C256\n"), std::string::npos);
}

TEST(XbeCommandNames, RefusedExecutables) {
    auto read = [](Bytes b) { return tool::readXbeCommandNames(std::move(b)); };
    XbeBuilder good;
    good.table({{"PrintShipName", {}, ""}});
    Bytes b = good.build();
    EXPECT_EQ(read(Bytes(b.begin(), b.begin() + 291)).error(), Error::NotAnExecutable);
    Bytes lower = b;
    lower[0] = 'x';
    EXPECT_EQ(read(lower).error(), Error::NotAnExecutable);
    EXPECT_EQ(read(good.build(0)).error(), Error::NoCatalogue);

    XbeBuilder longer;
    const std::uint32_t name = longer.text("PrintShipNames");
    longer.align(4);
    longer.record(1, 0, name, {}, 0);
    EXPECT_EQ(read(longer.build()).error(), Error::NoCatalogue);

    XbeBuilder unaligned;
    const std::uint32_t n2 = unaligned.text("PrintShipName");
    unaligned.align(4, 2);
    unaligned.record(1, 0, n2, {}, 0);
    unaligned.data().resize(unaligned.data().size() + 116, 0);
    EXPECT_EQ(read(unaligned.build()).error(), Error::NoCatalogue);

    XbeBuilder nine;
    nine.table({{"PrintShipName", {}, ""}, {"Second", {}, ""}, {"Bad", {}, "", 9}});
    EXPECT_EQ(read(nine.build()).error(), Error::BadEntry);
}

TEST(XbeCommandNames, TextsAndAddresses) {
    XbeBuilder x;
    x.table({{"PrintShipName", {"a"}, std::string(256, 'd')}});
    auto table = tool::readXbeCommandNames(x.build());
    ASSERT_TRUE(table) << errorName(table.error());
    ASSERT_EQ(table->commands.size(), 1u);
    EXPECT_EQ(table->commands[0].description.size(), 256u);
    EXPECT_EQ(table->commands[0].arguments[0].name, "a");
    EXPECT_EQ(table->commands[0].arguments[0].value, 1u);

    XbeBuilder too_long;
    too_long.table({{"PrintShipName", {}, std::string(257, 'd')}});
    EXPECT_EQ(tool::readXbeCommandNames(too_long.build()).error(), Error::BadEntry);

    // An address in the headers region reads the file's start.
    const std::uint32_t in_headers = xbe_base + 0x300;
    const char text[] = "from the headers";
    XbeBuilder both;
    both.table({{"PrintShipName", {}, ""}});
    Bytes c = both.build();
    std::copy(text, text + sizeof text, c.begin() + 0x300);
    // The first record's description points into the headers region.
    const std::size_t record = xbe_headers + (c.size() - xbe_headers - 2 * 116);
    for (int k = 0; k < 4; ++k) c[record + 108 + k] = static_cast<std::uint8_t>(in_headers >> (8 * k));
    auto described = tool::readXbeCommandNames(c);
    ASSERT_TRUE(described) << errorName(described.error());
    EXPECT_EQ(described->commands[0].description, "from the headers");
    // A second section that claims the headers' addresses too: the headers still win.
    Bytes claimed = c;
    claimed[284] = 2;
    const std::uint32_t second[] = {0, xbe_base, 0x1000, xbe_headers, 0x1000};
    for (std::size_t i = 0; i < 5; ++i) {
        for (int k = 0; k < 4; ++k) claimed[0x200 + 56 + 4 * i + k] = static_cast<std::uint8_t>(second[i] >> (8 * k));
    }
    auto both_claim = tool::readXbeCommandNames(claimed);
    ASSERT_TRUE(both_claim) << errorName(both_claim.error());
    EXPECT_EQ(both_claim->commands[0].description, "from the headers");
}

namespace {

// A comms film: the 12-byte header, then a face film's chunks without their scrambling.
Bytes commsFilm(std::uint32_t frames, std::uint32_t stored_count) {
    std::vector<Bytes> pictures;
    for (std::uint32_t f = 0; f < frames; ++f) {
        Bytes rgba(8 * 4 * 4);
        for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * (f + 3));
        pictures.push_back(rgba);
    }
    std::vector<core::ByteSpan> spans(pictures.begin(), pictures.end());
    Bytes stream = *formats::encodeFaceFilm(8, 4, spans);
    for (std::size_t at = 0; at + 8 <= stream.size();) {
        const std::uint32_t size = *core::readU32le(stream, at + 4);
        formats::scrambleFilmChunk(std::span(stream).subspan(at, size));
        at += size;
    }
    core::ByteWriter w;
    w.text("VQ03");
    w.u16(8);
    w.u16(4);
    w.u32(stored_count);
    w.bytes(stream);
    return w.take();
}

struct Films {
    Bytes index, data;
};

Films films(const std::vector<Bytes>& list, std::optional<std::uint32_t> count = std::nullopt) {
    core::ByteWriter idx, data;
    idx.u32(count ? *count : static_cast<std::uint32_t>(list.size()));
    idx.u32(0);
    for (const Bytes& f : list) {
        idx.u32(static_cast<std::uint32_t>(data.size()));
        data.bytes(f);
    }
    return {idx.take(), data.take()};
}

}  // namespace

TEST(DkfCommands, FilmList) {
    TempFolder dir;
    Films f = films({commsFilm(2, 3), commsFilm(1, 1), commsFilm(1, 0), Bytes(5, 0)});
    // A last film whose offset is the data's length.
    f.index[0] = 5;
    f.index.insert(f.index.end(), {static_cast<std::uint8_t>(f.data.size()), static_cast<std::uint8_t>(f.data.size() >> 8), 0, 0});
    writeFile(dir / "video.idx", f.index);
    writeFile(dir / "videodata.dat", f.data);
    auto r = runTool({"dkf", "films", dir / "video.idx", dir / "videodata.dat"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::uint32_t at1 = static_cast<std::uint32_t>(commsFilm(2, 3).size());
    const std::uint32_t at2 = at1 + static_cast<std::uint32_t>(commsFilm(1, 1).size());
    const std::uint32_t at3 = at2 + static_cast<std::uint32_t>(commsFilm(1, 0).size());
    EXPECT_EQ(r.out, fmt::format("   #     offset  frames  size\n"
                                 "   0          0       2  8x4\n"
                                 "   1 {:>10}       0  8x4\n"
                                 "   2 {:>10}       0  8x4\n"
                                 "   3 {:>10}  not a film\n"
                                 "   4 {:>10}  not a film\n",
                                 at1, at2, at3, f.data.size()));
    Films three = films({commsFilm(1, 1), commsFilm(1, 1)}, 3);
    writeFile(dir / "three.idx", three.index);
    EXPECT_EQ(runTool({"dkf", "films", dir / "three.idx", dir / "videodata.dat"}).err, "error: NotAnIndex\n");
    writeFile(dir / "empty.idx", films({}).index);
    EXPECT_EQ(runTool({"dkf", "films", dir / "empty.idx", dir / "videodata.dat"}).out, "   #     offset  frames  size\n");
    auto none = runTool({"dkf", "film", dir / "empty.idx", dir / "videodata.dat", "all", dir / "none"});
    EXPECT_EQ(none.out, "wrote 0 frames of 0 films to " + (dir / "none") + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none"));
}

TEST(DkfCommands, FilmFrames) {
    TempFolder dir;
    std::vector<Bytes> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(commsFilm(i == 7 ? 3 : 1, 1));
    Films f = films(twelve);
    writeFile(dir / "video.idx", f.index);
    writeFile(dir / "videodata.dat", f.data);
    auto seven = runTool({"dkf", "film", dir / "video.idx", dir / "videodata.dat", "7", dir / "out"});
    ASSERT_EQ(seven.status, 0) << seven.err;
    EXPECT_EQ(seven.out, "wrote 3 frames of 1 film to " + (dir / "out") + "\n");
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"film_007_000.png", "film_007_001.png", "film_007_002.png"}));
    for (std::string which : {"12", "All", "x", "-1"}) {
        auto r = runTool({"dkf", "film", dir / "video.idx", dir / "videodata.dat", which, dir / "out"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "there is no film " + which + ": give a number from 0 to 11, or all\n");
        EXPECT_EQ(r.err, "error: NoSuchFilm\n");
    }
    auto all = runTool({"dkf", "film", dir / "video.idx", dir / "videodata.dat", "all", dir / "all"});
    EXPECT_EQ(all.out, "wrote 14 frames of 12 films to " + (dir / "all") + "\n");

    Films bad = films({commsFilm(1, 1), Bytes(12, 0)});
    writeFile(dir / "bad.idx", bad.index);
    writeFile(dir / "bad.dat", bad.data);
    auto r = runTool({"dkf", "film", dir / "bad.idx", dir / "bad.dat", "all", dir / "bad"});
    EXPECT_EQ(r.err, "error: NotAFilm\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "bad" / "film_000_000.png"));
}
