// The frame presenter's queue: 20,000 textured quads alternating two pictures of one texture
// array, then the next frame's start. The target is under 1 ms on one core, and the quads make
// one batch. Runs on a headless device (Mesa's software Vulkan where there is no GPU).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/kelvane/presenter/gpu_presenter.h"
#include "platform/gpu/gpu.h"

namespace {

namespace gpu = platform::gpu;

engine::DrawTexture picture(std::uint8_t red) {
    engine::DrawTexture t;
    engine::TextureLevel level;
    level.width = level.height = 16;
    level.format = engine::TextureFormat::rgba8;
    level.pixels.assign(16 * 16 * 4, red);
    t.levels.push_back(std::move(level));
    return t;
}

void BM_QueueTexturedQuads(benchmark::State& state) {
    auto device = gpu::createDevice({});
    if (!device) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        engine::Gpu g;
        g.device = *device;
        engine::GpuPresenter presenter(g, [] { return std::pair<std::uint32_t, std::uint32_t>{1280, 720}; });
        engine::DrawTexture a = picture(10), b = picture(200);
        engine::DrawState state_a, state_b;
        state_a.texture = &a;
        state_b.texture = &b;
        for (engine::DrawState* s : {&state_a, &state_b}) {
            s->blended = true;
            s->source_blend = 5;
            s->destination_blend = 6;
        }
        std::vector<engine::ScreenVertex> quad(4);
        for (auto& v : quad) v.light_mask = 0xFFFFFFFFu;
        std::size_t batches = 0;
        for (auto _ : state) {
            for (int i = 0; i < 20000; ++i)
                (void)presenter.drawIndexedPrimitives(i % 2 ? state_b : state_a, engine::primitive_quad, quad, {});
            batches = g.frame.batches.size();
            (void)presenter.beginFrame();
        }
        state.counters["batches"] = double(batches);
        g.pending_uploads.clear();
        a.gpu_copy.reset();
        b.gpu_copy.reset();
        g.released = true;
        for (engine::TextureArray& array : g.texture_arrays) gpu::releaseTexture(g.device, array.colour);
    }
    gpu::destroyDevice(*device);
}
BENCHMARK(BM_QueueTexturedQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
