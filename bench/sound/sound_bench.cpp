// The software mixer against OpenAL Soft's loopback rendering: 32 positioned voices (half 16-bit
// PCM, half IMA ADPCM, moving) for 10 seconds of 44,100 Hz stereo. Prints each backend's
// real-time factor and the mixer's over OpenAL Soft's; the aim is a ratio of at least 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/bytes.h"
#include "engine/sound/mixer.h"
#include "engine/sound/openal_backend.h"
#include "support/wave_image.h"

namespace {

constexpr std::uint32_t rate = 44100;
constexpr std::size_t seconds = 10;
constexpr int voices = 32;

// A second of a tone at 22,050 Hz.
core::Bytes pcmTone(int n) {
    core::ByteWriter w;
    for (int i = 0; i < 22050; ++i) w.i16(static_cast<std::int16_t>(8000 * std::sin(0.01 * (n + 3) * i)));
    return test_support::waveImage(1, 1, 22050, 2, 16, w.take());
}

core::Bytes adpcmNoise(int n) {
    core::ByteWriter w;
    const int blocks = 22050 / 1017 + 1;
    std::uint32_t x = 12345u + static_cast<std::uint32_t>(n);
    for (int b = 0; b < blocks; ++b) {
        w.i16(0);
        w.u8(30);
        w.u8(0);
        for (int i = 0; i < 508; ++i) {
            x = x * 1664525u + 1013904223u;
            w.u8(static_cast<std::uint8_t>(x >> 24));
        }
    }
    return test_support::waveImage(17, 1, 22050, 512, 4, w.take(), 1017);
}

const std::vector<core::Bytes>& samples() {
    static const std::vector<core::Bytes> s = [] {
        std::vector<core::Bytes> out;
        for (int i = 0; i < voices; ++i) out.push_back(i % 2 ? adpcmNoise(i) : pcmTone(i));
        return out;
    }();
    return s;
}

void startVoices(engine::SoundBackend& b) {
    for (int i = 0; i < voices; ++i) {
        const auto v = b.claimVoice3d();
        b.loadVoice3d(*v, samples()[static_cast<std::size_t>(i)]);
        const float a = static_cast<float>(i) * 0.7f;
        b.setVoice3dDistances(*v, 1000, 1);
        b.setVoice3dPosition(*v, {3 * std::cos(a), 0.5f, 3 * std::sin(a)});
        b.setVoice3dVelocity(*v, {0.01f * std::sin(a), 0, 0.02f});
        b.setVoice3dLoops(*v, 0);
        b.playVoice3d(*v);
    }
}

template <typename Render>
double realTimeFactor(Render render) {
    std::vector<float> chunk(512 * 2);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t done = 0; done < seconds * rate; done += 512) render(chunk.data(), 512);
    benchmark::DoNotOptimize(chunk.data());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(seconds) / wall;
}

double mixerFactor() {
    auto mixer = std::make_unique<engine::SoftwareMixer>(rate);
    startVoices(*mixer);
    return realTimeFactor([&](float* out, std::size_t n) {
        std::fill(out, out + 2 * n, 0.0f);
        mixer->render(out, n);
    });
}

double openalFactor() {
    engine::OpenalSettings s;
    s.hrtf = engine::HrtfChoice::off;
    auto b = engine::OpenalBackend::start(s);
    if (!b) return 0;
    startVoices(**b);
    return realTimeFactor([&](float* out, std::size_t n) { (*b)->render(out, n); });
}

double last_mixer = 0, last_openal = 0;

void BM_MixerTenSeconds(benchmark::State& state) {
    for (auto _ : state) last_mixer = mixerFactor();
    state.counters["realtime_factor"] = last_mixer;
}

void BM_OpenalTenSeconds(benchmark::State& state) {
    for (auto _ : state) last_openal = openalFactor();
    state.counters["realtime_factor"] = last_openal;
}

BENCHMARK(BM_MixerTenSeconds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenalTenSeconds)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (last_mixer > 0 && last_openal > 0) {
        std::printf("software mixer: %.1f x real time; OpenAL Soft: %.1f x real time; mixer / OpenAL Soft: %.2f\n",
                    last_mixer, last_openal, last_mixer / last_openal);
    }
    return 0;
}
