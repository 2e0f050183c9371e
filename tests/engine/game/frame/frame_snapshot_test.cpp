#include "engine/game/frame/frame_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define OBR_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define OBR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define OBR_POISON(p, n) std::memset(static_cast<void*>(p), 0xCD, n)
#define OBR_UNPOISON(p, n) (void)0
#endif

namespace engine {
namespace {

using frame_test::SharedMesh;

struct Live {
    test_support::CountingAllocator allocator;
    std::unique_ptr<World> world = frame_test::emptyWorld();
    GameClock clock;
    EffectSystem effects;
    SimContext context;
    Live() {
        context.world = world.get();
        context.clock = &clock;
        context.effects = &effects;
    }
    ~Live() {
        for (GameObject& o : world->objects) releaseModelInstance(o.instance, allocator);
    }
};

bool inside(const void* p, const void* block, std::size_t size) {
    auto* b = static_cast<const std::uint8_t*>(block);
    auto* q = static_cast<const std::uint8_t*>(p);
    return q >= b && q < b + size;
}

TEST(FrameSnapshot, TheCopyIsDrawnWithoutTouchingTheLiveWorld) {
    Live live;
    SharedMesh mesh(live.allocator);
    GameObject& ship = frame_test::placeObject(*live.world, live.allocator, mesh, 0, vec3(0, 0, 100), 3);
    ship.component_count = 1;
    ship.components[0] = &ship.instance.nodes[2];
    live.world->object_count = 1;
    live.world->hook_gate = reinterpret_cast<HookGate*>(&live);  // anything: the copy must not keep it
    FrameSnapshot snapshot(core::heapAllocator());
    Result<World*> frame = snapshotWorldForFrame(snapshot, live.context, {});
    ASSERT_TRUE(frame);
    World& copy = **frame;
    EXPECT_EQ(copy.hook_gate, nullptr);
    EXPECT_EQ(copy.objects[0].components[0], &copy.objects[0].instance.nodes[2]);

    // The live world goes: its instance is freed and the World's block is overwritten.
    const ModelNode* live_nodes = ship.instance.nodes.items;
    const std::size_t live_node_bytes = ship.instance.nodes.count * sizeof(ModelNode);
    releaseModelInstance(ship.instance, live.allocator);
    OBR_POISON(live.world.get(), sizeof(World));

    frame_test::Frame f;
    f.parameters.world = &copy;
    ASSERT_TRUE(f.build());
    ASSERT_EQ(f.list.layers[1].length, 3u);
    for (const DrawRef& ref : f.list.layers[1]) {
        EXPECT_FALSE(inside(ref.item, live.world.get(), sizeof(World)));
        EXPECT_FALSE(inside(ref.item, live_nodes, live_node_bytes));
        EXPECT_TRUE(inside(ref.item, copy.objects[0].instance.nodes.items, live_node_bytes));
    }
    OBR_UNPOISON(live.world.get(), sizeof(World));
    *live.world = World{};
    deinitMesh(mesh.mesh, live.allocator);
}

TEST(FrameSnapshot, WithoutAFractionThePosesAreTheTicks) {
    Live live;
    SharedMesh mesh(live.allocator);
    GameObject& ship = frame_test::placeObject(*live.world, live.allocator, mesh, 0, vec3(0, 0, 100), 1);
    ship.previous.position = vec3(0, 0, 0);
    ship.current.position = vec3(40, 0, 0);
    ship.drawn.position = vec3(7, 7, 7);  // as the last tick left it
    ship.pose_flags = 0x2;
    live.world->object_count = 1;
    FrameSnapshot snapshot(core::heapAllocator());
    ASSERT_TRUE(snapshotWorldForFrame(snapshot, live.context, {0.5f, 0, 0}));
    EXPECT_EQ(snapshot.world->objects[0].drawn.position, vec3(7, 7, 7));
    // With a fraction the copy is blended again; the live world keeps its pose.
    ASSERT_TRUE(snapshotWorldForFrame(snapshot, live.context, {0.5f, 0.5f, 0}));
    EXPECT_NE(snapshot.world->objects[0].drawn.position, vec3(7, 7, 7));
    EXPECT_EQ(ship.drawn.position, vec3(7, 7, 7));
    // An object flagged 0x200000 is copied but not blended again.
    ship.flags = 0x200000;
    ASSERT_TRUE(snapshotWorldForFrame(snapshot, live.context, {0.5f, 0.5f, 0}));
    EXPECT_EQ(snapshot.world->objects[0].drawn.position, vec3(7, 7, 7));
    deinitMesh(mesh.mesh, live.allocator);
}

TEST(FrameSnapshot, LightSlotsFollowTheirSources) {
    std::array<LightSlot, light_slot_count> slots{};
    std::vector<LightSource> sources(65);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        sources[i].key = 100 + i;
        sources[i].stamp = 1;
        sources[i].frame.position = vec3(static_cast<float>(i), 0, 0);
    }
    matchLightSlots(slots, sources);
    for (std::size_t i = 0; i < light_slot_count; ++i) {
        EXPECT_EQ(slots[i].key, 100 + i);
        EXPECT_EQ(slots[i].fresh, 1);
    }  // the 65th is not in the frame

    // Next frame: a source gone frees its slot at the frame's end, a new stamp keeps the slot, and
    // a newcomer finds no free slot until the next frame.
    sources.erase(sources.begin() + 3);
    sources[0].stamp = 9;
    sources.resize(63);
    sources.push_back({900, 1, 0, {}});
    matchLightSlots(slots, sources);
    EXPECT_EQ(slots[0].key, 100u);
    EXPECT_EQ(slots[0].stamp, 9u);
    EXPECT_EQ(slots[3].used, 0);
    matchLightSlots(slots, sources);
    EXPECT_EQ(slots[3].key, 900u);
    std::size_t used = 0;
    for (const LightSlot& slot : slots) used += slot.used;
    EXPECT_EQ(used, 64u);
}

TEST(FrameSnapshot, TheEffectsLiveLightsAreItsSources) {
    Live live;
    live.effects.lit_effects[4].lights[1] = {77, 3, 1, {vec3(5, 6, 7), {}}, 1};
    live.effects.lit_effects[6].lights[0] = {78, 3, 0, {}, 0};  // not live
    FrameSnapshot snapshot(core::heapAllocator());
    ASSERT_TRUE(snapshotWorldForFrame(snapshot, live.context, {}));
    EXPECT_EQ(snapshot.light_slots[0].key, 77u);
    EXPECT_EQ(snapshot.light_slots[0].position, vec3(5, 6, 7));
    EXPECT_EQ(snapshot.light_slots[1].used, 0);
}

TEST(FrameSnapshot, ARefusingArenaIsOutOfMemory) {
    Live live;
    SharedMesh mesh(live.allocator);
    frame_test::placeObject(*live.world, live.allocator, mesh, 0, vec3(0, 0, 100), 1);
    test_support::CountingAllocator refusing;
    refusing.fail_at = 0;
    FrameSnapshot snapshot(refusing);
    EXPECT_EQ(snapshotWorldForFrame(snapshot, live.context, {}).error(), Error::OutOfMemory);
    deinitMesh(mesh.mesh, live.allocator);
}

}  // namespace
}  // namespace engine
