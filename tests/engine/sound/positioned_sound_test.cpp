// Positioned sounds on the recording backend: culling by distance, the choice of an emitter by
// class, the voice's set-up in the listener's frame, and the placing of a row's source.
#include <gtest/gtest.h>

#include <set>

#include "positioned_rig.h"

using namespace sound_test;

TEST(PositionedSounds, AnExplosionPlaysWithinItsMaximumDistanceOnly) {
    struct Case { float x; bool plays; };
    for (const Case c : {Case{199999, true}, Case{200001, false}}) {
        PositionedRig rig;
        SCOPED_TRACE(c.x);
        EXPECT_EQ(rig.play(11, PositionedRig::at(c.x, 0, 0)).has_value(), c.plays);
    }
}

TEST(PositionedSounds, ThePlayersEngineRowsPlayAtAnyDistance) {
    PositionedRig rig;
    EXPECT_TRUE(rig.play(33, PositionedRig::at(1e7f, 0, 0)));
    EXPECT_TRUE(rig.play(44, PositionedRig::at(0, 1e7f, 0)));
    EXPECT_FALSE(rig.play(45, PositionedRig::at(0, 1e7f, 0)));
}

TEST(PositionedSounds, FourteenEmittersFallBackByClassAndMarkALentOneStale) {
    PositionedRig rig(14);
    ASSERT_EQ(rig.sound.emitter_count, 14);
    EXPECT_EQ(rig.sound.engine_emitter, 6);
    EXPECT_FALSE(rig.sound.afterburner_emitter);
    const auto owned = [&](std::uint8_t cls, std::uint16_t owner) { return rig.play(0, PositionedRig::at(0, 0, 0), owner, cls); };
    EXPECT_EQ(owned(3, 1), 3);
    EXPECT_EQ(owned(3, 2), 4);
    // Both class 3 emitters play owned sounds: the free class 0 ones follow.
    for (std::uint8_t e = 7; e < 14; ++e) EXPECT_EQ(owned(3, static_cast<std::uint16_t>(e + 10)), e);
    // Then one of another class is lent (never class 4, never the engine's) and marked stale.
    EXPECT_EQ(owned(3, 30), 0);
    EXPECT_EQ(rig.sound.emitters[0].stale, 1);
    EXPECT_EQ(owned(3, 31), 1);
    EXPECT_EQ(owned(3, 32), 2);
    EXPECT_FALSE(owned(3, 33));
    // A class 1 sound takes back its own emitter that was lent.
    EXPECT_EQ(owned(1, 34), 0);
    EXPECT_EQ(rig.sound.emitters[0].stale, 0);
    EXPECT_EQ(rig.sound.emitters[0].source, 34);
}

TEST(PositionedSounds, EmitterLayoutsByTheirNumber) {
    PositionedRig rig(24);
    const std::uint8_t some[] = {1, 1, 1, 1, 2, 5, 3, 3, 3, 3, 6, 4, 7, 0};
    for (std::size_t i = 0; i < std::size(some); ++i) EXPECT_EQ(rig.sound.emitter_class[i], some[i]) << i;
    EXPECT_EQ(rig.sound.engine_emitter, 5);
    EXPECT_EQ(rig.sound.afterburner_emitter, 10);
    PositionedRig many(64);
    EXPECT_EQ(many.sound.emitter_count, 64);
    EXPECT_EQ(many.sound.engine_emitter, 21);
    EXPECT_EQ(many.sound.afterburner_emitter, 22);
    EXPECT_EQ(many.sound.emitter_class[23], 7);
}

