// The effects that work on the world's objects: segment effects, shock waves, emitters on parts,
// decoys, break-ups and the warp projector's tube.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/game/effects/break_up.h"
#include "engine/game/effects/decoys.h"
#include "engine/game/effects/effect_slots.h"
#include "engine/game/effects/effects.h"
#include "engine/game/effects/emitters.h"
#include "engine/game/effects/segment_effects.h"
#include "engine/game/effects/shock_waves.h"
#include "engine/game/effects/tunnel_colors.h"
#include "engine/game/effects/warp_projection.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/kelvane/scene/effect_meshes.h"
#include "engine/run/game_clock.h"
#include "model_fixture.h"
#include "object_world.h"

namespace {

using namespace engine;

formats::ShpPoint point(float x, float y, float z) {
    formats::ShpPoint p;
    model_fixture::putVec(p, 8, x, y, z);
    return p;
}

// A world with the effects' tables, whose ships have a part "seam" carrying a list of burning
// segments and emitter attachments.
struct EffectsWorld : object_world::TestWorld {
    std::unique_ptr<EffectSystem> effects = std::make_unique<EffectSystem>();
    std::unique_ptr<EmitterTable> emitters = std::make_unique<EmitterTable>();
    std::unique_ptr<BeamList> beams = std::make_unique<BeamList>();
    std::unique_ptr<ShockWaves> waves = std::make_unique<ShockWaves>();
    std::unique_ptr<DecoyRecord> decoys = std::make_unique<DecoyRecord>();
    GameClock clock;
    WorldServices services;

    EffectsWorld() {
        specs = {{"hull", -1, 0, 0, 0, 2}, {"seam", 0, 0, 0, 0, 1}, {std::string_view(projector_node_name), 0, 0, 0, 0, 1}};
        model = model_fixture::makeModel(specs);
        auto& seam = model.parts[1];
        seam.point_lists.push_back({{point(9, 9, 9)}, 3});
        seam.point_lists.push_back({{point(0, 0, 0), point(0, 0, 10), point(5, 0, 0), point(5, 0, 10), point(7, 7, 7)}, 1});
        seam.attachments = {model_fixture::attachment(formats::AttachmentKind::gun_muzzle, 0, 1, 2, 3),
                            model_fixture::attachment(formats::AttachmentKind::light, 0),
                            model_fixture::attachment(formats::AttachmentKind::gun_muzzle, 0, 4, 5, 6)};
        effects->enabled = 1;
        effects->emitters = emitters.get();
        beams->allocator = &allocator;
        decoys->allocator = &render_allocator;
        context.effects = effects.get();
        context.segment_effects = beams.get();
        context.shock_waves = waves.get();
        context.decoys = decoys.get();
        context.clock = &clock;
        context.random = &random;
        setWorldServices(&services);
    }
    ~EffectsWorld() {
        releaseBeamEntries(*beams);
        setWorldServices(nullptr);
    }
    std::uint16_t ship(std::uint32_t type, Vec3 at = {}) {
        const std::uint16_t slot = *create(type);
        world->objects[slot].current.position = at;
        return slot;
    }
    void tickTo(std::uint32_t tick) { clock.world_ticks = tick; }
};

TEST(SegmentEffects, AFullTableTakesNoneAndTenFreeEntriesTakeTen) {
    EffectsWorld w;
    const SegmentTemplate arc{0, 1, 20, 0, 3};
    for (int i = 0; i < 90; ++i) ASSERT_TRUE(addSegmentEffect(*w.beams, arc, {}, {}));
    std::size_t added = 0;
    for (int i = 0; i < 15; ++i)
        if (addSegmentEffect(*w.beams, arc, {}, {})) ++added;
    EXPECT_EQ(added, 10u);
    const auto refused = addSegmentEffect(*w.beams, arc, {}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), core::Error::OutOfMemory);
    EXPECT_EQ(w.beams->entries[99].points.count, 3u);
    EXPECT_EQ(w.beams->entries[99].points[2].width, 20);
    EXPECT_NE(w.beams->entries[0].id, w.beams->entries[1].id);
    releaseBeamEntries(*w.beams);
    releaseBeamEntries(*w.beams);
    EXPECT_EQ(liveSegmentEffects(*w.beams), 0u);
    EXPECT_EQ(w.allocator.bad_frees, 0);
}

