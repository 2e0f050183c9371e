#include "engine/kelvane/scene/space_backdrop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <memory>
#include <string>
#include <vector>

#include "engine/kelvane/kvtexture/material_manager.h"
#include "support/counting_allocator.h"
#include "support/log_capture.h"

namespace engine {
namespace {

using test_support::CountingAllocator;

constexpr std::array<std::string_view, 3> layers{"sunlayer1", "sunlayer2", "sunlayer3"};
constexpr std::array<std::string_view, 6> flares{"sunflare2", "sunflare1", "sunflare3", "sunflare2", "sunflare3", "sunflare4"};

// A picture cache that has every sun picture as a small glow, except `missing`.
struct SunPictures {
    MaterialManager manager;
    explicit SunPictures(std::string_view missing = {}) {
        manager.read_mod_file = [](std::string_view) -> Result<std::optional<core::Bytes>> { return std::nullopt; };
        std::uint32_t side = 8;
        for (std::string_view name : {"sunlayer1", "sunlayer2", "sunlayer3", "sunflare1", "sunflare2", "sunflare3", "sunflare4"}) {
            if (name == missing) continue;
            auto texture = std::make_unique<TextureImage>();
            TextureLevel level;
            level.width = side;
            level.height = side + 1;
            level.pixels.assign(std::size_t{side} * (side + 1) * 4, 0);
            for (std::size_t i = 0; i < level.pixels.size(); i += 4)
                level.pixels[i] = level.pixels[i + 1] = level.pixels[i + 2] = level.pixels[i + 3] = std::uint8_t(i % 255);
            texture->levels.push_back(std::move(level));
            manager.textures[materialKey(name, std::nullopt)] = std::move(texture);
            ++side;
        }
    }
    const TextureImage* picture(std::string_view name) { return manager.textures[materialKey(name, std::nullopt)].get(); }
};

TEST(SpaceBackdrop, BillboardsInTheGamesOwnLookDrawTheirPicturesAsLoaded) {
    SunPictures pictures;
    SpaceScene scene;
    ASSERT_TRUE(loadSunBillboards(scene, pictures.manager, layers, flares, true));
    EXPECT_EQ(scene.profiles.count, 0u);
    struct Case {
        std::size_t billboard;
        std::string_view picture;
        bool layer;
    };
    const std::vector<Case> cases{{0, "sunlayer1", true}, {1, "sunlayer3", true}, {8, "sunlayer2", true},
                                  {2, "sunflare2", false}, {3, "sunflare1", false}, {5, "sunflare2", false},
                                  {7, "sunflare4", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.billboard);
        const SunBillboard& b = scene.billboards[c.billboard];
        EXPECT_EQ(b.material.material.payload, pictures.picture(c.picture));
        EXPECT_EQ(b.material.material.material_kind, 2);
        EXPECT_EQ(b.material.polygon_count, 0u);
        EXPECT_EQ(scene.picture_sizes[c.billboard][0], float(pictures.picture(c.picture)->levels[0].width));
        EXPECT_EQ(b.position.x, c.layer ? 880.4509f : 0.0f);
        EXPECT_EQ(b.view_depth, c.layer ? 0.0f : 100.0f);
    }
}

TEST(SpaceBackdrop, BillboardsShareOneProfilePerPicture) {
    SunPictures pictures;
    SpaceScene scene;
    ASSERT_TRUE(loadSunBillboards(scene, pictures.manager, layers, flares, false));
    EXPECT_EQ(scene.profiles.count, 7u);
    EXPECT_EQ(scene.billboards[2].material.material.payload, scene.billboards[5].material.material.payload);
    EXPECT_NE(scene.billboards[2].material.material.payload, pictures.picture("sunflare2"));
}

TEST(SpaceBackdrop, EachMissingSunPictureEndsTheLoadNamingIt) {
    for (std::string_view missing : {"sunlayer1", "sunlayer3", "sunflare1", "sunflare4"}) {
        SCOPED_TRACE(missing);
        SunPictures pictures(missing);
        test_support::LogCapture log;
        SpaceScene scene;
        EXPECT_EQ(loadSunBillboards(scene, pictures.manager, layers, flares, true).error(), core::Error::ImageMissing);
        EXPECT_NE(log.text().find("Could not find image " + std::string(missing)), std::string::npos);
    }
}

std::vector<std::uint8_t> referencePicture() {
    std::vector<std::uint8_t> rgb(std::size_t{256} * 256 * 3);
    for (std::size_t y = 0; y < 256; ++y)
        for (std::size_t x = 0; x < 256; ++x) {
            rgb[(y * 256 + x) * 3] = std::uint8_t(x);
            rgb[(y * 256 + x) * 3 + 1] = std::uint8_t(y);
            rgb[(y * 256 + x) * 3 + 2] = 128;
        }
    return rgb;
}

TEST(SpaceBackdrop, SkyBandClosesOnItselfAndTakesTheReferenceColours) {
    const auto rgb = referencePicture();
    CountingAllocator allocator;
    SkyBackdrop sky;
    ASSERT_TRUE(buildSkyBand(sky, allocator, {rgb, 256, 256}));
    for (std::uint32_t row = 0; row < 8; ++row) {
        const Vec3 a = sky.band.positions[15 * row], b = sky.band.positions[15 * row + 14];
        EXPECT_NEAR(a.x, b.x, 1e-2);
        EXPECT_NEAR(a.z, b.z, 1e-2);
        EXPECT_NEAR(std::sqrt(dot(a, a)), 5000, 0.5);
    }
    // Vertex 7 of row 0: u = 0.5 → column 127; the last vertex takes the bottom-right pixel.
    EXPECT_FLOAT_EQ(sky.band_colours[7].red, 127 / 256.0f);
    EXPECT_FLOAT_EQ(sky.band_colours[119].green, 255 / 256.0f);
    EXPECT_EQ(sky.band_colours[0].alpha, 1);
    // The first two triangles of the first quad and the last of the band.
    EXPECT_EQ(sky.band.indices[0], 0);
    EXPECT_EQ(sky.band.indices[1], 15);
    EXPECT_EQ(sky.band.indices[3], 15);
    EXPECT_EQ(sky.band.indices[5], 16);
    EXPECT_EQ(sky.band.indices[587], 119);
    EXPECT_EQ(sky.band.polygons[0].continues, 27);
    EXPECT_EQ(sky.band.polygons[27].continues, 0);
    EXPECT_EQ(sky.band_node.vertex_light.count, 120u);
    EXPECT_EQ(sky.band_node.flags, 0x81800u);
    releaseSkyBackdrop(sky, allocator);
    releaseSkyBackdrop(sky, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);

    const std::vector<std::uint8_t> small(std::size_t{255} * 256 * 3);
    EXPECT_EQ(buildSkyBand(sky, allocator, {small, 255, 256}).error(), core::Error::WrongSize);
}

TEST(SpaceBackdrop, NebulaPatchesLieOnTheSkysSphereAndQuarterTurned) {
    CountingAllocator allocator;
    SkyBackdrop sky;
    SpaceScene scene;
    const TextureImage nebula;
    ASSERT_TRUE(buildNebulaPatches(sky, scene, allocator, &nebula));
    for (const Mesh& patch : sky.patches) {
        EXPECT_EQ(patch.positions.count, 121u);
        EXPECT_EQ(patch.uvs.count, 600u);
        EXPECT_NEAR(patch.radius, 5000, 0.5);
        EXPECT_EQ(patch.material_runs[0].material.payload, &nebula);
        // The centre vertex looks straight ahead.
        EXPECT_NEAR(patch.positions[60].z, 5000, 1e-2);
    }
    EXPECT_NEAR(sky.patches[0].positions[0].y, 5000 * std::sin(std::numbers::pi_v<float> / 4), 1e-2);
    EXPECT_NEAR(sky.patches[1].positions[0].y, 5000 * std::sin(std::numbers::pi_v<float> / 5), 1e-2);
    EXPECT_EQ(sky.patch_nodes[0].axes.m[0][2], -1);
    EXPECT_EQ(scene.nebula_colour[1][0], 0.24f);
    releaseSkyBackdrop(sky, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);

    for (std::int64_t n = 0;; ++n) {
        CountingAllocator failing;
        failing.fail_at = n;
        SkyBackdrop partial;
        const bool built = bool(buildNebulaPatches(partial, scene, failing, &nebula));
        if (built) releaseSkyBackdrop(partial, failing);
        EXPECT_EQ(failing.liveBlocks(), 0u) << "failing allocation " << n;
        if (built) break;
    }
}

}  // namespace
}  // namespace engine
