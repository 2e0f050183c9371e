#include "engine/kelvane/scene/space_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/kelvane/scene/effect_meshes.h"
#include "support/counting_allocator.h"

namespace engine {
namespace {

using test_support::CountingAllocator;

TEST(SpaceEffects, ExplosionDomesHaveTheirCounts) {
    struct Case {
        DomeShape shape;
        std::uint64_t vertices, triangles;
    };
    for (const Case& c : {Case{explosion_domes[0], 128, 234}, Case{explosion_domes[1], 1136, 2214}}) {
        SCOPED_TRACE(c.vertices);
        CountingAllocator allocator;
        auto dome = buildDomeMesh(allocator, c.shape, nullptr);
        ASSERT_TRUE(dome);
        EXPECT_EQ(dome->positions.count, c.vertices);
        EXPECT_EQ(dome->polygons.count, c.triangles);
        EXPECT_EQ(dome->material_runs[0].polygon_count, c.triangles);
        for (std::uint16_t index : dome->indices) EXPECT_LT(index, c.vertices - 1);  // the axis vertex stays unused
        // A unit sphere hanging from the origin: the last ring lies farthest.
        const float last = float(c.shape.rings) * std::numbers::pi_v<float> / c.shape.divisor;
        EXPECT_NEAR(dome->radius, std::hypot(std::sin(last), std::cos(last) - 1), 1e-5);
        deinitMesh(*dome, allocator);
    }
}

TEST(SpaceEffects, ShockRingsAreAnnuliOfTheirSegments) {
    for (std::uint32_t segments : {8u, 32u}) {
        SCOPED_TRACE(segments);
        CountingAllocator allocator;
        auto ring = buildShockRing(allocator, segments, nullptr);
        ASSERT_TRUE(ring);
        EXPECT_EQ(ring->polygons.count, 2u * segments);
        EXPECT_EQ(ring->indices.count, 6u * segments);
        EXPECT_NEAR(ring->radius, 1, 1e-5);
        EXPECT_NEAR(std::sqrt(dot(ring->positions[1], ring->positions[1])), 0.1f, 1e-6);
        for (std::uint16_t index : ring->indices) EXPECT_LT(index, 2 * segments);
        for (const Uv& uv : ring->uvs) EXPECT_GE(uv.u, 1.0f / 64);
        deinitMesh(*ring, allocator);
    }
}

TEST(SpaceEffects, JumpFlareShowsTheWholePicture) {
    CountingAllocator allocator;
    auto flare = buildJumpFlare(allocator, nullptr);
    ASSERT_TRUE(flare);
    const std::vector<std::pair<float, float>> uvs{{0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}, {0, 0}};
    for (std::size_t i = 0; i < uvs.size(); ++i) {
        EXPECT_EQ(flare->uvs[i].u, uvs[i].first);
        EXPECT_EQ(flare->uvs[i].v, uvs[i].second);
    }
    EXPECT_EQ(flare->bounds_max.x, 2);
    EXPECT_EQ(flare->bounds_max.y, 1);
    deinitMesh(*flare, allocator);
}

TEST(SpaceEffects, JumpTunnelWidensAwayAndKeepsItsFirstBounds) {
    CountingAllocator allocator;
    auto tunnel = buildJumpTunnel(allocator, nullptr);
    ASSERT_TRUE(tunnel);
    EXPECT_EQ(tunnel->positions.count, 73u);
    EXPECT_EQ(tunnel->polygons.count, 120u);
    for (std::uint16_t index : tunnel->indices) EXPECT_NE(index, 0);
    // Ring 5, vertex at 90 degrees: radius 330, doubled.
    EXPECT_NEAR(tunnel->positions[61].y, 660, 1e-2);
    EXPECT_NEAR(tunnel->positions[61].z, -900, 1e-3);
    EXPECT_NEAR(tunnel->bounds_max.y, 330, 1e-2);  // the bounds before the doubling
    const Vec3 origin = tunnel->normals[0];
    EXPECT_EQ(origin.z, 0x1p-120f);
    EXPECT_EQ(tunnel->material_runs[0].settings, drawingSettings(0x10000, 1, 4));
    deinitMesh(*tunnel, allocator);
}

TEST(SpaceEffects, MarkersAndBracketBox) {
    CountingAllocator allocator;
    auto ring = buildTargetRing(allocator, nullptr);
    ASSERT_TRUE(ring);
    EXPECT_NEAR(ring->radius, 128 * std::sqrt(2.0f), 1e-3);
    for (const auto& q : target_ring_quarters) EXPECT_FALSE(q[0] >= 0.5f && q[1] >= 0.5f);
    deinitMesh(*ring, allocator);

    auto box = buildBracketBox(allocator);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->polygons[47].kind, 5);
    EXPECT_EQ(box->polygons[48].kind, 0);
    EXPECT_EQ(box->indices[95], 63);
    // Triangle 0: centred at (0, 640, -640), apex 100 toward +z.
    EXPECT_NEAR(box->positions[64].y, 640, 1e-3);
    EXPECT_NEAR(box->positions[64].z, -540, 1e-3);
    for (std::uint32_t t = 0; t < 12; ++t) {
        const Vec3 a = box->positions[64 + 3 * t], b = box->positions[65 + 3 * t];
        EXPECT_NEAR(std::sqrt(dot(a - b, a - b)), 173.2051f, 1e-2);
    }
    EXPECT_FALSE(box->material_runs[0].material.payload);
    deinitMesh(*box, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(SpaceEffects, BeamSlotsHaveTheirMeshesAndDistances) {
    CountingAllocator allocator;
    for (std::size_t kind = 0; kind < beam_kinds.size(); ++kind) {
        SCOPED_TRACE(kind);
        BeamSlot slot;
        ASSERT_TRUE(buildBeamSlot(slot, allocator, kind, nullptr));
        EXPECT_EQ(slot.count, kind == 0 ? 1 : 2);
        EXPECT_EQ(slot.distances[0], kind == 0 ? 1500000.0f : 100000.0f);
        EXPECT_EQ(slot.meshes[0].polygons.count, kind == 0 ? 3u : 2u);
        if (kind != 0) {
            EXPECT_EQ(slot.meshes[1].polygons.count, 1u);
            EXPECT_EQ(slot.meshes[1].bounds_max.z, beam_kinds[kind].length);
            EXPECT_EQ(slot.meshes[0].uvs[0].u, beam_kinds[kind].texture_rect[0]);
        }
        releaseBeamSlot(slot, allocator);
        releaseBeamSlot(slot, allocator);
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(SpaceEffects, DetailSetsShieldAsteroidAndTunnelCounts) {
    struct Case {
        std::uint32_t detail;
        float nearest_shield;
        std::uint32_t asteroids;
        std::array<std::uint64_t, 2> tunnel;
    };
    for (const Case& c : {Case{0, 1250, 200, {9, 6}}, Case{1, 2500, 500, {12, 8}}, Case{2, 10000, 800, {16, 12}}}) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(shieldDistances(c.detail)[0], c.nearest_shield);
        EXPECT_EQ(shieldDistances(c.detail)[5], c.nearest_shield * 32);
        EXPECT_EQ(farAsteroidCount(c.detail), c.asteroids);
        EXPECT_EQ(tunnelCounts(c.detail), c.tunnel);
    }
}

TEST(SpaceEffects, FarAsteroidsLieOnTheirArcsAlikeInEveryRun) {
    RandomState a{run_random_start}, b{run_random_start};
    const auto field = scatterFarAsteroids(a, 800);
    const auto again = scatterFarAsteroids(b, 800);
    std::uint32_t large = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const FarAsteroid& rock = field[i];
        EXPECT_EQ(rock.position.x, again[i].position.x);
        EXPECT_EQ(rock.size, again[i].size);
        EXPECT_NEAR(std::sqrt(dot(rock.position, rock.position)), 2500, 0.1);
        EXPECT_LE(rock.kind, 4);
        EXPECT_GE(rock.grey, 0.5f);
        EXPECT_LE(rock.grey, 1.0f);
        if (rock.size >= 30) ++large;
        EXPECT_LE(rock.size, 100);
        EXPECT_GE(rock.size, 5);
    }
    EXPECT_GT(large, 20u);
    EXPECT_LT(large, 90u);
    const auto bangs = planetBangSizes(a);
    for (float size : bangs) EXPECT_TRUE(size == 25000 || (size >= 3000 && size <= 18000));
    // A golden field from the fixed start: the first rock, and the first bang after 800 rocks.
    RandomState c{run_random_start};
    const FarAsteroid first = scatterFarAsteroids(c, 1)[0];
    EXPECT_EQ(first.kind, 2);
    EXPECT_FLOAT_EQ(first.grey, 0.892086506f);
    EXPECT_FLOAT_EQ(first.position.x, -2205.59863f);
    EXPECT_FLOAT_EQ(first.position.y, -18.607769f);
    EXPECT_FLOAT_EQ(first.position.z, 1176.85535f);
    EXPECT_FLOAT_EQ(first.size, 27.4158459f);
    EXPECT_FLOAT_EQ(bangs[0], 3294.80884f);
}

}  // namespace
}  // namespace engine