TEST(SegmentEffects, TimedEffectsRunOutAndNodeEffectsEndWithTheirNode) {
    EffectsWorld w;
    const std::uint16_t slot = w.ship(12);
    auto timed = addSegmentEffect(*w.beams, {100, 1, 5, segment_timed, 1}, {}, {});
    ASSERT_TRUE(timed);
    auto on_node = addSegmentEffect(*w.beams, {0, 1, 5, 0, 1}, {}, {});
    ASSERT_TRUE(on_node);
    (*on_node)->kind = segment_kind_on_node;
    (*on_node)->instance = &w.world->objects[slot].instance;
    (*on_node)->node = 1;
    updateSegmentEffects(*w.beams, *w.world, 0, w.random);
    updateSegmentEffects(*w.beams, *w.world, 60, w.random);
    EXPECT_EQ(liveSegmentEffects(*w.beams), 2u);
    updateSegmentEffects(*w.beams, *w.world, 100, w.random);
    EXPECT_EQ(liveSegmentEffects(*w.beams), 1u);
    w.world->objects[slot].instance.nodes[1].destroyed = 1;
    updateSegmentEffects(*w.beams, *w.world, 101, w.random);
    EXPECT_EQ(liveSegmentEffects(*w.beams), 0u);
}

// Runs a wave of `kind` from its start for `ticks` ticks with the object kept in its shell, and
// gives the ticks the object was hit at.
std::vector<std::uint32_t> hitsOfAWave(EffectsWorld& w, std::uint16_t slot, std::uint8_t kind, std::uint32_t ticks) {
    ShockwaveStart start;
    start.full_radius = 10000;
    start.duration = 1000;
    start.kind = kind;
    start.owner = 300;
    w.tickTo(0);
    const auto index = startShockwave(w.context, {}, start);
    EXPECT_TRUE(index);
    std::vector<std::uint32_t> hits;
    GameObject& object = w.world->objects[slot];
    for (std::uint32_t t = 1; t <= ticks; ++t) {
        w.tickTo(t);
        // Just inside this tick's shell.
        object.current.position = vec3(0, 0, 10000.0f * float(t) / 1000 - 1);
        const std::int32_t before = object.next_blast_tick;
        updateShockWaves(w.context);
        if (object.next_blast_tick != before) hits.push_back(t);
    }
    return hits;
}

TEST(ShockWaves, AnObjectInTheShellIsHitAtMostOnceInFiftyTicks) {
    EffectsWorld w;
    const std::uint16_t slot = w.ship(12);
    const auto hits = hitsOfAWave(w, slot, shockwave_damaging, 120);
    EXPECT_GE(hits.size(), 1u);
    EXPECT_LE(hits.size(), 3u);
    for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GE(hits[i] - hits[i - 1], 50u);
}

TEST(ShockWaves, SomeTypesAndObjectsOutsideTheShellAreNeverHit) {
    EffectsWorld w;
    for (std::uint32_t type : {31u, 74u}) {
        SCOPED_TRACE(type);
        const std::uint16_t slot = w.ship(type);
        w.world->objects[slot].ship_type = type;
        EXPECT_TRUE(hitsOfAWave(w, slot, shockwave_damaging, 120).empty());
        *w.waves = {};
    }
    const std::uint16_t far = w.ship(12);
    ShockWave wave;
    wave.full_radius = 1000;
    wave.inner_radius = 100;
    for (float d : {99.0f, 200.0f, 5000.0f}) {
        w.world->objects[far].current.position = vec3(d, 0, 0);
        EXPECT_EQ(shockwaveDamage(wave, w.context, 0.2f, d == 200.0f ? 200.0f : 150.0f, false), 0u) << d;
    }
    w.world->objects[far].current.position = vec3(100, 0, 0);
    EXPECT_EQ(shockwaveDamage(wave, w.context, 0.2f, 150, false), 1u);
}

