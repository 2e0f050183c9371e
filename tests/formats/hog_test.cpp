#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fixtures.h"
#include "formats/hog.h"
#include "formats/mod_source.h"
#include "mods_double.h"
#include "support/temp_folder.h"

using namespace formats;
using fixtures::bytesOf;

namespace {

Result<HogArchive> openBytes(Bytes b) { return openHogArchive(memoryStorage(std::move(b))); }

Bytes withBe32(Bytes b, std::size_t at, std::uint32_t v) {
    fixtures::putBe32(b, at, v);
    return b;
}

Bytes threeMembers() {
    return fixtures::buildHog({{"palette.tga", bytesOf("PAL")}, {"a.dat", {}}, {"b.dat", bytesOf({0x10})}});
}

}  // namespace

TEST(HogArchive, OpensAndReadsMembersByPosition) {
    auto hog = openBytes(threeMembers());
    ASSERT_TRUE(hog);
    ASSERT_EQ(hog->entries.size(), 3u);
    EXPECT_EQ(hog->entries[0].name, "palette.tga");
    EXPECT_EQ(hog->filler_count, 0u);
    const HogEntry* e = hog->find("PALETTE.TGA");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*readHogMember(*hog, e->offset, e->size), bytesOf("PAL"));
    EXPECT_TRUE(readHogMember(*hog, hog->entries[1].offset, 0)->empty());
    // A single byte 0x10 is too short to be RefPack and comes as stored.
    EXPECT_EQ(*readHogMember(*hog, hog->entries[2].offset, 1), bytesOf({0x10}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hog->header), 4), "BIGF");
}

