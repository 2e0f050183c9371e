#include <gtest/gtest.h>

#include <vector>

#include "engine/game/gameobj/world.h"
#include "model_fixture.h"
#include "support/counting_allocator.h"

using namespace engine;
using test_support::CountingAllocator;

TEST(World, ResetEmptiesEverySlotAndStalesEveryHandle) {
    auto world = std::make_unique<World>();
    world->object_generations[7] = 41;
    world->object_count = 12;
    world->camera_marker = {9, 1};
    world->has_titan = 1;
    world->titan_slot = 4;
    world->collect_capitals = 1;
    world->player_inside_stalag = 1;
    world->type_models[3].use_count = 2;
    world->objects[7].ship_type = 12;
    world->objects[7].flags = 0x200;
    world->objects[7].previous.axes = Mat3{};
    world->missile_generations[2] = 5;
    const ObjectHandle before = objectHandle(*world, 7);
    ASSERT_EQ(resolveObject(*world, before), &world->objects[7]);
    RandomState random{{1, 2, 3, 4}};
    std::vector<std::size_t> released;
    static std::vector<std::size_t>* seen;
    seen = &released;
    resetObjectSlots(*world, random, [](GameObject& object, ReleaseContext*, core::Allocator&) {
        seen->push_back(object.slot);
    });
    EXPECT_EQ(released.size(), object_slot_count);
    for (std::size_t slot = 0; slot < object_slot_count; ++slot) {
        SCOPED_TRACE(slot);
        const GameObject& o = world->objects[slot];
        EXPECT_EQ(o.ship_type, 1001u);
        EXPECT_EQ(o.flags, 0x20u);
        EXPECT_EQ(o.pose_flags, 0x100u);
        EXPECT_EQ(o.radius_scale, 1.0f);
        EXPECT_EQ(o.shield_mode, -1);
        EXPECT_EQ(o.after_invulnerability, 0xFFFF);
        EXPECT_EQ(o.step_rotation, Mat3{});
        EXPECT_EQ(o.drawn.axes, Mat3{});
        EXPECT_EQ(o.previous.axes, zeroMat3());
        EXPECT_EQ(o.gun_pairs[19], 0xFFFFFFFFu);
        EXPECT_LE(o.draw_random, 100);
        EXPECT_EQ(world->object_generations[slot], slot == 7 ? 42u : 1u);
    }
    EXPECT_EQ(resolveObject(*world, before), nullptr);
    EXPECT_NE(resolveObject(*world, objectHandle(*world, 7)), nullptr);
    EXPECT_EQ(world->object_count, 0);
    EXPECT_EQ(world->camera_marker.present, 0);
    EXPECT_EQ(world->has_titan, 0);
    EXPECT_EQ(world->collect_capitals, 0);
    EXPECT_EQ(world->player_inside_stalag, 0);
    EXPECT_EQ(world->type_models[3].use_count, 0);
    EXPECT_EQ(world->missile_generations[2], 5u);  // missiles are not touched
}

TEST(World, ResetDrawsEachSlotsNumberFromTheRandomState) {
    auto world = std::make_unique<World>();
    RandomState random{{0x9E3779B97F4A7C15ull, 7, 11, 13}};
    RandomState copy = random;
    resetObjectSlots(*world, random);
    for (std::size_t slot = 0; slot < 3; ++slot) {
        const auto r = static_cast<std::uint32_t>(nextRandom(copy) & 0x7FFF);
        EXPECT_EQ(world->objects[slot].draw_random, static_cast<std::uint16_t>(static_cast<float>(r) * (1.0f / 32767.0f) * 100.0f));
    }
}

