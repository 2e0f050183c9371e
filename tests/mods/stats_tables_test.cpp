#include "mods/stats_tables.h"

#include <cstring>

#include <gtest/gtest.h>

#include "../formats/fixtures.h"
#include "../formats/mods_double.h"
#include "mods/mod_definitions.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

using namespace mods;
using core::Bytes;

namespace {

// A record named `name` whose byte `marker_at` (a field or the tail) is `marker`.
formats::StatsRecord record(std::string_view name, std::size_t marker_at = 351, std::uint8_t marker = 0) {
    formats::StatsRecord r{};
    std::memcpy(r.data(), name.data(), std::min<std::size_t>(name.size(), 64));
    r[marker_at] = marker;
    return r;
}

Bytes fileOf(const std::vector<formats::StatsRecord>& records) {
    Bytes out;
    for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

// A game folder with the four stats files, empty unless given.
struct StatsFolder {
    test_support::TempFolder folder;
    fixtures::FakeModFileMap mods;
    StatsFolder() {
        for (const char* name : {"shipstats.bin", "gunstats.bin", "missilestats.bin", "pilotstats.bin"})
            folder.write(name, Bytes{});
    }
    Result<StatsTables> build(const ModDefinitions& d = {}) const { return buildStatsTables({&mods, folder.path()}, d); }
};

ModDefinitions definitionsOf(std::string ini) {
    const std::vector<DefinitionMod> mods = {DefinitionMod{"m", ini, nullptr}};
    auto d = readModDefinitions(mods, [](core::ByteSpan) { return true; });
    return d ? std::move(*d) : ModDefinitions{};
}

}  // namespace

TEST(StatsFiles, RecordsAreWholeAndTheirNamesEndAtTheFirstZero) {
    EXPECT_TRUE(formats::readStatsRecords(Bytes{})->empty());
    EXPECT_EQ(formats::readStatsRecords(Bytes(353, 0)).error(), Error::Truncated);
    EXPECT_EQ(formats::readStatsRecords(Bytes(351, 0)).error(), Error::Truncated);
    const auto records = formats::readStatsRecords(fileOf({record(std::string(64, 'N')), record("raptor")}));
    ASSERT_TRUE(records.ok());
    EXPECT_EQ(formats::statsRecordName((*records)[0]), std::string(64, 'N'));
    EXPECT_EQ(formats::statsRecordName((*records)[1]), "raptor");
}

TEST(StatsTables, EmptyFilesGiveZeroGameEntriesAndTheModsEntriesBehindThem) {
    StatsFolder game;
    const Result<StatsTables> t = game.build();
    ASSERT_TRUE(t.ok()) << errorName(t.error());
    EXPECT_EQ(t->ships.size(), 256u);
    EXPECT_EQ(t->guns.size(), 15u);
    EXPECT_EQ(t->missiles.size(), 11u);
    EXPECT_EQ(t->pilots.size(), 194u);
    EXPECT_EQ(t->faces.size(), 194u);
    EXPECT_EQ(t->guns[0], formats::StatsRecord{});
}

TEST(StatsTables, AFileOf300RecordsFillsTheGameEntriesAndTheRestIsIgnored) {
    StatsFolder game;
    std::vector<formats::StatsRecord> ships;
    for (int i = 0; i < 300; ++i) ships.push_back(record("ship" + std::to_string(i)));
    game.folder.write("shipstats.bin", fileOf(ships));
    const ModDefinitions d = definitionsOf("[ShipTypes]\nt=\n[ShipType t]\nModel=a\nBase=7\n");
    const Result<StatsTables> t = game.build(d);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t->ships.size(), 257u);
    EXPECT_EQ(formats::statsRecordName(t->ships[255]), "ship255");
    EXPECT_EQ(formats::statsRecordName(t->ships[256]), "ship7");  // the mods' entry, not the file's record 256
}

