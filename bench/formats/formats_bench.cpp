// RefPack expansion against zlib's inflate over the same bytes, opening a large archive, and PNG
// decoding against zlib's inflate plus the row unfiltering it cannot do without.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fixtures.h"
#include "png_fixture.h"
#include "formats/hog.h"
#include "formats/png.h"
#include "formats/sprite.h"

namespace {

const core::Bytes& sample() {
    static const core::Bytes bytes = fixtures::sampleText(4 << 20);
    return bytes;
}

core::Bytes deflateBytes(const core::Bytes& in) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    core::Bytes out(size);
    compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 6);
    out.resize(size);
    return out;
}

void inflateInto(const core::Bytes& packed, core::Bytes& out) {
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) std::abort();
}

void BM_RefPackExpand(benchmark::State& state) {
    const core::Bytes packed = fixtures::packRefPack(sample());
    for (auto _ : state) {
        auto out = formats::unpackRefPack(packed);
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample().size()));
}
BENCHMARK(BM_RefPackExpand);

void BM_ZlibInflate(benchmark::State& state) {
    const core::Bytes packed = deflateBytes(sample());
    core::Bytes out(sample().size());
    for (auto _ : state) {
        inflateInto(packed, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample().size()));
}
BENCHMARK(BM_ZlibInflate);

void BM_OpenHogOf10000Members(benchmark::State& state) {
    std::vector<fixtures::HogMember> members;
    for (int i = 0; i < 10000; ++i) members.push_back({"member_" + std::to_string(i) + ".dat", core::Bytes(16, 1)});
    const core::Bytes hog = fixtures::buildHog(members);
    for (auto _ : state) {
        auto archive = formats::openHogArchive(formats::memoryStorage(hog));
        if (!archive || archive->entries.size() != 10000) std::abort();
        benchmark::DoNotOptimize(archive->entries.data());
    }
}
BENCHMARK(BM_OpenHogOf10000Members);

// Classifying a crafted sprite set of 20,000 blocks over 1.16 MB, half of which run to the end of
// the file over rows of zero-length skips that never end.
void BM_ClassifyOverlappingSpriteBlocks(benchmark::State& state) {
    const core::Bytes small = fixtures::shapeBlock(0, 0, 1, 1, {0x04, 0x05, 0x00, 0x01, 0x01, 0x03, 0x07, 0x00});
    const core::Bytes big = fixtures::shapeBlock(0, -4096, 3, 4095, {});
    const std::uint32_t blocks = 20000;
    core::Bytes file(8 + 8 * std::size_t{blocks}, 0);
    std::memcpy(file.data(), "1.40", 4);
    fixtures::putLe32(file, 4, blocks);
    const auto small_at = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), small.begin(), small.end());
    const auto big_at = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), big.begin(), big.end());
    for (int i = 0; i < 580000; ++i) file.insert(file.end(), {0x01, 0x00});
    for (std::uint32_t i = 0; i < blocks; ++i) fixtures::putLe32(file, 8 + 8 * std::size_t{i}, i % 2 == 0 ? big_at : small_at);
    const auto set = formats::openSpriteSet(file);
    if (!set) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(formats::classifySpriteBlocks(*set).data());
}
BENCHMARK(BM_ClassifyOverlappingSpriteBlocks)->Unit(benchmark::kMillisecond);

// A 2048 x 2048 RGBA picture as most encoders write it: the stream cut into 8 KiB IDAT chunks,
// rows filtered by each of the five filters in turn over a picture of gradients and noise.
constexpr std::uint32_t png_side = 2048;
constexpr std::size_t png_row_bytes = std::size_t{png_side} * 4;

struct PngSample {
    core::Bytes filtered;  // what inflating gives: a filter byte, then each row
    core::Bytes packed;
    core::Bytes file;
};

