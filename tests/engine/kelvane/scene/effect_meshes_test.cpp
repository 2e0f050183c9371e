#include "engine/kelvane/scene/effect_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>
#include <algorithm>

#include "engine/kelvane/kvtexture/material_manager.h"
#include "support/counting_allocator.h"
#include "support/log_capture.h"

namespace engine {
namespace {

using test_support::CountingAllocator;

Vec3 faceCentre(const Mesh& mesh, std::uint64_t polygon) {
    const Polygon& p = mesh.polygons[polygon];
    Vec3 sum;
    for (std::uint32_t k = 0; k < p.vertex_count; ++k) sum = sum + mesh.positions[mesh.indices[p.first_index + k]];
    return sum * (1.0f / float(p.vertex_count));
}

TEST(EffectMeshes, SphereOfFourByFourHasItsCountsAndItsFirstRing) {
    CountingAllocator allocator;
    auto mesh = buildSphereMesh(allocator, 4, 4, nullptr);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->positions.count, 14u);
    EXPECT_EQ(mesh->polygons.count, 24u);
    EXPECT_EQ(mesh->indices.count, 72u);
    const float s = std::sin(std::numbers::pi_v<float> / 4), c = std::cos(std::numbers::pi_v<float> / 4);
    EXPECT_NEAR(mesh->positions[1].x, 0, 1e-6);
    EXPECT_NEAR(mesh->positions[1].y, s, 1e-6);
    EXPECT_NEAR(mesh->positions[1].z, c, 1e-6);
    EXPECT_EQ(mesh->material_runs[0].polygon_count, 24u);
    EXPECT_EQ(mesh->material_runs[0].material.material_kind, 2);
    EXPECT_NEAR(mesh->radius, 1, 1e-6);
    deinitMesh(*mesh, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

// A closed surface: every edge is shared by exactly two triangles, walked in opposite directions,
// and every face plane points away from the centre.
TEST(EffectMeshes, SpheresAreClosedAndFaceOutwards) {
    for (auto [c, d] : {std::pair<std::uint16_t, std::uint16_t>{4, 4}, {16, 14}, {6, 4}, {48, 40}, {3, 2}}) {
        SCOPED_TRACE(testing::Message() << c << " x " << d);
        CountingAllocator allocator;
        auto mesh = buildSphereMesh(allocator, c, d, nullptr);
        ASSERT_TRUE(mesh);
        std::map<std::pair<int, int>, int> directed;
        for (std::uint64_t i = 0; i < mesh->polygons.count; ++i) {
            const std::uint16_t* t = mesh->indices.items + mesh->polygons[i].first_index;
            for (int k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
            EXPECT_GT(dot(mesh->face_planes[i].normal, faceCentre(*mesh, i)), 0) << "triangle " << i;
        }
        for (const auto& [edge, count] : directed) {
            EXPECT_EQ(count, 1);
            EXPECT_EQ((directed.count({edge.second, edge.first})), 1u);
        }
        deinitMesh(*mesh, allocator);
    }
}

TEST(EffectMeshes, SphereVerticesOfTheExplosionDome) {
    std::vector<Vec3> vertices(128);
    ASSERT_TRUE(buildSphereVertices(vertices, {7, 18, 16}, 1));
    EXPECT_EQ(vertices[0].x, 0);
    EXPECT_EQ(vertices[0].z, 0);
    for (std::uint32_t k = 1; k <= 7; ++k) {
        const float angle = float(k) * std::numbers::pi_v<float> / 16;
        for (std::uint32_t s = 0; s < 18; ++s) {
            const Vec3 v = vertices[1 + (k - 1) * 18 + s];
            EXPECT_NEAR(std::hypot(v.x, v.y), std::sin(angle), 1e-5);
            EXPECT_NEAR(v.z, std::cos(angle) - 1, 1e-5);
        }
    }
    EXPECT_EQ(vertices[127].x, 0);
    EXPECT_NEAR(vertices[127].z, std::cos(7 * std::numbers::pi_v<float> / 16) - 1, 1e-5);
    std::vector<Vec3> short_array(127);
    EXPECT_FALSE(buildSphereVertices(short_array, {7, 18, 16}, 1));
}

TEST(EffectMeshes, ThreeQuadsShareOneTexture) {
    CountingAllocator allocator;
    std::vector<Vec3> corners;
    for (int q = 0; q < 3; ++q)
        for (int k = 0; k < 4; ++k) corners.push_back(vec3(float(k & 1), float(k >> 1), float(q)));
    const auto* texture = reinterpret_cast<const TextureImage*>(&corners);
    auto mesh = buildQuadsMesh(allocator, corners, 3, {0.25f, 0.5f, 0.75f, 1}, texture, 7);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->positions.count, 12u);
    ASSERT_EQ(mesh->polygons.count, 3u);
    for (const Polygon& p : mesh->polygons) EXPECT_EQ(p.vertex_count, 4);
    ASSERT_EQ(mesh->material_runs.count, 1u);
    EXPECT_EQ(mesh->material_runs[0].material.payload, texture);
    EXPECT_EQ(mesh->material_runs[0].settings.bytes[2], 7);
    EXPECT_EQ(mesh->uvs[5].u, 0.75f);
    EXPECT_EQ(mesh->uvs[5].v, 0.5f);
    deinitMesh(*mesh, allocator);
}

TEST(EffectMeshes, WideTrailReachesItsHalfWidthAndLength) {
    CountingAllocator allocator;
    auto mesh = buildTrailMesh(allocator, nullptr, 1);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->positions.count, 16u);
    EXPECT_EQ(mesh->polygons.count, 4u);
    EXPECT_EQ(mesh->material_runs[0].polygon_count + mesh->material_runs[1].polygon_count, 4u);
    EXPECT_EQ(mesh->positions[0].x, -1000);
    EXPECT_EQ(mesh->positions[2].y, 1000);
    EXPECT_EQ(mesh->bounds_max.z, 40000);
    EXPECT_EQ(mesh->bounds_min.z, 0);
    for (const Vec3& n : mesh->normals) EXPECT_NEAR(dot(n, n), 1, 1e-5);
    deinitMesh(*mesh, allocator);
    auto narrow = buildTrailMesh(allocator, nullptr, 0);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->bounds_max.z, 20000);
    EXPECT_EQ(narrow->positions[1].x, 100);
    deinitMesh(*narrow, allocator);
}

TEST(EffectMeshes, QuadOneSidedFacesForwardAndReachesThreeQuartersOfItsPicture) {
    CountingAllocator allocator;
    auto quad = buildQuadMesh(allocator, false, 6000, 6000);
    ASSERT_TRUE(quad);
    EXPECT_EQ(quad->polygons.count, 2u);
    EXPECT_NEAR(quad->radius, 4242.64f, 0.01f);
    float most_u = 0;
    for (const Uv& uv : quad->uvs) most_u = std::max(most_u, uv.u);
    EXPECT_EQ(most_u, 0.74609375f);
    for (const Vec3& n : quad->normals) {
        EXPECT_EQ(n.x, quad->face_planes[0].normal.x);
        EXPECT_EQ(n.y, quad->face_planes[0].normal.y);
        EXPECT_EQ(n.z, quad->face_planes[0].normal.z);
    }
    deinitMesh(*quad, allocator);

    auto both = buildQuadMesh(allocator, true, 4, 2);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->polygons.count, 4u);
    EXPECT_EQ(both->uvs.count, 12u);
    for (const Vec3& n : both->normals) {
        EXPECT_EQ(n.x, 0);
        EXPECT_EQ(n.y, 0);
        EXPECT_EQ(n.z, 0x1p-120f);
    }
    deinitMesh(*both, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(EffectMeshes, RingRectanglesTurnEvenlyAboutTheAxis) {
    struct Case {
        std::uint8_t segments;
        std::vector<float> degrees;  // each rectangle's turn from the y-z plane
    };
    const std::vector<Case> cases{{1, {0}}, {2, {0, 90}}, {4, {0, 45, 90, 135}}};
    const RingTexture uv{1, 0.24f, 0.875f, 0, true};
    MaterialSettings settings;
    settings.bytes[2] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.segments));
        CountingAllocator allocator;
        auto ring = buildRingMesh(allocator, c.segments, 60, {-800, 800}, uv, settings, nullptr);
        ASSERT_TRUE(ring);
        ASSERT_EQ(ring->polygons.count, c.segments);
        ASSERT_EQ(ring->positions.count, 4u * c.segments);
        for (std::size_t i = 0; i < c.segments; ++i) {
            const Vec3 first = ring->positions[4 * i];  // (0, 0, near) - d
            const float turn = c.degrees[i] * std::numbers::pi_v<float> / 180;
            EXPECT_NEAR(first.x, -60 * std::sin(turn), 1e-3);
            EXPECT_NEAR(first.y, -60 * std::cos(turn), 1e-3);
            EXPECT_EQ(first.z, -800);
            EXPECT_EQ(ring->positions[4 * i + 2].z, 800);
            EXPECT_EQ(ring->polygons[i].vertex_count, 4u);
            EXPECT_EQ(ring->uvs[4 * i].u, 0.875f);
            EXPECT_EQ(ring->uvs[4 * i + 1].v, 0.24f);
        }
        EXPECT_NEAR(ring->radius, std::sqrt(60.0f * 60 + 800 * 800), 0.01f);
        EXPECT_EQ(ring->material_runs[0].polygon_count, c.segments);
        EXPECT_EQ(ring->material_runs[0].settings, settings);
        for (const Vec3& n : ring->normals) EXPECT_EQ(dot(n, n), 0);
        deinitMesh(*ring, allocator);
    }
    CountingAllocator allocator;
    auto plain = buildRingMesh(allocator, 3, 150, {0, 1}, {}, {}, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->uvs.present());
    deinitMesh(*plain, allocator);
}

