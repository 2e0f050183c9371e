#include "mods/mod_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/files.h"
#include "mods_fixtures.h"

using namespace mods;
using namespace modtest;

namespace {

const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');

std::string digestText(const std::variant<Sha256Digest, std::string_view>& found) {
    if (const auto* reason = std::get_if<std::string_view>(&found)) return std::string(*reason);
    return hex(std::get<Sha256Digest>(found));
}

// Scans `name` in the folder `where`, as the loader does.
struct Scanner {
    formats::Folder folder;
    fs::path path;
    explicit Scanner(const fs::path& where) : folder(*formats::Folder::open(where.string())), path(where) {}
    std::optional<Mod> scan(std::string_view name, bool enabled = true, bool installed = false) {
        auto kind = entryKindFollowingLinks(folder, name);
        EXPECT_TRUE(kind.ok());
        auto mod = scanModSource(HoldingFolder{folder, path}, name, kind.ok() ? *kind : EntryKind::other, enabled,
                                 installed);
        EXPECT_TRUE(mod.ok());
        return mod.ok() ? std::move(*mod) : std::nullopt;
    }
};

std::vector<std::string> fileNames(const formats::ModSource& s) {
    if (s.kind == formats::ModSource::Kind::folder) return s.file_names;
    std::vector<std::string> names;
    for (const auto& e : s.archive.entries) names.push_back(e.name);
    return names;
}

}  // namespace

