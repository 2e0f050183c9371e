#include "mods/catalogue/mods_index.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"

namespace {

const std::string digest_hex(64, 'a');

// One mod object with the required fields, then `extra` (", \"name\": \"x\"" and the like).
std::string modObject(std::string_view id, std::string_view extra = "") {
    return "{\"id\": \"" + std::string(id) + "\", \"archive\": \"https://example.org/" + std::string(id) +
           ".hog\", \"sha256\": \"" + digest_hex + "\", \"size\": 10" + std::string(extra) + "}";
}

std::string indexOf(std::string_view mods, std::string_view top = "") {
    return "{" + std::string(top) + "\"mods\": [" + std::string(mods) + "]}";
}

const mods::Repository first{"first", "https://example.org/mods.json"};
const mods::Repository second{"second", "https://example.net/mods.json"};

TEST(ModsIndex, ReadsEveryFieldOfAMod) {
    mods::Catalogue catalogue;
    const std::string text = indexOf(
        "{\"id\": \"ships\", \"name\": \"Ships \\u00e9\", \"category\": \"Craft/Fighters\", \"version\": \"1.2\","
        " \"author\": \"A\", \"description\": \"line\\nbreak\", \"obrynth\": \"1.0.0\", \"updated\": \"today\","
        " \"size\": 1024, \"archive\": \"https://example.org/ships.hog\", \"sha256\": \"SHA256:" +
            std::string(64, 'F') + "\", \"thumbnail\": \"t.png\", \"url\": \"u\", \"extra\": {\"a\": [1, 2]}}",
        "\"generated\": null, \"format\": 1, \"other\": [true], ");
    ASSERT_TRUE(mods::readModsIndex(catalogue, first, text));
    ASSERT_EQ(catalogue.entries.size(), 1u);
    const mods::CatalogueEntry& entry = catalogue.entries[0];
    EXPECT_EQ(entry.id, "ships");
    EXPECT_EQ(entry.name, "Ships \xc3\xa9");
    EXPECT_EQ(entry.category, "Craft/Fighters");
    EXPECT_EQ(entry.description, "line\nbreak");
    EXPECT_EQ(entry.obrynth, "1.0.0");
    EXPECT_EQ(entry.size, 1024u);
    EXPECT_EQ(entry.archive, "https://example.org/ships.hog");
    EXPECT_EQ(entry.thumbnail, "t.png");
    EXPECT_EQ(entry.url, "u");
    EXPECT_EQ(entry.repository, "first");
    EXPECT_EQ(entry.sha256[0], 0xFF);
    EXPECT_EQ(entry.sha256[31], 0xFF);
    EXPECT_FALSE(entry.local_repository);
    EXPECT_FALSE(entry.author == std::nullopt);
}

TEST(ModsIndex, AnIndexFromThisComputerMarksItsMods) {
    struct Case {
        std::string link;
        bool local;
    };
    const Case cases[] = {{"http://127.0.0.1:8000/mods.json", true},
                          {"http://LocalHost./mods.json", true},
                          {"https://example.org/mods.json", false},
                          {"not a link", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        mods::Catalogue catalogue;
        ASSERT_TRUE(mods::readModsIndex(catalogue, {"r", c.link}, indexOf(modObject("a"))));
        EXPECT_EQ(catalogue.entries.at(0).local_repository, c.local);
    }
}

TEST(ModsIndex, NullAndAbsentMeanTheSame) {
    mods::Catalogue catalogue;
    ASSERT_TRUE(mods::readModsIndex(catalogue, first, indexOf(modObject("a", ", \"name\": null, \"url\": null"))));
    ASSERT_EQ(catalogue.entries.size(), 1u);
    EXPECT_EQ(catalogue.entries[0].name, std::nullopt);
    EXPECT_EQ(catalogue.entries[0].url, std::nullopt);
}

TEST(ModsIndex, RefusesTextsThatAreNoIndexWhole) {
    struct Case {
        std::string what;
        std::string text;
        Error expected;
    };
    const std::string good = modObject("good");
    const Case cases[] = {
        {"format 0", indexOf(good, "\"format\": 0, "), Error::UnknownFormat},
        {"format 2", indexOf(good, "\"format\": 2, "), Error::NewerFormat},
        {"format as text 2", indexOf(good, "\"format\": \"2\", "), Error::NewerFormat},
        {"format null", indexOf(good, "\"format\": null, "), Error::Malformed},
        {"format 1.5", indexOf(good, "\"format\": 1.5, "), Error::Malformed},
        {"no mods", "{\"format\": 1}", Error::Malformed},
        {"mods null", "{\"mods\": null}", Error::Malformed},
        {"mods an object", "{\"mods\": {}}", Error::Malformed},
        {"a mod that is no object", indexOf(good + ", 3"), Error::Malformed},
        {"top level an array", "[" + good + "]", Error::Malformed},
        {"size -1", indexOf(good + ", {\"id\": \"b\", \"size\": -1}"), Error::Malformed},
        {"size 1.5", indexOf("{\"id\": \"b\", \"size\": 1.5}"), Error::Malformed},
        {"size true", indexOf("{\"id\": \"b\", \"size\": true}"), Error::Malformed},
        {"size past 64 bits", indexOf("{\"id\": \"b\", \"size\": 18446744073709551616}"), Error::Malformed},
        {"size as bad text", indexOf("{\"id\": \"b\", \"size\": \"ten\"}"), Error::Malformed},
        {"id a number", indexOf("{\"id\": 5}"), Error::Malformed},
        {"id an array", indexOf("{\"id\": [104, 105]}"), Error::Malformed},
        {"generated a number", indexOf(good, "\"generated\": 5, "), Error::Malformed},
        {"repeated key in a mod", indexOf("{\"id\": \"a\", \"id\": \"b\"}"), Error::Malformed},
        {"repeated key at the top", "{\"mods\": [], \"x\": 1, \"x\": 2}", Error::Malformed},
        {"repeated key in an ignored object", indexOf(good, "\"x\": {\"k\": 1, \"k\": 1}, "), Error::Malformed},
        {"trailing comma", "{\"mods\": [],}", Error::Malformed},
        {"text after the object", "{\"mods\": []} x", Error::Malformed},
        {"empty text", "", Error::Malformed},
        {"invalid UTF-8 in a string", indexOf("{\"id\": \"\xff\"}"), Error::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mods::Catalogue catalogue;
        const auto read = mods::readModsIndex(catalogue, first, c.text);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.expected);
        EXPECT_TRUE(catalogue.entries.empty());
    }
}

TEST(ModsIndex, TakesWholeNumbersInTheirJsonForms) {
    struct Case {
        std::string size;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"\"1048576\"", 1048576}, {"1e3", 1000}, {"20.0", 20},        {"2.5e1", 25},
        {"0", 0},                 {"-0", 0},     {"4294967295", 4294967295u}, {"\"4.2e2\"", 420},
        {"1000e-3", 1},           {"0.0e999999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        mods::Catalogue catalogue;
        ASSERT_TRUE(mods::readModsIndex(catalogue, first,
                                        indexOf("{\"id\": \"a\", \"archive\": \"x\", \"sha256\": \"" + digest_hex +
                                                "\", \"size\": " + c.size + "}")));
        ASSERT_EQ(catalogue.entries.size(), 1u);
        EXPECT_EQ(catalogue.entries[0].size, c.expected);
    }
}

TEST(ModsIndex, AnEmptyListAddsAndLogsNothing) {
    test_support::LogCapture log;
    mods::Catalogue catalogue;
    ASSERT_TRUE(mods::readModsIndex(catalogue, first, "{\"mods\": []}"));
    EXPECT_TRUE(catalogue.entries.empty());
    EXPECT_EQ(log.text(), "");
}

TEST(ModsIndex, SkipsAModThatFailsACheckAndReadsTheRest) {
    struct Case {
        std::string what;
        std::string mod;
        std::string line;
    };
    const std::string skipped = "warning(catalogue): first: the mod ";
    const Case cases[] = {
        {"no id", "{\"archive\": \"x\", \"sha256\": \"" + digest_hex + "\", \"size\": 1}",
         skipped + "\"\" is skipped: it has no id"},
        {"a line feed in the id", modObject("a\\nb"),
         skipped + "\"a\\nb\" is skipped: its id can't name a mod in the mods folder"},
        {"no archive", "{\"id\": \"a\", \"sha256\": \"" + digest_hex + "\", \"size\": 1}",
         skipped + "\"a\" is skipped: it has no archive link"},
        {"63 digits", "{\"id\": \"a\", \"archive\": \"x\", \"sha256\": \"" + std::string(63, 'a') + "\", \"size\": 1}",
         skipped + "\"a\" is skipped: it has no sha256 digest of 64 hexadecimal digits"},
        {"65 digits", "{\"id\": \"a\", \"archive\": \"x\", \"sha256\": \"" + std::string(65, 'a') + "\", \"size\": 1}",
         skipped + "\"a\" is skipped: it has no sha256 digest of 64 hexadecimal digits"},
        {"a g among the digits",
         "{\"id\": \"a\", \"archive\": \"x\", \"sha256\": \"g" + std::string(63, 'a') + "\", \"size\": 1}",
         skipped + "\"a\" is skipped: it has no sha256 digest of 64 hexadecimal digits"},
        {"no sha256", "{\"id\": \"a\", \"archive\": \"x\", \"size\": 1}",
         skipped + "\"a\" is skipped: it has no sha256 digest of 64 hexadecimal digits"},
        {"no size", "{\"id\": \"a\", \"archive\": \"x\", \"sha256\": \"" + digest_hex + "\"}",
         skipped + "\"a\" is skipped: it has no size"},
        {"size 4294967296",
         "{\"id\": \"a\", \"archive\": \"x\", \"sha256\": \"" + digest_hex + "\", \"size\": 4294967296}",
         skipped + "\"a\" is skipped: its size is larger than an archive can be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::LogCapture log;
        mods::Catalogue catalogue;
        ASSERT_TRUE(mods::readModsIndex(catalogue, first, indexOf(c.mod + ", " + modObject("kept"))));
        ASSERT_EQ(catalogue.entries.size(), 1u);
        EXPECT_EQ(catalogue.entries[0].id, "kept");
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
}

TEST(ModsIndex, IdsMustNameAFileInTheModsFolder) {
    const std::string_view refused[] = {"con", "Con.zip", "LPT9", "nul .txt", ".hidden", "name.", "name ", "a:b",
                                        "a=b", "[x", " lead", "a|b", "a/b", "a\\b", "a*b", "a?b", "a\"b",
                                        "a<b", "a>b", "a\x7f", "a\tb", "a\rb", ""};
    for (std::string_view id : refused) {
        SCOPED_TRACE(mods::escapedText(id));
        EXPECT_FALSE(mods::isModId(id));
    }
    EXPECT_FALSE(mods::isModId(std::string(201, 'a')));
    const std::string_view accepted[] = {"console", "COM10", "lpt0", "Schiffe \xc3\xa4", "a b", "a.b", "comA"};
    for (std::string_view id : accepted) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(mods::isModId(id));
    }
    EXPECT_TRUE(mods::isModId(std::string(200, 'a')));
}

TEST(ModsIndex, BareSettingsLines) {
    EXPECT_FALSE(mods::isBareIniLine(""));
    EXPECT_FALSE(mods::isBareIniLine("[x"));
    EXPECT_FALSE(mods::isBareIniLine("a=b"));
    EXPECT_FALSE(mods::isBareIniLine(" a"));
    EXPECT_FALSE(mods::isBareIniLine("a\t"));
    EXPECT_FALSE(mods::isBareIniLine(" \t "));
    // A line break would let a folder's name add a line of its own to orvessa.ini.
    EXPECT_FALSE(mods::isBareIniLine("a\nb"));
    EXPECT_FALSE(mods::isBareIniLine("a\rb"));
    EXPECT_TRUE(mods::isBareIniLine("a b"));
}

TEST(ModsIndex, TheSameIdTwiceIsSkippedNamingTheFirstRepository) {
    test_support::LogCapture log;
    mods::Catalogue catalogue;
    ASSERT_TRUE(mods::readModsIndex(catalogue, first, indexOf(modObject("Ships") + ", " + modObject("SHIPS"))));
    ASSERT_TRUE(mods::readModsIndex(catalogue, second, indexOf(modObject("ships") + ", " + modObject("other"))));
    ASSERT_EQ(catalogue.entries.size(), 2u);
    EXPECT_EQ(catalogue.entries[0].id, "Ships");
    EXPECT_EQ(catalogue.entries[1].id, "other");
    EXPECT_EQ(catalogue.entries[1].repository, "second");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning(catalogue): first: the mod SHIPS is skipped: first lists it already",
                               "warning(catalogue): second: the mod ships is skipped: first lists it already"}));
}