TEST(EffectMeshes, GlowQuadIsLoweredAndColouredOnlyWhenAsked) {
    CountingAllocator allocator;
    auto plain = buildGlowQuad(allocator, 200, 400, nullptr, {{0.5f, 0.25f, 1, 1}, false});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->mesh.bounds_max.y, -300);
    EXPECT_EQ(plain->mesh.bounds_min.y, -500);
    EXPECT_EQ(plain->drawing_flags, 0x3800u);
    EXPECT_EQ(plain->colours[2].red, 1);
    EXPECT_TRUE(std::isinf(plain->lod_distance));
    auto coloured = buildGlowQuad(allocator, 600, 0, nullptr, {{0.5f, 0.25f, 1, 1}, true});
    ASSERT_TRUE(coloured);
    EXPECT_EQ(coloured->drawing_flags, 0x83800u);
    EXPECT_EQ(coloured->colours[0].green, 0.25f);
    EXPECT_EQ(coloured->mesh.material_runs[0].settings.bytes[4], 1);
    deinitMesh(plain->mesh, allocator);
    deinitMesh(coloured->mesh, allocator);
}

TEST(EffectMeshes, RegionTintIsTheStrongestChannelOrWhite) {
    struct Case {
        std::string_view what;
        std::array<std::uint8_t, 4> pixel;
        std::array<float, 3> tint;
    };
    const Case cases[] = {
        {"red", {255, 0, 0, 255}, {1, 0, 0}},
        {"black", {0, 0, 0, 255}, {1, 1, 1}},
        {"orange", {200, 100, 0, 255}, {1, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> pixels;
        for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
        const std::array<TintPicture, 2> pictures{{{pixels, 4, 4, false, {0, 0, 0.5f, 0.5f}}, {}}};
        EXPECT_EQ(regionTint(pictures, 1), c.tint);
    }
}

TEST(EffectMeshes, RegionTintPassesOverPicturesItCannotRead) {
    std::vector<std::uint8_t> red{255, 0, 0, 255};
    std::vector<std::uint8_t> blue{0, 0, 255, 255};
    const std::array<TintPicture, 2> both{{{red, 1, 1, false, {0, 0, 1, 1}}, {blue, 1, 1, false, {0, 0, 1, 1}}}};
    EXPECT_EQ(regionTint(both, 2), (std::array<float, 3>{1, 0, 1}));
    EXPECT_EQ(regionTint(both, 1), (std::array<float, 3>{1, 0, 0}));
    const std::array<TintPicture, 2> converted{{{red, 1, 1, true, {0, 0, 1, 1}}, {blue, 2, 2, false, {0, 0, 1, 1}}}};
    EXPECT_EQ(regionTint(converted, 2), (std::array<float, 3>{1, 1, 1}));
    const std::array<TintPicture, 2> wild{{{red, 1, 1, false, {-5, NAN, 1e30f, 1e30f}}, {}}};
    EXPECT_EQ(regionTint(wild, 1), (std::array<float, 3>{1, 0, 0}));
}

struct PoolFixture {
    MaterialManager manager;
    PoolFixture() {
        manager.read_mod_file = [](std::string_view) -> Result<std::optional<core::Bytes>> { return std::nullopt; };
        manager.textures[materialKey("gunflare\\partic4", std::nullopt)] = std::make_unique<TextureImage>();
    }
};

TEST(EffectMeshes, ParticlePoolHoldsFourTimesItsCountAtLevelOne) {
    PoolFixture f;
    CountingAllocator allocator;
    for (auto [level, count] : {std::pair<std::uint16_t, std::uint64_t>{1, 4000}, {0, 1000}, {0x201, 4000}}) {
        auto pool = buildParticlePool(allocator, f.manager, particle_specs[0], level);
        ASSERT_TRUE(pool);
        EXPECT_EQ(pool->particles.count, count);
        EXPECT_EQ(pool->sprites.count, count);
        EXPECT_EQ(pool->particles[count - 1].words[12], 1.0f);
        EXPECT_EQ(pool->sprites[0].alpha, 1.0f);
        EXPECT_TRUE(pool->additive);
        EXPECT_EQ(pool->settings.bytes[6], 1);
        EXPECT_EQ(pool->level, level);
        std::array<ParticlePool, 1> pools{std::move(*pool)};
        const auto first_random = pools[0].random;
        releaseParticlePools(pools);
        releaseParticlePools(pools);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        EXPECT_EQ(allocator.bad_frees, 0);
        auto again = buildParticlePool(allocator, f.manager, particle_specs[0], 0);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->random, first_random);
        std::array<ParticlePool, 1> more{std::move(*again)};
        releaseParticlePools(more);
    }
}

TEST(EffectMeshes, ParticlePoolRefusesAMissingPictureAndACountTooLarge) {
    PoolFixture f;
    CountingAllocator allocator;
    test_support::LogCapture log;
    auto missing = buildParticlePool(allocator, f.manager, particle_specs[1], 1);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), core::Error::ImageMissing);
    EXPECT_NE(log.text().find("Could not find image gunflare\\partic7"), std::string::npos);
    const ParticleSpec huge{std::uint64_t(1) << 56, "gunflare\\partic4", 1, 1};
    EXPECT_EQ(buildParticlePool(allocator, f.manager, huge, 1).error(), core::Error::OutOfMemory);
    EXPECT_EQ(allocator.allocations, 0);
}