TEST(PositionedSounds, AMissilesReferenceDistanceIsAHalfLonger) {
    PositionedRig rig;
    engine::SoundPlacement p = PositionedRig::at(100, 0, 0);
    p.is_missile = true;
    p.missile_slot = 7;
    p.missile_generation = 3;
    const auto e = rig.play(15, p, 7);
    ASSERT_TRUE(e);
    EXPECT_NEAR(rig.voiceOf(*e).reference, 1.2f, 1e-6f);
    EXPECT_NEAR(rig.voiceOf(*e).maximum, 24.0f, 1e-5f);
    EXPECT_EQ(rig.sound.missile_links[7].active, 1);
    EXPECT_EQ(rig.sound.missile_links[7].generation, 3u);
    EXPECT_EQ(rig.sound.missile_links[7].emitter, *e);
}

TEST(PositionedSounds, EachExplosionDrawsItsOwnFrequency) {
    PositionedRig rig;
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 20; ++i) {
        const auto e = rig.play(11, PositionedRig::at(0, 0, 0));
        ASSERT_TRUE(e);
        const std::uint32_t hz = rig.voiceOf(*e).frequency;
        EXPECT_GE(hz, 18050u);
        EXPECT_LE(hz, 25050u);
        seen.insert(hz);
    }
    EXPECT_GT(seen.size(), 10u);
    const auto gun = rig.play(0, PositionedRig::at(0, 0, 0));
    EXPECT_EQ(rig.voiceOf(*gun).frequency, 22050u);
}

TEST(PositionedSounds, PositionsReachTheBackendInTheListenersFrameWithYUp) {
    PositionedRig rig;
    // The camera's y points down: a sound above it is at -y in the world.
    auto e = rig.play(13, PositionedRig::at(0, -1000, 0));
    ASSERT_TRUE(e);
    EXPECT_NEAR(rig.voiceOf(*e).position.y, 0.4f, 1e-6f);
    EXPECT_NEAR(rig.voiceOf(*e).position.x, 0.0f, 1e-6f);
    // Turned a quarter about y: its right axis is the world's -z, forward the world's +x.
    rig.listener.axes.m[0][0] = 0, rig.listener.axes.m[2][0] = -1;
    rig.listener.axes.m[0][2] = 1, rig.listener.axes.m[2][2] = 0;
    e = rig.play(13, PositionedRig::at(0, 0, -1000));
    EXPECT_NEAR(rig.voiceOf(*e).position.x, 0.4f, 1e-6f);
    EXPECT_NEAR(rig.voiceOf(*e).position.z, 0.0f, 1e-6f);
}

TEST(PositionedSounds, TheVoiceGetsTheRowsSettings) {
    PositionedRig rig;
    rig.sound.effects = 100;
    engine::SoundPlacement p = PositionedRig::at(0, 0, 2500);
    p.radius = 50;
    const auto e = rig.play(13, p, std::nullopt);
    ASSERT_TRUE(e);
    const Voice3dRecord& v = rig.voiceOf(*e);
    EXPECT_EQ(v.volume, 100);
    EXPECT_EQ(v.loops, 1u);
    EXPECT_EQ(v.cone_inner, 120);
    EXPECT_EQ(v.cone_outer, 250);
    EXPECT_EQ(v.cone_outer_volume, 100);
    EXPECT_NEAR(v.radius, 0.02f, 1e-6f);
    // Without a direction it points along the way from the listener.
    EXPECT_NEAR(v.direction.z, 1.0f, 1e-6f);
    // An ownerless sound leaves its emitter free at once.
    EXPECT_EQ(rig.sound.emitters[*e].source, -1);
}

TEST(PositionedSounds, NothingPlaysWithoutTheBankOrWhenTheImageIsRefused) {
    PositionedRig rig;
    rig.backend.refuse_images = true;
    EXPECT_FALSE(rig.play(0, PositionedRig::at(0, 0, 0)));
    rig.backend.refuse_images = false;
    rig.sound.bank_3d = nullptr;
    EXPECT_FALSE(rig.play(0, PositionedRig::at(0, 0, 0)));
}

