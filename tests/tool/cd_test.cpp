#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "disc_builder.h"
#include "tool/disc_walk.h"
#include "tool/listing.h"
#include "tool_test_support.h"

using namespace tool_test;

namespace {

core::Bytes text(std::string_view s) { return core::Bytes(s.begin(), s.end()); }

DiscNode sampleTree() {
    DiscNode root{"", true, {}, {}};
    DiscNode a{"A", true, {}, {}};
    DiscNode b{"B", true, {}, {}};
    b.children.push_back({"INNER.TXT;1", false, text("inner"), {}});
    a.children.push_back(b);
    a.children.push_back({"EMPTY.DAT;1", false, {}, {}});
    root.children.push_back(a);
    root.children.push_back({"README.TXT;1", false, text(std::string(3000, 'r')), {}});
    return root;
}

const char* sample_iso_listing =
    "            2001-03-07 09:05  A/\n"
    "            2001-03-07 09:05  A/B/\n"
    "         5  2001-03-07 09:05  A/B/INNER.TXT\n"
    "         0  2001-03-07 09:05  A/EMPTY.DAT\n"
    "      3000  2001-03-07 09:05  README.TXT\n";

// The sample volume moved to a later session's track starting at disc address `start`: the
// descriptor's and the directories' extents move with it; empty files keep their extent 0.
BuiltDisc shiftedToAddress(const BuiltDisc& iso, std::uint32_t start) {
    BuiltDisc shifted = iso;
    for (std::size_t i = 16; i < shifted.blocks.size(); ++i) {
        auto& b = shifted.blocks[i];
        if (i == 16) {
            core::Bytes copy(b.begin(), b.end());
            putU32Both(copy, 156 + 2, copy[158] + start);
            std::copy(copy.begin(), copy.end(), b.begin());
            continue;
        }
        if (b[0] == 34 && b[33] == 0) {
            core::Bytes copy(b.begin(), b.end());
            for (std::size_t pos = 0; pos < copy.size() && copy[pos] != 0; pos += copy[pos]) {
                std::uint32_t ext = copy[pos + 2] | copy[pos + 3] << 8;
                if (ext != 0) putU32Both(copy, pos + 2, ext + start);
            }
            std::copy(copy.begin(), copy.end(), b.begin());
        }
    }
    return shifted;
}

}  // namespace

TEST(CdCommands, InfoOfPlainAndJolietImages) {
    TempFolder dir;
    auto disc = buildIso(sampleTree());
    writeFile(dir / "a.iso", cookedImage(disc));
    auto info = runTool({"cd", "info", dir / "a.iso"});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out, "layout:     cooked (2048 byte sectors)\n"
                        "blocks:     40 (80.0KiB)\n"
                        "volume:     ORVESSA\n"
                        "namespace:  iso9660\n");
    writeFile(dir / "j.bin", rawImage(buildIso(sampleTree(), true, "DISC ONE")));
    auto joliet = runTool({"cd", "info", dir / "j.bin"});
    EXPECT_EQ(joliet.out, "layout:     raw (2352 byte sectors)\n"
                          "blocks:     40 (80.0KiB)\n"
                          "volume:     DISC ONE\n"
                          "namespace:  joliet\n");
}

TEST(CdCommands, ListsTheSameTreeInEveryLayout) {
    TempFolder dir;
    auto disc = buildIso(sampleTree());
    writeFile(dir / "cooked.iso", cookedImage(disc));
    writeFile(dir / "raw.bin", rawImage(disc));
    writeFile(dir / "xa.bin", rawImage(disc, true));
    writeFile(dir / "m2.img", mode2Image(disc));
    for (const char* name : {"cooked.iso", "raw.bin", "xa.bin"}) {
        SCOPED_TRACE(name);
        auto ls = runTool({"cd", "ls", dir / name});
        EXPECT_EQ(ls.status, 0);
        EXPECT_EQ(ls.out, sample_iso_listing);
    }
    // A bare Mode 2 image (no sync) is not recognised as a plain image: 2336 does not divide as 2048.
    auto m2 = runTool({"cd", "ls", dir / "m2.img"});
    EXPECT_EQ(m2.err, "error: NotADiscImage\n");
}

