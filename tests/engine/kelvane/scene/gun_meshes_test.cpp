#include "engine/kelvane/scene/gun_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/kelvane/kvtexture/material_manager.h"
#include "engine/kelvane/scene/effect_meshes.h"
#include "support/counting_allocator.h"
#include "support/log_capture.h"

namespace engine {
namespace {

using test_support::CountingAllocator;

constexpr std::array<std::string_view, shot_picture_count> shot_names{
    "gunflare\\lasers", "gunflare\\1pulse", "gunflare\\1pulse-e", "gunflare\\7colgun",
    "gunflare\\7colgun-e", "alhuge", "clhuge", "sunlayer3"};
constexpr std::array<std::string_view, 2> tube_names{"ionc", "laser2"};

struct Pictures {
    MaterialManager manager;
    explicit Pictures(std::string_view missing = {}) {
        manager.read_mod_file = [](std::string_view) -> Result<std::optional<core::Bytes>> { return std::nullopt; };
        for (std::string_view name : shot_names)
            if (name != missing) manager.textures[materialKey(name, std::nullopt)] = std::make_unique<TextureImage>();
        for (std::string_view name : tube_names)
            if (name != missing) manager.textures[materialKey(name, std::nullopt)] = std::make_unique<TextureImage>();
    }
};

TEST(GunMeshes, FlareHasAHeadOnSquareAndThreeFinsToItsLength) {
    CountingAllocator allocator;
    const TextureImage head, fin;
    auto flare = buildFlareMesh(allocator, {400, 400, 1200}, drawingSettings(0x20000, 0, 1), &head, &fin);
    ASSERT_TRUE(flare);
    EXPECT_EQ(flare->material_runs[0].polygon_count, 1u);
    EXPECT_EQ(flare->material_runs[1].polygon_count, 3u);
    EXPECT_EQ(flare->material_runs[0].material.payload, &head);
    EXPECT_EQ(flare->material_runs[1].material.payload, &fin);
    EXPECT_EQ(flare->bounds_max.z, 1200);
    EXPECT_EQ(flare->bounds_max.x, 400);
    EXPECT_EQ(flare->positions[5].z, 1200);  // the first fin's far edge
    std::array<Mesh, 1> block{*flare};
    releaseGunMeshes(block, allocator);
    releaseGunMeshes(block, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

constexpr std::array<std::string_view, glow_kind_count> heads{"matflarea1", "matflarea2", "matflarea3", "matflarea4",
                                                               "matflarea5", "matflarea6", "matflarea7"};
constexpr std::array<std::string_view, glow_kind_count> fins{"matflareb1", "matflareb2", "matflareb3", "matflareb4",
                                                              "matflareb5", "matflareb6", "matflareb7"};
constexpr std::string_view sheet = "gunflare\\sfxalpha1";

// Every glow and flash picture as a 4x4 RGBA picture of one colour, but `missing`; `mods` more.
struct FlarePictures {
    MaterialManager manager;
    explicit FlarePictures(std::string_view missing = {}, std::vector<std::string_view> mods = {}) {
        manager.read_mod_file = [](std::string_view) -> Result<std::optional<core::Bytes>> { return std::nullopt; };
        std::vector<std::string_view> names(heads.begin(), heads.end());
        names.insert(names.end(), fins.begin(), fins.end());
        names.push_back(sheet);
        names.insert(names.end(), mods.begin(), mods.end());
        for (std::string_view name : names) {
            if (name == missing) continue;
            auto texture = std::make_unique<TextureImage>();
            TextureLevel level;
            level.width = level.height = 4;
            for (int i = 0; i < 16; ++i) level.pixels.insert(level.pixels.end(), {200, 100, 50, 255});
            texture->levels.push_back(std::move(level));
            manager.textures[materialKey(name, std::nullopt)] = std::move(texture);
        }
    }
};

TEST(GunMeshes, GlowFlaresTakeTheirKindsPicturesAndDrawInFront) {
    FlarePictures pictures;
    CountingAllocator allocator;
    std::array<Mesh, glow_kind_count> flares;
    ASSERT_TRUE(buildGlowFlares(flares, allocator, pictures.manager, heads, fins));
    for (std::size_t k = 0; k < glow_kind_count; ++k) {
        EXPECT_EQ(flares[k].material_runs[0].material.payload, pictures.manager.textures[materialKey(heads[k], std::nullopt)].get());
        EXPECT_EQ(flares[k].uvs.count, 16u);
        EXPECT_EQ(flares[k].uvs[5].v, 0.04f);
        for (float bias : flares[k].depth_bias) EXPECT_EQ(bias, -10.0f);
    }
    releaseGunMeshes(flares, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);

    FlarePictures without("matflareb5");
    test_support::LogCapture log;
    EXPECT_EQ(buildGlowFlares(flares, allocator, without.manager, heads, fins).error(), core::Error::ImageMissing);
    EXPECT_NE(log.text().find("Could not find image matflareb5"), std::string::npos);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(GunMeshes, FlashSizeFollowsTheBaseGunAndTheFlashLength) {
    struct Case {
        std::uint8_t base;
        std::optional<float> flash_size;
        bool small_only;
        FlareSize size;
    };
    const std::vector<Case> cases{{11, {}, false, {400, 400, 1200}}, {14, {}, false, {400, 400, 1200}},
                                  {10, {}, false, {60, 60, 600}},     {12, {}, true, {60, 60, 600}},
                                  {13, 600.0f, false, {200, 200, 600}}, {0, 1200.0f, false, {120, 120, 1200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.base));
        const FlareSize size = gunFlashSize(c.base, c.flash_size, c.small_only);
        EXPECT_FLOAT_EQ(size.x, c.size.x);
        EXPECT_FLOAT_EQ(size.y, c.size.y);
        EXPECT_FLOAT_EQ(size.z, c.size.z);
    }
}

TEST(GunMeshes, ModFlashesLeaveOutAMissingPictureAndBuiltInsNeedTheirs) {
    FlarePictures pictures({}, {"myflash"});
    const std::vector<GunFlashRequest> guns{{"m:big", "myflash", 12, std::nullopt},
                                            {"m:plain", std::nullopt, 0, std::nullopt},
                                            {"m:lost", "nosuch", 0, std::nullopt}};
    const GunFlashPictures names{heads, fins, sheet};
    CountingAllocator allocator;
    test_support::LogCapture log;
    GunFlashes flashes;
    ASSERT_TRUE(buildGunFlashes(flashes, allocator, pictures.manager, guns, names, false));
    ASSERT_EQ(flashes.mods.size(), 3u);
    EXPECT_TRUE(flashes.mods[0].built);
    EXPECT_EQ(flashes.mods[0].length, 1200);
    EXPECT_FLOAT_EQ(flashes.mods[0].hue[0], 1);
    EXPECT_FLOAT_EQ(flashes.mods[0].hue[2], 0.25f);
    EXPECT_FALSE(flashes.mods[1].built);
    EXPECT_FALSE(flashes.mods[2].built);
    EXPECT_NE(log.text().find("m:lost: the gun's flash nosuch is left out: the mod has no picture of that name"),
              std::string::npos);
    EXPECT_EQ(log.text().find("m:plain"), std::string::npos);
    EXPECT_EQ(flashes.built_in[2].bounds_max.z, 1200);
    EXPECT_EQ(flashes.built_in[2].material_runs[0].settings, drawingSettings(0x20000, 1, 1));
    releaseGunFlashes(flashes, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);

    for (std::string_view missing : {"matflarea3", "gunflare\\sfxalpha1", "matflareb7"}) {
        SCOPED_TRACE(missing);
        FlarePictures without(missing, {"myflash"});
        GunFlashes partial;
        EXPECT_EQ(buildGunFlashes(partial, allocator, without.manager, guns, names, false).error(), core::Error::ImageMissing);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
    }
}

TEST(GunMeshes, ShotSlotsReachTheirDistances) {
    Pictures pictures;
    CountingAllocator allocator;
    ShotMeshes shots;
    ASSERT_TRUE(buildShotMeshes(shots, allocator, pictures.manager, shot_names, tube_names));
    struct Case {
        std::size_t type;
        std::uint8_t levels;
        float near, far;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{7, 2, 15000, 10000000}, Case{13, 2, 15000, 500000}, Case{14, 2, 60000, 100000},
                          Case{5, 1, 1000000, 0}, Case{6, 1, 1000000, 0}, Case{16, 1, inf, 0}, Case{17, 1, inf, 0}}) {
        SCOPED_TRACE(c.type);
        const ShotSlot& slot = shots.slots[c.type];
        ASSERT_EQ(slot.lod_count, c.levels);
        EXPECT_EQ(slot.lods[0].max_distance, c.near);
        if (c.levels == 2) {
            EXPECT_EQ(slot.lods[1].max_distance, c.far);
        }
    }
    EXPECT_EQ(shots.slots[14].meshes[0].polygons.count, 4u);  // two crossed quads and two diamonds
    EXPECT_EQ(shots.slots[0].meshes[1].polygons.count, 1u);
    EXPECT_EQ(shots.slots[4].meshes[0].material_runs[0].settings, drawingSettings(0x20000, 1, 1));
    EXPECT_EQ(shots.slots[16].meshes[0].material_runs[0].material.payload, shots.pictures[5]);
    EXPECT_EQ(shots.slots[17].meshes[0].material_runs[0].material.payload, shots.pictures[6]);
    EXPECT_NEAR(shots.slots[17].meshes[0].radius, 1700 * std::sqrt(2.0f), 0.1f);
    EXPECT_EQ(shots.slots[6].meshes[0].bounds_max.x, 100);
    EXPECT_EQ(shots.beam_tubes[0].polygons.count, 4u);
    EXPECT_EQ(shots.beam_tubes[0].bounds_min.z, -20000);
    EXPECT_FALSE(shots.beam_tubes[0].uvs.present());
    EXPECT_EQ(shots.beam_tubes[1].polygons.count, 2u);
    releaseShotMeshes(shots, allocator);
    releaseShotMeshes(shots, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(GunMeshes, AMissingShotPictureEndsTheBuildNamingIt) {
    for (std::string_view missing : {"gunflare\\lasers", "sunlayer3", "ionc", "laser2"}) {
        SCOPED_TRACE(missing);
        Pictures pictures(missing);
        test_support::LogCapture log;
        CountingAllocator allocator;
        ShotMeshes shots;
        EXPECT_EQ(buildShotMeshes(shots, allocator, pictures.manager, shot_names, tube_names).error(), core::Error::ImageMissing);
        EXPECT_NE(log.text().find("Could not find image " + std::string(missing)), std::string::npos);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
    }
}

TEST(GunMeshes, AFailureAtAnyAllocationFreesWhatWasBuilt) {
    Pictures pictures;
    for (std::int64_t n = 0;; ++n) {
        CountingAllocator allocator;
        allocator.fail_at = n;
        ShotMeshes shots;
        const bool built = bool(buildShotMeshes(shots, allocator, pictures.manager, shot_names, tube_names));
        if (built) releaseShotMeshes(shots, allocator);
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "failing allocation " << n;
        EXPECT_EQ(allocator.bad_frees, 0);
        if (built) break;
    }
}

}  // namespace
}  // namespace engine
