#include <gtest/gtest.h>

#include "engine/game/gameobj/world_services.h"
#include "engine/run/sound_queue.h"
#include "object_world.h"

namespace {

using namespace engine;
using object_world::TestWorld;

TEST(FreeGameWorld, ReleasesEveryObjectSlotAndOnlyTheLiveMissiles) {
    test_support::CountingAllocator allocator;
    World* world = allocateWorld(allocator);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->allocator, &allocator);
    // Every object slot owns a block, live or not.
    for (GameObject& object : world->objects) {
        object.guns = core::allocateArray<GunMount>(allocator, 1);
        object.guns_count = 1;
    }
    world->objects[7].live = 1;
    world->missiles[3].live = 1;
    world->missiles[3].object.guns = core::allocateArray<GunMount>(allocator, 2);
    world->missiles[3].object.guns_count = 2;
    world->missile_generations[3] = 9;
    // A dead missile's block is not its own any more: it must stay.
    GunMount* kept = core::allocateArray<GunMount>(allocator, 3);
    world->missiles[4].object.guns = kept;
    world->missiles[4].object.guns_count = 3;
    freeGameWorld(world);
    EXPECT_EQ(allocator.bad_frees, 0);
    EXPECT_EQ(allocator.liveBlocks(), 1u);
    core::releaseArray(allocator, kept, 3);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(FreeGameWorld, FreesWhatCreatedObjectsOwn) {
    TestWorld t;
    t.model.parts[0].attachments = {object_world::muzzle(3, 1), object_world::hardpoint(1)};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(t.create(12));
    EXPECT_GT(t.allocator.liveBlocks(), 1u);
    freeGameWorld(t.world);
    t.world = nullptr;
    EXPECT_EQ(t.allocator.bad_frees, 0);
    EXPECT_EQ(t.allocator.liveBlocks(), 0u);
}

struct Shockwave {
    std::uint16_t owner;
    std::int16_t type;
};
std::vector<Shockwave> shockwaves;

TEST(EndMissileFlight, EndsAFlyingMissileOnce) {
    TestWorld t;
    WorldServices services;
    services.start_shockwave = [](const SimContext&, Vec3, std::uint16_t owner, std::int16_t type) {
        shockwaves.push_back({owner, type});
    };
    setWorldServices(&services);
    DrawingCueQueue cues;
    SoundQueue sounds;
    t.context.cues = &cues;
    t.context.sounds = &sounds;
    t.enableHook(hook::missile_removed);
    std::vector<std::int16_t> mod_bases{7};
    t.world->mod_missile_bases = mod_bases;
    struct Case {
        std::int16_t type;
        bool shockwave;
    };
    const Case cases[] = {{2, true}, {7, true}, {1, false}, {11, true}};
    for (std::uint8_t m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        shockwaves.clear();
        MissileSlot& missile = t.world->missiles[m];
        missile.live = 1;
        missile.in_flight = 1;
        missile.missile_type = cases[m].type;
        missile.launcher_slot = 5;
        missile.trail = 30 + m;
        const std::uint32_t generation = t.world->missile_generations[m];
        endMissileFlight(t.context, m);
        EXPECT_EQ(t.world->missile_generations[m], generation + 1);
        EXPECT_EQ(missile.live, 0);
        EXPECT_EQ(missile.in_flight, 0);
        EXPECT_EQ(shockwaves.size(), cases[m].shockwave ? 1u : 0u);
        ASSERT_EQ(cues.cues.length, m + 1u);
        ASSERT_TRUE(std::holds_alternative<TrailLeftCue>(cues.cues.items[m]));
        EXPECT_EQ(std::get<TrailLeftCue>(cues.cues.items[m]).trail, 30u + m);
    }
    EXPECT_EQ(t.calls.size(), 4u);

    // Out of range, not flying or already ending: nothing happens.
    t.world->missiles[10].live = 1;
    t.world->missiles[11].in_flight = 1;
    t.world->missiles[11].ending = 1;
    for (std::uint8_t m : {std::uint8_t{200}, std::uint8_t{255}, std::uint8_t{10}, std::uint8_t{11}}) {
        endMissileFlight(t.context, m);
    }
    EXPECT_EQ(t.world->missile_generations[10], 0u);
    EXPECT_EQ(t.world->missile_generations[11], 0u);
    EXPECT_EQ(t.calls.size(), 4u);
    setWorldServices(nullptr);
}

TEST(EndMissileFlight, TakesTheMissileOutOfTheLiveChain) {
    TestWorld t;
    // The chain 4 -> 6 -> 9.
    t.world->first_missile = 0x100 | 4;
    t.world->missiles[4].next = 0x100 | 6;
    t.world->missiles[6].next = 0x100 | 9;
    for (int m : {4, 6, 9}) t.world->missiles[m].in_flight = 1;
    endMissileFlight(t.context, 6);
    EXPECT_EQ(t.world->missiles[4].next, 0x100 | 9);
    endMissileFlight(t.context, 4);
    EXPECT_EQ(t.world->first_missile, 0x100 | 9);
}

}  // namespace
