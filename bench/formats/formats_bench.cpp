// RefPack expansion against zlib's inflate over the same bytes, and opening a large archive.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "fixtures.h"
#include "formats/hog.h"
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

// The ratio of the two expansions, timed over the same bytes; RefPack must be the faster.
void printRatio() {
    const core::Bytes packed = fixtures::packRefPack(sample());
    const core::Bytes deflated = deflateBytes(sample());
    core::Bytes out(sample().size());
    auto time = [](auto&& f) {
        double best = 1e30;
        for (int i = 0; i < 10; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            f();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    };
    const double refpack = time([&] { benchmark::DoNotOptimize(formats::unpackRefPack(packed)->data()); });
    const double zlib = time([&] { inflateInto(deflated, out); });
    std::printf("RefPack %zu -> %zu bytes in %.3f ms; zlib %zu -> %zu bytes in %.3f ms; zlib/RefPack time ratio %.2f\n",
                packed.size(), sample().size(), refpack * 1e3, deflated.size(), sample().size(), zlib * 1e3,
                zlib / refpack);
}

}  // namespace

int main(int argc, char** argv) {
    printRatio();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
