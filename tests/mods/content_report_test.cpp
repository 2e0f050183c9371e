#include "mods/content_report.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mods/game_names.h"
#include "mods/mod_list.h"
#include "mods_fixtures.h"
#include "support/fifo.h"

using namespace mods;
using namespace modtest;

namespace {

struct CacheEntry {
    std::string name;
    std::uint8_t flags = 0;
};

// A texture cache's table: format, count, then 1000 entries of 240 bytes.
std::string textureCache(const std::vector<CacheEntry>& entries, std::uint32_t count, std::uint32_t format = 102) {
    std::string out(240'012, '\0');
    Bytes head(8);
    fixtures::putLe32(head, 0, format);
    fixtures::putLe32(head, 4, count);
    std::memcpy(out.data(), head.data(), 8);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 12 + i * 240;
        std::memcpy(out.data() + at + 72, entries[i].name.data(), std::min<std::size_t>(entries[i].name.size(), 32));
        out[at + 112] = static_cast<char>(entries[i].flags);
    }
    return out;
}

}  // namespace

TEST(SoundFileKind, ByTheNamesEnding) {
    EXPECT_EQ(soundFileKind(".wav"), SoundFileKind::wav);
    EXPECT_EQ(soundFileKind("x.WAV"), SoundFileKind::wav);
    EXPECT_EQ(soundFileKind("a.flac"), SoundFileKind::flac);
    EXPECT_EQ(soundFileKind("a.Mp3"), SoundFileKind::mp3);
    EXPECT_EQ(soundFileKind("a.ogg"), SoundFileKind::ogg);
    EXPECT_EQ(soundFileKind("a.opus"), SoundFileKind::opus);
    EXPECT_EQ(soundFileKind("x.aac"), std::nullopt);
    EXPECT_EQ(soundFileKind("wav"), std::nullopt);
}