TEST(ShockWaves, BothDamagingKindsHurtAlikeAndTheTableRefusesWhenFull) {
    EffectsWorld w;
    w.world->player_slot = w.ship(12, vec3(0, 9000, 0));  // the player's damage scales by difficulty
    const std::uint16_t a = w.ship(13);
    const std::uint16_t b = w.ship(13);
    w.world->objects[a].shields.values = w.world->objects[b].shields.values = {50, 50, 50, 50};
    w.world->objects[a].armour.values = w.world->objects[b].armour.values = {500, 500, 500, 500};
    ShockWave wave;
    wave.full_radius = 1000;
    wave.kind = shockwave_damaging;
    w.world->objects[b].current.position = vec3(0, 0, 5000);
    shockwaveDamage(wave, w.context, 0.5f, 10, false);
    wave.kind = shockwave_killing;
    w.world->objects[a].current.position = vec3(0, 0, 5000);
    w.world->objects[b].current.position = vec3(0, 0, 0);
    shockwaveDamage(wave, w.context, 0.5f, 10, false);
    EXPECT_EQ(w.world->objects[a].shields.values, w.world->objects[b].shields.values);
    EXPECT_EQ(w.world->objects[a].armour.values, w.world->objects[b].armour.values);
    EXPECT_LT(w.world->objects[a].shields.values[0] + w.world->objects[a].armour.values[0], 550);
    EXPECT_FLOAT_EQ(shockwaveBlast(0.5f, 1000), 0.125f * 1000 * 0.015f);

    for (int i = 0; i < 30; ++i) EXPECT_TRUE(startShockwave(w.context, {}, {{}, 100, 10, 0, 0, 3}));
    EXPECT_FALSE(startShockwave(w.context, {}, {{}, 100, 10, 0, 0, 3}));
    w.tickTo(10);
    updateShockWaves(w.context);
    EXPECT_TRUE(std::none_of(w.waves->slots.begin(), w.waves->slots.end(), [](const ShockWave& s) { return s.live; }));
}

// The camera's side of a blast on the player, as the services reach it.
struct PlayerBlastRecord {
    static inline float shake = 0;
    static inline float absorbers[2] = {0, 0};  // fore, aft
    static inline std::vector<std::uint32_t> effects;
    static void install(WorldServices& services) {
        shake = 0;
        absorbers[0] = absorbers[1] = 0;
        effects.clear();
        services.view_shake = [](const SimContext&) { return &shake; };
        services.shield_absorber = [](const SimContext&, bool aft) { return &absorbers[aft ? 1 : 0]; };
        services.cockpit_effect = [](const SimContext&, std::uint32_t effect) { effects.push_back(effect); };
    }
};

TEST(ShockWaves, ThePlayersKindsBlastThePlayerAloneAtMostOnceInFiftyTicks) {
    for (std::uint8_t kind : {shockwave_player, shockwave_player_strong}) {
        SCOPED_TRACE(int(kind));
        EffectsWorld w;
        PlayerBlastRecord::install(w.services);
        w.world->player_slot = w.ship(12);
        const std::uint16_t other = w.ship(13, vec3(0, 550, 0));  // in the shell at tick 55
        const auto hits = hitsOfAWave(w, w.world->player_slot, kind, 120);
        ASSERT_GE(hits.size(), 1u);
        EXPECT_LE(hits.size(), 3u);
        for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GE(hits[i] - hits[i - 1], 50u);
        EXPECT_EQ(PlayerBlastRecord::effects, std::vector<std::uint32_t>(hits.size(), 18));
        // q = t / 1000 at the last hit: the shake is 10 q.
        EXPECT_NEAR(PlayerBlastRecord::shake, 10 * float(hits.back()) / 1000, 1e-5f);
        EXPECT_EQ(w.world->objects[other].next_blast_tick, 0);

        EffectsWorld flagged;
        PlayerBlastRecord::install(flagged.services);
        flagged.world->player_slot = flagged.ship(12);
        flagged.world->objects[flagged.world->player_slot].flags |= 0x40;
        EXPECT_TRUE(hitsOfAWave(flagged, flagged.world->player_slot, kind, 120).empty());
        EXPECT_TRUE(PlayerBlastRecord::effects.empty());
    }
}

