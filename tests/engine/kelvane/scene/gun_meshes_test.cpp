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
