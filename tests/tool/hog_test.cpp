#include <gtest/gtest.h>

#include <filesystem>

#include "core/bytes.h"
#include "formats/refpack_pack.h"
#include "tool_test_support.h"

using namespace tool_test;
using core::Bytes;

namespace {

Bytes textOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes repeated(std::string_view s, int times) {
    Bytes b;
    for (int i = 0; i < times; ++i) b.insert(b.end(), s.begin(), s.end());
    return b;
}

}  // namespace

TEST(HogCommands, PackThenListAndExtractGivesTheFilesBack) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "src" / "sub");
    const Bytes text = repeated("the carrier launches its wing ", 200);
    writeFile(dir.path() / "src" / "readme.txt", text);
    writeFile(dir.path() / "src" / "B.BIN", Bytes{1});
    writeFile(dir.path() / "src" / "face.FM8", Bytes{0x10, 0xFB, 0, 0, 1, 0xFD, 0x41});
    writeFile(dir.path() / "src" / "sub" / "skipped.txt", textOf("not packed"));
    auto f = *formats::makeMatchFinder();
    const Bytes stream = *formats::refpackCompress(f, text, 10240);
    writeFile(dir.path() / "src" / "packed.dat", stream);

    auto pack = runTool({"hog", "pack", dir / "src", dir / "a.hog"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    const auto size = std::filesystem::file_size(dir.path() / "a.hog");
    EXPECT_EQ(pack.out.substr(0, 18), "packed 4 members (");
    EXPECT_NE(pack.out.find(") into " + (dir / "a.hog") + ": 1 compressed, 1 already compressed, 2 stored\n"), std::string::npos);
    EXPECT_NE(pack.out.find("(" + std::to_string(size) + "B)"), std::string::npos);

    auto ls = runTool({"hog", "ls", dir / "a.hog"});
    ASSERT_EQ(ls.status, 0) << ls.err;
    // Sorted by bytes: upper case first. The FM8 film is stored as it is, though it begins 10 FB.
    EXPECT_EQ(ls.out.substr(0, 38), "00000055          1          -  B.BIN\n");
    EXPECT_NE(ls.out.find("        1          -  B.BIN\n"), std::string::npos);
    EXPECT_NE(ls.out.find("        7          1  face.FM8\n"), std::string::npos);
    EXPECT_NE(ls.out.find("      6000  packed.dat\n"), std::string::npos);
    EXPECT_NE(ls.out.find("      6000  readme.txt\n"), std::string::npos);

    auto ex = runTool({"hog", "extract", dir / "a.hog", dir / "out"});
    ASSERT_EQ(ex.status, 0) << ex.err;
    EXPECT_EQ(readFile(dir.path() / "out" / "readme.txt"), text);
    EXPECT_EQ(readFile(dir.path() / "out" / "packed.dat"), text);
    EXPECT_EQ(readFile(dir.path() / "out" / "B.BIN"), Bytes{1});
    EXPECT_EQ(readFile(dir.path() / "out" / "face.FM8"), Bytes{0x41});
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"B.BIN", "face.FM8", "packed.dat", "readme.txt"}));

    auto raw = runTool({"hog", "extract", dir / "a.hog", dir / "raw", "--raw"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    // An empty folder name would write into the current folder, over its files of those names.
    auto none = runTool({"hog", "extract", dir / "a.hog", ""});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "error: BadPathName\n");
    EXPECT_EQ(readFile(dir.path() / "raw" / "packed.dat"), stream);
    EXPECT_NE(raw.out.find(", as stored) to "), std::string::npos);
}

