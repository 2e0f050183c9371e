// What a start with unchanged mods pays per shader stage: a cache hit (digest, one read, one
// XXH3 pass) against a compile, on a source about the size of the engine's device shader.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "shader_compiler/shader_cache.h"

namespace sc = shader_compiler;

namespace {

std::string deviceSizedSource() {
    std::string text =
        "#version 450\nlayout(location = 0) in vec2 uv;\nlayout(location = 0) out vec4 color;\n";
    int n = 0;
    while (text.size() < 46000) {
        text += fmt::format(
            "vec4 f{0}(vec4 x) {{ return x * {0}.5 + vec4(sin(x.x), cos(x.y), x.z * x.w, 1.0); }}\n", n);
        ++n;
    }
    text += "void main() { vec4 c = vec4(uv, 0.0, 1.0);\n";
    for (int i = 0; i < n; i += 16) text += fmt::format("  c = f{}(c);\n", i);
    text += "  color = c; }\n";
    return text;
}

struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / fmt::format("obr_shader_bench_{}", ::getpid());
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() { std::filesystem::remove_all(path); }
};

void compileOnce(benchmark::State& state, bool cached) {
    Folder folder;
    const std::string source = deviceSizedSource();
    const sc::ShaderPiece piece{"device.glsl", source, 1};
    const sc::ShaderCache cache{folder.path, cached};
    for (auto _ : state) {
        auto r = sc::compileShader(cache, "device.glsl fragment", sc::obrynth, sc::fragment, {&piece, 1},
                                   "#define FRAGMENT\n");
        if (!r || !r->compiled) state.SkipWithError("the source doesn't compile");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}

void BM_ShaderCacheHit(benchmark::State& state) { compileOnce(state, true); }
void BM_ShaderCompile(benchmark::State& state) { compileOnce(state, false); }

}  // namespace

BENCHMARK(BM_ShaderCacheHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShaderCompile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
