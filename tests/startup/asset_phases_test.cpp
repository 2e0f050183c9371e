#include "startup/asset_phases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../formats/fixtures.h"
#include "game_fixture.h"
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

using startup_fixture::bitmapFont;
using startup_fixture::rgbTga;

// The star map with one white pixel at row 18, column 18 of tile (2, 3).
core::Bytes starMap(std::uint16_t height = 360) { return rgbTga(360, height, 0, {{3 * 36 + 18, 2 * 36 + 18}}); }
core::Bytes picture(std::uint16_t side) { return rgbTga(side, side, 40); }
core::Bytes font() { return bitmapFont(); }

// Every picture the phases load by name, as a 2 by 2 RGBA picture.
void addTextures(engine::MaterialManager& manager, std::string_view missing) {
    manager.read_mod_file = [](std::string_view) -> Result<std::optional<core::Bytes>> { return std::nullopt; };
    for (const GameFileRow& row : gameFileRows()) {
        // Pictures are found by their base name: "lasers" is "gunflare\\lasers".
        if (row.place != GameFilePlace::texture_cache ||
            engine::materialKey(row.name, std::nullopt) == engine::materialKey(missing, std::nullopt))
            continue;
        auto texture = std::make_unique<engine::TextureImage>();
        engine::TextureLevel level;
        level.width = level.height = 2;
        level.pixels.assign(16, 200);
        texture->levels.push_back(std::move(level));
        manager.textures[engine::materialKey(row.name, std::nullopt)] = std::move(texture);
    }
}

struct AssetRunFixture {
    test_support::TempFolder folder;
    Options options;
    GameData data;
    std::optional<mods::ModList> mod_list;
    engine::RunContext run;
    AssetRun assets;
    AssetPhaseInputs in;
    SoundPhaseInputs sound;

    explicit AssetRunFixture(std::string_view missing_texture = {}, std::vector<fixtures::HogMember> members = {}) {
        if (members.empty()) {
            members = startup_fixture::startupMembers();
            members[3] = {"space.tga", starMap()};
            members.push_back({"decoy.shp", core::Bytes{1, 2, 3}});
        }
        test_support::writeFile(folder.path() / "resource.hog", fixtures::buildHog(members));
        data.hog.emplace(std::move(*formats::openHogArchive(folder.path(), "resource.hog")));
        addTextures(data.pictures, missing_texture);
        data.pictures_made = true;
        options.outline_fonts = false;
        options.original_look.bits = 0;
        in.options = &options;
        in.data = &data;
        in.mod_list = &mod_list;
        in.game_folder_path = folder.path();
        in.key_name_source = [](int) { return std::string(); };
        installAssetPhases(run, in, assets, sound);
    }
    Result<engine::PhaseOutcome> phase(RunPhase p) { return run.phases[static_cast<std::size_t>(p)](run); }
    // Phases 20 to 24 in order; the first error, or nothing.
    std::optional<core::Error> runPhases() {
        for (RunPhase p : {RunPhase::intro_and_fonts, RunPhase::loading_screen, RunPhase::backdrop_and_models,
                           RunPhase::world_and_controller, RunPhase::effects}) {
            auto outcome = phase(p);
            if (!outcome) return outcome.error();
        }
        return std::nullopt;
    }
};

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
