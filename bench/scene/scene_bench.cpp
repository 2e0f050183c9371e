// The game's own pipeline on a busy frame: geometry emission and mesh node drawing of 250 nodes of
// 400 vertices under one directional and three point lights, into a presenter that only counts.
// Aim: under 5 ms a frame on one core.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/kelvane/drawer/scene_drawer.h"
#include "engine/kelvane/scene/mesh_emit.h"

using namespace engine;

namespace {

// The frame arena: one block handed out in order and reset as a whole each frame.
class BumpArena final : public core::Allocator {
public:
    explicit BumpArena(std::size_t size) : block_(new std::byte[size]), size_(size) {}
    void* allocate(std::size_t size, std::size_t align) override {
        const std::size_t at = (used_ + align - 1) & ~(align - 1);
        if (at + size > size_) return nullptr;
        used_ = at + size;
        return block_.get() + at;
    }
    void release(void*, std::size_t, std::size_t) override {}
    void reset() { used_ = 0; }

private:
    std::unique_ptr<std::byte[]> block_;
    std::size_t size_;
    std::size_t used_ = 0;
};

class CountingPresenter final : public FramePresenter {
public:
    std::uint64_t draws = 0, vertices = 0;
    Result<void> beginFrame() override { return {}; }
    Result<void> presentFrame() override { return {}; }
    Result<void> drawIndexedPrimitives(const DrawState&, std::uint8_t, std::span<const ScreenVertex> v,
                                       std::span<const std::uint16_t>) override {
        ++draws;
        vertices += v.size();
        return {};
    }
    Result<void> drawBehind() override { return {}; }
};

// A 20 by 20 grid of vertices facing the eye, in quads.
Mesh gridMesh() {
    std::vector<Vec3> positions;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) positions.push_back(vec3(static_cast<float>(x) - 9.5f, static_cast<float>(y) - 9.5f, 0));
    std::vector<std::array<std::uint16_t, 4>> quads;
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 19; ++x) {
            const auto at = [](int cx, int cy) { return static_cast<std::uint16_t>(cy * 20 + cx); };
            quads.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    MaterialSettings settings;
    settings.bytes[4] = 1;  // lit
    Mesh mesh = *buildMeshFromArrays(core::heapAllocator(), positions, quads, {}, settings, nullptr);
    for (Vec3& n : mesh.normals) n = vec3(0, 0, -1);
    mesh.radius = 14;
    return mesh;
}

void BM_EmitAndDrawNodes(benchmark::State& state) {
    Mesh mesh = gridMesh();
    LodLevel level{&mesh, 1e9f};
    std::vector<NodeDrawRecord> nodes(250);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        NodeDrawRecord& node = nodes[i];
        node.lods = {&level, 1};
        node.radius = 14;
        node.flags = node_flag::lit;
        node.ambient = {0.1f, 0.1f, 0.1f};
        node.position = vec3(static_cast<float>(i % 25) * 40 - 500, static_cast<float>(i / 25) * 40 - 200, 1200);
    }
    std::vector<SceneLight> lights(4);
    lights[0].kind = SceneLightKind::directional;
    lights[0].intensity = 1;
    lights[0].colour = {1, 1, 0.8f};
    lights[0].direction = vec3(0.3f, -0.4f, -1);
    for (int p = 1; p < 4; ++p) {
        lights[p].kind = SceneLightKind::point;
        lights[p].intensity = 1;
        lights[p].colour = {0.5f, 0.5f, 1};
        lights[p].reach = 600;
        lights[p].position = vec3(static_cast<float>(p) * 200 - 400, 0, 1150);
    }
    SceneView view;
    view.width = 1280;
    view.height = 960;
    view.scale = {640, 640};
    view.centre = {640, 480};
    view.slopes = {-1, -0.75f, 1, 0.75f};
    view.clip_rect = {0, 0, 1280, 960};
    view.near = 1;
    const float s = 0.70710677f;
    view.side_planes = {Plane4{-s, 0, -s, 0}, Plane4{s, 0, -s, 0}, Plane4{0, -0.8f, -0.6f, 0}, Plane4{0, 0.8f, -0.6f, 0}};
    BumpArena arena(64u << 20);
    CountingPresenter presenter;
    SceneDrawer drawer(core::heapAllocator(), presenter);
    (void)drawer.beginView(view);
    for (auto _ : state) {
        arena.reset();
        VertexBudget budget{0, 0, ~std::uint64_t{0}};
        ItemList items{&arena, {}};
        for (NodeDrawRecord& node : nodes) {
            PreparedMesh prepared;
            auto present = emitModelGeometry(arena, view, node, lights, budget, prepared);
            if (present && *present) (void)drawer.drawMeshNode(prepared, 1, items);
        }
        benchmark::DoNotOptimize(presenter.vertices);
    }
    state.counters["draws"] = static_cast<double>(presenter.draws) / static_cast<double>(state.iterations());
    deinitMesh(mesh, core::heapAllocator());
}
BENCHMARK(BM_EmitAndDrawNodes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
