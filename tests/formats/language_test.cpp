#include <gtest/gtest.h>

#include "fixtures.h"
#include "formats/language.h"

using namespace formats;
using fixtures::LanguageTable;
using core::Bytes;

namespace {

LanguageTable idsFromTo(std::uint32_t first, std::uint32_t last) {
    LanguageTable t;
    for (std::uint32_t id = first; id <= last; ++id) t[id] = u"text " + std::u16string(1, char16_t(u'A' + id % 26));
    return t;
}

}  // namespace

TEST(LanguageStrings, ReadsTheDenseListUpToTheFirstGap) {
    LanguageTable t = idsFromTo(1, 40);
    t[5] = u"";
    auto strings = parseLanguageStrings(fixtures::buildLanguageDll({t}));
    ASSERT_TRUE(strings) << errorName(strings.error());
    ASSERT_EQ(strings->size(), 4u);
    EXPECT_EQ(languageString(*strings, 1), "text B");
    EXPECT_EQ(languageString(*strings, 4), "text E");
    EXPECT_EQ(languageString(*strings, 0), "");
    EXPECT_EQ(languageString(*strings, 5), "");
}

TEST(LanguageStrings, ReadsAcrossBlocksAndTakesTheFirstLanguage) {
    LanguageTable english = idsFromTo(1, 50);
    LanguageTable german;
    for (auto& [id, text] : english) german[id] = u"de";
    auto strings = parseLanguageStrings(fixtures::buildLanguageDll({english, german}));
    ASSERT_TRUE(strings);
    ASSERT_EQ(strings->size(), 50u);
    EXPECT_EQ((*strings)[49], "text Y");
}

TEST(LanguageStrings, ConvertsEachCodeUnitAndCutsLongStrings) {
    LanguageTable t;
    t[1] = u"\u00E9\u20AC\u2014\u0153\u0100";
    t[2] = std::u16string(1200, u'x');
    t[3] = u"\U0001F600";
    auto strings = parseLanguageStrings(fixtures::buildLanguageDll({t}));
    ASSERT_TRUE(strings);
    ASSERT_EQ(strings->size(), 3u);
    EXPECT_EQ((*strings)[0], "\xE9\x80\x97\x9C?");
    EXPECT_EQ((*strings)[1].size(), 998u);
    EXPECT_EQ((*strings)[2], "??");
}

TEST(LanguageStrings, RefusedImages) {
    const Bytes good = fixtures::buildLanguageDll({idsFromTo(1, 3)});
    Bytes short_pe(64, 0);
    short_pe[0] = 'M';
    short_pe[1] = 'Z';
    fixtures::putLe32(short_pe, 60, 44);
    Bytes no_pe = good;
    no_pe[65] = 'X';
    Bytes small_optional = good;
    fixtures::putLe16(small_optional, 64 + 20, 95);
    Bytes cut_sections(good.begin(), good.begin() + 64 + 24 + 224 + 39);
    Bytes many_directories = good;
    fixtures::putLe32(many_directories, 64 + 24 + 92, 1000);  // only 16 count
    struct Case {
        const char* what;
        Bytes file;
        Error expected;
    };
    const Case cases[] = {
        {"63 bytes", Bytes(good.begin(), good.begin() + 63), Error::NotPe},
        {"empty", Bytes{}, Error::NotPe},
        {"PE header 20 bytes before the end", short_pe, Error::Truncated},
        {"no PE signature", no_pe, Error::NotPe},
        {"optional header under 96 bytes", small_optional, Error::UnsupportedFormat},
        {"64-bit image", fixtures::buildLanguageDll({idsFromTo(1, 3)}, 0x20B), Error::UnsupportedFormat},
        {"section table cut", cut_sections, Error::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto strings = parseLanguageStrings(c.file);
        ASSERT_FALSE(strings);
        EXPECT_EQ(strings.error(), c.expected);
    }
    EXPECT_EQ(parseLanguageStrings(many_directories)->size(), 3u);
}

TEST(LanguageStrings, AnImageWithoutStringsGivesAnEmptyList) {
    auto strings = parseLanguageStrings(fixtures::buildLanguageDll({}));
    ASSERT_TRUE(strings);
    EXPECT_TRUE(strings->empty());
    // A resource tree that points outside the file leaves the string missing, not an error.
    Bytes bad = fixtures::buildLanguageDll({idsFromTo(1, 3)});
    fixtures::putLe32(bad, 512 + 20, 0x80000000u | 0xFFFFFF00u);
    EXPECT_TRUE(parseLanguageStrings(bad)->empty());
}

TEST(GameText, MapsCodePointsToWindows1252) {
    struct Case {
        char32_t c;
        std::uint8_t expected;
    };
    const Case cases[] = {{U'a', 'a'},    {0x7F, 0x7F},   {0x80, '?'},  {0x81, 0x81},    {0x9D, 0x9D},    {0xA0, 0xA0},
                          {0xFF, 0xFF},   {0x20AC, 0x80}, {0x0178, 0x9F}, {0x2122, 0x99}, {0x0100, '?'}, {0x1F600, '?'},
                          {0xD800, '?'}};
    for (const Case& c : cases) EXPECT_EQ(toGameChar(c.c), c.expected) << std::hex << std::uint32_t(c.c);
}

TEST(GameText, ConvertsValidUtf8AsFarAsTheDestinationReaches) {
    std::uint8_t dest[3];
    auto out = utf8ToGameText(dest, "na\xC3\xAFve");
    EXPECT_EQ(std::string(out.begin(), out.end()), "na\xEF");
    EXPECT_TRUE(utf8ToGameText(dest, "\xC3").empty());

    std::uint8_t wide[64];
    out = utf8ToGameText(wide, "\xC2\x81\xC2\x80\xF0\x9F\x98\x80");
    EXPECT_EQ(std::string(out.begin(), out.end()), "\x81??");
    // A fault after a long ASCII run still refuses the whole text.
    EXPECT_TRUE(utf8ToGameText(wide, std::string(40, 'a') + "\xFF").empty());
    EXPECT_EQ(utf8ToGameText(wide, std::string(40, 'a') + "\xE2\x82\xAC").size(), 41u);
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(utf8ToGameText(wide, bad).empty());
    }
}
