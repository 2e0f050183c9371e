#include <gtest/gtest.h>

#include <random>

#include "formats/hog.h"
#include "formats/hog_write.h"
#include "formats/refpack_pack.h"

using core::Bytes;

namespace {

Bytes compress(formats::MatchFinder& f, const Bytes& in, std::int64_t limit = formats::refpack_no_slack_limit) {
    auto out = formats::refpackCompress(f, in, limit);
    EXPECT_TRUE(out.ok()) << errorName(out.error());
    return out.ok() ? *out : Bytes{};
}

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Text-like data with repeats at every distance class.
Bytes repetitive(std::size_t n) {
    std::mt19937 rng(7);
    Bytes b;
    const char* words[] = {"ship ", "missile ", "carrier ", "shield ", "gun ", "wing ", "Alpha ", "orders "};
    while (b.size() < n) {
        if (b.size() > 200000 && rng() % 50 == 0) {
            const std::size_t back = 17000 + rng() % 100000;
            const std::size_t len = 5 + rng() % 300;
            for (std::size_t i = 0; i < len && b.size() < n; ++i) b.push_back(b[b.size() - back]);
        } else {
            const char* w = words[rng() % 8];
            while (*w && b.size() < n) b.push_back(static_cast<std::uint8_t>(*w++));
        }
    }
    return b;
}

}  // namespace

TEST(RefPackCompress, SmallInputsHaveExactStreams) {
    auto f = *formats::makeMatchFinder();
    EXPECT_EQ(compress(f, {}), (Bytes{0x10, 0xFB, 0, 0, 0, 0xFC}));
    EXPECT_EQ(compress(f, {0x61, 0x62, 0x63}), (Bytes{0x10, 0xFB, 0, 0, 3, 0xFF, 0x61, 0x62, 0x63}));
    EXPECT_EQ(compress(f, {1, 2, 3, 4, 5, 6, 7, 8}), (Bytes{0x10, 0xFB, 0, 0, 8, 0xE1, 1, 2, 3, 4, 5, 6, 7, 8, 0xFC}));
    EXPECT_EQ(compress(f, Bytes(1000, 0x41)), (Bytes{0x10, 0xFB, 0, 0x03, 0xE8, 0xCD, 0, 0, 0xE2, 0x41, 0xFC}));
}

TEST(RefPackCompress, RoundTripsEveryKindOfInput) {
    auto f = *formats::makeMatchFinder();
    const std::vector<std::pair<const char*, Bytes>> inputs = {
        {"empty", {}},
        {"one byte", {9}},
        {"tiny", {1, 2, 1, 2, 1, 2, 1}},
        {"incompressible", randomBytes(70000, 1)},
        {"long matches", repetitive(600000)},
        {"one long run", Bytes(300000, 0)},
    };
    for (const auto& [what, in] : inputs) {
        SCOPED_TRACE(what);
        const Bytes stream = compress(f, in);
        auto back = formats::unpackRefPack(stream);
        ASSERT_TRUE(back.ok()) << errorName(back.error());
        EXPECT_EQ(*back, in);
    }
}

TEST(RefPackCompress, FinderReusedAcrossInputsGivesTheSameStreams) {
    auto fresh = *formats::makeMatchFinder();
    auto reused = *formats::makeMatchFinder();
    (void)compress(reused, repetitive(300000));
    const Bytes in = repetitive(5000);
    const Bytes a = compress(fresh, in);
    const Bytes b = compress(reused, in);
    EXPECT_EQ(*formats::unpackRefPack(b), in);
    EXPECT_EQ(a.size(), b.size());
}

TEST(RefPackCompress, SizeLimitAndSlackLimit) {
    auto f = *formats::makeMatchFinder();
    EXPECT_EQ(formats::refpackCompress(f, Bytes(16u << 20, 0), 0).error(), Error::TooLarge);
    const Bytes largest((16u << 20) - 1, 0);
    auto ok = formats::refpackCompress(f, largest, 10240);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*formats::unpackRefPack(*ok), largest);
    // Random bytes grow a little: the stream needs that much slack to expand in place.
    EXPECT_EQ(formats::refpackCompress(f, randomBytes(4000, 3), 0).error(), Error::NotInPlace);
    EXPECT_TRUE(formats::refpackCompress(f, randomBytes(4000, 3), 10240).ok());
}

TEST(RefPackCompress, NeverUsesAMatch131072BytesBack) {
    auto f = *formats::makeMatchFinder();
    Bytes in = randomBytes(131072 + 600, 5);
    std::copy_n(in.begin(), 600, in.begin() + 131072);  // the only repeat lies exactly 131,072 back
    const Bytes stream = compress(f, in);
    EXPECT_GT(stream.size(), in.size());
    EXPECT_EQ(*formats::unpackRefPack(stream), in);
}