TEST(ModsIndex, ADuplicateIdIsEscapedInItsWarning) {
    test_support::LogCapture log;
    mods::Catalogue catalogue;
    // U+2028 passes the id rules but would start a new line in some viewers.
    const std::string id = "a\xe2\x80\xa8";
    ASSERT_TRUE(mods::readModsIndex(catalogue, first, indexOf(modObject(id) + ", " + modObject(id))));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "warning(catalogue): first: the mod a\\xe2\\x80\\xa8 is skipped: first lists it already"});
}

TEST(ModsIndex, EscapedTextKeepsALogLineWhole) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"\t\n\r\"\\", "\\t\\n\\r\\\"\\\\"},
        {std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f"},
        {std::string("\0", 1), "\\x00"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x9a\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x9a\x80"},
        {"\xc2\x85", "\\xc2\\x85"},
        {"\xe2\x80\xa9\xef\xbb\xbf", "\\xe2\\x80\\xa9\\xef\\xbb\\xbf"},
        {"\xff\xc3", "\\xff\\xc3"},
        {"\xc0\xaf", "\\xc0\\xaf"},          // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"\xe2\x82", "\\xe2\\x82"},          // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(mods::escapedText(c.text), c.expected);
    }
}

TEST(ModsIndex, HogFileNamesFitTheirBuffer) {
    EXPECT_EQ(*mods::hogFileName("a", 260), "a.hog");
    EXPECT_TRUE(mods::hogFileName(std::string(256, 'a'), 260));
    EXPECT_EQ(mods::hogFileName(std::string(257, 'a'), 260).error(), Error::NameTooLong);
}

}  // namespace
