#include "engine/game/effects/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/game/effects/effect_slots.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/run/game_clock.h"
#include "support/counting_allocator.h"

namespace {

using namespace engine;

struct EffectsWorld {
    std::unique_ptr<EffectSystem> effects = std::make_unique<EffectSystem>();
    RandomState random{{1, 2, 3, 4}};
    GameClock clock;
    SimContext context;
    EffectsWorld() {
        effects->enabled = 1;
        context.effects = effects.get();
        context.random = &random;
        context.clock = &clock;
    }
    std::size_t inUse() const {
        return std::size_t(std::count_if(effects->slots.begin(), effects->slots.end(), [](const EffectSlot& s) { return s.in_use; }));
    }
};

EffectTemplate fire(float size = 100, std::int32_t duration = 50, std::uint8_t light = 0) {
    EffectTemplate t;
    t.size = size;
    t.duration = duration;
    t.light = light;
    return t;
}

TEST(EffectSlots, TablesRefuseWhenFullAndNothingStartsWhileEffectsAreOff) {
    struct Case {
        std::string_view what;
        std::uint8_t enabled;
        std::uint8_t fine;
        std::size_t started;
    };
    const Case cases[] = {{"coarse", 1, 0, 30}, {"fine", 1, 1, 128}, {"off", 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectsWorld w;
        w.effects->enabled = c.enabled;
        w.effects->fine_effects = c.fine;
        std::size_t started = 0;
        for (int i = 0; i < 200; ++i)
            if (spawnEffect(*w.effects, vec3(0, 0, 0), fire(), 0, w.random)) ++started;
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(w.inUse(), c.started);
    }
}

TEST(EffectSlots, AnEffectsLightFollowsTheFineFlagAndItsSize) {
    for (std::uint8_t fine : {0, 1}) {
        EffectsWorld w;
        w.effects->fine_effects = fine;
        const auto slot = spawnEffect(*w.effects, vec3(1, 2, 3), fire(400, 50, 1), 7, w.random);
        ASSERT_TRUE(slot);
        const EffectSlot& s = w.effects->slots[*slot];
        EXPECT_EQ(s.lit, 1);
        EXPECT_EQ(s.light.intensity, fine ? 15.0f : 10.0f);
        EXPECT_FLOAT_EQ(s.light.reach, 20 * 50);
        EXPECT_EQ(s.light.kind, SceneLightKind::point);
        EXPECT_EQ(s.light.colour, (std::array<float, 3>{1, 0.5f, 0.1f}));
        EXPECT_EQ(s.sprites[1].size, (std::array<float, 3>{400, 400, -400}));
        EXPECT_EQ(s.start_tick, 7);
        EXPECT_EQ(s.variant & 4, 4);
    }
}

TEST(EffectSlots, EffectsAgeAndEmptyAndTheirLightsTakeAtMostFifteenSlots) {
    EffectsWorld w;
    w.effects->fine_effects = 1;
    for (int i = 0; i < 20; ++i) spawnEffect(*w.effects, vec3(0, 0, 0), fire(100, 50 + i, 1), 0, w.random);
    EffectTemplate late = fire(100, 10);
    late.delay = 30;
    late.velocity = vec3(1, 0, 0);
    const auto delayed = spawnEffect(*w.effects, vec3(0, 0, 0), late, 0, w.random);
    explodeShip(*w.effects, 1);
    EXPECT_EQ(std::count_if(w.effects->light_slots.begin(), w.effects->light_slots.end(),
                            [](const EffectLightSlot& l) { return l.present; }),
              15);
    EXPECT_EQ(w.effects->light_slots[0].light.reach, effect_light_reach);
    EXPECT_EQ(w.effects->slots[*delayed].started, 0);
    explodeShip(*w.effects, 30);
    EXPECT_EQ(w.effects->slots[*delayed].started, 1);
    EXPECT_FLOAT_EQ(w.effects->slots[*delayed].sprites[0].position.x, 30);
    explodeShip(*w.effects, 60);
    EXPECT_EQ(w.inUse(), 9u);
    explodeShip(*w.effects, 100);
    EXPECT_EQ(w.inUse(), 0u);
    EXPECT_EQ(std::count_if(w.effects->light_slots.begin(), w.effects->light_slots.end(),
                            [](const EffectLightSlot& l) { return l.present; }),
              0);
}

TEST(EffectSlots, ParticlesChunksPiecesSparksAndTheHugeExplosionAgeAndEmpty) {
    EffectsWorld w;
    EXPECT_EQ(spawnParticleCloud(*w.effects, vec3(0, 0, 0), vec3(0, 0, 1), fire(5, 40), 0, w.random), particle_cloud_size);
    EXPECT_TRUE(throwDebrisChunk(*w.effects, vec3(0, 0, 0), vec3(1, 0, 0), 3, 100, 0));
    EXPECT_TRUE(throwDriftingPiece(*w.effects, DebrisPiece{}, 200, 0));
    addSpark(*w.effects, vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), 1, 0);
    startHugeExplosion(*w.effects, vec3(0, 0, 0), 300, 0);
    explodeShip(*w.effects, 10);
    EXPECT_FLOAT_EQ(w.effects->debris_chunks[0].position.x, 10);
    EXPECT_FLOAT_EQ(w.effects->sparks[0].position.y, 10);
    EXPECT_NEAR(w.effects->sparks[0].velocity.x, std::pow(0.995f, 10.0f), 1e-5);
    EXPECT_NEAR(w.effects->sparks[0].colours[11].red, 0.9f, 1e-5);
    EXPECT_FLOAT_EQ(w.effects->huge_explosion.progress, 10.0f / 300);
    explodeShip(*w.effects, 150);
    EXPECT_EQ(std::count_if(w.effects->particles.begin(), w.effects->particles.end(), [](const Particle& p) { return p.live; }), 0);
    EXPECT_EQ(w.effects->debris_chunks[0].live, 0);
    EXPECT_EQ(w.effects->sparks[0].live, 0);
    EXPECT_EQ(w.effects->piece_lives[0].live, 1);
    explodeShip(*w.effects, 300);
    EXPECT_EQ(w.effects->piece_lives[0].live, 0);
    EXPECT_EQ(w.effects->huge_explosion.live, 0);
}

TEST(EffectSlots, ChunkAndPieceTablesRefuseWhenFullAndSparksRingRound) {
    EffectsWorld w;
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(throwDebrisChunk(*w.effects, {}, {}, 1, 10, 0));
    EXPECT_FALSE(throwDebrisChunk(*w.effects, {}, {}, 1, 10, 0));
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(throwDriftingPiece(*w.effects, {}, 10, 0));
    EXPECT_FALSE(throwDriftingPiece(*w.effects, {}, 10, 0));
    for (int i = 0; i < 257; ++i) addSpark(*w.effects, vec3(float(i), 0, 0), {}, {}, 0, 0);
    EXPECT_EQ(w.effects->sparks[0].position.x, 256);
    EXPECT_EQ(w.effects->sparks[1].position.x, 1);
}

TEST(EffectSlots, ABurstStartsTwoToFourEffectsAroundItsPoint) {
    EffectsWorld w;
    w.effects->fine_effects = 1;
    const Pose frame{vec3(1000, 0, 0), {}};
    for (int i = 0; i < 20; ++i) {
        const std::size_t before = w.inUse();
        const std::uint32_t started = spawnEffectBurst(w.context, vec3(0, 10, 0), vec3(0, 0, 1), frame);
        EXPECT_GE(started, 2u);
        EXPECT_LE(started, 4u);
        EXPECT_EQ(w.inUse() - before, started);
    }
    for (const EffectSlot& s : w.effects->slots) {
        if (s.in_use) {
            EXPECT_NEAR(s.sprites[0].position.x, 1000, 20);
        }
    }
    w.effects->enabled = 0;
    EXPECT_EQ(spawnEffectBurst(w.context, {}, {}, frame), 0u);
}

TEST(EffectSlots, ReleasesRunTwiceFreeEachBlockOnce) {
    test_support::CountingAllocator allocator;
    auto table = std::make_unique<TrailTable>();
    for (std::size_t i : {0, 5, 199}) {
        TrailSlot& slot = table->slots[i];
        slot.present = 1;
        slot.strip = makeSceneMesh(allocator, *initMesh(allocator, {2, 4, 6, 1}));
        ASSERT_TRUE(allocateSlice(allocator, slot.strip->colours, 4));
        slot.flares[2] = makeSceneMesh(allocator, *initMesh(allocator, {1, 3, 3, 1}));
        slot.tube = makeSceneMesh(allocator, *initMesh(allocator, {1, 3, 3, 1}));
        slot.glow = core::allocateArray<TrailGlow>(allocator, 1);
    }
    table->in_use = 3;
    releaseEffectSlots(*table, allocator);
    releaseEffectSlots(*table, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
    EXPECT_EQ(table->generations[5], 1u);
    EXPECT_EQ(table->generations[6], 0u);
    EXPECT_EQ(table->in_use, 0u);

    struct Keeping final : DeferredMeshes {
        std::vector<BuiltMesh*> kept;
        bool full = false;
        bool defer(BuiltMesh* mesh) override {
            if (full) return false;
            kept.push_back(mesh);
            return true;
        }
    } list;
    auto effects = std::make_unique<EffectSystem>();
    for (int i = 0; i < 3; ++i) {
        effects->built_meshes[i] = core::allocateArray<BuiltMesh>(allocator, 1);
        effects->built_meshes[i]->mesh = *initMesh(allocator, {1, 3, 3, 1});
    }
    effects->built_mesh_count = 3;
    effects->point_allocator = &allocator;
    effects->point_buffers[4].points = core::allocateArray<Vec3>(allocator, 9);
    effects->point_buffers[4].count = 9;
    list.full = true;
    retireBuiltMesh(&list, effects->built_meshes[0], allocator);
    list.full = false;
    for (int run = 0; run < 2; ++run) releaseEffectsState(*effects, &list, allocator);
    EXPECT_EQ(list.kept.size(), 2u);
    EXPECT_EQ(effects->built_mesh_count, 0u);
    for (BuiltMesh*& kept : list.kept) retireBuiltMesh(nullptr, kept, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}

}  // namespace
