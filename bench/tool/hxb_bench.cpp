// Reading a 64 MiB packed Duskfleet archive member (its RefPack blocks and its checksum) against
// expanding the same blocks alone; the aim is within 1.2 times. And a model's objects turned into
// glTF nodes, 10,000 and 40,000 of them in one chain of parents: the aim is four times the time
// for four times the objects (linear), not sixteen.
//   build/bin/hxb_bench
#include <benchmark/benchmark.h>

#include <cstring>

#include "formats/hog.h"
#include "formats/refpack_pack.h"
#include "tool/hxb.h"
#include "tool/mdl_gltf.h"

namespace {

struct Member {
    core::Bytes archive;
    std::vector<std::pair<std::size_t, std::size_t>> blocks;  // each block's commands, in the archive
    std::size_t size = 0;
};

const Member& member() {
    static const Member m = [] {
        Member m;
        m.size = std::size_t{64} << 20;
        core::Bytes data(m.size);
        std::uint32_t x = 1;
        for (std::size_t i = 0; i < data.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            data[i] = static_cast<std::uint8_t>((x >> 24) & 0x3F);  // packs to about three quarters
        }
        auto finder = *formats::makeMatchFinder();
        core::ByteWriter stored;
        std::vector<std::pair<std::size_t, std::size_t>> blocks;
        for (std::size_t at = 0; at < data.size(); at += tool::hxb_block_size) {
            const core::Bytes stream =
                *formats::refpackCompress(finder, core::ByteSpan(data).subspan(at, tool::hxb_block_size), formats::refpack_no_slack_limit);
            stored.u32(static_cast<std::uint32_t>(stream.size() - 5));
            blocks.push_back({stored.size(), stream.size() - 5});
            stored.bytes(core::ByteSpan(stream).subspan(5));
        }
        const core::Bytes body = stored.take();
        core::ByteWriter w;
        w.text("WART3.00");
        w.u32(1);
        w.u32(40);
        w.u32(2);
        w.u32(42);
        w.u32(static_cast<std::uint32_t>(body.size()));
        w.u32(static_cast<std::uint32_t>(data.size()));
        w.u32(tool::hxbChecksum(data));
        w.u32(0);
        w.text("m");
        w.u8(0);
        w.bytes(body);
        m.archive = w.take();
        for (auto& [at, length] : blocks) m.blocks.push_back({at + 42, length});
        return m;
    }();
    return m;
}

void readPackedMember(benchmark::State& state) {
    const Member& m = member();
    auto archive = *tool::openHxbArchive(m.archive);
    for (auto _ : state) {
        auto bytes = tool::readHxbMember(archive, archive.member(0));
        if (!bytes) state.SkipWithError("the member did not read");
        benchmark::DoNotOptimize(bytes->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size));
}

void expandBlocks(const Member& m, core::Bytes& out) {
    std::size_t produced = 0;
    for (const auto& [at, length] : m.blocks) {
        const std::size_t want = std::min(tool::hxb_block_size, m.size - produced);
        auto got = formats::decodeRefPack(std::span(out).subspan(produced, want), core::ByteSpan(m.archive).subspan(at, length));
        produced += *got;
    }
    benchmark::DoNotOptimize(out.data());
}

void expandBlocksAlone(benchmark::State& state) {
    const Member& m = member();
    core::Bytes out(m.size);
    for (auto _ : state) expandBlocks(m, out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size));
}

// The same with a new output buffer each time, as a member read has: on some machines the page
// faults of a fresh 64 MiB buffer cost more than the expansion itself.
void expandBlocksIntoANewBuffer(benchmark::State& state) {
    const Member& m = member();
    for (auto _ : state) {
        core::Bytes out(m.size);
        expandBlocks(m, out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size));
}

void exportChainedObjects(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back("object" + std::to_string(i));
    tool::MdlModel model;
    for (std::size_t i = 0; i < n; ++i)
        model.objects.push_back({names[i], i == 0 ? std::string_view() : std::string_view(names[i - 1]), {},
                                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, std::nullopt});
    for (auto _ : state) {
        tool::MdlGltfBuilder b;
        b.read_member = [](std::string_view) -> Result<std::optional<core::Bytes>> { return std::optional<core::Bytes>(); };
        std::vector<std::uint32_t> roots;
        if (!tool::exportMdlGltf(b, model, "m", roots)) state.SkipWithError("the export failed");
        benchmark::DoNotOptimize(b.doc.nodes.data());
    }
}

}  // namespace

BENCHMARK(exportChainedObjects)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(expandBlocksIntoANewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(readPackedMember)->Unit(benchmark::kMillisecond);
BENCHMARK(expandBlocksAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