const PngSample& pngSample() {
    static const PngSample sample = [] {
        PngSample s;
        std::uint32_t noise = 1;
        core::Bytes prev(png_row_bytes, 0), row(png_row_bytes);
        for (std::uint32_t y = 0; y < png_side; ++y) {
            for (std::uint32_t x = 0; x < png_side; ++x) {
                noise = noise * 1103515245u + 12345u;
                const std::uint32_t n = (noise >> 16) & 7;
                row[x * 4] = static_cast<std::uint8_t>(x / 8 + n);
                row[x * 4 + 1] = static_cast<std::uint8_t>(y / 8 + n);
                row[x * 4 + 2] = static_cast<std::uint8_t>((x + y) / 16);
                row[x * 4 + 3] = static_cast<std::uint8_t>(x % 64 < 48 ? 255 : n * 32);
            }
            png_fixture::filterRow(static_cast<int>(y % 5), row, prev, 4, s.filtered);
            std::swap(prev, row);
        }
        s.packed = deflateBytes(s.filtered);
        s.file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        core::Bytes ihdr = {0, 0, 8, 0, 0, 0, 8, 0, 8, 6, 0, 0, 0};
        formats::writePngChunk(s.file, "IHDR", ihdr);
        for (std::size_t at = 0; at < s.packed.size(); at += 8192) {
            const std::size_t end = std::min(s.packed.size(), at + 8192);
            formats::writePngChunk(s.file, "IDAT", core::ByteSpan(s.packed.data() + at, end - at));
        }
        formats::writePngChunk(s.file, "IEND", {});
        return s;
    }();
    return sample;
}

void BM_PngDecode2048WithChunksAndEveryFilter(benchmark::State& state) {
    const PngSample& s = pngSample();
    for (auto _ : state) {
        auto pic = formats::decodePng(s.file);
        if (!pic) std::abort();
        benchmark::DoNotOptimize(pic->pixels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png_row_bytes * png_side));
}
BENCHMARK(BM_PngDecode2048WithChunksAndEveryFilter)->Unit(benchmark::kMillisecond);

// One filter over every row of the picture (the rows already filtered that way are not needed:
// the work is the same whatever the bytes are).
void BM_PngUnfilterRows(benchmark::State& state) {
    core::Bytes rows = pngSample().filtered;
    for (std::size_t at = 0; at < rows.size(); at += png_row_bytes + 1) rows[at] = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) {
        if (!formats::unfilterPngRows(rows, png_row_bytes, 4)) std::abort();
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_PngUnfilterRows)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

template <typename F>
double bestOfTen(F&& f) {
    double best = 1e30;
    for (int i = 0; i < 10; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Decoding against what it cannot do without: zlib's inflate of the whole stream at once plus the
// unfiltering of its rows. The aim is a ratio of at most 1.15.
void printPngRatio() {
    const PngSample& s = pngSample();
    core::Bytes inflated(s.filtered.size()), rows(s.filtered.size());
    const double inflate = bestOfTen([&] { inflateInto(s.packed, inflated); });
    double unfilter = 1e30;
    for (int i = 0; i < 10; ++i) {
        std::memcpy(rows.data(), s.filtered.data(), rows.size());
        const auto t0 = std::chrono::steady_clock::now();
        if (!formats::unfilterPngRows(rows, png_row_bytes, 4)) std::abort();
        unfilter = std::min(unfilter, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const double decode = bestOfTen([&] { benchmark::DoNotOptimize(formats::decodePng(s.file)->pixels.data()); });
    std::printf("PNG 2048x2048 RGBA, %zu IDAT bytes in 8 KiB chunks, filters 0-4: decode %.2f ms; inflate %.2f ms + "
                "unfilter %.2f ms; decode/(inflate+unfilter) time ratio %.2f\n",
                s.packed.size(), decode * 1e3, inflate * 1e3, unfilter * 1e3, decode / (inflate + unfilter));
}

// The ratio of the two expansions, timed over the same bytes; RefPack must be the faster.
void printRatio() {
    const core::Bytes packed = fixtures::packRefPack(sample());
    const core::Bytes deflated = deflateBytes(sample());
    core::Bytes out(sample().size());
    const double refpack = bestOfTen([&] { benchmark::DoNotOptimize(formats::unpackRefPack(packed)->data()); });
    const double zlib = bestOfTen([&] { inflateInto(deflated, out); });
    std::printf("RefPack %zu -> %zu bytes in %.3f ms; zlib %zu -> %zu bytes in %.3f ms; zlib/RefPack time ratio %.2f\n",
                packed.size(), sample().size(), refpack * 1e3, deflated.size(), sample().size(), zlib * 1e3,
                zlib / refpack);
}

}  // namespace

int main(int argc, char** argv) {
    printRatio();
    printPngRatio();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
