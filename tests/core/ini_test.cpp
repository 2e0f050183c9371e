#include "core/ini.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace core;

namespace {

IniFile iniOf(std::string text) {
    IniFile f;
    f.text = std::move(text);
    return f;
}

std::string afterSet(std::string text, std::string_view section, std::string_view key,
                     std::string_view value) {
    IniFile f = iniOf(std::move(text));
    EXPECT_TRUE(setIniValue(f, section, key, value).ok());
    EXPECT_TRUE(f.changed);
    return f.text;
}

}  // namespace

TEST(IniValue, ReadsKeysWhateverTheirCaseAndBlanks) {
    struct Case {
        std::string_view what;
        std::string_view text;
        std::string_view section;
        std::string_view key;
        std::optional<std::string_view> expected;
    };
    const std::vector<Case> cases = {
        {"lower-case header with blanks, trailing blank", "[ obrynth ]\nvsync = 1 \n", "Obrynth", "Vsync", "1"},
        {"tabs are blanks", "[A]\n\tkey\t=\tv\t\n", "a", "KEY", "v"},
        {"carriage returns end lines", "[A]\r\r\nk=v\r\r\n", "A", "k", "v"},
        {"last line without newline", "[A]\nk=last", "A", "k", "last"},
        {"double quotes dropped", "[A]\nk=\"a b\"\n", "A", "k", "a b"},
        {"apostrophes dropped", "[A]\nk='x'\n", "A", "k", "x"},
        {"a lone quote stays", "[A]\nk=\"\n", "A", "k", "\""},
        {"mismatched quotes stay", "[A]\nk=\"x'\n", "A", "k", "\"x'"},
        {"two quotes give empty", "[A]\nk=\"\"\n", "A", "k", ""},
        {"empty value is not nothing", "[A]\nk=\n", "A", "k", ""},
        {"only the first = splits", "[A]\nk=a=b\n", "A", "k", "a=b"},
        {"absent key", "[A]\nj=1\n", "A", "k", std::nullopt},
        {"absent section", "[B]\nk=1\n", "A", "k", std::nullopt},
        {"key before any header", "k=1\n[A]\n", "A", "k", std::nullopt},
        {"only the first section counts", "[A]\nj=1\n[B]\n[A]\nk=2\n", "A", "k", std::nullopt},
        {"the first key line counts", "[A]\nk=1\nk=2\n", "A", "k", "1"},
        {"unclosed header is ignored", "[A]\n[B\nk=3\n", "A", "k", "3"},
        {"text after ] ignored", "[A] ; comment\nk=4\n", "A", "k", "4"},
        {"section ends at next header", "[A]\n[B]\nk=5\n", "A", "k", std::nullopt},
        {"non-ASCII bytes compare exactly", "[\xc3\x89]\nk=6\n", "\xc3\xa9", "k", std::nullopt},
        {"key is not a prefix match", "[A]\nkey=1\n", "A", "ke", std::nullopt},
        {"comment lines are skipped", "[A]\n; k=0 is said here\nk=7\n", "A", "k", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what));
        EXPECT_EQ(iniValue(c.text, c.section, c.key), c.expected);
    }
}

TEST(FindIniLine, GivesTheKeyLineUntrimmedAndTheSectionsLastNonBlankLine) {
    std::string_view text = "[A]\r\n  k = 1  \r\n; note\r\n\r\n[B]\r\n";
    IniLookup l = findIniLine(text, "a", "K");
    ASSERT_TRUE(l.key_found && l.section_found);
    EXPECT_EQ(text.substr(l.key_line_start, l.key_line_end - l.key_line_start), "  k = 1  ");
    EXPECT_EQ(text.substr(0, l.section_end), "[A]\r\n  k = 1  \r\n; note");

    IniLookup header_only = findIniLine("x\n[A]\n\n", "A", "k");
    EXPECT_TRUE(header_only.section_found);
    EXPECT_FALSE(header_only.key_found);
    EXPECT_EQ(header_only.section_end, 5u);

    // An unclosed header line never becomes the section's end.
    IniLookup unclosed = findIniLine("[A]\nk=1\n[oops\n", "A", "z");
    EXPECT_EQ(unclosed.section_end, 7u);
}