TEST(CdCommands, JolietNamesAreDecoded) {
    TempFolder dir;
    DiscNode root{"", true, {}, {}};
    root.children.push_back({"Mixed Case.txt;1", false, text("x"), {}});
    writeFile(dir / "j.iso", cookedImage(buildIso(root, true)));
    auto ls = runTool({"cd", "ls", dir / "j.iso"});
    EXPECT_EQ(ls.out, "         1  2001-03-07 09:05  Mixed Case.txt\n");
}

TEST(CdCommands, XdvdfsListsWithoutDates) {
    TempFolder dir;
    DiscNode root{"", true, {}, {}};
    DiscNode media{"media", true, {}, {}};
    media.children.push_back({"intro.xmv", false, text("movie"), {}});
    root.children.push_back({"default.xbe", false, text("exe!"), {}});
    root.children.push_back(media);
    root.children.push_back({"empty", true, {}, {}});
    writeFile(dir / "x.iso", cookedImage(buildXdvdfs(root)));
    auto info = runTool({"cd", "info", dir / "x.iso"});
    EXPECT_NE(info.out.find("filesystem: Xbox (XDVDFS)\n"), std::string::npos);
    auto ls = runTool({"cd", "ls", dir / "x.iso"});
    EXPECT_EQ(ls.status, 0);
    EXPECT_EQ(ls.out, "         4  default.xbe\n"
                      "            media/\n"
                      "         5  media/intro.xmv\n"
                      "            empty/\n");
    auto ex = runTool({"cd", "extract", dir / "x.iso", dir / "out"});
    EXPECT_EQ(ex.out, "extracted 2 files (9B) to " + (dir / "out") + "\n");
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"default.xbe", "empty/", "media/", "media/intro.xmv"}));
}

TEST(CdCommands, XdvdfsTreesThatLoopOrStopEarly) {
    TempFolder dir;
    DiscNode root{"", true, {}, {}};
    root.children.push_back({"a", false, text("1"), {}});
    root.children.push_back({"b", false, text("2"), {}});
    root.children.push_back({"c", false, text("3"), {}});
    auto disc = buildXdvdfs(root);
    auto rootSector = disc.blocks[32][20];
    // Records are 16 bytes apart: "c" at 32 gets a right link back to "b" at 16 (16 / 4 = 4), a loop.
    auto looped = disc;
    looped.blocks[rootSector][32 + 2] = 4;
    writeFile(dir / "loop.iso", cookedImage(looped));
    EXPECT_EQ(runTool({"cd", "ls", dir / "loop.iso"}).err, "error: CorruptDirectory\n");
    // A filler record halfway: only the records before it.
    auto filler = disc;
    std::fill(filler.blocks[rootSector].begin() + 16, filler.blocks[rootSector].begin() + 24, 0xFF);
    writeFile(dir / "filler.iso", cookedImage(filler));
    auto ls = runTool({"cd", "ls", dir / "filler.iso"});
    EXPECT_EQ(ls.status, 0);
    EXPECT_EQ(ls.out, "         1  a\n");
    // A name that climbs out of the folder.
    auto dots = disc;
    dots.blocks[rootSector][14] = '.';
    dots.blocks[rootSector][13] = 2;
    dots.blocks[rootSector][15] = '.';
    writeFile(dir / "dots.iso", cookedImage(dots));
    EXPECT_EQ(runTool({"cd", "ls", dir / "dots.iso"}).err, "error: CorruptDirectory\n");
}

TEST(CdCommands, ExtractCopiesFilesAndStreamedSectors) {
    TempFolder dir;
    DiscNode root = sampleTree();
    DiscNode movie{"MOVIE.STR;1", false, core::Bytes(5000, 7), {}};
    movie.form2 = true;
    root.children.push_back(movie);
    auto disc = buildIso(root);
    writeFile(dir / "raw.bin", rawImage(disc));
    std::filesystem::create_directories(dir.path() / "out");
    writeFile(dir.path() / "out" / "README.TXT", std::string_view("old"));
    writeFile(dir.path() / "out" / "keep.me", std::string_view("mine"));
    auto ex = runTool({"cd", "extract", dir / "raw.bin", dir / "out"});
    EXPECT_EQ(ex.status, 0) << ex.err;
    EXPECT_EQ(ex.out, "extracted 4 files (9.8KiB) to " + (dir / "out") + "\n"
                      "copied 1 file with streamed audio or video as whole 2336-byte Mode 2 sectors\n");
    EXPECT_EQ(listTree(dir.path() / "out"),
              (std::vector<std::string>{"A/", "A/B/", "A/B/INNER.TXT", "A/EMPTY.DAT", "MOVIE.STR", "README.TXT", "keep.me"}));
    EXPECT_EQ(readFile(dir.path() / "out" / "README.TXT"), core::Bytes(3000, 'r'));
    EXPECT_EQ(readFile(dir.path() / "out" / "A" / "B" / "INNER.TXT"), text("inner"));
    EXPECT_EQ(readFile(dir.path() / "out" / "keep.me"), text("mine"));
    auto movieBytes = readFile(dir.path() / "out" / "MOVIE.STR");
    ASSERT_EQ(movieBytes.size(), 3u * 2336);
    EXPECT_EQ(movieBytes[0], 0);     // the subheader's file number
    EXPECT_EQ(movieBytes[2], 0x20);  // submode: Form 2
    EXPECT_EQ(movieBytes[8], 7);     // data
}

