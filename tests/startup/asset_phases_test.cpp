#include "startup/asset_phases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../formats/fixtures.h"
#include "asset_run_fixture.h"
#include "engine/game/gameobj/world.h"
#include "engine/kelvane/kvtexture/material_manager.h"
#include "engine/run/game_run.h"
#include "formats/hog.h"
#include "startup/data_phases.h"
#include "startup/game_files.h"
#include "startup/options.h"
#include "startup/sound_phase.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace startup {
namespace {

using engine::RunPhase;

using startup_fixture::AssetRunFixture;
using startup_fixture::font;
using startup_fixture::picture;
using startup_fixture::starMap;

TEST(AssetPhases, ATestMadeGameGoesThroughEveryPhaseAndReleasesAll) {
    test_support::LogCapture log;
    AssetRunFixture f;
    ASSERT_TRUE(f.sound.input_state);
    ASSERT_TRUE(f.sound.input_state(f.run));
    EXPECT_NE(log.text().find("can't read default.txt"), std::string::npos);
    EXPECT_EQ(f.runPhases(), std::nullopt) << log.text();
    ASSERT_TRUE(f.assets.scene);
    EXPECT_EQ(f.assets.scene->stars.count, 1u);
    EXPECT_EQ(f.assets.scene->tiles[23].stars.count, 1u);
    EXPECT_EQ(f.assets.scene->tiles[23].stars[0].place.z, 1);
    ASSERT_TRUE(f.assets.world);
    EXPECT_EQ(f.assets.world->shot_meshes, f.assets.shots.get());
    ASSERT_TRUE(f.assets.hud_palette);
    EXPECT_EQ((*f.assets.hud_palette)[0], 7);
    EXPECT_EQ(f.assets.effects.far_asteroids.size(), 800u);  // [Device] Gdetail 2
    EXPECT_FALSE(f.assets.effects.decoy.mounted);
    EXPECT_NE(log.text().find("the model decoy.shp is not mounted"), std::string::npos);
    EXPECT_EQ(f.assets.effects.particle_pools.size(), 6u);
    EXPECT_EQ(f.assets.effects.particle_pools[5].sprites.count, 400u);
    EXPECT_EQ(f.assets.effects.shock_rings[0].polygons.count, 64u);
    f.run.release.run();
    EXPECT_EQ(f.assets.world, nullptr);
    EXPECT_FALSE(f.assets.scene);
    EXPECT_FALSE(f.assets.interface_fonts[0]);
    EXPECT_TRUE(f.assets.effects.particle_pools.empty());
}

TEST(AssetPhases, TheGamesOwnLookShrinksTheRingsAndPools) {
    AssetRunFixture f;
    f.options.original_look.setAll();
    f.options.original = true;
    EXPECT_EQ(f.runPhases(), std::nullopt);
    EXPECT_EQ(f.assets.effects.shock_rings[0].polygons.count, 16u);
    EXPECT_EQ(f.assets.effects.particle_pools[0].sprites.count, 1000u);
    EXPECT_EQ(f.assets.scene->profiles.count, 0u);
    f.run.release.run();
}

TEST(AssetPhases, AStarMapOfAnotherSizeEndsTheRun) {
    AssetRunFixture f({}, {{"optfnt.fnt", font()}, {"smlfnt2.fnt", font()}, {"splash.tga", picture(4)},
                           {"space.tga", starMap(361)}});
    ASSERT_TRUE(f.phase(RunPhase::intro_and_fonts));
    EXPECT_EQ(f.phase(RunPhase::loading_screen).error(), core::Error::WrongSize);
    f.run.release.run();
}

TEST(AssetPhases, AHudSpriteSetThatIsNoneEndsTheRun) {
    AssetRunFixture f({}, {{"optfnt.fnt", font()}, {"smlfnt2.fnt", font()}, {"splash.tga", picture(4)},
                           {"space.tga", starMap()}, {"starref12.tga", picture(256)}, {"HUDHARD.SPR", core::Bytes{'1', '.', '3', '9', 0, 0, 0, 0}}});
    ASSERT_TRUE(f.phase(RunPhase::intro_and_fonts));
    ASSERT_TRUE(f.phase(RunPhase::loading_screen));
    EXPECT_EQ(f.phase(RunPhase::backdrop_and_models).error(), core::Error::NotASprite);
    f.run.release.run();
}

TEST(AssetPhases, ModGunsBeyondTheGunTableAreLeftOutAndTheRestInheritTheirBase) {
    test_support::LogCapture log;
    AssetRunFixture f;
    auto& guns = f.data.definitions.guns.entries;
    guns.resize(241);
    for (std::size_t i = 0; i < guns.size(); ++i) guns[i].head.name = "m:gun" + std::to_string(i);
    guns[0].base = 14;
    EXPECT_EQ(f.runPhases(), std::nullopt);
    EXPECT_NE(log.text().find("m:gun240: the gun is left out"), std::string::npos);
    EXPECT_EQ(log.text().find("m:gun239: the gun is left out"), std::string::npos);
    EXPECT_EQ(f.assets.world->gun_table[16].kind, f.assets.world->gun_table[15].kind);
    EXPECT_EQ(f.assets.world->gun_table[16].bank_sound, f.assets.world->gun_table[15].bank_sound);
    f.run.release.run();
}

TEST(AssetPhases, ModMissilesBeyondTheMissileTablesAreLeftOutAndTheRestInheritTheirBase) {
    test_support::LogCapture log;
    AssetRunFixture f;
    auto& missiles = f.data.definitions.missiles.entries;
    missiles.resize(246);
    for (std::size_t i = 0; i < missiles.size(); ++i) {
        missiles[i].head.name = "m:missile" + std::to_string(i);
        missiles[i].base = 4;
    }
    missiles[1].base = 7;
    // The stats' rows: the game's eleven, then the mods' that have room, each its own flight time.
    f.data.stats.emplace();
    for (std::size_t k = 0; k < 11 + 245; ++k) {
        formats::StatsRecord record{};
        const float seconds = static_cast<float>(k + 1);
        std::memcpy(record.data() + 72, &seconds, sizeof seconds);
        f.data.stats->missiles.push_back(record);
    }
    EXPECT_EQ(f.runPhases(), std::nullopt);
    EXPECT_NE(log.text().find("m:missile245: the missile is left out"), std::string::npos);
    EXPECT_EQ(log.text().find("m:missile244: the missile is left out"), std::string::npos);
    const engine::World& world = *f.assets.world;
    ASSERT_EQ(world.missile_table.size(), 256u);
    EXPECT_EQ(world.missile_flight.size(), 256u);
    ASSERT_EQ(world.mod_missile_bases.size(), 245u);
    EXPECT_EQ(world.mod_missile_bases[1], 7);
    EXPECT_EQ(world.missile_table[11].flight_state, world.missile_table[4].flight_state);
    EXPECT_EQ(world.missile_flight[255].drag, world.missile_flight[4].drag);
    EXPECT_EQ(world.missile_table[0].time_limit, 100);
    EXPECT_EQ(world.missile_table[255].time_limit, 25600);
    f.run.release.run();
    EXPECT_FALSE(f.assets.missile_tables);
}

TEST(AssetPhases, EachMissingPictureEndsTheRunNamingIt) {
    // Each picture by its base name, under the name it is first asked for.
    std::vector<std::string> names, keys;
    for (const GameFileRow& row : gameFileRows()) {
        const std::string key = engine::materialKey(row.name, std::nullopt);
        if (row.place != GameFilePlace::texture_cache || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        names.push_back(row.name);
    }
    EXPECT_EQ(names.size(), 84u);
    for (const std::string& missing : names) {
        SCOPED_TRACE(missing);
        test_support::LogCapture log;
        AssetRunFixture f(missing);
        f.options.original_look.setAll();  // smaller pools and rings: the same pictures
        EXPECT_EQ(f.runPhases(), core::Error::ImageMissing);
        EXPECT_NE(log.text().find("Could not find image " + missing), std::string::npos);
        f.run.release.run();
        EXPECT_EQ(f.assets.world, nullptr);
    }
}

}  // namespace
}  // namespace startup
