#include <gtest/gtest.h>

#include "fixtures.h"
#include "formats/game_files.h"
#include "formats/language.h"
#include "mods_double.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

using namespace formats;
using core::Bytes;
using fixtures::bytesOf;

namespace {

struct Game {
    HogArchive hog;
    fixtures::FakeModFileMap mods;
    GameFiles files() const { return GameFiles{&hog, &mods}; }
    explicit Game(std::vector<fixtures::HogMember> members) {
        hog = std::move(*openHogArchive(memoryStorage(fixtures::buildHog(members))));
    }
};

std::string text(const Result<Bytes>& r) { return r ? std::string(r->begin(), r->end()) : std::string(errorName(r.error())); }

}  // namespace

TEST(GameFiles, LookupNames) {
    struct Case {
        std::string name, expected;
    };
    const Case cases[] = {
        {"speech\\a.ut", "a"},      {"b.utx", "b"},         {"c.u", "c.u"},  {"d.UT", "d.UT"},
        {"x.y\\z.ut", "z.ut"},      {"\\palette.tga", "\\palette.tga"}, {"a\\b", "b"}, {"a/b", "a/b"},
        {std::string(200, 'n'), std::string(128, 'n')},
    };
    for (const Case& c : cases) EXPECT_EQ(gameFileLookupName(c.name), c.expected) << c.name;
}

TEST(GameFiles, ReadsTheModsCopyBeforeTheArchive) {
    Game game({{"palette.tga", bytesOf("game")}, {"space.tga", bytesOf("space")}});
    game.mods.addArchive("Mod", fixtures::buildHog({{"PALETTE.TGA", bytesOf("mod")}}));
    EXPECT_EQ(text(readGameFile(game.files(), "palette.tga")), "mod");
    EXPECT_EQ(text(readGameFile(game.files(), "interface\\SPACE.TGA")), "space");
    EXPECT_TRUE(findFileByName(game.files(), "Palette.tga"));
}

TEST(GameFiles, ADamagedModCopyIsAnErrorWithoutFallingBack) {
    Game game({{"palette.tga", bytesOf("game")}});
    game.mods.addArchive("Mod", fixtures::buildHog({{"palette.tga", bytesOf({0x10, 0xFB, 0, 0, 9, 0xFC})}}));
    EXPECT_EQ(text(readGameFile(game.files(), "palette.tga")), "SizeMismatch");
}

TEST(GameFiles, AMissingFileIsLoggedOnceAndFindingItLogsNothing) {
    Game game({{"palette.tga", bytesOf("game")}});
    test_support::LogCapture log;
    EXPECT_EQ(text(readGameFile(game.files(), "speech\\nowhere.ut")), "FileMissing");
    EXPECT_FALSE(findFileByName(game.files(), "nowhere"));
    EXPECT_EQ(log.text(), "error(bigfile): HOG_bigread2: error loading nowhere.\n");
}

TEST(GameFiles, ModFilesAloneAndTheirFailures) {
    fixtures::FakeModFileMap mods;
    mods.addArchive("Mod", fixtures::buildHog({{"ok.txt", bytesOf("ok")}, {"bad.bin", bytesOf({0x10, 0xFB, 0x41})}}));
    EXPECT_EQ(**readModFile(&mods, "OK.TXT"), bytesOf("ok"));
    EXPECT_FALSE(readModFile(&mods, "none")->has_value());
    EXPECT_FALSE(readModFile(nullptr, "ok.txt")->has_value());
    test_support::LogCapture log;
    EXPECT_FALSE(readModFile(&mods, "bad.bin")->has_value());
    EXPECT_EQ(log.text(), "warning(mods): can't read bad.bin: UnexpectedEnd\n");
}

TEST(GameFiles, GameFolderFilesWhateverTheirCase) {
    test_support::TempFolder dir;
    dir.write("LANGUAGE.DLL", bytesOf("folder"));
    dir.write("Sub/Stats.BIN", bytesOf("stats"));
    fixtures::FakeModFileMap none;
    EXPECT_EQ(**readGameFolderFile(&none, dir.path(), "language.dll", game_data_cap), bytesOf("folder"));
    EXPECT_EQ(**readGameFolderFile(&none, dir.path(), "sub\\stats.bin", game_data_cap), bytesOf("stats"));
    EXPECT_FALSE(readGameFolderFile(&none, dir.path(), "missing.dll", game_data_cap)->has_value());
    EXPECT_EQ(readGameFolderFile(&none, dir.path(), "language.dll", 6).error(), Error::StreamTooLong);
    EXPECT_EQ(readGameFolderFile(&none, dir.path(), "../language.dll", game_data_cap).error(), Error::BadPathName);

    fixtures::FakeModFileMap mods;
    mods.addArchive("Mod", fixtures::buildHog({{"language.dll", bytesOf("mod")}}));
    EXPECT_EQ(**readGameFolderFile(&mods, dir.path(), "sub\\LANGUAGE.DLL", game_data_cap), bytesOf("mod"));
}

TEST(GameFiles, LanguageFilesComeThroughTheLayer) {
    test_support::TempFolder dir;
    dir.write("Language.dll", fixtures::buildLanguageDll({{{1, u"Hello"}}}));
    auto strings = readLanguageStrings(nullptr, dir.path(), "LANGUAGE.DLL");
    ASSERT_TRUE(strings);
    EXPECT_EQ(languageString(*strings, 1), "Hello");
    EXPECT_EQ(readLanguageStrings(nullptr, dir.path(), "ITACLANG.DLL").error(), Error::FileNotFound);
    dir.write("ITACLANG.DLL", Bytes{});
    EXPECT_EQ(readLanguageStrings(nullptr, dir.path(), "ITACLANG.DLL").error(), Error::NotPe);
}

TEST(GameFiles, MatchExtension) {
    struct Case {
        const char* path;
        int mode;
        bool expected;
    };
    const Case cases[] = {
        {"mods/Pack.HOG/", 1, true}, {"mods/.hog", 1, false}, {"mods/readme", 2, true}, {"mods/readme", 1, false},
        {"c:pack.hog", 1, true},     {"mods\\a.txt", 2, false}, {"a.b/c", 2, true},
    };
    for (const Case& c : cases) EXPECT_EQ(matchExtension(c.path, ".hog", "", c.mode), c.expected) << c.path << " " << c.mode;
    EXPECT_EQ(joinSlashPath("", "b"), "/b");
    EXPECT_EQ(joinSlashPath("mods", "x.hog"), "mods/x.hog");
}

namespace {

struct Screen : InterfaceScreen {
    Bytes bytes;
    std::string name;
};
struct Loader : InterfaceScreenLoader {
    int calls = 0;
    std::unique_ptr<InterfaceScreen> loadInterfaceScreen(Bytes sprite_set, std::string_view name, const ModFileMap*) override {
        ++calls;
        auto s = std::make_unique<Screen>();
        s->bytes = std::move(sprite_set);
        s->name = std::string(name);
        return s;
    }
};

}  // namespace

TEST(GameFiles, InterfaceScreens) {
    Game game({{"room.spr", bytesOf("1.40")}});
    Loader loader;
    auto screen = readInterfaceFile(game.files(), "interface\\room.spr", loader);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(static_cast<Screen&>(*screen).bytes, bytesOf("1.40"));
    test_support::LogCapture log;
    EXPECT_EQ(readInterfaceFile(game.files(), "gone.spr", loader), nullptr);
    EXPECT_EQ(log.text(),
              "error(bigfile): HOG_bigread2: error loading gone.spr.\nwarning(interface): can't read gone.spr: FileMissing\n");
    EXPECT_EQ(loader.calls, 1);
}