TEST(ModFileLine, SaysWhatTheFileReplacesOrAdds) {
    GameNameIndex game;
    for (const char* name : {"intro.bik", "hud.spr", "hud_03.tga", "optfnt.fnt", "m01_040", "explode.wav",
                             "thunder.box", "boom.fat", "ship_orm.png", "ships.shp", "logo.tga"})
        game.add(name, false);
    for (const char* name : {"ship.ktx2", "ship.dds", "ship.png", "hull.png"}) game.add(name, true);
    struct Case {
        std::string_view file;
        std::optional<std::string_view> line;
    };
    const std::vector<Case> cases = {
        {"mod.ini", std::nullopt},
        {"Init.LUAU", std::nullopt},
        {"SHIPS.SHP", "m replaces SHIPS.SHP"},
        {"Ship.DDS", "m replaces the texture Ship"},
        {"ship_orm.png", "m replaces ship_orm.png"},  // the game's own loose file comes first
        {"SHIP_Normal.DDS", "m adds the normal map of the texture SHIP"},
        {"hull_emissive.ktx2", "m adds the emissive map of the texture hull"},
        {"_normal.png", "m adds _normal.png"},  // no base before the suffix
        {"hud_3.png", "m replaces shape 3 of the sprite set hud"},
        {"hud_0.png", "m replaces shape 0 of the sprite set hud"},
        {"hud_03.png", "m replaces the picture hud_03"},  // no shape number: on to the picture
        {"logo.PNG", "m replaces the picture logo"},
        {"optfnt.otf", "m replaces the font optfnt"},
        {"newfont.otf", "m adds newfont.otf"},
        {"m01_040.ogg", "m replaces the line m01_040"},
        {"m01_040.ut", "m replaces the line m01_040"},
        {"explode.flac", "m replaces explode.wav"},
        {"thunder.mp3", "m replaces thunder.box"},
        {"boom_12.wav", "m replaces sound 12 of the sound bank boom"},
        {"boom_012.wav", "m adds boom_012.wav"},
        {"intro.webm", "m replaces the movie intro.bik"},
        {"intro.MKV", "m replaces the movie intro.bik"},
        {".wav", "m adds .wav"},
        {"readme.txt", "m adds readme.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(describeModFile(game, "m", c.file), c.line);
    }
}

TEST(ModFileLine, ExplodeFlacPrefersTheWavOverTheBox) {
    GameNameIndex game;
    game.add("explode.box", false);
    EXPECT_EQ(describeModFile(game, "m", "explode.flac"), "m replaces explode.box");
    game.add("explode.wav", false);
    EXPECT_EQ(describeModFile(game, "m", "explode.flac"), "m replaces explode.wav");
}

TEST(GameNames, FirstKindStaysAndLongNamesAreNeverIn) {
    GameNameIndex game;
    game.add("Ship.png", false);
    game.add("ship.PNG", true);
    EXPECT_EQ(game.kind("SHIP.png"), GameNameKind::game_file);
    game.add(std::string(261, 'x'), false);
    EXPECT_EQ(game.kind(std::string(261, 'x')), GameNameKind::absent);
    EXPECT_EQ(game.size(), 1u);
}

TEST(GameNames, TextureCacheTable) {
    struct Case {
        std::string what;
        std::string head;
        std::optional<Error> error;
    };
    std::vector<CacheEntry> full(1000, CacheEntry{"t", 0});
    full.back().name = "last";
    const std::vector<Case> cases = {
        {"one byte short", textureCache({}, 0).substr(0, 240'011), Error::Truncated},
        {"another format", textureCache({}, 0, 101), Error::NotACache},
        {"1001 entries", textureCache({}, 1001), Error::TooManyEntries},
        {"1000 entries", textureCache(full, 1000), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameNameIndex game;
        auto added = addCacheTextures(game, c.head);
        EXPECT_EQ(added.ok(), !c.error);
        if (c.error && !added.ok()) {
            EXPECT_EQ(added.error(), *c.error);
        }
        if (!c.error) {
            EXPECT_EQ(game.kind("last.png"), GameNameKind::texture);
        }
    }
    GameNameIndex game;
    ASSERT_TRUE(addCacheTextures(game, textureCache({{"ship", 0}, {"gone", 8}, {std::string(32, 'w'), 0}}, 3)).ok());
    for (const char* name : {"ship.ktx2", "SHIP.dds", "ship.png", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww.png"})
        EXPECT_EQ(game.kind(name), GameNameKind::texture) << name;
    EXPECT_EQ(game.kind("gone.png"), GameNameKind::absent);
    EXPECT_EQ(game.kind("ship"), GameNameKind::absent);
}

TEST(GameNames, GatheredFromTheGameFolder) {
    TempFolder game;
    LogCapture log;
    game.write("resource.hog", fixtures::buildHog({{"ships.shp", bytesOf("s")}, {"Intro.BIK", bytesOf("i")}}));
    game.write("missions/extra.hog", "damaged");
    game.write("missions/mission1.dte", "m");
    game.write("MODS/m/in_mods.tga", "x");
    game.write("data/mods/deep.tga", "x");
    game.write(".hidden.wav", "x");
    game.write(".git/config", "x");
    game.write("ship.png", "loose");
    game.write("TCACHEHW.DAT", textureCache({{"ship", 0}, {"hull", 0}}, 2));
    auto index = buildGameNameIndex(game.path());
    ASSERT_TRUE(index.ok());
    EXPECT_EQ(index->kind("ships.shp"), GameNameKind::game_file);
    EXPECT_EQ(index->kind("intro.bik"), GameNameKind::game_file);
    EXPECT_EQ(index->kind("resource.hog"), GameNameKind::absent);
    EXPECT_EQ(index->kind("mission1.dte"), GameNameKind::game_file);
    EXPECT_EQ(index->kind("in_mods.tga"), GameNameKind::absent);
    EXPECT_EQ(index->kind("deep.tga"), GameNameKind::game_file);
    EXPECT_EQ(index->kind(".hidden.wav"), GameNameKind::absent);
    EXPECT_EQ(index->kind("config"), GameNameKind::absent);
    EXPECT_EQ(index->kind("ship.png"), GameNameKind::game_file);  // loose file before the texture
    EXPECT_EQ(index->kind("hull.dds"), GameNameKind::texture);
    EXPECT_TRUE(log.hasLine("warning(mods): can't list the game's archive missions\\extra.hog, so the log may say a mod "
                            "adds a file it replaces: NotAHog"));
}

TEST(GameNames, ArchivesAreOpenedWhereTheirFolderReallyIs) {
    TempFolder game;
    LogCapture log;
    game.write("odd\\name/sub/x.hog", fixtures::buildHog({{"inner.tga", bytesOf("i")}}));
    game.write("odd/name/sub/x.hog", fixtures::buildHog({{"decoy.tga", bytesOf("d")}}));
    auto index = buildGameNameIndex(game.path());
    ASSERT_TRUE(index.ok());
    EXPECT_EQ(index->kind("inner.tga"), GameNameKind::game_file);
    EXPECT_TRUE(log.lines().empty());
}

TEST(GameNames, UnreadableTextureCacheIsNamedInLowerCase) {
    TempFolder game;
    LogCapture log;
    game.write("TcacheHW.dat", "short");
    ASSERT_TRUE(buildGameNameIndex(game.path()).ok());
    EXPECT_TRUE(log.hasLine("warning(mods): can't list the textures of tcachehw.dat, so the log may say a mod adds a "
                            "texture it replaces: Truncated"));
}

TEST(GameNames, TextureCacheThatIsAPipeIsRefusedWithoutWaiting) {
    TempFolder game;
    LogCapture log;
    test_support::makeFifo(game.path() / "tcachehw.dat");
    EXPECT_TRUE(test_support::returnsWithoutWaitingOn({game.path() / "tcachehw.dat"},
                                                      [&] { ASSERT_TRUE(buildGameNameIndex(game.path()).ok()); }));
    EXPECT_TRUE(log.hasLine("warning(mods): can't list the textures of tcachehw.dat, so the log may say a mod adds a "
                            "texture it replaces: NotAFile"));
}

TEST(ContentReport, LogsEachModsHeaderAndLinesInLoadOrder) {
    TempFolder game;
    LogCapture log;
    game.write("resource.hog", fixtures::buildHog({{"intro.bik", bytesOf("i")}, {"ships.shp", bytesOf("s")}}));
    game.write("mods/a/intro.bik", "a");
    game.write("mods/a/mod.ini", "[Mod]\nName=Alpha\nVersion=1.2\nAuthor=Ann\n");
    game.write("mods/b.hog", fixtures::buildHog({{"INTRO.bik", bytesOf("b")}, {"ships.shp", bytesOf("b")},
                                                 {"new.tga", bytesOf("b")}, {"init.luau", bytesOf("b")}}));
    auto list = loadMods(game.path(), engineVersion(), "", true);
    ASSERT_TRUE(list.ok());
    const std::vector<std::string> expected = {
        "info(mods): mod 1 of 2: Alpha 1.2, by Ann (a)",
        "info(mods): a replaces intro.bik",
        "info(mods): mod 2 of 2: b.hog",
        "info(mods): b.hog replaces a's INTRO.bik",
        "info(mods): b.hog replaces ships.shp",
        "info(mods): b.hog adds new.tga",
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(ContentReport, UnreadableGameFolderCallsEveryFileAdded) {
    TempFolder game;
    game.write("mods/a/intro.bik", "a");
    auto list = loadMods(game.path(), engineVersion(), "", false);
    ASSERT_TRUE(list.ok());
    LogCapture log;
    ASSERT_TRUE(indexModContent(list->loaded, game.path() / "no such folder").ok());
    const std::vector<std::string> expected = {
        "warning(mods): can't list the game's files, so the log may say a mod adds a file it replaces: FileNotFound",
        "info(mods): mod 1 of 1: a",
        "info(mods): a adds intro.bik",
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(ContentReport, NoModsNoLines) {
    TempFolder game;
    LogCapture log;
    ASSERT_TRUE(indexModContent(ModGroup(), game.path()).ok());
    EXPECT_TRUE(log.lines().empty());
}
