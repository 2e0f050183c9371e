#include <gtest/gtest.h>

#include <map>

#include "fixtures.h"
#include "formats/model_library.h"
#include "mods_double.h"
#include "support/log_capture.h"

using namespace formats;
using core::Bytes;
using fixtures::bytesOf;

namespace {

struct Meshes : ModelMeshes {};

// Reads the model through the game files as the mesh builder's loader does.
struct Loader : ShipModelLoader {
    std::map<std::string, int> calls;
    Result<LoadedShipModel> loadShipModel(const GameFiles& files, std::string_view name, MeshOptions) override {
        ++calls[std::string(name)];
        auto bytes = readGameFile(files, name);
        if (!bytes) return bytes.error();
        auto model = readShpModel(*bytes);
        if (!model) return model.error();
        return LoadedShipModel{std::move(*model), std::make_unique<Meshes>()};
    }
};

struct Catalog : ShipTypeCatalog {
    std::map<std::uint32_t, ShipTypeFiles> game;
    std::vector<ModShipTypeFiles> mods;
    ShipTypeFiles gameShipType(std::uint32_t type) const override {
        auto it = game.find(type);
        return it == game.end() ? ShipTypeFiles{} : it->second;
    }
    std::size_t modShipTypeCount() const override { return mods.size(); }
    const ModShipTypeFiles& modShipType(std::size_t index) const override { return mods.at(index); }
    ShipTypePictureInfo shipTypeModelInfo(std::uint32_t type) const override {
        ShipTypePictureInfo info;
        const auto& m = mods.at(type - first_mod_ship_type);
        info.named = {!m.pictures[0].empty(), !m.pictures[1].empty()};
        return info;
    }
};

const Bytes schematic = fixtures::buildSprite({fixtures::shapeBlock(0, 0, 0, 0, bytesOf({0x02, 0x01, 0x00}))});

struct World {
    HogArchive hog;
    Loader loader;
    Catalog catalog;
    SpriteSet shared_set = *openSpriteSet(fixtures::buildSprite({Bytes(768, 1), Bytes(768, 2)}));
    GameFiles files() const { return GameFiles{&hog, nullptr}; }
    World() {
        hog = std::move(*openHogArchive(memoryStorage(fixtures::buildHog({
            {"decoy.shp", fixtures::sampleShp()},
            {"ship.shp", fixtures::sampleShp()},
            {"broken.shp", bytesOf("not a model")},
            {"ship.spr", schematic},
            {"short.spr", bytesOf("1.4")},
            {"cut.spr", bytesOf({'1', '.', '4', '0', 9, 0, 0, 0})},
        }))));
        catalog.game[1] = {"ship.shp", "ship.spr"};
        catalog.game[2] = {"broken.shp", "ship.spr"};
        catalog.game[3] = {"ship.shp", "short.spr"};
        catalog.game[4] = {"ship.shp", "cut.spr"};
        catalog.game[5] = {"ship.shp", "gone.spr"};
        catalog.game[6] = {"", "ship.spr"};
        catalog.mods.push_back({"ship.shp", "modschematic.spr", 1, {"modpic", ""}});
    }
    ModelFlares flares;
    ShipTypeAssetCache cache() {
        return ShipTypeAssetCache(files(), loader, {}, catalog, ShipTypeShared{nullptr, nullptr, std::nullopt, &shared_set, true, &flares});
    }
};

}  // namespace

TEST(ModelLibrary, MountsOnceAndKeepsFailures) {
    World w;
    ModelLibrary library(w.files(), w.loader, {});
    const LibraryEntry first = library.mountLibraryModel("decoy.shp");
    ASSERT_TRUE(first.mounted);
    EXPECT_EQ(first.model->parts.size(), 1u);
    EXPECT_EQ(library.mountLibraryModel(std::string("decoy.shp")).model, first.model);
    EXPECT_EQ(w.loader.calls["decoy.shp"], 1);

    test_support::LogCapture log;
    EXPECT_FALSE(library.mountLibraryModel("broken.shp").mounted);
    EXPECT_FALSE(library.mountLibraryModel("broken.shp").mounted);
    EXPECT_EQ(log.text(), "warning(library): the model broken.shp is not mounted: NotAModel\n");
    EXPECT_EQ(w.loader.calls["broken.shp"], 1);

    // Names are case-sensitive: another case is another model (which the archive also finds).
    EXPECT_NE(library.mountLibraryModel("DECOY.SHP").model, first.model);
    EXPECT_EQ(w.loader.calls["DECOY.SHP"], 1);
}