TEST(PositionedSounds, ScriptSoundsFallOffWithDistance) {
    PositionedRig rig;
    rig.sound.emitter_reference[0] = 2;
    rig.sound.emitter_volume[0] = 100;
    EXPECT_EQ(engine::emitterDistanceVolume(rig.sound, 0, 10, 1), 100);
    EXPECT_EQ(engine::emitterDistanceVolume(rig.sound, 0, 10, 10), 0);
    // t = 0.5: 0.25 x 6 / 2 = 0.75; at t = 0.25 (1 - t)^2 x d / r is above 1, so the whole volume.
    EXPECT_EQ(engine::emitterDistanceVolume(rig.sound, 0, 10, 6), 75);
    EXPECT_EQ(engine::emitterDistanceVolume(rig.sound, 0, 10, 4), 100);
    // t = 0.875: 0.015625 x 9 / 2 = 0.0703125.
    EXPECT_EQ(engine::emitterDistanceVolume(rig.sound, 0, 10, 9), 7);
}

TEST(SoundSources, PlacingByKind) {
    PositionedRig rig;
    engine::World& w = *rig.world;
    w.player_slot = 2;
    w.objects[2].current.position = engine::vec3(10, 20, 30);
    w.objects[2].velocity = engine::vec3(1, 0, 0);
    w.missiles[4].object.current.position = engine::vec3(5, 5, 5);
    w.missiles[4].object.velocity = engine::vec3(0, 0, 3);
    w.missile_generations[4] = 9;
    const engine::SoundWorldHooks hooks;
    using engine::resolveSoundSource;
    // A missile that is not live places nothing; a live one is followed.
    EXPECT_FALSE(resolveSoundSource(w, hooks, 3, std::nullopt, std::nullopt, std::uint16_t{4}));
    w.missiles[4].live = 1;
    const auto missile = resolveSoundSource(w, hooks, 3, std::nullopt, std::nullopt, std::uint16_t{4});
    ASSERT_TRUE(missile);
    EXPECT_TRUE(missile->is_missile);
    EXPECT_EQ(missile->missile_generation, 9u);
    EXPECT_EQ(missile->direction[2], 1.0f);
    // The player's own ship is heard 200 ahead of it.
    const auto player = resolveSoundSource(w, hooks, 4, std::nullopt, std::nullopt, std::uint16_t{2});
    ASSERT_TRUE(player);
    EXPECT_EQ(player->position[2], 230.0f);
    EXPECT_EQ(player->radius, 0.0f);
    EXPECT_FALSE(resolveSoundSource(w, hooks, 4, std::nullopt, std::nullopt, std::uint16_t{400}));
    EXPECT_FALSE(resolveSoundSource(w, hooks, 1, engine::vec3(1, 2, 3), std::nullopt, std::nullopt));
    EXPECT_TRUE(resolveSoundSource(w, hooks, 2, engine::vec3(1, 2, 3), std::nullopt, std::nullopt));
    EXPECT_FALSE(resolveSoundSource(w, hooks, 5, engine::vec3(1, 2, 3), engine::vec3(1, 0, 0), std::uint16_t{1}));
    // Shots are placed by the guns' area; without it a shot places nothing.
    EXPECT_FALSE(resolveSoundSource(w, hooks, 0, std::nullopt, std::nullopt, std::uint16_t{1}));
}

TEST(SoundSources, ThePlayersEngineRowFollowsTheShipType) {
    struct Case { std::uint32_t type; std::int32_t row; };
    for (const Case c : {Case{0, 31}, Case{5, 36}, Case{12, 43}, Case{13, 31}, Case{45, 37}}) {
        PositionedRig rig;
        rig.world->objects[0].ship_type = c.type;
        engine::startPlayerEngineSound(rig.sound, rig.listener, *rig.world);
        const std::uint8_t engine = *rig.sound.engine_emitter;
        EXPECT_EQ(rig.sound.emitters[engine].row, c.row) << c.type;
        EXPECT_EQ(rig.sound.emitters[engine].source, 0);
        EXPECT_EQ(rig.voiceOf(engine).volume, 0);
    }
}
