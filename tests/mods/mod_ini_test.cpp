#include "mods/mod_ini.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace mods;

TEST(ModTitle, BuiltFromNameVersionAndAuthor) {
    struct Case {
        std::string_view mod_ini;
        std::string_view title;
    };
    const std::vector<Case> cases = {
        {"[Mod]\nName=Lasers\nVersion=1.2\nAuthor=Lasercraft\n", "Lasers 1.2, by Lasercraft (lasers.hog)"},
        {"", "lasers.hog"},
        {"[Mod]\nName=\nVersion=2\n", "lasers.hog 2"},
        {"[mod]\nauthor = Someone \n", "lasers.hog, by Someone"},
        {"[Mod]\nName=Lasers\n", "Lasers (lasers.hog)"},
        {"[Other]\nName=Lasers\n", "lasers.hog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod_ini);
        EXPECT_EQ(modTitle("lasers.hog", c.mod_ini), c.title);
    }
}

TEST(ModRequirements, SplitAtCommasWithBlanksAndEmptyItemsDropped) {
    EXPECT_EQ(requiredMods("[Mod]\nRequires = core, \t,extra ,\n"), (std::vector<std::string_view>{"core", "extra"}));
    EXPECT_TRUE(requiredMods("[Mod]\nRequires=\n").empty());
    EXPECT_TRUE(requiredMods("").empty());
}

TEST(ModRequirements, NameAFolderOrAnArchiveWithOrWithoutHog) {
    EXPECT_TRUE(requirementNames("core", "CORE.hog"));
    EXPECT_TRUE(requirementNames("core.hog", "Core.HOG"));
    EXPECT_TRUE(requirementNames("core", "Core"));
    EXPECT_FALSE(requirementNames("core", "core2.hog"));
    EXPECT_FALSE(requirementNames("", ".hog"));  // .hog is only left off names of 5 bytes or more
    EXPECT_TRUE(requirementNames("a", "a.hog"));
}

TEST(IniSectionKeys, GivesTheFirstSectionsKeysInFileOrder) {
    const std::string_view text =
        "[Obrynth]\nx=1\n[ ObrynthMods ]\r\n  b.hog = 1\r\nno equals here\n\ta=0\n=\nb.hog=0\n[Other]\nz=1\n"
        "[obrynthmods]\nlater=1\n";
    EXPECT_EQ(iniSectionKeys(text, "obrynthMODS"), (std::vector<std::string_view>{"b.hog", "a", "", "b.hog"}));
    EXPECT_TRUE(iniSectionKeys(text, "Missing").empty());
}

TEST(IniListKeys, HeadersAreTrimmedNotEmptiedOfBlanksAndUnclosedOnesAreSkipped) {
    const std::string_view text = "[Ship Types]\nwrong=1\n[ ShipTypes ]\r\n a = 1\n[unclosed\n=\nb=\n[Other]\nz=1\n";
    EXPECT_EQ(iniListKeys(text, "shiptypes"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_EQ(iniListKeys(text, "Ship Types"), (std::vector<std::string_view>{"wrong"}));
    EXPECT_EQ(iniSectionKeys(text, "shiptypes"), (std::vector<std::string_view>{"wrong"}));
}