TEST(HogArchive, RefusedHeadersAndDirectories) {
    const Bytes good = threeMembers();
    Bytes not_big = good;
    not_big[3] = 'X';
    Bytes sixteen = bytesOf({'B', 'I', 'G', 'F', 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 16});
    struct Case {
        const char* what;
        Bytes file;
        Error expected;
    };
    const Case cases[] = {
        {"15 bytes", Bytes(good.begin(), good.begin() + 15), Error::NotAHog},
        {"fourth byte not F", not_big, Error::NotAHog},
        {"archive size one more", withBe32(good, 4, std::uint32_t(good.size() + 1)), Error::SizeMismatch},
        {"archive size one less, directory end wrong too", withBe32(withBe32(good, 4, std::uint32_t(good.size() - 1)), 12, 3),
         Error::SizeMismatch},
        {"directory end 15", withBe32(good, 12, 15), Error::CorruptDirectory},
        {"directory end past the file", withBe32(good, 12, std::uint32_t(good.size() + 1)), Error::CorruptDirectory},
        {"directory end 16 with one entry declared", sixteen, Error::CorruptDirectory},
        {"declared count 0", withBe32(good, 8, 0), Error::CorruptDirectory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hog = openBytes(c.file);
        ASSERT_FALSE(hog);
        EXPECT_EQ(hog.error(), c.expected);
    }
}

TEST(HogArchive, FillerAfterTheDirectoryIsCounted) {
    std::vector<fixtures::HogMember> members;
    for (int i = 0; i < 7; ++i) members.push_back({"m" + std::to_string(i), bytesOf("x")});
    auto hog = openBytes(fixtures::buildHog(members, 3, 40));
    ASSERT_TRUE(hog);
    EXPECT_EQ(hog->entries.size(), 7u);
    EXPECT_EQ(hog->filler_count, 3u);
}

TEST(HogArchive, ABadEntryEndsTheDirectory) {
    // Name with 0x7F in the second entry.
    Bytes file = fixtures::buildHog({{"one", bytesOf("1")}, {"tw\x7F", bytesOf("2")}, {"three", bytesOf("3")}});
    auto hog = openBytes(file);
    ASSERT_TRUE(hog);
    EXPECT_EQ(hog->entries.size(), 1u);
    EXPECT_EQ(hog->filler_count, 2u);

    // Data offset plus size past the end in the second entry.
    Bytes past = fixtures::buildHog({{"one", bytesOf("1")}, {"two", bytesOf("2")}});
    fixtures::putBe32(past, 16 + 12 + 4, 2);
    hog = openBytes(past);
    ASSERT_TRUE(hog);
    EXPECT_EQ(hog->entries.size(), 1u);
}

TEST(HogArchive, MemberNamesThatLeaveTheirFolderRefuseTheArchive) {
    for (const char* bad : {"sounds/x.wav", "c:x", "..", ".", "a\\b"}) {
        SCOPED_TRACE(bad);
        auto hog = openBytes(fixtures::buildHog({{"fine", bytesOf("1")}, {bad, bytesOf("2")}}));
        ASSERT_FALSE(hog);
        EXPECT_EQ(hog.error(), Error::BadMemberName);
    }
    for (const char* good : {"..x", ".hog"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(openBytes(fixtures::buildHog({{good, bytesOf("1")}})));
    }
}

TEST(HogArchive, PackedMembersExpandAndDamagedOnesFail) {
    const Bytes text = fixtures::sampleText(5000);
    auto hog = openBytes(fixtures::buildHog({{"text", fixtures::packRefPack(text)}, {"short", bytesOf({0x10, 0xFB, 0x41})}}));
    ASSERT_TRUE(hog);
    const HogEntry& t = hog->entries[0];
    EXPECT_EQ(*readHogMember(*hog, t.offset, t.size), text);
    EXPECT_EQ(readHogMemberRaw(*hog, t.offset, t.size)->size(), t.size);
    const HogEntry& s = hog->entries[1];
    EXPECT_EQ(readHogMember(*hog, s.offset, s.size).error(), Error::UnexpectedEnd);
    // A member that would reach past the archive is refused before anything is allocated.
    EXPECT_EQ(readHogMember(*hog, 0xFFFFFF00u, 0x1000).error(), Error::UnexpectedEnd);
}

TEST(HogArchive, OpensFromAFolderAndCloses) {
    const test_support::TempFolder dir;
    dir.write("resource.hog", threeMembers());
    auto hog = openHogArchive(dir.path(), "resource.hog");
    ASSERT_TRUE(hog);
    EXPECT_EQ(*readHogMember(*hog, hog->entries[0].offset, hog->entries[0].size), bytesOf("PAL"));
    closeHogArchive(*hog);
    EXPECT_FALSE(hog->isOpen());
    EXPECT_TRUE(hog->entries.empty());
    EXPECT_EQ(openHogArchive(dir.path(), "missing.hog").error(), Error::FileNotFound);
}

TEST(RefPack, ExpandsTheCommandForms) {
    struct Case {
        const char* what;
        Bytes stream;
        Bytes expected;
    };
    const Case cases[] = {
        {"end command with three literals", bytesOf({0x10, 0xFB, 0, 0, 3, 0xFF, 0x61, 0x62, 0x63}), bytesOf("abc")},
        {"overlapping copy of distance 1", bytesOf({0x10, 0xFB, 0, 0, 6, 0x09, 0x00, 0x61, 0xFC}), bytesOf("aaaaaa")},
        {"bytes after the end command", bytesOf({0x10, 0xFB, 0, 0, 3, 0xFF, 0x61, 0x62, 0x63, 0, 0}), bytesOf("abc")},
        {"empty output", bytesOf({0x10, 0xFB, 0, 0, 0, 0xFC}), Bytes{}},
        // 0x80 form: two literals "xy", then a copy of 4 at distance 2.
        {"three-byte copy", bytesOf({0x10, 0xFB, 0, 0, 6, 0x80, 0x80, 0x01, 'x', 'y', 0xFC}), bytesOf("xyxyxy")},
        // 0xC0 form: one literal, then a copy of 5 at distance 1.
        {"four-byte copy", bytesOf({0x10, 0xFB, 0, 0, 6, 0xC1, 0x00, 0x00, 0x00, 'z', 0xFC}), bytesOf("zzzzzz")},
        {"literal run of four", bytesOf({0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd', 0xFC}), bytesOf("abcd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = unpackRefPack(c.stream);
        ASSERT_TRUE(out) << errorName(out.error());
        EXPECT_EQ(*out, c.expected);
    }
}

TEST(RefPack, RefusedStreams) {
    Bytes run112 = bytesOf({0x10, 0xFB, 0, 0, 100, 0xFB});
    Bytes run_short = run112;
    run112.insert(run112.end(), 112, 'a');
    run_short.insert(run_short.end(), 50, 'a');
    struct Case {
        const char* what;
        Bytes stream;
        Error expected;
    };
    const Case cases[] = {
        {"no mark", bytesOf({0x10, 0xFA, 0, 0, 0, 0xFC}), Error::BadSignature},
        {"one byte", bytesOf({0x10}), Error::BadSignature},
        {"header cut", bytesOf({0x10, 0xFB, 0, 0}), Error::UnexpectedEnd},
        {"no commands", bytesOf({0x10, 0xFB, 0, 0, 0}), Error::UnexpectedEnd},
        {"fewer bytes than declared", bytesOf({0x10, 0xFB, 0, 0, 4, 0xFF, 0x61, 0x62, 0x63}), Error::SizeMismatch},
        {"copy before any output", bytesOf({0x10, 0xFB, 0, 0, 4, 0x04, 0x00, 0xFC}), Error::BadReference},
        {"cut inside a four-byte command", bytesOf({0x10, 0xFB, 0, 0, 9, 0xC0, 0x00, 0x00}), Error::UnexpectedEnd},
        {"literal run past the output", run112, Error::SizeMismatch},
        {"literal run past the input", run_short, Error::UnexpectedEnd},
        {"no end command", bytesOf({0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd'}), Error::UnexpectedEnd},
        {"copy past the output", bytesOf({0x10, 0xFB, 0, 0, 3, 0x01, 0x00, 0x61, 0xFC}), Error::SizeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = unpackRefPack(c.stream);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), c.expected);
    }
}

TEST(RefPack, RoundTripsWhatTheTestCompressorWrites) {
    for (std::size_t size : {0u, 1u, 3u, 4u, 5u, 117u, 4096u, 300000u}) {
        SCOPED_TRACE(size);
        const Bytes text = fixtures::sampleText(size, static_cast<unsigned>(size));
        EXPECT_EQ(*unpackRefPack(fixtures::packRefPack(text)), text);
        EXPECT_EQ(*unpackRefPack(fixtures::packRefPackLiterals(text)), text);
    }
    // Long runs use the four-byte form at long distances.
    Bytes runs(200000, 'q');
    for (std::size_t i = 0; i < runs.size(); i += 977) runs[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(*unpackRefPack(fixtures::packRefPack(runs)), runs);
}

// ---- mods' sources

using test_support::TempFolder;

TEST(ModSource, FolderFilesExpandUnlessTheyOnlyLookPacked) {
    TempFolder dir;
    const Bytes text = fixtures::sampleText(3000);
    dir.write("packed.dat", fixtures::packRefPack(text));
    dir.write("odd.dat", bytesOf({0x10, 0xFB, 0x41}));
    dir.write("sub/plain.txt", bytesOf("hello"));
    ModSource src;
    src.name = "Mod";
    src.folder = dir.path();
    src.file_names = {"packed.dat", "odd.dat", "sub/plain.txt", "../escape.txt"};
    EXPECT_EQ(*readSourceEntry(src, 0, false), text);
    EXPECT_EQ(readSourceEntry(src, 0, true)->size(), fixtures::packRefPack(text).size());
    EXPECT_EQ(*readSourceEntry(src, 1, false), bytesOf({0x10, 0xFB, 0x41}));
    EXPECT_EQ(*readSourceEntry(src, 2, false), bytesOf("hello"));
    EXPECT_EQ(readSourceEntry(src, 3, false).error(), Error::BadPathName);
    EXPECT_EQ(readSourceEntry(src, 4, false).error(), Error::InvalidArgument);

    auto found = readSourceFile(src, "PACKED.DAT");
    ASSERT_TRUE(found && found->has_value());
    EXPECT_EQ(**found, text);
    EXPECT_FALSE(readSourceFile(src, "missing.dat")->has_value());
    // Only A-Z fold: another letter's case is another name.
    src.file_names.push_back("caf\xC3\x89.txt");
    EXPECT_FALSE(readSourceFile(src, "caf\xC3\xA9.txt")->has_value());
}

TEST(ModSource, ArchiveFilesByIndexAndName) {
    const Bytes text = fixtures::sampleText(2000);
    auto hog = openBytes(fixtures::buildHog({{"palette.tga", fixtures::packRefPack(text)}, {"x.txt", bytesOf("x")},
                                             {"bad", bytesOf({0x10, 0xFB, 0x41})}}));
    ASSERT_TRUE(hog);
    ModSource src;
    src.kind = ModSource::Kind::archive;
    src.archive = std::move(*hog);
    EXPECT_EQ(**readSourceFile(src, "PALETTE.TGA"), text);
    EXPECT_EQ(*readSourceEntry(src, 0, true), fixtures::packRefPack(text));
    // A damaged member inside an archive is an error, not its stored bytes.
    EXPECT_EQ(readSourceEntry(src, 2, false).error(), Error::UnexpectedEnd);
}

TEST(HogArchive, ReadsOnTwoThreadsDoNotDisturbEachOther) {
    TempFolder dir;
    std::vector<fixtures::HogMember> members;
    for (int i = 0; i < 64; ++i) members.push_back({"m" + std::to_string(i), fixtures::sampleText(4000 + i, unsigned(i))});
    dir.write("big.hog", fixtures::buildHog(members));
    auto hog = openHogArchive(dir.path(), "big.hog");
    ASSERT_TRUE(hog);
    std::atomic<int> wrong{0};
    auto readAll = [&](int from) {
        for (int round = 0; round < 20; ++round)
            for (int i = 0; i < 64; ++i) {
                const int k = (i + from) % 64;
                const HogEntry& e = hog->entries[k];
                auto bytes = readHogMember(*hog, e.offset, e.size);
                if (!bytes || *bytes != members[k].data) ++wrong;
            }
    };
    std::thread a(readAll, 0), b(readAll, 31);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}