TEST(CdCommands, ExtractOfAnEmptyImage) {
    TempFolder dir;
    writeFile(dir / "e.iso", cookedImage(buildIso(DiscNode{"", true, {}, {}})));
    auto ex = runTool({"cd", "extract", dir / "e.iso", dir / "deep/out"});
    EXPECT_EQ(ex.status, 0);
    EXPECT_EQ(ex.out, "extracted 0 files (0B) to " + (dir / "deep/out") + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "deep" / "out"));
    // An empty folder name would write into the current folder.
    ex = runTool({"cd", "extract", dir / "e.iso", ""});
    EXPECT_EQ(ex.status, 1);
    EXPECT_EQ(ex.err, "error: BadPathName\n");
}

TEST(CdCommands, NamesThatCannotBeFileNamesAreLeftOutOfExtract) {
    TempFolder dir;
    DiscNode root{"", true, {}, {}};
    DiscNode drive{"C:", true, {}, {}};
    drive.children.push_back({"X.TXT;1", false, text("x"), {}});
    root.children.push_back(drive);
    root.children.push_back({"BELL\x07.TXT;1", false, text("b"), {}});
    root.children.push_back({"OK.TXT;1", false, text("ok"), {}});
    writeFile(dir / "a.iso", cookedImage(buildIso(root)));
    auto ex = runTool({"cd", "extract", dir / "a.iso", dir / "out"});
    EXPECT_EQ(ex.status, 0);
    EXPECT_EQ(ex.out, "skipping C:: UnsafeName\nskipping BELL\\x07.TXT: UnsafeName\nextracted 1 file (2B) to " + (dir / "out") + "\n");
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"OK.TXT"}));

    DiscNode up{"", true, {}, {}};
    up.children.push_back({"..", true, {}, {}});
    writeFile(dir / "up.iso", cookedImage(buildIso(up)));
    EXPECT_EQ(runTool({"cd", "extract", dir / "up.iso", dir / "out2"}).err, "error: CorruptDirectory\n");
}

