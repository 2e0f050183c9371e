// Building a ship's meshes: a 20-part model, three levels of detail per part, 30,000 textured
// faces in all, their textures already stored in the material manager (target: under 5 ms on
// one core).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <memory>

#include "engine/game/gameobj/model_meshes.h"

namespace {

template <typename Record>
void put(Record& r, std::size_t at, float v) {
    std::memcpy(r.bytes.data() + at, &v, 4);
}
template <typename Record>
void putU32(Record& r, std::size_t at, std::uint32_t v) {
    std::memcpy(r.bytes.data() + at, &v, 4);
}

// A strip of quads: `faces` triangles over a grid two vertices high, in runs of four materials.
formats::ModelLod stripLod(std::size_t faces, float distance) {
    formats::ModelLod lod;
    lod.distance = distance;
    const std::size_t columns = faces / 2 + 1;
    for (std::size_t c = 0; c < columns; ++c)
        for (int row = 0; row < 2; ++row) {
            formats::ShpVertex v;
            put(v, 0, static_cast<float>(c)), put(v, 4, static_cast<float>(row)), put(v, 20, 1.0f);
            lod.vertices.push_back(v);
        }
    for (std::size_t f = 0; f < faces; ++f) {
        formats::ShpFace face;
        const auto c = static_cast<std::uint32_t>(f / 2);
        const std::uint32_t corners[2][3] = {{2 * c, 2 * c + 1, 2 * c + 2}, {2 * c + 1, 2 * c + 3, 2 * c + 2}};
        putU32(face, 0, static_cast<std::uint32_t>(f * 4 / faces));  // four material runs
        putU32(face, 4, 3);
        for (int k = 0; k < 3; ++k) putU32(face, 12 + 4 * static_cast<std::size_t>(k), corners[f % 2][k]);
        put(face, 56, 1.0f);
        lod.faces.push_back(face);
    }
    lod.materials.resize(4);
    for (std::size_t m = 0; m < 4; ++m) lod.materials[m].bytes[0] = static_cast<std::uint8_t>('a' + m);
    return lod;
}

formats::ShpModel benchModel() {
    formats::ShpModel model;
    model.parts.resize(20);
    // 1,500 faces a part: 1,000, 350 and 150 by level.
    for (formats::ModelPart& part : model.parts) part.lods = {stripLod(1000, 500), stripLod(350, 2000), stripLod(150, 8000)};
    return model;
}

void buildRepeatedly(benchmark::State& state) {
    const formats::ShpModel model = benchModel();
    engine::MaterialManager manager;
    manager.look_in_mods = false;
    for (const char* name : {"a", "b", "c", "d"}) manager.textures.emplace(name, std::make_unique<engine::TextureImage>());
    for (auto _ : state) {
        auto data = engine::buildModelMeshes(core::heapAllocator(), &manager, model, {});
        if (!data || (*data)->parts[19].meshes[0].polygons.count != 1000) {
            state.SkipWithError("the model did not build");
            return;
        }
        benchmark::DoNotOptimize(data);
    }
}

// As a mission's set-up builds its models: into a heap that keeps the pages it was given.
void BM_BuildModelMeshes(benchmark::State& state) {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    buildRepeatedly(state);
}

// With the C library's default heap, which hands its top pages back to the system when the last
// iteration's meshes are freed; the next build then faults the same 3 MB in again, which costs
// far more than the building itself where page faults are dear (a virtual machine).
void BM_BuildModelMeshesReturningPages(benchmark::State& state) {
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    buildRepeatedly(state);
}

BENCHMARK(BM_BuildModelMeshesReturningPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildModelMeshes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
