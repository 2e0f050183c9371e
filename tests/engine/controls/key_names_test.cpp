#include <gtest/gtest.h>

#include <map>

#include "engine/controls/key_names.h"
#include "support/log_capture.h"

namespace {

std::string stubName(int scancode) {
    switch (scancode) {
    case 44: return "Space";
    case 4: return "Q";                                    // another layout's letter
    case 41: return "";                                    // escape has no name here
    case 30: return "\xC3\xA9";                            // é
    case 31: return "A name that runs far past its field";  // cut at 27 bytes
    case 32: return "\xFF\xFE";                            // not UTF-8
    default: return "Key";
    }
}

TEST(KeyNames, EachCodeGetsItsKeysNameOrUnknown) {
    engine::KeyNameTable names;
    engine::rebuildKeyNames(names, stubName);
    EXPECT_EQ(names[57].view(), "Space");
    EXPECT_EQ(names[30].view(), "Q");
    EXPECT_EQ(names[1].view(), "Unknown");
    EXPECT_EQ(names[2].view(), "\xE9");
    EXPECT_EQ(names[3].view(), "A name that runs far past i");
    EXPECT_EQ(names[4].view(), "Unknown");
    EXPECT_EQ(names[0].view(), "Unknown");
    EXPECT_EQ(names[84].view(), "Unknown");
    EXPECT_EQ(names[255].view(), "Unknown");
    int named = 0;
    for (const auto& n : names) named += n.view() != "Unknown";
    EXPECT_EQ(named, 105 - 2);
}

TEST(KeyNames, TheDefaultControlsFileIsReadOrWarnedAbout) {
    test_support::LogCapture log;
    auto found = engine::readDefaultControlsFile([](std::string_view path) -> Result<std::optional<core::Bytes>> {
        EXPECT_EQ(path, "default.txt");
        return std::optional<core::Bytes>(core::Bytes{'[', ']'});
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 2u);
    EXPECT_FALSE(engine::readDefaultControlsFile([](std::string_view) -> Result<std::optional<core::Bytes>> {
        return std::optional<core::Bytes>();
    }));
    EXPECT_FALSE(engine::readDefaultControlsFile([](std::string_view) -> Result<std::optional<core::Bytes>> {
        return Error::TooLarge;
    }));
    EXPECT_TRUE(log.hasLine("warning: can't read default.txt: FileNotFound"));
    EXPECT_TRUE(log.hasLine("warning: can't read default.txt: TooLarge"));
}

}  // namespace