TEST(HashFile, GivesTheSha256OfTheWholeFile) {
    TempFolder dir;
    dir.write("abc", "abc");
    EXPECT_EQ(sha256Of(dir.path() / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    dir.write("empty", "");
    EXPECT_EQ(sha256Of(dir.path() / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Larger than one block of 1 MiB.
    dir.write("big", std::string(1024 * 1024 + 3, 'x'));
    EXPECT_EQ(sha256Of(dir.path() / "big").size(), 64u);
}

TEST(ChecksumFile, FindsTheArchivesDigest) {
    struct Case {
        std::string what;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"one line naming it", digest_a + "  m.hog\n", digest_a},
        {"binary mode star", digest_a + " *m.hog\n", digest_a},
        {"name in any case, upper-case digits", std::string(64, 'A') + "  M.HOG\r\n", digest_a},
        {"a folder path counts by its base name", digest_a + "  some/dir\\m.hog", digest_a},
        {"the line naming it wins", digest_a + "  x.hog\n\n" + digest_b + "  m.hog\n", digest_b},
        {"one line naming another file still checks", digest_b + "  renamed.hog\n", digest_b},
        {"two lines naming neither", digest_a + "  x.hog\n" + digest_b + "  y.hog\n", "it has no checksum for the archive"},
        {"empty file", "", "it has no checksum for the archive"},
        {"64 digits and no name", digest_a + "\n", "it isn't a checksum file"},
        {"64 digits, two blanks, no name", digest_a + "  \n", "it isn't a checksum file"},
        {"not hexadecimal", std::string(63, 'a') + "g  m.hog\n", "it isn't a checksum file"},
        {"no blank after the digits", digest_a + "x m.hog\n", "it isn't a checksum file"},
        {"a bad line ends it", "hello\n" + digest_a + "  m.hog\n", "it isn't a checksum file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(digestText(findArchiveDigest(c.text, "m.hog")), c.expected);
    }
}

TEST(HogFileName, NeedsHogAfterSomething) {
    EXPECT_TRUE(isHogFileName("m.hog"));
    EXPECT_TRUE(isHogFileName("dir/M.HoG"));
    EXPECT_TRUE(isHogFileName("dir\\m.hog\\"));
    EXPECT_FALSE(isHogFileName(".hog"));
    EXPECT_FALSE(isHogFileName("m.hog.sha256"));
    EXPECT_FALSE(isHogFileName("mhog"));
}

class ModScan : public ::testing::Test {
protected:
    TempFolder dir;
    LogCapture log;
    void archiveWithChecksum(const std::string& checksum_name) {
        dir.write("m.hog", fixtures::buildHog({{"ships.shp", bytesOf("ship")}}));
        dir.write(checksum_name, sha256Of(dir.path() / "m.hog") + "  m.hog\n");
    }
};

TEST_F(ModScan, ArchiveMatchingItsChecksumIsVerified) {
    archiveWithChecksum("M.HOG.SHA256");
    auto mod = Scanner(dir.path()).scan("m.hog");
    ASSERT_TRUE(mod);
    EXPECT_EQ(mod->check.status, CheckStatus::verified);
    EXPECT_TRUE(log.hasLine("info(mods): m.hog matches M.HOG.SHA256"));
    EXPECT_EQ(fileNames(mod->source), std::vector<std::string>{"ships.shp"});
}

TEST_F(ModScan, ChangedArchiveFailsItsCheckButIsStillOpened) {
    archiveWithChecksum("m.hog.sha256");
    std::string bytes = test_support::readText(dir.path() / "m.hog");
    bytes.back() ^= 1;
    dir.write("m.hog", bytes);
    auto mod = Scanner(dir.path()).scan("m.hog");
    ASSERT_TRUE(mod);
    EXPECT_EQ(mod->check.status, CheckStatus::failed);
    EXPECT_EQ(mod->check.reason, "the archive is damaged, or isn't the one it was made for");
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod m.hog: checking m.hog.sha256 failed: the archive is damaged, "
                            "or isn't the one it was made for"));
    EXPECT_EQ(mod->source.kind, formats::ModSource::Kind::archive);
}

TEST_F(ModScan, WhenArchivesAreChecked) {
    dir.write("m.hog", fixtures::buildHog({{"a", bytesOf("a")}}));
    // Copied by hand without a checksum file: no check.
    EXPECT_EQ(Scanner(dir.path()).scan("m.hog")->check.status, CheckStatus::none);
    // Installed by the mods screen, which always brings one: its absence fails.
    auto installed = Scanner(dir.path()).scan("m.hog", true, true);
    EXPECT_EQ(installed->check.status, CheckStatus::failed);
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod m.hog: GET MODS installed it, but its checksum file is missing"));
    // Turned off: never checked, even against a wrong checksum.
    dir.write("m.hog.sha256", digest_a + "  m.hog\n");
    EXPECT_EQ(Scanner(dir.path()).scan("m.hog", false, true)->check.status, CheckStatus::none);
}

TEST_F(ModScan, ChecksumFileOver64KiBIsRefused) {
    dir.write("m.hog", fixtures::buildHog({{"a", bytesOf("a")}}));
    dir.write("m.hog.sha256", sha256Of(dir.path() / "m.hog") + "  m.hog\n" + std::string(64 * 1024, '\n'));
    auto mod = Scanner(dir.path()).scan("m.hog");
    EXPECT_EQ(mod->check.status, CheckStatus::failed);
    EXPECT_EQ(mod->check.reason, "StreamTooLong");
}

TEST_F(ModScan, ChecksumFileOfExactly64KiBIsRead) {
    dir.write("m.hog", fixtures::buildHog({{"a", bytesOf("a")}}));
    std::string text = sha256Of(dir.path() / "m.hog") + "  m.hog\n";
    text += std::string(64 * 1024 - text.size(), '\n');
    dir.write("m.hog.sha256", text);
    EXPECT_EQ(Scanner(dir.path()).scan("m.hog")->check.status, CheckStatus::verified);
}

TEST_F(ModScan, FolderModKeepsPlainFilesDirectlyInItInByteOrder) {
    fs::create_directories(dir.path() / "f/textures");
    dir.write("f/Ünïcode.png", "x");
    dir.write("f/readme.txt", "x");
    dir.write("f/b.tga", "x");
    dir.write("f/Z.tga", "x");
    dir.write("f/.hidden", "x");
    dir.write("f/MOD.INI", "[Mod]\nName=F\n");
    auto mod = Scanner(dir.path()).scan("f");
    ASSERT_TRUE(mod);
    EXPECT_EQ(mod->source.kind, formats::ModSource::Kind::folder);
    EXPECT_EQ(fileNames(mod->source), (std::vector<std::string>{"MOD.INI", "Z.tga", "b.tga", "readme.txt"}));
    EXPECT_EQ(mod->mod_ini, "[Mod]\nName=F\n");
    EXPECT_EQ(mod->check.status, CheckStatus::none);
    EXPECT_TRUE(log.hasLine("warning(mods): skipping f/textures: a mod's files must be directly in its folder"));
    EXPECT_TRUE(log.hasLine("warning(mods): skipping f/Ünïcode.png: file names must be plain names in printable ASCII, "
                            "like archive member names"));
}

TEST_F(ModScan, ArchiveNamingAMemberOutsideItIsRefused) {
    for (const char* member : {"..", "..\\evil.tga", "c:drive.tga", "/abs.tga"}) {
        SCOPED_TRACE(member);
        dir.write("m.hog", fixtures::buildHog({{"ok.tga", bytesOf("1")}, {member, bytesOf("2")}}));
        EXPECT_FALSE(Scanner(dir.path()).scan("m.hog"));
        EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod m.hog: BadMemberName"));
    }
}

TEST_F(ModScan, PackedModIniIsUnpacked) {
    const Bytes text = bytesOf("[Mod]\nName=Packed\n");
    dir.write("m.hog", fixtures::buildHog({{"Mod.Ini", fixtures::packRefPackLiterals(text)}}));
    EXPECT_EQ(Scanner(dir.path()).scan("m.hog")->mod_ini, "[Mod]\nName=Packed\n");
}

// A mod.ini of 1 MiB or more is never read, however the mod stores it; the mod loads without it.
TEST_F(ModScan, ModIniOfOneMebibyteOrMoreIsRefusedNamingTheMod) {
    const std::size_t cap = 1024 * 1024;
    const std::string head = "[Mod]\nName=";
    const std::string under = head + std::string(cap - 1 - head.size(), 'n');
    const std::string at = under + "n";
    struct Case {
        std::string what;
        std::string name;
        std::function<void(const std::string&)> store;
    };
    const Case cases[] = {
        {"folder", "Folder", [&](const std::string& text) { dir.write("Folder/mod.ini", text); }},
        {"archive", "plain.hog",
         [&](const std::string& text) { dir.write("plain.hog", fixtures::buildHog({{"mod.ini", bytesOf(text)}})); }},
        {"packed in an archive", "packed.hog",
         [&](const std::string& text) {
             dir.write("packed.hog", fixtures::buildHog({{"mod.ini", fixtures::packRefPack(bytesOf(text))}}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.store(under);
        EXPECT_EQ(Scanner(dir.path()).scan(c.name)->mod_ini.size(), cap - 1);
        c.store(at);
        auto mod = Scanner(dir.path()).scan(c.name);
        ASSERT_TRUE(mod);
        EXPECT_EQ(mod->mod_ini, "");
        EXPECT_TRUE(log.hasLine("warning(mods): " + c.name + ": can't read mod.ini: StreamTooLong"));
    }
}

TEST(PrintableName, ControlBytesAreWrittenOutAndLongTextsCut) {
    struct Case {
        std::string what;
        std::string name;
        std::string printed;
    };
    const std::string longest(260, 'n');
    const Case cases[] = {
        {"plain", "Lasers 1.2, by Lasercraft (lasers.hog)", "Lasers 1.2, by Lasercraft (lasers.hog)"},
        {"control bytes", "a\nb\x7F", "a\\x0Ab\\x7F"},
        {"260 bytes", longest, longest},
        {"261 bytes", longest + "x", longest + "..."},
        {"100,000 bytes", std::string(100000, 'n'), longest + "..."},
        {"a character across the cut", std::string(259, 'n') + "\xC3\xA9", std::string(259, 'n') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printableName(c.name), c.printed);
    }
}

TEST_F(ModScan, RefusesWhatIsNoMod) {
    dir.write("notes.txt", "x");
    dir.write("x.hog", "not an archive at all");
    fs::create_directories(dir.path() / "bad=name");
    Scanner scanner(dir.path());
    EXPECT_FALSE(scanner.scan("notes.txt"));
    EXPECT_FALSE(scanner.scan("x.hog"));
    EXPECT_FALSE(scanner.scan("bad=name"));
    EXPECT_TRUE(log.hasLine("warning(mods): skipping notes.txt: a mod must be a .hog archive or a folder"));
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod x.hog: NotAHog"));
    EXPECT_TRUE(log.hasLine("warning(mods): skipping bad=name: a mod's name can't hold a line break, \"=\", \"[\" or \"]\""));
}

TEST_F(ModScan, ChecksumFileThatIsAPipeIsNoChecksumFile) {
    dir.write("m.hog", fixtures::buildHog({{"a", bytesOf("a")}}));
    ASSERT_EQ(::mkfifo((dir.path() / "m.hog.sha256").c_str(), 0600), 0);
    auto mod = Scanner(dir.path()).scan("m.hog");  // must not wait for a writer
    ASSERT_TRUE(mod);
    EXPECT_EQ(mod->check.status, CheckStatus::failed);
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod m.hog: checking m.hog.sha256 failed: it isn't a checksum file"));
}