TEST(HogCommands, InfoDescribesTheArchive) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "src");
    writeFile(dir.path() / "src" / "a.txt", repeated("abcdefgh", 192));  // 1536 bytes
    writeFile(dir.path() / "src" / "b.txt", textOf("xy"));
    ASSERT_EQ(runTool({"hog", "pack", dir / "src", dir / "a.hog"}).status, 0);
    auto r = runTool({"hog", "info", dir / "a.hog"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("members:      2\ndirectory:    28 bytes, members start at 00002c\ncontiguous:   true\n"
                         "compressed:   1 of 2 members (RefPack)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("uncompressed: 1.5KiB\n"), std::string::npos) << r.out;

    // A header that counts one entry more than the directory holds.
    Bytes bytes = readFile(dir.path() / "a.hog");
    bytes[11] = 3;
    writeFile(dir.path() / "filler.hog", bytes);
    auto f = runTool({"hog", "info", dir / "filler.hog"});
    EXPECT_NE(f.out.find("\n\nthe header counts 1 more entry, which the directory does not hold: trailing\n"
                         "filler left by the packer, past the last real member\n"),
              std::string::npos)
        << f.out;
    bytes[11] = 4;
    writeFile(dir.path() / "fillers.hog", bytes);
    auto two = runTool({"hog", "info", dir / "fillers.hog"});
    EXPECT_NE(two.out.find("\nuncompressed: 1.5KiB\n\nthe header counts 2 more entries, which the directory does not hold"),
              std::string::npos)
        << two.out;
}

TEST(HogCommands, NamesThatDifferOnlyInCaseGetASuffix) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "src");
    writeFile(dir.path() / "src" / "name.ext", textOf("one"));
    writeFile(dir.path() / "src" / "NAME.EXT", textOf("two"));
    ASSERT_EQ(runTool({"hog", "pack", dir / "src", dir / "a.hog", "--store", "--checksum"}).status, 0);
    auto r = runTool({"hog", "extract", dir / "a.hog", dir / "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "extracted 2 members (6B, decompressed) to " + (dir / "out") +
                         "\n1 member shared a name with an earlier one and got a ~N suffix\n");
    EXPECT_EQ(readFile(dir.path() / "out" / "NAME.EXT"), textOf("two"));
    EXPECT_EQ(readFile(dir.path() / "out" / "name~2.ext"), textOf("one"));
    const Bytes sum = readFile(dir.path() / "a.hog.sha256");
    ASSERT_EQ(sum.size(), 64u + 2 + 5 + 1);
    EXPECT_EQ(std::string(sum.begin() + 64, sum.end()), "  a.hog\n");
}

TEST(HogCommands, ChecksumIsTheArchivesSha256) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "one");
    writeFile(dir.path() / "one" / "a", textOf("x"));
    auto r = runTool({"hog", "pack", dir / "one", dir / "o.hog", "--store", "--checksum"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote " + (dir / "o.hog") + ".sha256\npacked 1 member (27B) into " + (dir / "o.hog") +
                         ": 0 compressed, 0 already compressed, 1 stored\n");
    // BIGF, size 27, count 1, first data offset 26; the member at 26, 1 byte, "a"; then its byte.
    EXPECT_EQ(readFile(dir.path() / "o.hog"), (Bytes{'B', 'I', 'G', 'F', 0, 0, 0, 27, 0, 0, 0, 1, 0, 0, 0, 26, 0, 0, 0, 26,
                                                     0, 0, 0, 1, 'a', 0, 'x'}));
    const Bytes sum = readFile(dir.path() / "o.hog.sha256");
    EXPECT_EQ(std::string(sum.begin(), sum.begin() + 64), "79d33fad137d284d115037e8d55040e1952f14619b488f83b0025d781c5b6a46");
}

