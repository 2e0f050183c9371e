// Finding a pipeline by its key, against a std::unordered_map lookup of a 64-bit key: the frame
// presenter looks one up for every batch it draws. Aim: within twice the plain lookup.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/kelvane/gpu/gpu_pipelines.h"

namespace {

// The 75 standard keys and as many variants' keys, so the map holds what a run holds.
std::vector<engine::PipelineKey> keys() {
    std::vector<engine::PipelineKey> all;
    for (const engine::PipelineKey& k : engine::standardPipelineKeys(true)) {
        all.push_back(k);
        engine::PipelineKey variant = k;
        variant.variant = 1 + std::uint16_t(all.size() % 7);
        all.push_back(variant);
    }
    return all;
}

void BM_FindPipeline(benchmark::State& state) {
    const auto all = keys();
    engine::PipelineMap map;
    for (std::size_t i = 0; i < all.size(); ++i)
        map[all[i]] = reinterpret_cast<platform::gpu::GraphicsPipeline*>(std::uintptr_t(i + 1));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::findPipeline(map, all[i]));
        if (++i == all.size()) i = 0;
    }
}
BENCHMARK(BM_FindPipeline);

void BM_UnorderedMapOf64BitKeys(benchmark::State& state) {
    const auto all = keys();
    std::vector<std::uint64_t> words;
    std::unordered_map<std::uint64_t, std::uintptr_t> map;
    for (std::size_t i = 0; i < all.size(); ++i) {
        words.push_back(all[i].packed());
        map[words.back()] = i + 1;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto found = map.find(words[i]);
        benchmark::DoNotOptimize(found == map.end() ? 0 : found->second);
        if (++i == words.size()) i = 0;
    }
}
BENCHMARK(BM_UnorderedMapOf64BitKeys);

}  // namespace

BENCHMARK_MAIN();