TEST(ModelLibrary, KeepsItsOwnCopyOfEachName) {
    World w;
    ModelLibrary library(w.files(), w.loader, {});
    {
        std::string name = "decoy.shp";
        library.mountLibraryModel(name);
        name = "xxxxx.shp";
    }
    library.mountLibraryModel("decoy.shp");
    EXPECT_EQ(w.loader.calls["decoy.shp"], 1);
}

TEST(ShipTypeAssets, LoadsOnceAndFailsOnce) {
    World w;
    auto cache = w.cache();
    ShipTypeAssets* ship = cache.shipTypeAssets(1);
    ASSERT_NE(ship, nullptr);
    EXPECT_TRUE(ship->model.mounted);
    ASSERT_TRUE(ship->schematic);
    EXPECT_EQ(ship->schematic->pictures.size(), 1u);
    EXPECT_EQ(ship->schematic->replacement_source->set_name, "ship.spr");
    EXPECT_EQ(cache.shipTypeAssets(1), ship);
    EXPECT_EQ(w.loader.calls["ship.shp"], 1);
    // Its model draws its glows and flashes with the run's.
    EXPECT_EQ(ship->flares, &w.flares);
    // The type's own library mounts what its model carries.
    EXPECT_TRUE(ship->library.mountLibraryModel("decoy.shp").mounted);

    test_support::LogCapture log;
    EXPECT_EQ(cache.shipTypeAssets(2), nullptr);
    EXPECT_EQ(cache.shipTypeAssets(2), nullptr);
    EXPECT_EQ(cache.shipTypeAssets(6), nullptr);  // no model name: no message
    EXPECT_EQ(log.text(), "warning(library): ship type 2 has no model: NotAModel\n");
}

TEST(ShipTypeAssets, SchematicsThatAreLeftOut) {
    World w;
    auto cache = w.cache();
    struct Case {
        std::uint32_t type;
        const char* log;
    };
    const Case cases[] = {
        {3, "warning(library): the schematic short.spr is left out: NotASprite\n"},
        {4, "warning(library): the schematic cut.spr is left out: Truncated\n"},
        {5, "error(bigfile): HOG_bigread2: error loading gone.spr.\n"
            "warning(library): the schematic gone.spr is left out: FileMissing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        test_support::LogCapture log;
        ShipTypeAssets* assets = cache.shipTypeAssets(c.type);
        EXPECT_EQ(log.text(), c.log);
        ASSERT_NE(assets, nullptr);
        EXPECT_TRUE(assets->model.mounted);
        EXPECT_FALSE(assets->schematic);
    }
}

TEST(ShipTypeAssets, ModTypesAndNumbersWithoutASlot) {
    World w;
    auto cache = w.cache();
    // Mod type 256: its own schematic does not exist, so it takes its base type's.
    ShipTypeAssets* mod = cache.shipTypeAssets(256);
    ASSERT_NE(mod, nullptr);
    ASSERT_TRUE(mod->schematic);
    EXPECT_EQ(mod->schematic->replacement_source->set_name, "ship.spr");
    ASSERT_TRUE(mod->pictures[0]);
    EXPECT_EQ(mod->pictures[0]->replacement_source->set_name, "modpic");
    EXPECT_EQ(mod->pictures[0]->replacement_source->first_index, 278u);
    EXPECT_EQ(mod->pictures[0]->pictures.size(), 2u);
    EXPECT_FALSE(mod->pictures[1]);

    test_support::LogCapture log;
    EXPECT_EQ(cache.shipTypeAssets(257), nullptr);  // beyond the mods' types
    EXPECT_EQ(cache.shipTypeAssets(987), nullptr);
    EXPECT_EQ(cache.shipTypeAssets(988), nullptr);  // no slot
    EXPECT_EQ(cache.shipTypeAssets(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(log.text(), "");
    cache.release();
}

namespace {
struct Beam : BeamEffect {};
struct Releaser : MeshReleaser {
    int released = 0;
    void deferMeshRelease(std::unique_ptr<BeamEffect> effect) override {
        if (effect) ++released;
    }
};
}  // namespace

TEST(BeamEffects, ReleaseHandsEveryEffectOver) {
    BeamEffectList list;
    list.effects.push_back(std::make_unique<Beam>());
    list.effects.push_back(std::make_unique<Beam>());
    list.counter = 7;
    Releaser releaser;
    releaseBeamEffects(list, releaser);
    EXPECT_EQ(releaser.released, 2);
    EXPECT_TRUE(list.effects.empty());
    EXPECT_EQ(list.counter, 0u);
    releaseBeamEffects(list, releaser);
    EXPECT_EQ(releaser.released, 2);
}
