// RefPack compression against zlib level 6 on the same inputs (speed, and both ratios as
// counters), PNG decoding of a 2048 x 2048 RGBA picture against inflating its image data alone,
// and speech decoding as a real-time factor.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "formats/png.h"
#include "formats/refpack_pack.h"
#include "formats/speech_codec.h"

namespace {

using core::Bytes;

// Text-like data: words with repeats near and far.
Bytes textInput(std::size_t n) {
    std::mt19937 rng(1);
    static const char* words[] = {"the ", "carrier ", "launches ", "Alpha ", "wing ", "missile ", "lock ", "shield ", "hull ",
                                  "gun ", "orders ", "attack ", "defend ", "escort ", "waypoint ", "jump ", "gate "};
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % 17];
        b.insert(b.end(), w, w + std::strlen(w));
        if (rng() % 11 == 0) b.push_back(static_cast<std::uint8_t>('0' + rng() % 10));
    }
    b.resize(n);
    return b;
}

// Game-data-like binary: records of small integers and floats with noise.
Bytes binaryInput(std::size_t n) {
    std::mt19937 rng(2);
    Bytes b;
    while (b.size() < n) {
        float f = static_cast<float>(rng() % 1000) * 0.25f;
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        b.push_back(static_cast<std::uint8_t>(rng() % 4));
        b.push_back(0);
        b.push_back(static_cast<std::uint8_t>(rng() % 256));
        b.push_back(0);
    }
    b.resize(n);
    return b;
}

const Bytes& inputOf(int which) {
    static const Bytes text = textInput(4 << 20), binary = binaryInput(4 << 20);
    return which == 0 ? text : binary;
}

Bytes deflate6(const Bytes& in) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    Bytes out(size);
    compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 6);
    out.resize(size);
    return out;
}

void BM_RefPackCompress(benchmark::State& state) {
    const Bytes& in = inputOf(static_cast<int>(state.range(0)));
    auto finder = *formats::makeMatchFinder();
    std::size_t out_size = 0;
    for (auto _ : state) {
        auto out = formats::refpackCompress(finder, in, formats::refpack_no_slack_limit);
        out_size = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.counters["ratio"] = static_cast<double>(out_size) / static_cast<double>(in.size());
    state.counters["zlib6_ratio"] = static_cast<double>(deflate6(in).size()) / static_cast<double>(in.size());
}
BENCHMARK(BM_RefPackCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress6(benchmark::State& state) {
    const Bytes& in = inputOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Bytes out = deflate6(in);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_ZlibCompress6)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 2048 x 2048 picture with smooth areas and noise, as the tool writes it (Sub filter).
struct PngCase {
    Bytes file;
    Bytes idat;
    std::size_t filtered_size = 0;
};

const PngCase& pngCase() {
    static const PngCase c = [] {
        PngCase p;
        std::mt19937 rng(3);
        Bytes rgba(2048u * 2048 * 4);
        for (std::size_t y = 0; y < 2048; ++y)
            for (std::size_t x = 0; x < 2048; ++x) {
                std::uint8_t* px = &rgba[(y * 2048 + x) * 4];
                px[0] = static_cast<std::uint8_t>(x / 8 + rng() % 4);
                px[1] = static_cast<std::uint8_t>(y / 8);
                px[2] = static_cast<std::uint8_t>((x + y) / 16 + (rng() % 16 == 0 ? rng() % 64 : 0));
                px[3] = 255;
            }
        p.file = *formats::encodePng(2048, 2048, rgba);
        for (std::size_t at = 8; at + 12 <= p.file.size();) {
            const std::uint32_t len = std::uint32_t{p.file[at]} << 24 | p.file[at + 1] << 16 | p.file[at + 2] << 8 | p.file[at + 3];
            if (std::memcmp(&p.file[at + 4], "IDAT", 4) == 0) p.idat.insert(p.idat.end(), &p.file[at + 8], &p.file[at + 8] + len);
            at += 12 + len;
        }
        p.filtered_size = 2048u * (1 + 2048 * 4);
        return p;
    }();
    return c;
}

void BM_PngDecode2048(benchmark::State& state) {
    const PngCase& c = pngCase();
    for (auto _ : state) {
        auto pic = formats::decodePng(c.file);
        benchmark::DoNotOptimize(pic->pixels.data());
    }
}
BENCHMARK(BM_PngDecode2048)->Unit(benchmark::kMillisecond);

void BM_PngInflateOnly2048(benchmark::State& state) {
    const PngCase& c = pngCase();
    Bytes out(c.filtered_size);
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(out.data(), &size, c.idat.data(), static_cast<uLong>(c.idat.size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PngInflateOnly2048)->Unit(benchmark::kMillisecond);

// Ten seconds of a voiced, moving signal, encoded once.
const Bytes& speechPayload() {
    static const Bytes payload = [] {
        std::vector<std::int16_t> s(22050 * 10);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = static_cast<double>(i) / 22050;
            double v = 0;
            for (int h = 1; h < 10; ++h) v += 2500.0 / h * std::sin(2 * M_PI * (110 + 20 * std::sin(t)) * h * t);
            s[i] = static_cast<std::int16_t>(v);
        }
        Bytes file = *formats::encodeSpeech(s);
        formats::scrambleSpeechPayload(file);
        return Bytes(file.begin() + 12, file.end());
    }();
    return payload;
}

void BM_SpeechDecode(benchmark::State& state) {
    const Bytes& payload = speechPayload();
    const std::uint32_t samples = 22050 * 10;
    for (auto _ : state) {
        auto out = formats::decodeSpeech(payload, samples * 2);
        benchmark::DoNotOptimize(out->data());
    }
    // Seconds of speech decoded per second of work.
    state.counters["realtime_factor"] =
        benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpeechDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