// Each builder is run with its n-th allocation failing, for every n it makes.
TEST(EffectMeshes, BuildersFailingAtAnyStepLeaveNothingAllocated) {
    PoolFixture f;
    const std::vector<Vec3> corners(8);
    const std::vector<std::pair<std::string_view, std::function<bool(core::Allocator&)>>> builders{
        {"sphere", [](core::Allocator& a) { auto m = buildSphereMesh(a, 8, 6, nullptr); if (m) deinitMesh(*m, a); return bool(m); }},
        {"quads", [&](core::Allocator& a) { auto m = buildQuadsMesh(a, corners, 2, {}, nullptr, 0); if (m) deinitMesh(*m, a); return bool(m); }},
        {"glow", [](core::Allocator& a) { auto m = buildGlowQuad(a, 600, 0, nullptr, {}); if (m) deinitMesh(m->mesh, a); return bool(m); }},
        {"trail", [](core::Allocator& a) { auto m = buildTrailMesh(a, nullptr, 0); if (m) deinitMesh(*m, a); return bool(m); }},
        {"ring", [](core::Allocator& a) { auto m = buildRingMesh(a, 4, 150, {-1, 1}, {0, 0, 1, 1, true}, {}, nullptr); if (m) deinitMesh(*m, a); return bool(m); }},
        {"pool", [&](core::Allocator& a) {
             auto p = buildParticlePool(a, f.manager, particle_specs[0], 0);
             if (!p) return false;
             std::array<ParticlePool, 1> pools{std::move(*p)};
             releaseParticlePools(pools);
             return true;
         }},
    };
    for (const auto& [what, build] : builders) {
        SCOPED_TRACE(what);
        for (std::int64_t n = 0;; ++n) {
            CountingAllocator allocator;
            allocator.fail_at = n;
            const bool built = build(allocator);
            EXPECT_EQ(allocator.liveBlocks(), 0u) << "failing allocation " << n;
            EXPECT_EQ(allocator.bad_frees, 0);
            if (built) break;
        }
    }
}

