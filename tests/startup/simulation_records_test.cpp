#include "startup/simulation_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "asset_run_fixture.h"
#include "engine/game/gameobj/model_loader.h"
#include "formats/hog.h"
#include "mods/stats_tables.h"
#include "support/counting_allocator.h"
#include "support/game_copy.h"
#include "support/temp_folder.h"

namespace startup {
namespace {

// A ship's stats record with the 15 figures from offset 64 in record order.
formats::StatsRecord shipRecord(const std::array<float, 15>& figures) {
    formats::StatsRecord record{};
    for (std::size_t i = 0; i < figures.size(); ++i) std::memcpy(record.data() + 64 + 4 * i, &figures[i], 4);
    return record;
}

// The stats tables of a game folder whose shipstats.bin holds `ships`, with the mods' ship types
// of `definitions` behind them.
mods::StatsTables statsTables(const std::vector<formats::StatsRecord>& ships, const mods::ModDefinitions& definitions) {
    test_support::TempFolder folder;
    core::Bytes file;
    for (const formats::StatsRecord& record : ships) file.insert(file.end(), record.begin(), record.end());
    test_support::writeFile(folder.path() / "shipstats.bin", file);
    for (const char* name : {"gunstats.bin", "missilestats.bin", "pilotstats.bin"})
        test_support::writeFile(folder.path() / name, core::Bytes{});
    return std::move(*mods::buildStatsTables({nullptr, folder.path()}, definitions));
}

TEST(ShipTables, EachStatsFieldFindsItsPlaceAndTheModsVariantCopiesItsBase) {
    mods::ModDefinitions definitions;
    mods::ModShipType variant;
    variant.base = 3;  // crusader: friendly fighter, targetable
    variant.has_base = true;
    variant.fields.gun = 17;
    variant.fields.missile = 12;
    variant.fields.cockpit = "teapot_frm.shp";
    variant.fields.wing_icon = "teapot_icon";
    variant.fields.spectral_shields = false;
    definitions.ship_types.entries.push_back(variant);
    definitions.ship_types.entries.push_back(mods::ModShipType{});  // base 0, no Base given
    mods::ModGun gun;
    gun.base = 13;
    definitions.guns.entries.push_back(gun);
    mods::ModMissile missile;
    missile.base = 6;
    missile.pod = "my_pod.shp";
    definitions.missiles.entries.push_back(missile);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<formats::StatsRecord> ships(4);
    ships[1] = shipRecord({0, 0, 0, 0, 0, 0, 0, 0, nan, 1e20f, -1e20f, 0, 0, 0, 0});
    ships[3] = shipRecord({400, 1.5f, 2, 3, 4, 5, 6, 7, 50.9f, 30, 12, 8, 77.5f, 3, -2.7f});
    const mods::StatsTables stats = statsTables(ships, definitions);

    auto tables = std::make_unique<engine::ShipTables>();
    ShipTableRows rows;
    buildShipTables(*tables, rows, stats, definitions);

    struct Field {
        const char* what;
        std::function<double(std::size_t)> read;
        double expected;
    };
    const engine::ShipTables& t = *tables;
    const std::vector<Field> fields{
        {"top speed", [&](std::size_t i) { return t.flight[i].top_speed; }, 400},
        {"inertia", [&](std::size_t i) { return t.flight[i].values[0]; }, 1.5},
        {"roll inertia", [&](std::size_t i) { return t.flight[i].values[6]; }, 7},
        {"rounds as a flight value", [&](std::size_t i) { return t.flight[i].values[13]; }, -2.7f},
        {"spare flight value", [&](std::size_t i) { return t.flight[i].values[14]; }, 0},
        {"shield rating", [&](std::size_t i) { return t.stats[i].shield_rating; }, 50},
        {"armour rating", [&](std::size_t i) { return t.stats[i].armour_rating; }, 30},
        {"afterburner fuel", [&](std::size_t i) { return t.stats[i].afterburner_fuel; }, 12},
        {"shield recharge time", [&](std::size_t i) { return t.stats[i].shield_recharge_time; }, 8},
        {"gun energy", [&](std::size_t i) { return t.stats[i].gun_energy; }, 77.5},
        {"gun recharge time", [&](std::size_t i) { return t.stats[i].gun_recharge_time; }, 3},
        {"ammunition", [&](std::size_t i) { return t.stats[i].ammunition; }, -2},
        {"targetable", [&](std::size_t i) { return t.stats[i].type_flags; }, 1},
        {"class", [&](std::size_t i) { return t.stats[i].ship_class; }, 1},
        {"side", [&](std::size_t i) { return t.stats[i].side; }, 0},
        {"gun pairs (createObject's)", [&](std::size_t i) { return t.stats[i].gun_pair_count; }, 0},
        {"type value (no table gives it)", [&](std::size_t i) { return double(t.values[i]); }, 0},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.what);
        EXPECT_EQ(field.read(3), field.expected);
        EXPECT_EQ(field.read(256), field.expected);  // the variant, field by field its base's
    }
    // Past the file's records the game's types are zero but for their type records.
    EXPECT_EQ(t.flight[200].top_speed, 0);
    EXPECT_EQ(t.stats[200].shield_rating, 0);
    EXPECT_EQ(t.stats[44].side, 1);  // sabre, hostile
    EXPECT_EQ(t.stats[257].side, 0);
    EXPECT_EQ(t.stats[258].shield_rating, 0);  // beyond the mods' types
    // Whole numbers held in 32 bits; not-a-number is 0.
    EXPECT_EQ(t.stats[1].shield_rating, 0);
    EXPECT_EQ(t.stats[1].armour_rating, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(t.stats[1].afterburner_fuel, std::numeric_limits<std::int32_t>::min());

    ASSERT_EQ(t.mod_ship_types.size(), 2u);
    const engine::ModShipRules& rules = t.mod_ship_types[0];
    EXPECT_EQ(rules.base, 3u);
    EXPECT_EQ(rules.gun_override, 17);
    EXPECT_EQ(rules.has_gun_override, 1);
    EXPECT_EQ(rules.missile, std::optional<std::int16_t>(12));
    EXPECT_EQ(rules.cockpit_model, "teapot_frm.shp");
    EXPECT_EQ(rules.cockpit_options, (std::array<bool, 2>{false, true}));
    EXPECT_EQ(rules.cockpit_flags[0], std::nullopt);
    EXPECT_EQ(rules.cockpit_flags[1], std::optional<std::uint8_t>(0));
    EXPECT_TRUE(rules.takes_base_cockpit_flags);
    EXPECT_FALSE(t.mod_ship_types[1].takes_base_cockpit_flags);
    EXPECT_EQ(t.mod_ship_types[1].has_gun_override, 0);
    ASSERT_EQ(t.mod_gun_bases.size(), 1u);
    EXPECT_EQ(t.mod_gun_bases[0], 13);
    ASSERT_EQ(t.mod_missiles.size(), 1u);
    EXPECT_EQ(t.mod_missiles[0].base, 6);
    EXPECT_EQ(t.mod_missiles[0].missile_model, "");
    EXPECT_EQ(t.mod_missiles[0].pod_model, "my_pod.shp");
    // The variant's cockpit: its own model with its base fighter's first flag.
    const auto cockpit = engine::shipTypeModelInfo(256, t.mod_ship_types);
    ASSERT_TRUE(cockpit);
    EXPECT_EQ(cockpit->model, "teapot_frm.shp");
    EXPECT_EQ(cockpit->first_flag, 1);
    EXPECT_EQ(cockpit->second_flag, 0);
}

// The asset phases run on a test-made game, then the records made from them.
struct RecordsFixture : startup_fixture::AssetRunFixture {
    SimulationRecords records;
    RecordsFixture() { EXPECT_EQ(runPhases(), std::nullopt); }
    Result<void> make(core::Allocator& allocator) {
        return makeSimulationRecords(records, data, assets, nullptr, options, allocator);
    }
};

TEST(SimulationRecords, EverySlotTakesItsRecordAndTheHandOversAreLeftAlone) {
    RecordsFixture f;
    ASSERT_TRUE(f.make(core::heapAllocator()));
    engine::SimContext sim;
    engine::GameClock* clock = &f.run.clock;
    sim.clock = clock;
    sim.difficulty = 2;
    fillSimulationSlots(f.records, sim);

    const EffectRecords& fx = f.assets.effects;
    EXPECT_NE(sim.node_lights, nullptr);
    ASSERT_NE(sim.segment_effects, nullptr);
    EXPECT_NE(sim.segment_effects->default_texture, nullptr);
    ASSERT_NE(sim.orders_data, nullptr);
    EXPECT_EQ(sim.orders_data->far_asteroid_count, 800u);
    EXPECT_EQ(sim.orders_data->planet_bangs.data(), fx.planet_bangs.data());
    EXPECT_EQ(sim.orders_data->shield_bubbles.size(), 7u);
    EXPECT_EQ(sim.orders_data->shield_distances, fx.shield_distances);
    ASSERT_NE(sim.ship_tables, nullptr);
    ASSERT_NE(sim.model_library, nullptr);
    EXPECT_EQ(sim.load_model, &loadShipTypes);
    const engine::InstanceBuildOptions& instances = f.records.models->instance_options;
    EXPECT_EQ(instances.glow_picture_a, f.assets.library_lights[0]);
    EXPECT_EQ(instances.glow_picture_b, f.assets.library_lights[1]);
    EXPECT_NE(instances.loader, nullptr);
    EXPECT_NE(sim.beams, nullptr);
    ASSERT_NE(sim.effects, nullptr);
    EXPECT_EQ(sim.effects->enabled, 1);
    EXPECT_EQ(sim.effects->fine_effects, 1);
    EXPECT_EQ(sim.effects->flash_template.frames[15], fx.explosion_pictures[15]);
    EXPECT_EQ(sim.effects->flash_template.atlases[1], fx.explosion_pictures[17]);
    EXPECT_NE(sim.effects->emitters, nullptr);
    EXPECT_EQ(sim.particles, &fx.particle_pools[0]);
    EXPECT_NE(sim.shock_waves, nullptr);
    ASSERT_NE(sim.decoys, nullptr);
    EXPECT_EQ(sim.decoys->model.model, nullptr);  // the test game's decoy.shp is no model
    ASSERT_NE(sim.camera, nullptr);
    EXPECT_EQ(sim.camera->view, engine::view_cockpit);
    ASSERT_NE(sim.warp, nullptr);
    EXPECT_EQ(sim.warp->segments, 16u);  // [Device] Gdetail 2
    EXPECT_EQ(sim.warp->rings, 12u);
    EXPECT_EQ(sim.warp->coarse_tubes, 0);
    ASSERT_NE(sim.effect_pictures, nullptr);
    EXPECT_NE(sim.effect_pictures->particle, nullptr);
    EXPECT_NE(sim.effect_pictures->particle, sim.effect_pictures->laser);
    ASSERT_NE(sim.particles4, nullptr);
    EXPECT_EQ(sim.particles4->sets, (std::array<engine::ParticlePool*, 4>{nullptr, &f.assets.effects.particle_pools[1],
                                                                           &f.assets.effects.particle_pools[2],
                                                                           &f.assets.effects.particle_pools[3]}));
    EXPECT_EQ(sim.particles4->live, (std::array<std::uint8_t, 4>{0, 1, 1, 1}));
    ASSERT_NE(sim.particles2, nullptr);
    EXPECT_EQ(sim.particles2->sets[1], &f.assets.effects.particle_pools[5]);
    // Records the engine doesn't keep, and the hand-over's own slots.
    EXPECT_EQ(sim.debris_lists, nullptr);
    EXPECT_EQ(sim.debris_meshes, nullptr);
    EXPECT_EQ(sim.model_mounts, nullptr);
    EXPECT_EQ(sim.sparks, nullptr);
    EXPECT_EQ(sim.clock, clock);
    EXPECT_EQ(sim.world, nullptr);
    EXPECT_EQ(sim.difficulty, 2);

    // The run's release list lets go of them with the effects' records.
    installSimulationRelease(f.run, f.records);
    f.run.release.run();
    EXPECT_FALSE(f.records.effects);
    EXPECT_FALSE(f.records.models);
    EXPECT_TRUE(f.assets.effects.particle_pools.empty());
}

TEST(SimulationRecords, TheGamesOwnLookTakesThePlainEffectsAndCoarseTunnels) {
    RecordsFixture f;
    f.options.original_look.setAll();
    ASSERT_TRUE(f.make(core::heapAllocator()));
    EXPECT_EQ(f.records.effects->fine_effects, 0);
    EXPECT_EQ(f.records.warp->coarse_tubes, 1);
    EXPECT_EQ(f.records.orders_data->fine_bubbles, 0);
    f.run.release.run();
}

TEST(SimulationRecords, AFailingAllocationGivesOutOfMemoryAndLetsGoOfWhatWasMade) {
    RecordsFixture f;
    test_support::CountingAllocator allocator;
    std::int64_t fail_at = 0;
    for (;; ++fail_at) {
        SCOPED_TRACE(fail_at);
        allocator.allocations = 0;
        allocator.fail_at = fail_at;
        const Result<void> made = f.make(allocator);
        if (made) break;
        EXPECT_EQ(made.error(), core::Error::OutOfMemory);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        EXPECT_FALSE(f.records.node_lights);
        ASSERT_LT(fail_at, 100);
    }
    EXPECT_GE(fail_at, 14);  // each of the 14 records comes from the allocator
    releaseSimulationRecords(f.records);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
    f.run.release.run();
}

TEST(ShipTypeModels, ATypesModelIsLoadedOnceAndATypeWithoutOneHasNone) {
    auto hog = formats::openHogArchive(test_support::builtGameFolder(), "resource.hog");
    ASSERT_TRUE(hog);
    const formats::GameFiles files{&*hog, nullptr};
    engine::GameModelLoader loader;
    mods::ModShipTypes mods;
    mods::ModShipType own;
    own.base = 43;
    own.has_base = true;
    own.fields.model = "sabre.shp";
    mods.entries.push_back(own);
    ShipTypeModels models(files, loader, {}, mods, {});

    const engine::LoadedModel* predator = loadShipTypes(&models, 0);
    ASSERT_NE(predator, nullptr);
    EXPECT_NE(predator->model, nullptr);
    ASSERT_NE(predator->render_data, nullptr);
    EXPECT_FALSE(predator->render_data->parts.empty());
    EXPECT_EQ(loadShipTypes(&models, 0), predator);
    EXPECT_NE(loadShipTypes(&models, 256), nullptr);  // the mods' type, by its own model file
    for (std::uint32_t none : {14u, 257u, 988u, 1000u}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(loadShipTypes(&models, none), nullptr);
    }
    models.release();
}

}  // namespace
}  // namespace startup
