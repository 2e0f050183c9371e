// One frame's pose blending and node transforms for a full world: 400 objects, each with a
// 20-node instance whose nodes moved this step. Aim: well under 0.5 ms (5% of a tick) on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/object_poses.h"
#include "model_fixture.h"

using namespace engine;

namespace {

struct FullWorld {
    std::vector<model_fixture::PartSpec> specs;
    formats::ShpModel model;
    std::unique_ptr<ModelRenderData> data;
    std::unique_ptr<World> world = std::make_unique<World>();

    FullWorld() {
        for (int i = 0; i < 20; ++i)
            specs.push_back({"part", i == 0 ? -1 : (i - 1) / 2, float(i), float(-i), float(2 * i), 1});
        model = model_fixture::makeModel(specs);
        data = model_fixture::makeRenderData(specs, core::heapAllocator());
        for (std::size_t slot = 0; slot < object_slot_count; ++slot) {
            GameObject& object = world->objects[slot];
            object.instance = *buildModelInstance(core::heapAllocator(), model, *data, {}, 0);
            object.has_instance = 1;
            object.previous.position = vec3(float(slot), 0, 0);
            object.current.position = vec3(float(slot) + 4, 1, 0);
            object.current.axes = matrixFromAngles(0.01f, 0.02f, 0.03f);
            for (std::uint64_t k = 0; k < 20; ++k) {
                ModelNode& node = object.instance.nodes[k];
                node.aim_angles = vec3(0.1f, 0.2f, 0.0f);
                animateModelNode(object.instance, k, 0);
                node.previous_transform = node.transform;
                node.aim_angles = vec3(0.15f, 0.25f, 0.05f);
                resetNodeTransform(object.instance, k);
                node.blend_by_angles = k % 2;
            }
        }
    }
    ~FullWorld() {
        for (GameObject& object : world->objects) releaseModelInstance(object.instance, core::heapAllocator());
    }
};

void PoseBlendingAndNodeTransforms(benchmark::State& state) {
    FullWorld full;
    float phase = 0.25f;
    for (auto _ : state) {
        for (GameObject& object : full.world->objects) {
            object.pose_flags = 0x2;
            for (ModelNode& node : object.instance.nodes) node.moved_for_draw = 1;
            syncObjectPose(object, phase);
        }
        phase = phase == 0.25f ? 0.5f : 0.25f;
        benchmark::DoNotOptimize(full.world->objects[399].instance.nodes[19].world_position);
    }
}
BENCHMARK(PoseBlendingAndNodeTransforms)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
