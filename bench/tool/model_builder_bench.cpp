// Building a model from a synthetic 200,000-triangle OBJ body against reading it: the building
// (smooth normals, vertex sharing, the tree of boxes) should stay within twice the reading.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "tool/model_builder.h"

namespace {

// A grid of 317 × 317 positions with normals and texture coordinates: 2 triangles per cell,
// 200,000 triangles in all, every inner position shared by six of them.
const std::string& bodyText() {
    static const std::string text = [] {
        constexpr int side = 317, triangles = 200000;
        std::string t = "o hull\n";
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                t += fmt::format("v {} {} {}\nvt {} {}\n", x * 0.5f, y * 0.25f, (x * y % 7) * 0.125f, x / 316.0f, y / 316.0f);
            }
        }
        t += "vn 0 0 1\nusemtl hull_1\n";
        int made = 0;
        for (int y = 0; y + 1 < side && made < triangles; ++y) {
            for (int x = 0; x + 1 < side && made < triangles; ++x) {
                const int a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
                t += fmt::format("f {0}/{0}/1 {1}/{1}/1 {2}/{2}/1\n", a, b, d);
                t += fmt::format("f {0}/{0} {1}/{1} {2}/{2}\n", a, d, c);
                made += 2;
            }
        }
        return t;
    }();
    return text;
}

void BM_ReadObj(benchmark::State& state) {
    const std::string& text = bodyText();
    for (auto _ : state) {
        Result<tool::ModelSource> source = tool::readObjModel(text);
        benchmark::DoNotOptimize(source);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadObj)->Unit(benchmark::kMillisecond);

void BM_ReadObjAndBuild(benchmark::State& state) {
    const std::string& text = bodyText();
    for (auto _ : state) {
        Result<tool::ModelSource> source = tool::readObjModel(text);
        Result<formats::ShpModel> model = tool::buildShpModel(*source, {});
        benchmark::DoNotOptimize(model);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadObjAndBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
