// BC7 and BC5 compression of a 1024x1024 picture: megapixels a second on one thread and on the
// whole worker pool, and the PSNR of the decoded picture against the source.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>

#include "../../tests/engine/kelvane/kvtexture/bc_decoder.h"
#include "engine/kelvane/kvtexture/compression_jobs.h"
#include "engine/kelvane/kvtexture/worker_pool.h"

namespace {

using engine::CompressionKind;
using engine::TextureLevel;

constexpr std::uint32_t side = 1024;

// A picture with what textures hold: smooth shading, fine noise, hard edges and flat panels, and a
// translucent corner.
const TextureLevel& picture() {
    static const TextureLevel level = [] {
        TextureLevel l;
        l.width = l.height = side;
        l.pixels.resize(std::size_t{side} * side * 4);
        std::mt19937 random(1);
        for (std::uint32_t y = 0; y < side; ++y) {
            for (std::uint32_t x = 0; x < side; ++x) {
                const double fx = x / double(side), fy = y / double(side);
                const bool panel = ((x / 96) + (y / 80)) % 5 == 0;
                const double shade = 0.5 + 0.5 * std::sin(fx * 9.0 + std::cos(fy * 7.0) * 2.0);
                const double noise = (random() % 21) - 10.0;
                std::uint8_t* p = &l.pixels[(std::size_t{y} * side + x) * 4];
                const double r = panel ? 60 : 40 + 180 * shade + noise;
                const double g = panel ? 62 : 70 + 120 * fy + noise * 0.7;
                const double b = panel ? 66 : 200 - 150 * fx * shade + noise;
                p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
                p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
                p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
                p[3] = (x > 768 && y > 768) ? static_cast<std::uint8_t>(128 + 127 * std::sin(fx * 40) * std::cos(fy * 30)) : 255;
            }
        }
        return l;
    }();
    return level;
}

double psnr(const TextureLevel& source, const TextureLevel& compressed, bool bc5) {
    const std::uint32_t across = side / 4;
    double sum = 0;
    std::uint64_t count = 0;
    for (std::uint32_t by = 0; by < side / 4; ++by) {
        for (std::uint32_t bx = 0; bx < across; ++bx) {
            const std::uint8_t* block = compressed.pixels.data() + (std::size_t{by} * across + bx) * 16;
            std::uint8_t decoded[16][4] = {};
            if (bc5) {
                const auto r = bc_test::decodeBc4(block), g = bc_test::decodeBc4(block + 8);
                for (int i = 0; i < 16; ++i) decoded[i][0] = r[i], decoded[i][1] = g[i];
            } else {
                const auto d = bc_test::decodeBc7(block);
                std::memcpy(decoded, d.pixels, sizeof decoded);
            }
            for (int i = 0; i < 16; ++i) {
                const std::uint8_t* s = &source.pixels[((std::size_t{by} * 4 + i / 4) * side + bx * 4 + i % 4) * 4];
                for (int c = 0; c < (bc5 ? 2 : 4); ++c) {
                    const double d = double(decoded[i][c]) - s[c];
                    sum += d * d;
                    ++count;
                }
            }
        }
    }
    const double mse = sum / double(count);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void compress(benchmark::State& state, CompressionKind kind, bool all_threads) {
    static engine::WorkerPool alone(0);
    engine::WorkerPool& pool = all_threads ? engine::WorkerPool::shared() : alone;
    const TextureLevel& source = picture();
    TextureLevel result;
    timespec cpu_start{}, cpu_end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_start);
    for (auto _ : state) {
        auto r = engine::compressTextureOnPool(pool, source, kind);
        if (!r) {
            state.SkipWithError("compression failed");
            return;
        }
        result = std::move(*r);
        benchmark::DoNotOptimize(result.pixels.data());
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_end);
    // Processor time of every thread per megapixel: equal on one thread and on all when the
    // bands add no work, so that on an idle machine the speed-up is the thread count.
    const double cpu_seconds = double(cpu_end.tv_sec - cpu_start.tv_sec) + 1e-9 * double(cpu_end.tv_nsec - cpu_start.tv_nsec);
    state.counters["cpu_ms/MPix"] = 1000.0 * cpu_seconds / (double(state.iterations()) * side * side / 1e6);
    state.counters["MPix/s"] = benchmark::Counter(side * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = all_threads ? pool.parallelism() : 1;
    state.counters["PSNR"] = psnr(source, result, kind == CompressionKind::two_channel);
}

void bc7OneThread(benchmark::State& s) { compress(s, CompressionKind::colour, false); }
void bc7AllThreads(benchmark::State& s) { compress(s, CompressionKind::colour, true); }
void bc7MaterialOneThread(benchmark::State& s) { compress(s, CompressionKind::material, false); }
void bc5OneThread(benchmark::State& s) { compress(s, CompressionKind::two_channel, false); }
void bc5AllThreads(benchmark::State& s) { compress(s, CompressionKind::two_channel, true); }

BENCHMARK(bc7OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bc7AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bc7MaterialOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bc5OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bc5AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
