#include "mods/mod_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mods_fixtures.h"

using namespace mods;
using namespace modtest;

namespace {

std::vector<std::string> names(const ModGroup& group) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < group.size(); ++i) out.push_back(group.name(i));
    return out;
}
using Names = std::vector<std::string>;

class ModLoading : public ::testing::Test {
protected:
    TempFolder game;
    LogCapture log;
    // A folder mod with the given mod.ini.
    void folderMod(const std::string& name, std::string_view mod_ini = "") {
        fs::create_directories(game.path() / ("mods/" + name));
        if (!mod_ini.empty()) game.write("mods/" + name + "/mod.ini", mod_ini);
    }
    ModList load(std::string_view settings = "", std::optional<ModVersion> engine = engineVersion()) {
        auto list = loadMods(game.path(), engine, settings, false);
        EXPECT_TRUE(list.ok());
        return list.ok() ? std::move(*list) : ModList();
    }
};

}  // namespace

TEST_F(ModLoading, NoModsFolderGivesNoModsAndNoMessage) {
    ModList list = load();
    EXPECT_TRUE(list.loaded.empty());
    EXPECT_EQ(list.file_map.size(), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ModLoading, ModsFolderIsFoundWhateverItsCase) {
    fs::create_directories(game.path() / "Mods/a");
    EXPECT_EQ(names(load().loaded), Names{"a"});
}

TEST_F(ModLoading, ListedModsLoadFirstInTheSectionsOrderThenTheRestByName) {
    for (const char* n : {"a", "C", "aa"}) folderMod(n);
    game.write("mods/b.hog", fixtures::buildHog({{"b.tga", bytesOf("b")}}));
    game.write("mods/b.hog.sha256", sha256Of(game.path() / "mods/b.hog") + "  b.hog\n");
    const std::string settings = "[ObrynthMods]\nb.hog=1\nA=yes\nnobody=1\nb.hog=0\n";
    EXPECT_EQ(names(load(settings).loaded), (Names{"b.hog", "a", "aa", "C"}));
    // The checksum file is passed over silently: no "a mod must be" message for it.
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("must be"), std::string::npos) << line;
}

TEST_F(ModLoading, ModsFolderThatCantBeOpenedLoadsNothing) {
    game.write("MODS", "a file, not a folder");
    EXPECT_TRUE(load().loaded.empty());
    EXPECT_TRUE(log.hasLine("warning(mods): can't open MODS: NotDir; no mods are loaded"));
}

TEST_F(ModLoading, LinkedEntriesAreFollowedAndDanglingOnesSkipped) {
    TempFolder elsewhere;
    elsewhere.write("real/a.tga", "a");
    fs::create_directories(game.path() / "mods");
    fs::create_directory_symlink(elsewhere.path() / "real", game.path() / "mods" / "linked");
    fs::create_symlink(elsewhere.path() / "missing", game.path() / "mods" / "dangling");
    fs::create_symlink(elsewhere.path() / "missing.tga", elsewhere.path() / "real" / "broken.tga");
    ModList list = load();
    EXPECT_EQ(names(list.loaded), Names{"linked"});
    EXPECT_TRUE(list.file_map.find("a.tga"));
    EXPECT_TRUE(log.hasLine("warning(mods): skipping dangling: FileNotFound"));
    EXPECT_TRUE(log.hasLine("warning(mods): skipping linked/broken.tga: FileNotFound"));
}

TEST(ModLoadOrder, ComparesPositionsThenNames) {
    const std::string_view settings = "[ObrynthMods]\nz=1\ny=0\n";
    EXPECT_TRUE(modLoadOrder(settings, "z", "y"));
    EXPECT_TRUE(modLoadOrder(settings, "Y", "a"));
    EXPECT_FALSE(modLoadOrder(settings, "a", "y"));
    EXPECT_TRUE(modLoadOrder(settings, "a", "B"));
    EXPECT_TRUE(modLoadOrder(settings, "ab", "abc"));
    EXPECT_FALSE(modLoadOrder(settings, "b", "b"));
    EXPECT_TRUE(modLoadOrder(settings, "_", "\xC3"));  // bytes compare unsigned
}

