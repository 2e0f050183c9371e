// Whole qvtool commands run in-process on generated inputs: fat ls of a first-version bank of
// 262,144 sounds (4.4 MB), whose sizes come from the offsets of every other entry.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tool/context.h"
#include "tool/tool.h"

namespace {

// Entries in shuffled offset order, so that no entry's neighbour in the table is its neighbour in the data.
std::string firstVersionBank(std::uint32_t count) {
    std::vector<std::uint32_t> offsets(count);
    const std::uint32_t data = 8 + 16 * count;
    for (std::uint32_t i = 0; i < count; ++i) offsets[i] = data + i;
    std::shuffle(offsets.begin(), offsets.end(), std::mt19937(3));
    std::string bank = "1.00";
    auto u32 = [&bank](std::uint32_t v) {
        for (int s = 0; s < 32; s += 8) bank.push_back(static_cast<char>(v >> s));
    };
    u32(count);
    for (std::uint32_t offset : offsets) {
        u32(offset);
        u32(0), u32(0), u32(0);
    }
    bank.append(count, 'x');
    return bank;
}

void BM_FatListFirstVersion(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "obr_tool_bench_bank.fat";
    {
        std::ofstream(path, std::ios::binary) << firstVersionBank(static_cast<std::uint32_t>(state.range(0)));
    }
    const std::string file = path.string();
    for (auto _ : state) {
        std::string out, err;
        tool::OutputWriter out_writer = tool::OutputWriter::toString(&out);
        tool::OutputWriter err_writer = tool::OutputWriter::toString(&err);
        const std::string_view words[] = {"fat", "ls", file};
        if (tool::toolMain(words, out_writer, err_writer, false) != 0) state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(out.size());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_FatListFirstVersion)->Arg(262144)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
