// Mods' storage: setting 10,000 and then 60,000 new keys in one section, then removing them all.
// The aim is six times the time for six times the keys (each key near-constant), not thirty-six.
//   build/bin/scripting_storage_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "scripting/storage.h"

namespace {

void setManyKeys(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("key" + std::to_string(i));
    scripting::PlainValue value;
    value.tag = scripting::PlainValue::Tag::number;
    value.number = 1;
    for (auto _ : state) {
        scripting::ScriptStorage storage;
        scripting::StorageSection& section = **scripting::findSection(storage, "mod", "many", true);
        for (const std::string& key : keys)
            if (!scripting::setSectionValue(storage, section, key, value)) state.SkipWithError("a key was refused");
        for (const std::string& key : keys)
            if (!scripting::setSectionValue(storage, section, key, scripting::PlainValue())) state.SkipWithError("a key stayed");
        benchmark::DoNotOptimize(section.byte_size);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

}  // namespace

BENCHMARK(setManyKeys)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
