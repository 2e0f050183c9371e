// The frame's snapshot of a full world: 400 ships with 20-node instances, 200 missiles in flight
// with instances of their own and full effect tables. Aim: under 2 ms on one core, and nothing
// taken from the run's allocator once the snapshot's arena has grown.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/game/frame/frame_snapshot.h"
#include "model_fixture.h"

using namespace engine;

namespace {

// Counts what reaches the run's allocator.
struct CountingHeap final : core::Allocator {
    std::uint64_t allocations = 0;
    void* allocate(std::size_t size, std::size_t align) override {
        ++allocations;
        return core::heapAllocator().allocate(size, align);
    }
    void release(void* block, std::size_t size, std::size_t align) override {
        core::heapAllocator().release(block, size, align);
    }
};

struct FullWorld {
    std::vector<model_fixture::PartSpec> specs;
    formats::ShpModel model;
    std::unique_ptr<ModelRenderData> data;
    std::unique_ptr<World> world = std::make_unique<World>();
    std::unique_ptr<EffectSystem> effects = std::make_unique<EffectSystem>();
    GameClock clock;
    SimContext context;

    FullWorld() {
        for (int i = 0; i < 20; ++i)
            specs.push_back({"part", i == 0 ? -1 : (i - 1) / 2, float(i), float(-i), float(2 * i), 1});
        model = model_fixture::makeModel(specs);
        data = model_fixture::makeRenderData(specs, core::heapAllocator());
        world->object_count = object_slot_count;
        for (std::size_t slot = 0; slot < object_slot_count; ++slot) {
            GameObject& object = world->objects[slot];
            object.instance = *buildModelInstance(core::heapAllocator(), model, *data, {}, 0);
            object.has_instance = 1;
            object.component_count = 4;
            for (int c = 0; c < 4; ++c) object.components[c] = &object.instance.nodes[c * 3];
        }
        for (std::size_t slot = 0; slot < missile_slot_count; ++slot) {
            MissileSlot& missile = world->missiles[slot];
            missile.live = 1;
            missile.object.instance = *buildModelInstance(core::heapAllocator(), model, *data, {}, 0);
            missile.object.has_instance = 1;
        }
        for (auto& particle : effects->particles) particle.live = 1;
        for (std::size_t r = 0; r < effects->lit_effects.size(); ++r)
            for (std::size_t w = 0; w < 2; ++w) effects->lit_effects[r].lights[w] = {std::uint32_t(r * 2 + w + 1), 1, 0, {}, 1};
        context.world = world.get();
        context.clock = &clock;
        context.effects = effects.get();
    }
    ~FullWorld() {
        for (GameObject& object : world->objects) releaseModelInstance(object.instance, core::heapAllocator());
        for (MissileSlot& missile : world->missiles) releaseModelInstance(missile.object.instance, core::heapAllocator());
    }
};

void SnapshotOfAFullWorld(benchmark::State& state) {
    FullWorld full;
    CountingHeap heap;
    FrameSnapshot snapshot(heap);
    // Two frames to grow the arena to what a frame needs.
    for (int i = 0; i < 2; ++i) benchmark::DoNotOptimize(snapshotWorldForFrame(snapshot, full.context, {}));
    const std::uint64_t grown = heap.allocations;
    for (auto _ : state) {
        Result<World*> frame = snapshotWorldForFrame(snapshot, full.context, {});
        benchmark::DoNotOptimize(frame);
    }
    state.counters["allocations_after_growing"] = static_cast<double>(heap.allocations - grown);
    state.counters["arena_mib"] = static_cast<double>(snapshot.arena.capacity()) / (1 << 20);
    if (heap.allocations != grown) state.SkipWithError("the snapshot allocated after its arena had grown");
}
BENCHMARK(SnapshotOfAFullWorld)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
