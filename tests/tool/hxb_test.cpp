#include <gtest/gtest.h>

#include "hxb_fixture.h"
#include "tool/hxb.h"

using namespace tool_test;
using core::Bytes;
using tool::HxbArchive;

namespace {

Bytes noise(std::size_t n) {
    Bytes b(n);
    std::uint32_t x = 12345;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>((x >> 16) % 7);  // a few values: it packs, but not to nothing
    }
    return b;
}

HxbArchive open(Bytes b) { return *tool::openHxbArchive(std::move(b)); }

}  // namespace

TEST(HxbArchive, ChecksumIsZlibsCrcComplemented) {
    EXPECT_EQ(tool::hxbChecksum(textBytes("123456789")), 0x340BC6D9u);
    EXPECT_EQ(tool::hxbChecksum({}), 0xFFFFFFFFu);
}

TEST(HxbArchive, PackedMembersExpandBlockByBlock) {
    for (std::size_t size : {std::size_t{131072}, std::size_t{131073}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        const Bytes data = noise(size);
        HxbArchive a = open(buildHxb({{"models/a/a.bmsh", data, true}}));
        ASSERT_EQ(a.member_count, 1u);
        const tool::HxbMember m = a.member(0);
        // The first block's length, then its commands; the count of blocks follows the size.
        std::size_t blocks = 0;
        for (std::size_t at = 0; at < m.stored_size; ++blocks) at += 4 + *core::readU32le(a.bytes, m.data_offset + at);
        EXPECT_EQ(blocks, (size + 131071) / 131072);
        auto read = tool::readHxbMember(a, m);
        ASSERT_TRUE(read) << errorName(read.error());
        EXPECT_EQ(*read, data);
    }
}

TEST(HxbArchive, DamagedMembersAreRefused) {
    const Bytes data = noise(131073);
    {
        HxbArchive a = open(buildHxb({{"x", data, true}}, Bytes{0}));
        EXPECT_EQ(tool::readHxbMember(a, a.member(0)).error(), Error::BadChunk);
    }
    {
        HxbArchive a = open(buildHxb({{"x", data, true, std::nullopt, tool::hxbChecksum(data) ^ 0x100}}));
        EXPECT_EQ(tool::readHxbMember(a, a.member(0)).error(), Error::BadChecksum);
    }
    {
        // A block one byte short of its length field.
        Bytes b = buildHxb({{"x", data, true}});
        b.pop_back();
        HxbArchive a = open(b);
        EXPECT_EQ(tool::readHxbMember(a, a.member(0)).error(), Error::Truncated);
    }
    {
        // Sizes past the archive, or past what the stored commands could expand to, are refused
        // before a buffer is sized for them.
        struct Case {
            const char* what;
            bool packed;
            std::uint32_t size;
        };
        const Case cases[] = {{"plain", false, 0x7FFFFFFF}, {"packed", true, 0x7FFFFFFF}, {"packed, past 257 to 1", true, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Bytes b = buildHxb({{"x", textBytes("abcdefgh"), c.packed}});
            const std::uint32_t stored = *core::readU32le(b, 24);
            const std::uint32_t size = c.size != 0 ? c.size : stored * 257 + 1;
            for (int k = 0; k < 4; ++k) b[28 + k] = static_cast<std::uint8_t>(size >> (8 * k));
            HxbArchive a = open(b);
            EXPECT_EQ(tool::readHxbMember(a, a.member(0)).error(), Error::Truncated);
        }
    }
    {
        HxbArchive a = open(buildHxb({{"empty", {}, false}}));
        auto read = tool::readHxbMember(a, a.member(0));
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->empty());
        EXPECT_EQ(a.member(0).checksum, 0xFFFFFFFFu);
    }
}

TEST(HxbArchive, HeaderAndRecordsMustFitTheFile) {
    Bytes header;
    for (char c : std::string_view("WART3.00")) header.push_back(static_cast<std::uint8_t>(c));
    header.resize(20, 0);
    EXPECT_EQ(tool::openHxbArchive(header)->member_count, 0u);
    Bytes small = header;
    small.pop_back();
    EXPECT_EQ(tool::openHxbArchive(small).error(), Error::NotAnArchive);
    Bytes other = header;
    other[4] = '2';
    EXPECT_EQ(tool::openHxbArchive(other).error(), Error::NotAnArchive);
    // Two records that end exactly at the file's end, then one byte short.
    Bytes two = header;
    two[8] = 2;
    two.resize(60, 0);
    EXPECT_TRUE(tool::openHxbArchive(two));
    two.pop_back();
    EXPECT_EQ(tool::openHxbArchive(two).error(), Error::Truncated);
    Bytes names = header;
    names[12] = 20;
    names[16] = 1;
    EXPECT_EQ(tool::openHxbArchive(names).error(), Error::Truncated);
}

TEST(HxbArchive, MemberNames) {
    struct Case {
        std::string name;
        std::optional<Error> expected;
    };
    const Case cases[] = {
        {"textures/hull.btga", std::nullopt}, {"models/a/a.mdl", std::nullopt}, {"x", std::nullopt},
        {"CON", std::nullopt},                {"trailing.", std::nullopt},      {"", Error::BadName},
        {"/a", Error::BadName},               {"a/", Error::BadName},           {"a//b", Error::BadName},
        {"a/./b", Error::BadName},            {"../a", Error::BadName},         {"a\\b", Error::BadName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HxbArchive a = open(buildHxb({{c.name, {}, false}}));
        auto name = tool::hxbMemberName(a, a.member(0));
        if (c.expected) {
            EXPECT_EQ(name.error(), *c.expected);
        } else {
            ASSERT_TRUE(name);
            EXPECT_EQ(*name, c.name);
        }
    }
    // A name that runs to the end of the names area without a NUL, and an offset past it.
    Bytes b = buildHxb({{"abc", {}, false}});
    b[16] = 3;
    EXPECT_EQ(tool::hxbMemberName(open(b), open(b).member(0)).error(), Error::Truncated);
    b[16] = 4;
    b[20 + 16] = 4;
    EXPECT_EQ(tool::hxbMemberName(open(b), open(b).member(0)).error(), Error::Truncated);
}

TEST(HxbArchive, TheIndexKeepsTheFirstRecordOfAName) {
    const Bytes first = textBytes("first"), second = textBytes("second");
    HxbArchive a = open(buildHxb({{"a/b.mdl", first}, {"a/b.mdl", second}, {"bad.bin", first, false, std::nullopt, 7}}));
    auto index = tool::indexHxbArchive(a);
    ASSERT_TRUE(index);
    EXPECT_EQ(**tool::readHxbMemberByName(a, *index, "a/b.mdl"), first);
    EXPECT_FALSE(*tool::readHxbMemberByName(a, *index, "A/B.mdl"));
    // A member that is there but can't be read is no missing member.
    EXPECT_EQ(tool::readHxbMemberByName(a, *index, "bad.bin").error(), Error::BadChecksum);
}