TEST(ShockWaves, TheLightKindsOnlyShakeThePlayer) {
    for (std::uint8_t kind : {0, 1, 2}) {
        SCOPED_TRACE(int(kind));
        EffectsWorld w;
        PlayerBlastRecord::install(w.services);
        w.world->player_slot = w.ship(12);
        GameObject& player = w.world->objects[w.world->player_slot];
        player.flags |= 0x462;  // not checked for these kinds
        ShockWave wave;
        wave.kind = kind;
        wave.full_radius = 1000;
        player.current.position = vec3(0, 0, 100);
        const auto shields = player.shields.values;
        EXPECT_TRUE(blastPlayer(wave, w.context, 0.5f, 150));
        EXPECT_TRUE(blastPlayer(wave, w.context, 0.1f, 150));
        EXPECT_FLOAT_EQ(PlayerBlastRecord::shake, 2.0f);  // min(10 q, 2), never lowered
        EXPECT_EQ(PlayerBlastRecord::effects, (std::vector<std::uint32_t>{18, 18}));
        EXPECT_EQ(player.shields.values, shields);
        EXPECT_EQ(player.next_blast_tick, 0);
        EXPECT_FALSE(blastPlayer(wave, w.context, 0.5f, 100));  // d = outer lies outside
    }
}

TEST(ShockWaves, ThePlayersAbsorbersTakeTheBlastFirst) {
    EffectsWorld w;
    PlayerBlastRecord::install(w.services);
    w.world->player_slot = w.ship(12, vec3(0, 0, 100));
    GameObject& player = w.world->objects[w.world->player_slot];
    player.shields.values = {50, 50, 50, 50};
    ShockWave wave;
    wave.kind = shockwave_player_strong;
    wave.full_radius = 1000;
    wave.owner = w.world->player_slot;
    // Kind 8 at q = 0.5: (1 − 0.5) × 1000 × 0.05 = 25.
    const float x = playerBlast(wave, *w.world, 0.5f);
    EXPECT_FLOAT_EQ(x, 25.0f);
    PlayerBlastRecord::absorbers[0] = 100;  // fore keeps it all
    PlayerBlastRecord::absorbers[1] = 0;    // aft lets it through
    ASSERT_TRUE(blastPlayer(wave, w.context, 0.5f, 150));
    EXPECT_FLOAT_EQ(PlayerBlastRecord::absorbers[0], 75.0f);
    const auto& s = player.shields.values;
    EXPECT_EQ(s[2], 50.0f);
    EXPECT_LT(s[3], 50.0f);
    EXPECT_EQ(s[0], s[3]);
    EXPECT_EQ(s[1], s[3]);

    // An absorber short of the blast is emptied and its quadrant takes what it had.
    w.tickTo(100);
    player.shields.values = {50, 50, 50, 50};
    PlayerBlastRecord::absorbers[0] = 10;
    ASSERT_TRUE(blastPlayer(wave, w.context, 0.5f, 150));
    EXPECT_EQ(PlayerBlastRecord::absorbers[0], 0.0f);
    EXPECT_LT(s[2], 50.0f);
    EXPECT_GT(s[2], s[0]);

    struct Case { std::uint8_t kind; std::uint32_t owner_type; float blast; };
    const std::uint16_t owner = w.ship(12);
    for (const Case& c : {Case{7, 12, 0.125f * 1000 * 0.015f}, Case{7, 54, 0.125f * 1000 * 0.0045f},
                          Case{7, 168, 0.125f * 1000 * 0.0045f}, Case{8, 54, 25.0f}}) {
        wave.kind = c.kind;
        wave.owner = owner;
        w.world->objects[owner].ship_type = c.owner_type;
        EXPECT_FLOAT_EQ(playerBlast(wave, *w.world, 0.5f), c.blast) << int(c.kind) << " " << c.owner_type;
    }
}