TEST(CdCommands, DamagedImagesAreRefusedByName) {
    TempFolder dir;
    auto disc = buildIso(sampleTree());
    auto cooked = cookedImage(disc);

    writeFile(dir / "short.iso", core::Bytes(11, 0));
    EXPECT_EQ(runTool({"cd", "info", dir / "short.iso"}).err, "error: NotADiscImage\n");
    writeFile(dir / "odd.iso", core::Bytes(cooked.begin(), cooked.end() - 1));
    EXPECT_EQ(runTool({"cd", "info", dir / "odd.iso"}).err, "error: NotADiscImage\n");
    writeFile(dir / "blank.iso", core::Bytes(40 * 2048, 0));
    EXPECT_EQ(runTool({"cd", "info", dir / "blank.iso"}).err, "error: NotIso9660\n");

    auto bigBlocks = cooked;
    bigBlocks[16 * 2048 + 129] = 0x10;  // 4096-byte logical blocks
    writeFile(dir / "bs.iso", bigBlocks);
    EXPECT_EQ(runTool({"cd", "info", dir / "bs.iso"}).err, "error: UnsupportedBlockSize\n");

    // The root's first child record pointing at the root itself: a directory cycle.
    auto cyclic = disc;
    std::uint32_t rootExtent = cyclic.blocks[16][158];
    auto& rootBlock = cyclic.blocks[rootExtent];
    std::size_t third = 34 + 34;  // after the self and parent records
    core::Bytes copy(rootBlock.begin(), rootBlock.end());
    putU32Both(copy, third + 2, rootExtent);
    std::copy(copy.begin(), copy.end(), rootBlock.begin());
    writeFile(dir / "cycle.iso", cookedImage(cyclic));
    auto cycle = runTool({"cd", "ls", dir / "cycle.iso"});
    EXPECT_EQ(cycle.status, 1);
    EXPECT_EQ(cycle.err, "error: CorruptDirectory\n");

    auto multi = disc;
    multi.blocks[rootExtent][third + 25] |= 0x80;
    writeFile(dir / "multi.iso", cookedImage(multi));
    EXPECT_EQ(runTool({"cd", "ls", dir / "multi.iso"}).err, "error: MultiExtentUnsupported\n");

    auto badRecord = disc;
    badRecord.blocks[rootExtent][third] = 20;  // shorter than 33
    writeFile(dir / "rec.iso", cookedImage(badRecord));
    EXPECT_EQ(runTool({"cd", "ls", dir / "rec.iso"}).err, "error: CorruptDirectory\n");

    // Block 32 a Form 2 sector: the file system test stops there.
    auto form2 = disc;
    form2.form2[32] = true;
    writeFile(dir / "f2.bin", rawImage(form2));
    EXPECT_EQ(runTool({"cd", "info", dir / "f2.bin"}).err, "error: NoLogicalBlock\n");

    auto raw = rawImage(disc);
    raw[17 * 2352 + 5] = 0;  // broken sync in a descriptor
    writeFile(dir / "sync.bin", raw);
    EXPECT_EQ(runTool({"cd", "info", dir / "sync.bin"}).err, "error: BadSync\n");

    EXPECT_EQ(runTool({"cd", "info", dir / "missing.iso"}).err, "error: FileNotFound\n");
}