TEST_F(ModLoading, ModTurnedOffIsOpenedAndKeptAside) {
    game.write("mods/off.hog", fixtures::buildHog({{"x.tga", bytesOf("x")}}));
    game.write("mods/off.hog.sha256", std::string(64, '0') + "  off.hog\n");  // never checked
    folderMod("on");
    ModList list = load("[ObrynthMods]\noff.hog = 0\non=no\n");
    EXPECT_EQ(names(list.loaded), Names{"on"});
    EXPECT_EQ(names(list.turned_off), Names{"off.hog"});
    EXPECT_TRUE(log.hasLine("info(mods): the mod off.hog is off"));
    EXPECT_FALSE(list.file_map.find("x.tga"));
}

TEST_F(ModLoading, FailedCheckAndStrayFiles) {
    game.write("mods/bad.hog", fixtures::buildHog({{"b.tga", bytesOf("b")}}));
    game.write("mods/bad.hog.sha256", std::string(64, '0') + "  bad.hog\n");
    game.write("mods/notes.txt", "x");
    ModList list = load();
    EXPECT_EQ(names(list.failed_check), Names{"bad.hog"});
    EXPECT_TRUE(list.loaded.empty());
    EXPECT_TRUE(log.hasLine("warning(mods): skipping notes.txt: a mod must be a .hog archive or a folder"));
}

TEST_F(ModLoading, ModLoadsOnlyAfterEveryModItRequires) {
    game.write("mods/CORE.hog", fixtures::buildHog({{"c.tga", bytesOf("c")}}));
    folderMod("extra");
    folderMod("needs", "[Mod]\nName=Needs\nRequires = core, ,extra\n");
    folderMod("after", "[Mod]\nRequires=zlast\n");
    folderMod("zlast");
    folderMod("wants_off", "[Mod]\nRequires=off\n");
    folderMod("off");
    ModList list = load("[ObrynthMods]\noff=0\n");
    EXPECT_EQ(names(list.loaded), (Names{"CORE.hog", "extra", "needs", "zlast"}));
    EXPECT_EQ(names(list.unmet_requirement), (Names{"after", "wants_off"}));
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod after: it needs the mod zlast, which doesn't load before it"));
}

TEST_F(ModLoading, EngineVersionChecks) {
    folderMod("newer", "[Mod]\nName=Newer\nObrynth=1.1\n");
    folderMod("next_patch", "[Mod]\nObrynth=1.0.3\n");
    folderMod("beta", "[Mod]\nObrynth=1.0.2-beta\n");
    folderMod("older", "[Mod]\nObrynth=1.0\n");
    folderMod("build", "[Mod]\nObrynth=1.0.2+build5\n");
    folderMod("garbled", "[Mod]\nObrynth=soon\n");
    folderMod("off_newer", "[Mod]\nObrynth=2.0.0\n");
    ModList list = load("[ObrynthMods]\noff_newer=0\n");
    EXPECT_EQ(names(list.loaded), (Names{"beta", "build", "garbled", "older"}));
    EXPECT_TRUE(list.turned_off.empty());  // a mod too new is dropped, on or off
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod Newer (newer): it needs Obrynth 1.1.0, and this is 1.0.2"));
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod next_patch: it needs Obrynth 1.0.3, and this is 1.0.2"));
    EXPECT_TRUE(log.hasLine("warning(mods): garbled: mod.ini: ignoring Obrynth=soon, which is not a valid version"));
}

TEST_F(ModLoading, WithoutAnEngineVersionNothingIsChecked) {
    folderMod("newer", "[Mod]\nObrynth=9.0.0\n");
    EXPECT_EQ(names(load("", std::nullopt).loaded), Names{"newer"});
}

class RunMods : public ModLoading {
protected:
    ModList run(std::optional<std::string_view> option, bool use_mods = true, std::string_view settings = "") {
        auto list = loadRunMods(game.path(), settings, use_mods, option);
        EXPECT_TRUE(list.ok());
        return list.ok() ? std::move(*list) : ModList();
    }
};