TEST(Emitters, NodeEmittersStartOnlyAtEmitterAttachmentsAndLiveTheirTime) {
    EffectsWorld w;
    const std::uint16_t slot = w.ship(12);
    ModelInstance& instance = w.world->objects[slot].instance;
    const auto& attachments = w.model.parts[1].attachments;
    EXPECT_EQ(startNodeEmitters(*w.effects, 10, {&instance, 1, slot}, attachments, false, fire_particles), 2u);
    EXPECT_EQ(startNodeEmitters(*w.effects, 10, {&instance, 1, slot}, attachments, true, fire_particles), 2u);
    EXPECT_EQ(w.emitters->slots[0].end_tick, 5010);
    EXPECT_EQ(w.emitters->slots[1].offset.z, 6);
    EXPECT_EQ(w.emitters->slots[2].end_tick, 10 + 9999999);
    EXPECT_EQ(freeEmitterSlot(*w.emitters), 4u);
    for (std::size_t i = 4; i < w.emitters->slots.size(); ++i) w.emitters->slots[i].live = 1;
    EXPECT_FALSE(freeEmitterSlot(*w.emitters));
    EXPECT_EQ(startNodeEmitters(*w.effects, 10, {&instance, 1, slot}, attachments, false, fire_particles), 0u);
    for (std::size_t i = 4; i < w.emitters->slots.size(); ++i) w.emitters->slots[i] = {};
    w.tickTo(5010);
    updateNodeEmitters(*w.effects, nullptr, w.context);
    EXPECT_EQ(w.emitters->slots[0].live, 0);
    EXPECT_EQ(w.emitters->slots[2].live, 1);
}

TEST(Emitters, ANamedPartBurnsBetweenItsPairsOfPoints) {
    EffectsWorld w;
    const std::uint16_t slot = w.ship(12);
    EXPECT_EQ(emitterOnNamedPart(w.context, slot, "seam", {1, 0, 1}), 2u);
    const SegmentEffect& first = w.beams->entries[0];
    const SegmentEffect& second = w.beams->entries[1];
    EXPECT_EQ(first.end.z, 10);
    EXPECT_EQ(second.start.x, 5);
    EXPECT_EQ(first.remaining_life, 5000);
    EXPECT_FLOAT_EQ(first.brightness, 0.2f);
    EXPECT_EQ(first.points.count, 1u);
    EXPECT_EQ(first.points[0].width, 260.0f);
    EXPECT_EQ(first.flags, segment_flicker);
    EXPECT_EQ(first.node, 1u);
    EXPECT_EQ(liveSegmentEffects(*w.beams), 2u);
    EXPECT_EQ(std::count_if(w.emitters->slots.begin(), w.emitters->slots.end(), [](const NodeEmitter& e) { return e.live; }), 2);
    EXPECT_EQ(emitterOnNamedPart(w.context, slot, "missing", {1, 1, 1}), 0u);
    w.world->objects[slot].has_instance = 0;
    EXPECT_EQ(emitterOnNamedPart(w.context, slot, "seam", {}), 0u);
}

TEST(Emitters, OnlyWrecksBurnForGood) {
    for (std::uint32_t type : {114u, 115u, 116u, 117u, 118u, 119u, 12u}) {
        SCOPED_TRACE(type);
        EffectsWorld w;
        const std::uint16_t slot = w.ship(12);
        w.world->objects[slot].ship_type = type;
        const bool wreck = type >= 114 && type <= 119 && type != 116;
        EXPECT_EQ(startWreckEmitters(w.context, slot), wreck ? 2u : 0u);
        if (wreck) {
            EXPECT_EQ(w.emitters->slots[0].end_tick, node_emitter_long_life);
        }
    }
}

TEST(Emitters, ATimedEmitterFadesOverItsLifeAndStops) {
    EffectsWorld w;
    test_support::CountingAllocator pool_allocator;
    ParticlePool set;
    set.allocator = &pool_allocator;
    ASSERT_TRUE(allocateSlice(pool_allocator, set.particles, 64));
    TimedEmitter emitter = gun_trail_emitters[1];
    emitter.start_tick = 100;
    w.tickTo(100);
    EXPECT_TRUE(updateTimedEmitter(set, emitter, vec3(1, 2, 3), w.context));
    EXPECT_EQ(set.particles[0].words[particle_live], 1);
    EXPECT_EQ(set.particles[0].words[particle_x], 1);
    EXPECT_EQ(set.particles[0].words[particle_strength], 1);
    w.tickTo(249);
    EXPECT_TRUE(updateTimedEmitter(set, emitter, {}, w.context));
    w.tickTo(250);
    const std::uint32_t cursor = set.cursor;
    EXPECT_FALSE(updateTimedEmitter(set, emitter, {}, w.context));
    EXPECT_EQ(set.cursor, cursor);
    EXPECT_EQ(gunTrailEmitter(14), &gun_trail_emitters[0]);
    EXPECT_EQ(gunTrailEmitter(13), nullptr);

    ParticleEmitter made = makeEmitter(vec3(0, 0, 0), vec3(1, 0, 0), case_particles, 5, w.random, true);
    EXPECT_EQ(made.pair, (std::array<float, 2>{1, 1}));
    EXPECT_FLOAT_EQ(made.spread_share, 0.2f);
    const EmitStep step{{}, 5, &w.random, w.effects.get()};
    EXPECT_EQ(emitParticles(set, made, {vec3(0, 0, 0), {}}, 20, step), 20u);
    EXPECT_EQ(emitParticles(set, made, {vec3(0, 0, 100), {}}, 1000, step), 64u);
    EXPECT_EQ(makeEmitter({}, {}, case_particles, 5, w.random, false).kind, nullptr);
    std::array<ParticlePool, 1> pools{set};
    releaseParticlePools(pools);
}