TEST(SetIniValue, ReplacesTheWholeFirstKeyLineAndKeepsItsEnding) {
    EXPECT_EQ(afterSet("[A]\r\n  KEY = old ; comment\r\nk=2\r\n", "A", "key", "new"),
              "[A]\r\nkey=new\r\nk=2\r\n");
    EXPECT_EQ(afterSet("[A]\nk=1\nk=2\n", "A", "k", "3"), "[A]\nk=3\nk=2\n");
    EXPECT_EQ(afterSet("[A]\nk=1", "A", "k", "2"), "[A]\nk=2");
}

TEST(SetIniValue, AddsANewKeyAfterTheSectionsLastNonBlankLine) {
    EXPECT_EQ(afterSet("[A]\r\nj=1\r\n\r\n[B]\r\nx=1\r\n", "a", "Key", "v"),
              "[A]\r\nj=1\r\nKey=v\r\n\r\n[B]\r\nx=1\r\n");
    EXPECT_EQ(afterSet("[A]\nj=1", "A", "k", "v"), "[A]\nj=1\nk=v");
    // With the wanted section twice, the key goes into the first.
    EXPECT_EQ(afterSet("[A]\nj=1\n[A]\nk=1\n", "A", "k", "2"), "[A]\nj=1\nk=2\n[A]\nk=1\n");
    // An unclosed header inside the section stays after the new key.
    EXPECT_EQ(afterSet("[A]\nj=1\n[oops\n", "A", "k", "2"), "[A]\nj=1\nk=2\n[oops\n");
}

TEST(SetIniValue, AddsAMissingSectionAtTheEnd) {
    EXPECT_EQ(afterSet("[B]\nx=1", "A", "k", "v"), "[B]\nx=1\n[A]\nk=v\n");
    EXPECT_EQ(afterSet("[B]\r\nx=1\r\n", "A", "k", "v"), "[B]\r\nx=1\r\n[A]\r\nk=v\r\n");
    EXPECT_EQ(afterSet("", "Obrynth", "Vsync", "0"), "[Obrynth]\r\nVsync=0\r\n");
    EXPECT_EQ(afterSet("no newline", "A", "k", "v"), "no newline\r\n[A]\r\nk=v\r\n");
    EXPECT_EQ(afterSet("\nx", "A", "k", "v"), "\nx\n[A]\nk=v\n");
}

TEST(SetIniValue, WritesTheValueUnchangedAndReadsItBack) {
    IniFile f;
    ASSERT_TRUE(setIniValue(f, "A", "k", " spaced ; \"odd\" ").ok());
    EXPECT_EQ(iniValue(f.text, "A", "k"), "spaced ; \"odd\"");
    ASSERT_TRUE(setIniValue(f, "A", "k", "").ok());
    EXPECT_EQ(iniValue(f.text, "A", "k"), "");
    EXPECT_EQ(f.edits, 2u);
}

TEST(SetIniValue, RefusesTextsThatWouldAddLinesOrSections) {
    struct Case {
        std::string_view what;
        std::string_view section;
        std::string_view key;
        std::string_view value;
        Error expected;
    };
    using namespace std::string_view_literals;
    const std::vector<Case> cases = {
        {"newline in value", "A", "k", "1\n[Evil]\nx=1", Error::InvalidIniValue},
        {"carriage return in value", "A", "k", "1\rx", Error::InvalidIniValue},
        {"NUL in value", "A", "k", "1\0x"sv, Error::InvalidIniValue},
        {"newline in key", "A", "k\nx", "1", Error::InvalidIniKey},
        {"= in key", "A", "k=x", "1", Error::InvalidIniKey},
        {"[ in key", "A", "[Evil", "1", Error::InvalidIniKey},
        {"] in key", "A", "k]", "1", Error::InvalidIniKey},
        {"NUL in key", "A", "k\0"sv, "1", Error::InvalidIniKey},
        {"] in section", "A]\n[B", "k", "1", Error::InvalidIniSection},
        {"newline in section", "A\nk=1", "k", "1", Error::InvalidIniSection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what));
        IniFile f = iniOf("[A]\nk=0\n");
        auto r = setIniValue(f, c.section, c.key, c.value);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.expected);
        EXPECT_EQ(f.text, "[A]\nk=0\n");
        EXPECT_FALSE(f.changed);
        EXPECT_EQ(f.edits, 0u);
    }
}