TEST(StatsTables, ModsEntriesCopyTheirBasesWholeTailBytesIncluded) {
    StatsFolder game;
    game.folder.write("gunstats.bin", fileOf({record("laser"), record("pulse", 300, 0xAB)}));
    game.folder.write("missilestats.bin", fileOf({record("vovivoru", 99, 7), record("raptor")}));
    game.folder.write("pilotstats.bin", fileOf({record("p0"), record("p1"), record("p2", 351, 0x5A)}));
    const ModDefinitions d = definitionsOf("[Guns]\ng=\nh=\n[Gun g]\nBase=pulse_cannon\n[Gun h]\nBase=15\n"
                                           "[Missiles]\nm=\n[Missile m]\nBase=screamer\n"
                                           "[Pilots]\np=\n[Pilot p]\nBase=2\n");
    const Result<StatsTables> t = game.build(d);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t->guns.size(), 17u);
    EXPECT_EQ(t->guns[15], record("pulse", 300, 0xAB));
    EXPECT_EQ(t->guns[16], formats::StatsRecord{});  // its base is past the short file: a zero record
    ASSERT_EQ(t->missiles.size(), 12u);
    EXPECT_EQ(t->missiles[11], record("vovivoru", 99, 7));
    ASSERT_EQ(t->pilots.size(), 195u);
    EXPECT_EQ(t->pilots[194], record("p2", 351, 0x5A));
}

TEST(StatsTables, ShipTypeRecordsFollowTheShipsWithTheModsTypesLandingAsTheirModelsSay) {
    StatsFolder game;
    const ModDefinitions d = definitionsOf("[ShipTypes]\nz=\nt=\n[ShipType z]\nBase=zeruvu\nModel=Zeruvu.shp\n"
                                           "[ShipType t]\nBase=13\nModel=teapot.shp\n");
    ASSERT_EQ(d.ship_types.entries.size(), 2u);
    const Result<StatsTables> t = game.build(d);
    ASSERT_TRUE(t.ok()) << errorName(t.error());
    ASSERT_EQ(t->ship_types.size(), t->ships.size());
    EXPECT_EQ(t->ship_types[13].landing, static_cast<std::uint32_t>(Landing::zeruvu));
    EXPECT_EQ(t->ship_types[256].landing, static_cast<std::uint32_t>(Landing::zeruvu));
    EXPECT_EQ(t->ship_types[257].landing, std::nullopt);
}

TEST(StatsTables, FilesThatCantBeReadEndTheBuild) {
    // Each names its file in the log: the run ends with the error alone.
    {
        StatsFolder game;
        game.folder.write("missilestats.bin", Bytes(353, 0));
        test_support::LogCapture log;
        EXPECT_EQ(game.build().error(), Error::Truncated);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"error: can't read missilestats.bin: Truncated"});
    }
    {
        StatsFolder game;
        std::filesystem::remove(game.folder.path() / "gunstats.bin");
        test_support::LogCapture log;
        EXPECT_EQ(game.build().error(), Error::FileNotFound);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"error: can't read gunstats.bin: FileNotFound"});
    }
    {
        // A mod's copy takes the place of the game folder's, the game's entries included.
        StatsFolder game;
        game.folder.write("pilotstats.bin", Bytes(7, 0));
        game.mods.addArchive("m", fixtures::buildHog({{"PILOTSTATS.BIN", fileOf({record("modded")})}}));
        const Result<StatsTables> t = game.build();
        ASSERT_TRUE(t.ok());
        EXPECT_EQ(formats::statsRecordName(t->pilots[0]), "modded");
    }
}

TEST(StatsTables, FacesHoldTheGamesFilmsAndTheModsPilotsFilmsThatFit) {
    StatsFolder game;
    const std::string fits(116, 'f'), too_long(117, 'l');
    const ModDefinitions d =
        definitionsOf("[Pilots]\np=\n[Pilot p]\nBase=50\nTalking=" + fits + "\nDying=" + too_long + "\n");
    const Result<StatsTables> t = game.build(d);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t->faces.size(), 195u);
    auto film = [](const FaceRecord& f, std::size_t k) { return std::string(f.films[k].data(), strnlen(f.films[k].data(), 117)); };
    EXPECT_EQ(t->faces[0].name_key, 33);
    EXPECT_EQ(film(t->faces[0], 0), "45TigersWL_Bandit");
    EXPECT_EQ(film(t->faces[0], 1), "45TigersWL_Bandit_L");
    EXPECT_EQ(film(t->faces[0], 2), "45Tigers_Plt");
    EXPECT_EQ(film(t->faces[0], 3), "45TigersWL_Bandit_d");
    const FaceRecord& mod = t->faces[194];
    EXPECT_EQ(mod.name_key, 140);
    EXPECT_EQ(film(mod, 0), fits);
    EXPECT_EQ(film(mod, 1), "MCGALOOK");
    EXPECT_EQ(film(mod, 3), "");
}