TEST(HogCommands, AFolderWithNothingToPackIsRefused) {
    // The reader refuses an archive without a directory entry, so none is written.
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "empty");
    writeFile(dir / "e.hog", textOf("keep me"));
    auto empty = runTool({"hog", "pack", dir / "empty", dir / "e.hog", "--checksum"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "error: EmptyArchive\n");
    EXPECT_EQ(readFile(dir / "e.hog"), textOf("keep me"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "e.hog.sha256"));

    // Links are not followed, and each one left out is named.
    std::filesystem::create_directories(dir.path() / "links");
    writeFile(dir.path() / "target.txt", textOf("outside"));
    std::filesystem::create_symlink(dir.path() / "target.txt", dir.path() / "links" / "b.txt");
    std::filesystem::create_symlink(dir.path() / "empty", dir.path() / "links" / "a");
    auto links = runTool({"hog", "pack", dir / "links", dir / "l.hog"});
    EXPECT_EQ(links.status, 1);
    EXPECT_EQ(links.err, "a: a symbolic link, not packed\nb.txt: a symbolic link, not packed\nerror: EmptyArchive\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "l.hog"));

    writeFile(dir.path() / "links" / "c.txt", textOf("inside"));
    auto packed = runTool({"hog", "pack", dir / "links", dir / "l.hog"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.err, "a: a symbolic link, not packed\nb.txt: a symbolic link, not packed\n");
    auto ls = runTool({"hog", "ls", dir / "l.hog"});
    ASSERT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(ls.out, "0000001e          6          -  c.txt\n");
}

TEST(HogCommands, Errors) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "bad");
    writeFile(dir.path() / "bad" / "a:b", textOf("x"));
    auto bad = runTool({"hog", "pack", dir / "bad", dir / "b.hog"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "a:b: a member's name is a plain file name in printable ASCII\nerror: BadName\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.hog"));

    std::filesystem::create_directories(dir.path() / "unloadable");
    Bytes big(1300000);
    std::uint32_t x = 1;
    for (auto& b : big) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
    big[0] = 0x10;
    big[1] = 0xFB;
    writeFile(dir.path() / "unloadable" / "x.bin", big);
    writeFile(dir / "u.hog", textOf("keep me"));
    auto u = runTool({"hog", "pack", dir / "unloadable", dir / "u.hog"});
    EXPECT_EQ(u.err, "x.bin: begins 10 FB, so the game would expand it, and no stream of it loads\nerror: Unloadable\n");
    EXPECT_EQ(readFile(dir / "u.hog"), textOf("keep me"));

    writeFile(dir / "not.hog", textOf("this is no archive"));
    EXPECT_EQ(runTool({"hog", "info", dir / "not.hog"}).err, "error: NotAHog\n");
    EXPECT_EQ(runTool({"hog", "ls", dir / "missing.hog"}).err, "error: FileNotFound\n");
    EXPECT_EQ(runTool({"hog", "pack", dir / "nowhere", dir / "n.hog"}).err, "error: FileNotFound\n");

    // A member that begins 10 FB and does not expand stops extraction, but not --raw.
    std::filesystem::create_directories(dir.path() / "films");
    writeFile(dir.path() / "films" / "a.fm8", Bytes{0x10, 0xFB, 0, 0, 9, 0xFC});
    ASSERT_EQ(runTool({"hog", "pack", dir / "films", dir / "f.hog"}).status, 0);
    EXPECT_EQ(runTool({"hog", "extract", dir / "f.hog", dir / "fout"}).err, "error: SizeMismatch\n");
    EXPECT_EQ(runTool({"hog", "extract", dir / "f.hog", dir / "fraw", "--raw"}).status, 0);
}

TEST(HogCommands, AStreamNeedingTooMuchSlackGoesInExpanded) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "src");
    // Zeros compress to almost nothing, then noise grows: expanding in place needs more than
    // the game's 10,240 bytes of slack.
    Bytes content(1 << 20, 0);
    std::uint32_t x = 7;
    for (int i = 0; i < 1300000; ++i) content.push_back(static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16));
    auto f = *formats::makeMatchFinder();
    ASSERT_EQ(formats::refpackCompress(f, content, 10240).error(), Error::NotInPlace);
    writeFile(dir.path() / "src" / "level.dat", *formats::refpackCompress(f, content, formats::refpack_no_slack_limit));
    auto pack = runTool({"hog", "pack", dir / "src", dir / "a.hog"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_NE(pack.out.find(": 0 compressed, 0 already compressed, 1 stored\n"), std::string::npos) << pack.out;
    ASSERT_EQ(runTool({"hog", "extract", dir / "a.hog", dir / "out"}).status, 0);
    EXPECT_EQ(readFile(dir.path() / "out" / "level.dat"), content);
}