TEST(RefPackCommands, DecodesEveryForm) {
    struct Case {
        Bytes bytes;
        std::uint64_t literals, length, distance;
        bool stop;
        int size;
    };
    const Case cases[] = {
        {{0x0D, 0x05}, 1, 6, 6, false, 2},
        {{0x85, 0x41, 0x02}, 1, 9, 0x103, false, 3},
        {{0xCD, 0x00, 0x00, 0xE2}, 1, 999, 1, false, 4},
        {{0xE1}, 8, 0, 0, false, 1},
        {{0xFE}, 2, 0, 0, true, 1},
    };
    for (const Case& c : cases) {
        auto cmd = formats::decodeRefPackCommand(c.bytes);
        ASSERT_TRUE(cmd.ok());
        EXPECT_EQ(cmd->literal_count, c.literals);
        EXPECT_EQ(cmd->copy_length, c.length);
        EXPECT_EQ(cmd->copy_distance, c.distance);
        EXPECT_EQ(cmd->is_stop, c.stop);
        EXPECT_EQ(cmd->command_size, c.size);
        EXPECT_EQ(formats::decodeRefPackCommand(core::ByteSpan(c.bytes).first(c.bytes.size() - 1)).error(), Error::UnexpectedEnd);
    }
}

TEST(RefPackExpand, StreamsThatFail) {
    struct Case {
        const char* what;
        Bytes stream;
        Error expected;
    };
    const Case cases[] = {
        {"no stop command", {0x10, 0xFB, 0, 0, 4, 0xE0, 1, 2, 3, 4}, Error::UnexpectedEnd},
        {"copy from before the start", {0x10, 0xFB, 0, 0, 4, 0x01, 0x01, 9, 0xFC}, Error::BadReference},
        {"copy of exactly what exists", {0x10, 0xFB, 0, 0, 4, 0x01, 0x00, 9, 0xFC}, Error::NotBuiltYet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = formats::unpackRefPack(c.stream);
        if (c.expected == Error::NotBuiltYet) {
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(*r, (Bytes{9, 9, 9, 9}));
        } else {
            EXPECT_EQ(r.error(), c.expected);
        }
    }
}

TEST(HogPackForms, StreamsKeptStoredOrRefused) {
    auto f = *formats::makeMatchFinder();
    const Bytes text = repetitive(20000);
    const Bytes stream = compress(f, text);
    EXPECT_TRUE(formats::isLoadableRefPack(stream));
    Bytes cut = stream;
    cut.pop_back();
    EXPECT_FALSE(formats::isLoadableRefPack(cut));

    auto stored = formats::packHogMember(f, true, text);
    ASSERT_TRUE(stored.ok());
    EXPECT_FALSE(stored->compressed);
    EXPECT_EQ(stored->bytes, text);
    auto packed = formats::packHogMember(f, false, text);
    ASSERT_TRUE(packed.ok());
    EXPECT_TRUE(packed->compressed);
    EXPECT_EQ(*formats::unpackRefPack(packed->bytes), text);
    auto one = formats::packHogMember(f, false, Bytes{7});
    EXPECT_FALSE(one->compressed);
    // Bytes that begin 10 FB are compressed even when stored is asked for.
    Bytes marked = randomBytes(300, 9);
    marked[0] = 0x10;
    marked[1] = 0xFB;
    auto forced = formats::packHogMember(f, true, marked);
    ASSERT_TRUE(forced.ok());
    EXPECT_TRUE(forced->compressed);
    EXPECT_EQ(*formats::unpackRefPack(forced->bytes), marked);
    // ... and refused when no loadable stream of them exists.
    Bytes big = randomBytes(1300000, 11);  // grows by more than the slack the game allows
    big[0] = 0x10;
    big[1] = 0xFB;
    EXPECT_EQ(formats::packHogMember(f, false, big).error(), Error::Unloadable);
}

TEST(HogWrite, ArchiveOpensWithItsMembers) {
    std::vector<formats::HogMemberToWrite> members = {{"A.TXT", {1, 2, 3}}, {"B", {}}, {"c.dat", {9}}};
    auto bytes = formats::buildHogArchive(members);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), 16u + (9 + 5) + (9 + 1) + (9 + 5) + 4);
    auto archive = formats::openHogArchive(formats::memoryStorage(*bytes));
    ASSERT_TRUE(archive.ok());
    ASSERT_EQ(archive->entries.size(), 3u);
    EXPECT_EQ(*formats::readHogMember(*archive, archive->entries[0].offset, archive->entries[0].size), (Bytes{1, 2, 3}));
    EXPECT_EQ(archive->entries[2].offset + 1u, bytes->size());
    // Without a member the reader would refuse the archive.
    EXPECT_EQ(formats::buildHogArchive({}).error(), Error::EmptyArchive);
    EXPECT_FALSE(formats::isHogMemberName("a/b"));
    EXPECT_FALSE(formats::isHogMemberName(".."));
    EXPECT_FALSE(formats::isHogMemberName("tab\there"));
    EXPECT_TRUE(formats::isHogMemberName(".hidden"));
}