TEST(EffectMeshes, ReleasesRunTwiceFreeEachBlockOnce) {
    CountingAllocator allocator;
    auto sphere = [&] { return *buildSphereMesh(allocator, 4, 4, nullptr); };
    MeshQuintet* quintet = core::allocateArray<MeshQuintet>(allocator, 1);
    for (Mesh& m : quintet->meshes) m = sphere();
    QuadMeshSet* quads = core::allocateArray<QuadMeshSet>(allocator, 1);
    for (Mesh& m : quads->meshes) m = sphere();
    MeshHolder* record = core::allocateArray<MeshHolder>(allocator, 1);
    record->mesh = sphere();
    std::array<Mesh, 5> five;
    for (Mesh& m : five) m = sphere();
    MeshPairList pairs;
    ASSERT_TRUE(allocateSlice(allocator, pairs.pairs, 3));
    pairs.count = 2;
    for (int i = 0; i < 2; ++i) {
        pairs.pairs[i].first = core::allocateArray<MeshHolder>(allocator, 1);
        pairs.pairs[i].first->mesh = sphere();
        pairs.pairs[i].second = core::allocateArray<MeshHolder>(allocator, 1);
        pairs.pairs[i].second->mesh = sphere();
    }
    for (int run = 0; run < 2; ++run) {
        releaseMeshQuintet(quintet, allocator);
        releaseQuadMeshSet(quads, allocator);
        releaseMeshRecord(record, allocator);
        releaseFiveMeshes(five, allocator);
        releaseMeshPairs(pairs, allocator);
    }
    EXPECT_EQ(quintet, nullptr);
    EXPECT_EQ(pairs.count, 0u);
    freeSlice(allocator, pairs.pairs);
    EXPECT_EQ(allocator.bad_frees, 0);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(EffectMeshes, TheFirstSurfaceFunctionOfANameDecides) {
    const SurfaceFunctionEntry registry[] = {
        {"mod.glow", 2.5f, 7, 1, false, {1, 0}},
        {"mod.off", 1, 1, 1, true, {}},
        {"mod.off", 3, 3, 1, false, {}},
        {"mod.other_kind", 1, 1, 2, false, {}},
    };
    const auto glow = findSurfaceFunctionEntry(registry, "mod.glow");
    ASSERT_TRUE(glow);
    EXPECT_EQ(glow->value, 2.5f);
    EXPECT_EQ(glow->number, 7);
    EXPECT_EQ(glow->flags[0], 1);
    EXPECT_FALSE(findSurfaceFunctionEntry(registry, "mod.off"));
    EXPECT_FALSE(findSurfaceFunctionEntry(registry, "mod.other_kind"));
    EXPECT_FALSE(findSurfaceFunctionEntry(registry, "mod.missing"));
}

// The records the effects' owners fill: each release frees every block it holds once, leaves a
// scene object's shared block to its owner, and clears what it freed.
TEST(EffectMeshes, OwnersRecordsReleasedTwiceFreeEachBlockOnce) {
    CountingAllocator allocator;
    auto sphere = [&] { return *buildSphereMesh(allocator, 4, 4, nullptr); };
    auto bytes = [&](std::uint64_t n) {
        Slice<std::uint8_t> block;
        EXPECT_TRUE(allocateSlice(allocator, block, n));
        return block;
    };

    SceneRecords scene;
    for (Mesh& m : scene.meshes) m = sphere();
    Slice<std::uint8_t> shared = bytes(64);
    for (std::size_t i : {std::size_t{0}, std::size_t{7}, scene_object_record_count - 1}) {
        SceneObjectRecord* object = core::allocateArray<SceneObjectRecord>(allocator, 1);
        object->block = i == 7 ? shared : bytes(128);
        object->shared_block = i == 7 ? 1 : 0;
        ASSERT_TRUE(allocateSlice(allocator, object->words, 5));
        scene.objects[i] = object;
    }
    for (std::size_t i : {std::size_t{3}, scene_list_entry_count - 1}) {
        scene.entries[i].mesh = sphere();
        ASSERT_TRUE(allocateSlice(allocator, scene.entries[i].small_entries, 2));
        ASSERT_TRUE(allocateSlice(allocator, scene.entries[i].large_entries, 3));
    }

    ShieldBubbles bubbles;
    ASSERT_TRUE(allocateSlice(allocator, bubbles.levels, 6));
    for (Mesh& m : bubbles.levels) m = sphere();
    ASSERT_TRUE(allocateSlice(allocator, bubbles.groups[2], 2));
    for (Mesh& m : bubbles.groups[2]) m = sphere();
    bubbles.blocks[0] = bytes(16);
    bubbles.blocks[1] = bytes(32);

    Atmospheres atmospheres;
    atmospheres.records[0] = bytes(8);
    atmospheres.records[atmosphere_record_count - 1] = bytes(8);
    for (Mesh& m : atmospheres.meshes) m = sphere();

    EntryList entries;
    entries.entries[5] = bytes(40);
    entries.entries[listed_entry_count - 1] = bytes(40);
    entries.head = 5;
    entries.state = 2;

    for (int run = 0; run < 2; ++run) {
        releaseSceneRecords(scene, allocator);
        releaseShieldBubbles(bubbles, allocator);
        releaseAtmospheres(atmospheres, allocator);
        releaseEntryList(entries, allocator);
    }
    EXPECT_EQ(allocator.bad_frees, 0);
    EXPECT_EQ(allocator.liveBlocks(), 1u);  // only the shared block, which its owner frees
    EXPECT_EQ(scene.objects[7], nullptr);
    EXPECT_FALSE(scene.entries[3].mesh.positions.present());
    EXPECT_FALSE(bubbles.levels.present());
    EXPECT_EQ(entries.head, 0u);
    EXPECT_EQ(entries.state, 0u);
    freeSlice(allocator, shared);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(EffectMeshes, TractorBeamsReleasedTwiceFreeEachBlockOnce) {
    CountingAllocator allocator;
    std::array<TractorBeamMeshes*, 5> holders{};
    holders[1] = core::allocateArray<TractorBeamMeshes>(allocator, 1);
    holders[1]->ends[0] = core::allocateArray<BuiltMesh>(allocator, 1);
    holders[1]->ends[0]->mesh = *buildTrailMesh(allocator, nullptr, 0);
    holders[4] = core::allocateArray<TractorBeamMeshes>(allocator, 1);
    releaseTractorBeams(holders, allocator);
    releaseTractorBeams(holders, allocator);
    EXPECT_EQ(holders[1], nullptr);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}

}  // namespace
}  // namespace engine