TEST(CdCommands, ShortTracksAreIso9660) {
    TempFolder dir;
    auto disc = buildIso(DiscNode{"", true, {}, {}});
    disc.blocks.resize(20);
    disc.form2.resize(20);
    writeFile(dir / "s.iso", cookedImage(disc));
    auto info = runTool({"cd", "info", dir / "s.iso"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("namespace:  iso9660"), std::string::npos);
}

TEST(CdCommands, CdiImagesOpenTheirLastDataTrack) {
    TempFolder dir;
    // Session 1: an audio track; session 2: a data track at address 1000 holding the ISO.
    auto iso = buildIso(sampleTree());
    const BuiltDisc shifted = shiftedToAddress(iso, 1000);
    auto audio = core::Bytes(4 * 2352, 0);
    auto cdi = cdiImage({{{0, 2, 0, 2, audio}}, {{1, 0, 1000, 0, cookedImage(shifted)}}});
    writeFile(dir / "a.cdi", cdi);
    auto info = runTool({"cd", "info", dir / "a.cdi"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "layout:     cooked (2048 byte sectors)\n"
                        "blocks:     40 (80.0KiB)\n"
                        "first block: 1000, a track of a later session\n"
                        "volume:     ORVESSA\n"
                        "namespace:  iso9660\n");
    auto ls = runTool({"cd", "ls", dir / "a.cdi"});
    EXPECT_EQ(ls.out, sample_iso_listing);

    for (std::uint32_t version : {0x80000004u, 0x80000006u}) {
        auto v = cdiImage({{{2, 2, 0, 0, rawImage(iso)}}}, version);
        writeFile(dir / "v.cdi", v);
        auto r = runTool({"cd", "info", dir / "v.cdi"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, 38), "layout:     raw (2352 byte sectors)\nbl");
    }
    auto onlyAudio = cdiImage({{{0, 2, 0, 0, audio}}});
    writeFile(dir / "audio.cdi", onlyAudio);
    EXPECT_EQ(runTool({"cd", "info", dir / "audio.cdi"}).err, "error: NoDataTrack\n");
}

TEST(CdCommands, EmptyFilesOfALaterSessionRawTrackExtract) {
    // An empty file's extent 0 lies below the track's first address; it reads nothing, so it
    // must not end the extraction.
    TempFolder dir;
    const BuiltDisc shifted = shiftedToAddress(buildIso(sampleTree()), 1000);
    auto audio = core::Bytes(4 * 2352, 0);
    writeFile(dir / "raw.cdi", cdiImage({{{0, 2, 0, 2, audio}}, {{1, 2, 1000, 0, rawImage(shifted)}}}));
    auto r = runTool({"cd", "extract", dir / "raw.cdi", dir / "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "extracted 3 files (2.9KiB) to " + (dir / "out") + "\n");
    EXPECT_EQ(readFile(dir / "out/A/EMPTY.DAT").size(), 0u);
    EXPECT_EQ(readFile(dir / "out/A/B/INNER.TXT"), text("inner"));
}

TEST(CdCommands, ImagesMadeByXorriso) {
    if (std::system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "xorriso is not installed";
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "src" / "Data" / "Sub");
    writeFile(dir.path() / "src" / "Data" / "Sub" / "deep.bin", core::Bytes(70000, 3));
    writeFile(dir.path() / "src" / "Long File Name.txt", std::string_view("hello"));
    std::string cmd = "xorriso -as mkisofs -quiet -J -V GAMEDISC -o '" + (dir / "x.iso") + "' '" + (dir / "src") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto info = runTool({"cd", "info", dir / "x.iso"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("volume:     GAMEDISC\nnamespace:  joliet\n"), std::string::npos) << info.out;
    auto ex = runTool({"cd", "extract", dir / "x.iso", dir / "out"});
    EXPECT_EQ(ex.status, 0) << ex.err;
    EXPECT_EQ(listTree(dir.path() / "out"),
              (std::vector<std::string>{"Data/", "Data/Sub/", "Data/Sub/deep.bin", "Long File Name.txt"}));
    EXPECT_EQ(readFile(dir.path() / "out" / "Data" / "Sub" / "deep.bin"), core::Bytes(70000, 3));
}

TEST(ExtractNames, ClaimOutputNameAddsSuffixesBeforeTheExtension) {
    tool::OutputNameSet set;
    EXPECT_EQ(tool::claimOutputName(set, "readme.txt"), "readme.txt");
    EXPECT_EQ(tool::claimOutputName(set, "README.TXT"), "README~2.TXT");
    EXPECT_EQ(tool::claimOutputName(set, "Readme.txt"), "Readme~3.txt");
    EXPECT_EQ(tool::claimOutputName(set, "data"), "data");
    EXPECT_EQ(tool::claimOutputName(set, "DATA"), "DATA~2");
    EXPECT_EQ(tool::claimOutputName(set, "caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(tool::claimOutputName(set, "CAF\xc3\x89"), "CAF\xc3\x89");
    // A dot in a folder's name is no extension.
    EXPECT_EQ(tool::claimOutputName(set, "a.d/b"), "a.d/b");
    EXPECT_EQ(tool::claimOutputName(set, "A.D/B"), "A.D/B~2");
    EXPECT_EQ(tool::claimOutputName(set, "a.d/c.txt"), "a.d/c.txt");
    EXPECT_EQ(tool::claimOutputName(set, "A.D/C.TXT"), "A.D/C~2.TXT");
    EXPECT_EQ(set.suffixed, 5u);
}

TEST(ExtractNames, ByteSizesAndCounts) {
    EXPECT_EQ(tool::byteSize(0), "0B");
    EXPECT_EQ(tool::byteSize(512), "512B");
    EXPECT_EQ(tool::byteSize(1536), "1.5KiB");
    EXPECT_EQ(tool::byteSize(1048576), "1.0MiB");
    EXPECT_EQ(tool::byteSize(3355443), "3.2MiB");
    EXPECT_EQ(tool::countNoun(1, "file", "files"), "1 file");
    EXPECT_EQ(tool::countNoun(0, "file", "files"), "0 files");
}

TEST(CdCommands, AFileCutShortLeavesTheOldCopyAlone) {
    TempFolder dir;
    auto disc = buildIso(sampleTree());
    std::uint32_t rootExtent = disc.blocks[16][158];
    core::Bytes root(disc.blocks[rootExtent].begin(), disc.blocks[rootExtent].end());
    const std::size_t readme = 34 + 34 + 34;  // after the self, parent and A records
    ASSERT_EQ(root[readme + 33], 'R');
    putU32Both(root, readme + 2, 0);
    putU32Both(root, readme + 10, 100000);  // runs past the 40-block track after its first piece
    std::copy(root.begin(), root.end(), disc.blocks[rootExtent].begin());
    writeFile(dir / "cut.iso", cookedImage(disc));
    std::filesystem::create_directories(dir.path() / "out");
    writeFile(dir.path() / "out" / "README.TXT", std::string_view("old"));
    auto r = runTool({"cd", "extract", dir / "cut.iso", dir / "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: EndOfImage\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir.path() / "out" / "README.TXT"), text("old"));
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"A/", "A/B/", "A/B/INNER.TXT", "A/EMPTY.DAT", "README.TXT"}));
}

TEST(CdCommands, StreamedFilesOnMode2TracksAndMixedSectors) {
    TempFolder dir;
    DiscNode root{"", true, {}, {}};
    DiscNode movie{"MOVIE.STR;1", false, core::Bytes(4096, 9), {}};
    movie.form2 = true;
    root.children.push_back(movie);
    auto disc = buildIso(root);
    writeFile(dir / "m2.cdi", cdiImage({{{2, 1, 0, 0, mode2Image(disc)}}}));
    auto r = runTool({"cd", "extract", dir / "m2.cdi", dir / "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "extracted 1 file (4.6KiB) to " + (dir / "out") + "\n"
                     "copied 1 file with streamed audio or video as whole 2336-byte Mode 2 sectors\n");
    EXPECT_EQ(readFile(dir.path() / "out" / "MOVIE.STR").size(), 2u * 2336);

    // A Form 2 sector after a Mode 1 sector in one file: the whole-sector copy stops at the Mode 1 one.
    auto mixed = disc;
    std::uint32_t rootExtent = mixed.blocks[16][158];
    std::uint32_t movieExtent = mixed.blocks[rootExtent][68 + 2];
    mixed.form2[movieExtent] = false;
    writeFile(dir / "mixed.bin", rawImage(mixed));
    auto m = runTool({"cd", "extract", dir / "mixed.bin", dir / "out2"});
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.err, "error: NotMode2\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out2" / "MOVIE.STR"));
}

namespace {

// An XDVDFS image of `levels` directories, each in `blocks` blocks of its own and holding
// `records` 16-byte records chained by their right links: a subdirectory "d" first (the next
// level), then files "f". With `to_the_end`, each directory's size runs to the image's end.
core::Bytes nestedXdvdfs(std::uint32_t levels, std::uint32_t blocks, std::uint32_t records, bool to_the_end) {
    const std::uint32_t first = 33;
    core::Bytes image(static_cast<std::size_t>(first + levels * blocks) * 2048, 0);
    auto le = [&image](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::memcpy(&image[32 * 2048], "MICROSOFT*XBOX*MEDIA", 20);
    le(32 * 2048 + 20, first, 4);
    auto size = [&](std::uint32_t level) { return (to_the_end ? levels - level : 1) * blocks * 2048; };
    le(32 * 2048 + 24, size(0), 4);
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::size_t dir = static_cast<std::size_t>(first + level * blocks) * 2048;
        for (std::uint32_t i = 0; i < records; ++i) {
            const std::size_t r = dir + 16 * static_cast<std::size_t>(i);
            le(r + 2, i + 1 < records ? 4 * (i + 1) : 0, 2);
            const bool sub = i == 0 && level + 1 < levels;
            le(r + 4, sub ? first + (level + 1) * blocks : 0, 4);
            le(r + 8, sub ? size(level + 1) : 0, 4);
            image[r + 12] = sub ? 0x10 : 0x20;
            image[r + 13] = 1;
            image[r + 14] = sub ? 'd' : 'f';
        }
    }
    return image;
}

}  // namespace

TEST(CdCommands, WalksThatWouldHoldTooMuchAreRefused) {
    struct Case {
        const char* what;
        core::Bytes image;
    };
    const std::vector<Case> cases = {
        // Every directory spans the rest of the image, so each level would read it again.
        {"directories spanning the image", nestedXdvdfs(400, 1, 1, true)},
        // Directories of 16,384 entries, 17 levels deep.
        {"many entries on the way down", nestedXdvdfs(17, 128, 16384, false)},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "x.iso", c.image);
        for (const char* sub : {"ls", "extract"}) {
            auto r = std::string_view(sub) == "ls" ? runTool({"cd", "ls", dir / "x.iso"})
                                                   : runTool({"cd", "extract", dir / "x.iso", dir / "out"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "error: WalkTooLarge\n");
        }
    }
    // Within the bounds the same shapes list whole.
    writeFile(dir / "fits.iso", nestedXdvdfs(16, 128, 16384, false));
    auto fits = runTool({"cd", "ls", dir / "fits.iso"});
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(std::count(fits.out.begin(), fits.out.end(), '\n'), 16 * 16384);
}