TEST(ModsOption, SplitsAtCommas) {
    EXPECT_EQ(splitModsOption(" a ,, b\t,"), (std::vector<std::string_view>{"a", "b"}));
    std::string many;
    for (int i = 0; i < 70; ++i) many += "m" + std::to_string(i) + ",";
    EXPECT_EQ(splitModsOption(many).size(), 64u);
}

TEST_F(RunMods, ListGivesTheOrderAndTurnsEveryModOn) {
    folderMod("a");
    folderMod("b");
    folderMod("c");
    ModList list = run("B,,a", true, "[ObrynthMods]\na=0\nc=1\n");
    EXPECT_EQ(names(list.loaded), (Names{"b", "a"}));
    EXPECT_TRUE(list.turned_off.empty());
}

TEST_F(RunMods, PathsOpenTheirParentFolder) {
    TempFolder elsewhere;
    elsewhere.write("x/m.hog", fixtures::buildHog({{"a.tga", bytesOf("a")}}));
    ModList list = run((elsewhere.path() / "x/m.hog").string());
    ASSERT_EQ(names(list.loaded), Names{"m.hog"});
    EXPECT_EQ(list.loaded.checks[0].status, CheckStatus::none);
    EXPECT_TRUE(list.file_map.find("A.TGA"));
}

TEST_F(RunMods, RelativePathsStartAtTheCurrentFolder) {
    game.write("x/m.hog", fixtures::buildHog({{"a.tga", bytesOf("a")}}));
    fs::create_directories(game.path() / "work");
    const fs::path before = fs::current_path();
    fs::current_path(game.path() / "work");
    auto list = loadRunMods(game.path(), "", true, "..\\x\\m.hog");
    fs::current_path(before);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(names(list->loaded), Names{"m.hog"});
    // The source keeps where it was found, so reads don't depend on the current folder.
    auto bytes = formats::readSourceFile(list->loaded.sources[0], "a.tga");
    ASSERT_TRUE(bytes.ok() && bytes->has_value());
}

TEST_F(RunMods, NamesThatCantBeFoundAreSkipped) {
    ModList none = run("a,./nowhere/m.hog");
    EXPECT_TRUE(none.loaded.empty());
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod a: the game's folder has no mods folder"));
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod ./nowhere/m.hog: there's no such folder or archive"));
    folderMod("here");
    run("there,..");
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod there: the mods folder has no such mod"));
    EXPECT_TRUE(log.hasLine("warning(mods): skipping the mod ..: the mods folder has no such mod"));
}

// A name loads once: a second mod of it, listed again, spelt in another case or found in another
// folder, would share the first one's storage file.
TEST_F(RunMods, ASecondModOfANameIsRefusedNamingBothPlaces) {
    folderMod("alpha");
    TempFolder elsewhere;
    fs::create_directories(elsewhere.path() / "a/x");
    fs::create_directories(elsewhere.path() / "b/X");
    struct Case {
        std::string option;
        Names loaded;
        std::string warning;
    };
    const std::string mods = (game.path() / "mods").string();
    const std::string a = (elsewhere.path() / "a/x").string();
    const std::string b = (elsewhere.path() / "b/X").string();
    const Case cases[] = {
        {"alpha,alpha,ALPHA", {"alpha"},
         "warning(mods): skipping the mod alpha at " + mods + "/alpha: the mod alpha at " + mods +
             "/alpha already loads under that name"},
        {a + "," + b, {"x"},
         "warning(mods): skipping the mod X at " + b + ": the mod x at " + a + " already loads under that name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(names(run(c.option).loaded), c.loaded);
        EXPECT_TRUE(log.hasLine(c.warning));
    }
}

TEST_F(ModLoading, ModsFolderEntriesOfOneNameInTwoCasesLoadOnce) {
    folderMod("beta");
    folderMod("BETA");
    ModList list = load();
    EXPECT_EQ(list.loaded.size(), 1u);
    EXPECT_EQ(list.loaded.places.size(), 1u);
}

TEST_F(RunMods, NoModsWinsOverTheList) {
    folderMod("a");
    EXPECT_TRUE(run("a", false).loaded.empty());
    EXPECT_TRUE(run(std::nullopt, false).loaded.empty());
    EXPECT_EQ(names(run(std::nullopt).loaded), Names{"a"});
}