TEST(Decoys, EndingADecoyFreesItsMissilesAndReleasesItsModel) {
    EffectsWorld w;
    const std::uint16_t launcher = w.ship(12);
    auto instance = buildModelInstance(w.render_allocator, w.model, *w.data, {}, 0);
    ASSERT_TRUE(instance);
    const auto index = addDecoy(*w.decoys, std::move(*instance), vec3(1, 0, 0), 50, launcher);
    ASSERT_TRUE(index);
    for (std::uint8_t m : {3, 4, 5}) {
        w.world->missiles[m].live = 1;
        w.world->missiles[m].decoy = m == 5 ? 7 : static_cast<std::uint8_t>(*index);
        w.world->missiles[m].chases_decoy = 1;
    }
    const float x = w.decoys->decoys[*index].instance.origin.x;
    w.tickTo(10);
    updateDecoys(w.context, nullptr);
    EXPECT_FLOAT_EQ(w.decoys->decoys[*index].instance.origin.x, x + 10);
    w.tickTo(51);
    updateDecoys(w.context, nullptr);
    EXPECT_EQ(w.decoys->decoys[*index].live, 0);
    EXPECT_EQ(w.world->missiles[3].chases_decoy, 0);
    EXPECT_EQ(w.world->missiles[4].chases_decoy, 0);
    EXPECT_EQ(w.world->missiles[5].chases_decoy, 1);
    const std::size_t flashes = std::size_t(std::count_if(w.effects->slots.begin(), w.effects->slots.end(),
                                                          [](const EffectSlot& s) { return s.in_use; }));
    EXPECT_EQ(flashes, 1u);
    endDecoy(*w.decoys, w.context, *index);
    EXPECT_EQ(w.render_allocator.bad_frees, 0);
}

TEST(BreakUps, ACapitalShipBreaksUpFromItsNode) {
    EffectsWorld w;
    const std::uint16_t slot = w.ship(12);
    w.world->objects[slot].radius = 500;
    ModelInstance& instance = w.world->objects[slot].instance;
    const std::uint32_t pieces = breakUpCapitalShip(w.context, slot, 1, {&instance, 1});
    EXPECT_EQ(pieces, breakUpPieces(1));
    EXPECT_EQ(instance.nodes[1].destroyed, 1);
    EXPECT_EQ(w.effects->huge_explosion.live, 1);
    EXPECT_EQ(std::count_if(w.effects->debris_chunks.begin(), w.effects->debris_chunks.end(),
                            [](const DebrisChunk& c) { return c.live; }),
              static_cast<std::ptrdiff_t>(break_up_chunks));
    explodeShip(*w.effects, break_up_piece_life);
    EXPECT_TRUE(std::none_of(w.effects->piece_lives.begin(), w.effects->piece_lives.end(), [](const PieceLife& p) { return p.live; }));
    const BreakUpKind kinds[] = {{120, 2}};
    EXPECT_EQ(capitalBreakUpKind(219, kinds), 2);
    EXPECT_EQ(capitalBreakUpKind(120, kinds), 2);
    EXPECT_FALSE(capitalBreakUpKind(121, kinds));
}