TEST(World, ResetReleasesWhatASlotOwns) {
    auto world = std::make_unique<World>();
    CountingAllocator allocator;
    world->allocator = &allocator;
    const std::vector<model_fixture::PartSpec> specs = {{"hull"}};
    const formats::ShpModel model = model_fixture::makeModel(specs);
    auto data = model_fixture::makeRenderData(specs, allocator, true);
    const std::size_t mesh_blocks = allocator.liveBlocks();
    world->objects[3].instance = *buildModelInstance(allocator, model, *data, {}, 0);
    world->objects[3].has_instance = 1;
    world->objects[3].guns = core::allocateArray<GunMount>(allocator, 2);
    world->objects[3].guns_count = 2;
    RandomState random{{1, 2, 3, 4}};
    resetObjectSlots(*world, random);
    EXPECT_EQ(allocator.liveBlocks(), mesh_blocks);
    resetObjectSlots(*world, random);
    EXPECT_EQ(allocator.bad_frees, 0);
}

TEST(World, MissileHandlesCompareGenerations) {
    auto world = std::make_unique<World>();
    const MissileHandle handle = missileHandle(*world, 4);
    EXPECT_EQ(resolveMissile(*world, handle), &world->missiles[4]);
    ++world->missile_generations[4];
    EXPECT_EQ(resolveMissile(*world, handle), nullptr);
    EXPECT_EQ(resolveMissile(*world, {0, 200}), nullptr);
    EXPECT_EQ(resolveObject(*world, {0, 400}), nullptr);
}

TEST(World, ShipTypeRowsStopAt988) {
    EXPECT_EQ(shipTypeRow(987), 987u);
    EXPECT_FALSE(shipTypeRow(988));
    EXPECT_FALSE(shipTypeRow(1001));
}

TEST(World, ReleasingBeamsTwiceFreesOnce) {
    CountingAllocator allocator;
    BeamBlocks beams;
    beams.allocator = &allocator;
    beams.blocks[0] = allocator.allocate(64, alignof(std::max_align_t));
    beams.sizes[0] = 64;
    beams.blocks[3] = allocator.allocate(32, alignof(std::max_align_t));
    beams.sizes[3] = 32;
    releaseBeams(beams);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(beams.blocks[3], nullptr);
    releaseBeams(beams);
    EXPECT_EQ(allocator.bad_frees, 0);
}

TEST(World, ObjectiveLines) {
    struct Case {
        const char* what;
        std::uint16_t mission;
        std::uint8_t variant;
        std::uint8_t row_present;
        std::uint64_t row;
        std::uint16_t kind;
        std::array<std::uint16_t, 9> present;
    };
    const Case cases[] = {
        {"mission 1", 1, 0, 1, 0, 2, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"mission 9 has all ten", 9, 0, 1, 8, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"mission 22 has none", 22, 0, 1, 21, 2, {}},
        {"mission 25's second part", 25, 1, 1, 35, 2, {1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"mission 25", 25, 0, 1, 24, 2, {1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"a second part elsewhere counts for nothing", 24, 1, 1, 23, 2, {1, 1, 1, 1, 1, 0, 0, 0, 0}},
        {"mission 0", 0, 0, 0, 0, 0, {}},
        {"mission 36", 36, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectiveLines out = missionObjectiveLines(c.mission, c.variant, nullptr);
        EXPECT_EQ(out.row_present, c.row_present);
        EXPECT_EQ(out.row, c.row);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.present, c.present);
    }
    EXPECT_EQ(objectiveLineIds(32)[0], 1033);
    EXPECT_EQ(objectiveLineIds(21).size(), 0u);
    EXPECT_EQ(objectiveLineIds(36).size(), 0u);
    ObjectiveTexts texts;
    texts.lines[2] = "Guard the convoy";
    texts.lines[9] = "Come home";
    const ObjectiveLines overridden = missionObjectiveLines(0, 0, &texts);
    EXPECT_EQ(overridden.kind, 2);
    EXPECT_EQ(overridden.override_texts, &texts);
    EXPECT_EQ(overridden.present, (std::array<std::uint16_t, 9>{0, 1, 0, 0, 0, 0, 0, 0, 1}));
}
