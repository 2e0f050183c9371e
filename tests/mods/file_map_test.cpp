#include "mods/file_map.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/game_files.h"
#include "mods/mod_list.h"
#include "mods_fixtures.h"

using namespace mods;
using namespace modtest;

namespace {

class FileMap : public ::testing::Test {
protected:
    TempFolder game;
    LogCapture log;
    ModList load(std::string_view settings = "") {
        auto list = loadMods(game.path(), engineVersion(), settings, false);
        EXPECT_TRUE(list.ok());
        return list.ok() ? std::move(*list) : ModList();
    }
    std::string readThrough(const ModList& list, std::string_view name) {
        auto ref = findModFile(list, name);
        if (!ref) return "<none>";
        auto bytes = formats::readSourceEntry(list.loaded.sources[ref->source], ref->file, false);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string(errorName(bytes.error()));
    }
};

}  // namespace

TEST_F(FileMap, LaterModWinsWhateverTheCase) {
    game.write("mods/a/Ships.SHP", "from a");
    game.write("mods/b.hog", fixtures::buildHog({{"ships.shp", bytesOf("from b")}, {"only_b.tga", bytesOf("b")}}));
    game.write("mods/c/only_c.tga", "c");
    ModList list = load("[ObrynthMods]\na=1\nb.hog=1\nc=1\n");
    EXPECT_EQ(readThrough(list, "SHIPS.shp"), "from b");
    EXPECT_EQ(readThrough(list, "only_c.tga"), "c");
    EXPECT_EQ(readThrough(list, "missing.tga"), "<none>");
    // Reversed order: a wins.
    ModList reversed = load("[ObrynthMods]\nb.hog=1\na=1\n");
    EXPECT_EQ(readThrough(reversed, "ships.shp"), "from a");
}

TEST_F(FileMap, WithinOneModTheFirstEntryWins) {
    game.write("mods/m.hog", fixtures::buildHog({{"a.tga", bytesOf("first")}, {"A.TGA", bytesOf("second")}}));
    EXPECT_EQ(readThrough(load(), "a.TGA"), "first");
}

TEST_F(FileMap, ModsOwnFilesAreNeverGameFiles) {
    for (const char* name : {"MOD.INI", "Mod.Png", "LICENSE.txt", "init.luau", "post.FRAG", "light.glsl", "README.md"})
        game.write(std::string("mods/m/") + name, "x");
    game.write("mods/m/.luau", "dot file names are passed over by the scan");
    game.write("mods/h.hog", fixtures::buildHog({{".luau", bytesOf("no extension")}, {"notes.md.txt", bytesOf("txt")}}));
    ModList list = load();
    EXPECT_EQ(list.file_map.size(), 2u);
    EXPECT_EQ(readThrough(list, ".luau"), "no extension");
    EXPECT_EQ(readThrough(list, "notes.md.txt"), "txt");
    EXPECT_EQ(readThrough(list, "mod.ini"), "<none>");
}

TEST_F(FileMap, NamesUpTo260BytesAreMapped) {
    const std::string longest = std::string(256, 'n') + ".tga";
    const std::string too_long = std::string(257, 'n') + ".tga";
    game.write("mods/m.hog", fixtures::buildHog({{longest, bytesOf("260")}, {too_long, bytesOf("261")}}));
    ModList list = load();
    EXPECT_EQ(readThrough(list, longest), "260");
    EXPECT_EQ(readThrough(list, too_long), "<none>");
}

TEST_F(FileMap, LookupsDoNoPathHandling) {
    game.write("mods/m/ship.png", "x");
    ModList list = load();
    EXPECT_TRUE(findModFile(list, "ship.png"));
    EXPECT_FALSE(findModFile(list, "textures\\ship.png"));
}

TEST_F(FileMap, GameFileReadsPreferTheLatestModAndReportADamagedCopy) {
    formats::HogArchive resource = *formats::openHogArchive(formats::memoryStorage(
        fixtures::buildHog({{"ships.shp", bytesOf("game")}, {"intro.bik", bytesOf("game movie")}})));
    game.write("mods/a/ships.shp", "mod a");
    Bytes damaged = fixtures::refPackHeader(100);
    damaged.push_back(0x00);  // a copy reaching before the start
    damaged.push_back(0x00);
    game.write("mods/b.hog", fixtures::buildHog({{"intro.bik", damaged}}));
    ModList list = load();
    const formats::GameFiles files{&resource, &list};
    auto ships = formats::readGameFile(files, "data\\SHIPS.SHP");
    ASSERT_TRUE(ships.ok());
    EXPECT_EQ(std::string(ships->begin(), ships->end()), "mod a");
    auto movie = formats::readGameFile(files, "intro.bik");
    ASSERT_FALSE(movie.ok());
    EXPECT_NE(movie.error(), Error::FileMissing);  // the mod's copy is read, and fails
    ModList none;
    const formats::GameFiles plain{&resource, &none};
    EXPECT_TRUE(formats::readGameFile(plain, "intro.bik").ok());
}

TEST_F(FileMap, EmptyListFindsNothing) {
    ModList list;
    EXPECT_FALSE(findModFile(list, "anything"));
    EXPECT_FALSE(list.findModFile("anything"));
    EXPECT_TRUE(list.sources().empty());
}