struct Tube {
    test_support::CountingAllocator allocator;
    TunnelTube tube;
    Tube(std::uint64_t segments, std::uint64_t rings, std::uint64_t detail) {
        tube.segments = segments;
        tube.rings = rings;
        tube.detail = detail;
        EXPECT_TRUE(allocateSlice(allocator, tube.grid_colors, (rings + 1) * segments + 1));
        EXPECT_TRUE(allocateSlice(allocator, tube.vertex_colors, segments * detail * (rings * detail + 1) + 1));
    }
    ~Tube() {
        freeSlice(allocator, tube.grid_colors);
        freeSlice(allocator, tube.vertex_colors);
    }
    VertexColour ring(std::uint64_t u) const { return tube.grid_colors[1 + u * tube.segments]; }
};

void expectColour(const VertexColour& c, std::array<float, 4> expected) {
    EXPECT_NEAR(c.red, expected[0], 1e-5);
    EXPECT_NEAR(c.green, expected[1], 1e-5);
    EXPECT_NEAR(c.blue, expected[2], 1e-5);
    EXPECT_NEAR(c.alpha, expected[3], 1e-5);
}

TEST(TunnelColours, TheEndRingsAreDarkAndTheRestFollowTheTwoMixes) {
    struct Case {
        TunnelKind kind;
        std::array<float, 4> last;
        std::array<float, 4> at_015;  // halfway from C0 to C1
        std::array<float, 4> at_065;  // C1 to C2 by √0.5
    };
    const float k = std::sqrt(0.5f);
    const Case cases[] = {
        {TunnelKind::warp,
         {0.1171875f, 0.05859375f, 0.625f, 1},
         {(0.921875f + 0.19921875f) / 2, (0.921875f + 0.4296875f) / 2, (0.6640625f + 0.76953125f) / 2, 1},
         {0.19921875f + (0.046875f - 0.19921875f) * k, 0.4296875f * (1 - k), 0.76953125f + (0.3125f - 0.76953125f) * k, 1}},
        {TunnelKind::advanced_gate,
         {0.625f, 0.05859375f, 0.1171875f, 1},
         {(1 + 0.76953125f) / 2, (1 + 0.4296875f) / 2, (0.859375f + 0.19921875f) / 2, 1},
         {0.76953125f + (0.3125f - 0.76953125f) * k, 0.4296875f * (1 - k), 0.19921875f + (0.046875f - 0.19921875f) * k, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Tube t(12, 20, 4);
        tunnelColors(t.tube, c.kind);
        expectColour(t.ring(0), {0, 0, 0, 0});
        expectColour(t.ring(20), {0, 0, 0, 0});
        expectColour(t.ring(19), c.last);
        expectColour(t.ring(3), c.at_015);
        expectColour(t.ring(13), c.at_065);
        // Fine ring 12 (coarse ring 3) at segment 5 takes the grid's colour; fine ring 14 lies
        // halfway to coarse ring 4.
        expectColour(t.tube.vertex_colors[1 + 12 * 48 + 20], c.at_015);
        const VertexColour r3 = t.ring(3), r4 = t.ring(4);
        expectColour(t.tube.vertex_colors[1 + 14 * 48 + 20],
                     {(r3.red + r4.red) / 2, (r3.green + r4.green) / 2, (r3.blue + r4.blue) / 2, 1});
    }
}

TEST(WarpProjection, TheProjectionGrowsOverFiveHundredTicksAndShowsItsParts) {
    EffectsWorld w;
    auto warp = std::make_unique<WarpEffects>();
    auto projector = std::make_unique<WarpProjector>();
    Tube t(16, 12, 1);
    projector->tube = t.tube;
    warp->projector = projector.get();
    w.context.warp = warp.get();
    const std::uint16_t slot = w.ship(168);
    GameObject& ship = w.world->objects[slot];
    ship.order_work[projection_start_word] = 1000;
    ship.instance.nodes[2].world_position = vec3(0, 0, 50);
    w.tickTo(1250);
    orderStartWarpProjectionFromBoridin(w.context, slot);
    EXPECT_FLOAT_EQ(projector->tube.effect.scale, 0.5f);
    EXPECT_EQ(projector->tube.effect.placement.position.z, 50);
    EXPECT_EQ(projector->stars_shown, 0x3F);
    EXPECT_EQ(projector->tube_shown, 1);
    EXPECT_EQ(ship.order_work[projection_last_pass_word], 1250u);
    expectColour(projector->tube.grid_colors[1 + 11 * 16], {0.625f, 0.05859375f, 0.1171875f, 1});
    w.tickTo(1800);
    orderStartWarpProjectionFromBoridin(w.context, slot);
    EXPECT_FLOAT_EQ(projector->stars[3].scale, 1);
    projector->tube = {};
    w.context.warp = nullptr;
    w.tickTo(1900);
    orderStartWarpProjectionFromBoridin(w.context, slot);
    EXPECT_EQ(ship.order_work[projection_last_pass_word], 1800u);
}

TEST(WarpProjection, TheProjectorsEmittersRunAtItsStarsIntoTheParticleSet) {
    EffectsWorld w;
    auto warp = std::make_unique<WarpEffects>();
    auto projector = std::make_unique<WarpProjector>();
    warp->projector = projector.get();
    w.context.warp = warp.get();
    test_support::CountingAllocator pool_allocator;
    ParticlePool set;
    set.allocator = &pool_allocator;
    ASSERT_TRUE(allocateSlice(pool_allocator, set.particles, 64));
    w.context.particles = &set;
    for (TimedEmitter& emitter : projector->emitters) {
        emitter = gun_trail_emitters[1];
        emitter.duration = 10000;
    }
    const std::uint16_t slot = w.ship(168);
    w.world->objects[slot].instance.nodes[2].world_position = vec3(0, 0, 50);
    w.tickTo(10);
    orderStartWarpProjectionFromBoridin(w.context, slot);
    EXPECT_GE(set.cursor, 6u);  // each of the six emitters gave at least one
    EXPECT_EQ(set.particles[0].words[particle_live], 1);
    EXPECT_EQ(set.particles[0].words[particle_z], 50);
    // Effects off: the emitters keep still.
    w.effects->enabled = 0;
    const std::uint32_t cursor = set.cursor;
    w.tickTo(11);
    orderStartWarpProjectionFromBoridin(w.context, slot);
    EXPECT_EQ(set.cursor, cursor);
    std::array<ParticlePool, 1> pools{set};
    releaseParticlePools(pools);
}

}  // namespace

namespace {

TEST(EffectServices, AMissilesEndShowsAnExplosionAndHavocsStartAShockWave) {
    EffectsWorld w;
    installEffectServices(w.services);
    MissileSlot missile;
    missile.object.current.position = vec3(10, 20, 30);
    missile.object.radius = 5;
    w.services.missile_end_effects(w.context, missile);
    EXPECT_EQ(w.effects->slots[0].in_use, 1);
    EXPECT_EQ(w.effects->slots[0].lit, 1);
    EXPECT_EQ(w.effects->slots[0].sprites[0].position.y, 20);
    EXPECT_EQ(std::count_if(w.effects->particles.begin(), w.effects->particles.end(), [](const Particle& p) { return p.live; }),
              static_cast<std::ptrdiff_t>(particle_cloud_size));
    w.services.start_shockwave(w.context, vec3(1, 2, 3), 4, 9);
    EXPECT_EQ(w.waves->slots[0].live, 1);
    EXPECT_EQ(w.waves->slots[0].kind, shockwave_damaging);
    EXPECT_EQ(w.waves->slots[0].owner, 4);
    EXPECT_EQ(w.waves->slots[0].centre.z, 3);
}

}  // namespace

namespace {

TEST(EffectReleases, ModelSlotsReleasedTwiceFreeEachInstanceOnce) {
    EffectsWorld w;
    (void)w.ship(12);  // makes the render data
    auto slots = std::make_unique<ModelSlots>();
    test_support::CountingAllocator allocator;
    for (std::size_t i : {0, 42}) {
        slots->slots[i].instance = *buildModelInstance(allocator, w.model, *w.data, {}, 0);
        slots->slots[i].present = 1;
    }
    ASSERT_GT(allocator.liveBlocks(), 0u);
    releaseModelSlots(*slots, allocator);
    releaseModelSlots(*slots, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
    EXPECT_EQ(slots->slots[42].present, 0);
}

}  // namespace
