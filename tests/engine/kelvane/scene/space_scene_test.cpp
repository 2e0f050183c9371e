#include "engine/kelvane/scene/space_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "support/counting_allocator.h"

namespace engine {
namespace {

using test_support::CountingAllocator;

struct StarMap {
    std::vector<std::uint8_t> rgb;
    std::uint32_t width = star_map_side, height = star_map_side;
    StarMap() : rgb(std::size_t{star_map_side} * star_map_side * 3) {}
    void light(std::uint32_t band, std::uint32_t tile, std::uint32_t row, std::uint32_t column,
               std::array<std::uint8_t, 3> colour) {
        const std::size_t at = ((band * 36 + row) * star_map_side + tile * 36 + column) * 3;
        std::copy(colour.begin(), colour.end(), rgb.begin() + std::ptrdiff_t(at));
    }
    StarMapPixels pixels() const { return {rgb, width, height}; }
};

TEST(SpaceScene, AStarAtATilesCentreLooksAlongItsAxis) {
    struct Case {
        std::uint32_t band, tile;
    };
    for (const Case c : {Case{0, 0}, Case{3, 7}, Case{9, 9}}) {
        SCOPED_TRACE(10 * c.band + c.tile);
        StarMap map;
        map.light(c.band, c.tile, 18, 18, {255, 255, 255});
        CountingAllocator allocator;
        SpaceScene scene;
        ASSERT_TRUE(fillStarField(scene, allocator, map.pixels()));
        for (std::size_t i = 0; i < star_tile_count; ++i) {
            const SkyTile& tile = scene.tiles[i];
            EXPECT_EQ(tile.stars.count, i == 10 * c.band + c.tile ? 1u : 0u);
            EXPECT_EQ(tile.flags, tile_flag::restart);
            EXPECT_EQ(tile.mode, 0u);
        }
        const Star& star = scene.tiles[10 * c.band + c.tile].stars[0];
        EXPECT_EQ(star.place.x, 0);
        EXPECT_EQ(star.place.y, 0);
        EXPECT_EQ(star.place.z, 1);
        EXPECT_EQ(star.red, 1);
        EXPECT_EQ(star.blue, 1);
        releaseStarField(scene, allocator);
        releaseStarField(scene, allocator);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
    }
}

TEST(SpaceScene, StarsKeepTheirTilesRowOrderAndColour) {
    StarMap map;
    map.light(2, 4, 0, 35, {10, 20, 30});
    map.light(2, 4, 1, 0, {255, 0, 0});
    CountingAllocator allocator;
    SpaceScene scene;
    ASSERT_TRUE(fillStarField(scene, allocator, map.pixels()));
    const SkyTile& tile = scene.tiles[24];
    ASSERT_EQ(tile.stars.count, 2u);
    EXPECT_FLOAT_EQ(tile.stars[0].red, 10 / 255.0f);
    EXPECT_FLOAT_EQ(tile.stars[0].blue, 30 / 255.0f);
    EXPECT_FLOAT_EQ(tile.stars[0].place.x, std::sin(-18 * std::numbers::pi_v<float> / 360));
    EXPECT_FLOAT_EQ(tile.stars[0].place.y, std::sin(17 * std::numbers::pi_v<float> / 360));
    EXPECT_EQ(tile.stars[1].red, 1);
    releaseStarField(scene, allocator);
}

TEST(SpaceScene, StarMapOfAnotherSizeOrAllocationFailureLeavesNothing) {
    StarMap tall;
    tall.height = 361;
    tall.rgb.resize(std::size_t{360} * 361 * 3);
    CountingAllocator allocator;
    SpaceScene scene;
    EXPECT_EQ(fillStarField(scene, allocator, tall.pixels()).error(), core::Error::WrongSize);

    StarMap black;
    ASSERT_TRUE(fillStarField(scene, allocator, black.pixels()));
    for (const SkyTile& tile : scene.tiles) EXPECT_EQ(tile.stars.count, 0u);

    StarMap one;
    one.light(0, 0, 0, 0, {1, 1, 1});
    allocator.fail_at = 0;
    EXPECT_EQ(fillStarField(scene, allocator, one.pixels()).error(), core::Error::OutOfMemory);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(SpaceScene, TileTurnsAreRotations) {
    StarMap map;
    CountingAllocator allocator;
    SpaceScene scene;
    ASSERT_TRUE(fillStarField(scene, allocator, map.pixels()));
    for (const SkyTile& tile : scene.tiles) {
        const Mat3& m = tile.rotation;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) EXPECT_NEAR(dot(m.row(a), m.row(b)), a == b ? 1 : 0, 1e-5);
        EXPECT_EQ(m.m[1][0], 0);
    }
}

TEST(SpaceScene, DustFillsItsCubeAlikeInEveryRun) {
    SpaceScene first, second;
    RandomState a{run_random_start}, b{run_random_start};
    scatterDust(first, a);
    scatterDust(second, b);
    for (std::size_t i = 0; i < dust_count; ++i) {
        const Star& p = first.dust[i];
        for (float v : {p.place.x, p.place.y, p.place.z}) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 8191);
        }
        EXPECT_EQ(p.place.x, second.dust[i].place.x);
        EXPECT_EQ(p.red, 0.5f);
    }
    EXPECT_EQ(first.dust_tile.mode, 1u);
    EXPECT_EQ(first.dust_tile.wrap_mask, 8191u);
    EXPECT_EQ(first.dust_tile.stars.count, 200u);
    // Three draws a point.
    RandomState c{run_random_start};
    for (int i = 0; i < 600; ++i) nextRandom(c);
    EXPECT_EQ(nextRandom(a), nextRandom(c));
}

TEST(SpaceScene, DefaultLightsLeaveTheAmbientsOffAndOnlyTheLastInclusive) {
    SpaceScene scene;
    setDefaultLights(scene);
    for (std::size_t i = 0; i < default_light_count; ++i) {
        SCOPED_TRACE(i);
        const SceneLight& light = scene.lights[i];
        EXPECT_EQ(light.mask, 1u << i);
        EXPECT_EQ(light.kind == SceneLightKind::ambient, i == 2 || i == 5);
        EXPECT_EQ(light.inclusive != 0, i == 6);
        EXPECT_EQ(light.casts_shadows != 0, i == 0 || i == 3 || i == 6);
    }
    EXPECT_EQ(scene.lights[0].direction.x, scene.lights[6].direction.x);
    EXPECT_EQ(scene.lights[4].intensity, 0.7f);
    EXPECT_NEAR(dot(scene.lights[1].direction, scene.lights[1].direction), 1, 1e-6);
}

}  // namespace
}  // namespace engine
