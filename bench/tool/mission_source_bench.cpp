// The mission compiler's front end on a 1 MB synthetic source: the parse, the walk to the flat
// tree, the declarations and the object numbers, against the Luau layer's parse alone of the same
// text. Aim: the front end costs at most 1.5 times the parse.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "luau/frontend/parser.h"
#include "tool/mission_compile.h"

namespace {

const std::string& source() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; s.size() < (1u << 20); ++i) {
            s += fmt::format("ship_{0} = ship(\"Ship {0}\", {{ type = \"corvell\", group = wing_{1}, position = {{ {0}, -{0}, {0}/2 }}, yaw = 90 }})\n", i, i % 8);
            if (i % 8 == 0) s += fmt::format("wing_{0} = flight_group(\"Wing {0}\", {{ wing = \"second\" }})\n", i / 8);
            if (i % 4 == 0) {
                s += fmt::format("part_{0} = part(\"Part {0}\", function(a, b)\n  if a > {0} then\n    SetAI(ship_{0}, \"attack\")\n"
                                 "    b += 1\n  else\n    local r = last_event(ship_{0}, \"shot_at\", \"Hull Damage\")\n  end\n"
                                 "  return 0\nend)\n",
                                 i);
                s += fmt::format("on(ship_{0}, \"destroyed\", {{ repeats = \"always\" }}, function(v) spawn(part_{0}, v, 2) return 1 end)\n", i);
            }
        }
        return s;
    }();
    return text;
}

void BM_LuauParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        luau::Arena arena;
        luau::ParseResult r = luau::parseChunk(source(), arena);
        benchmark::DoNotOptimize(r.root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source().size()));
}
BENCHMARK(BM_LuauParseOnly)->Unit(benchmark::kMillisecond);

void BM_MissionFrontEnd(benchmark::State& state) {
    for (auto _ : state) {
        Result<tool::MissionTree> tree = tool::parseMissionText(source());
        tool::SourceError error;
        Result<core::Bytes> r = tool::buildMission(*tree, error, [](tool::CompileContext& c) -> Result<core::Bytes> {
            benchmark::DoNotOptimize(c.object_count);
            return core::Bytes{};
        });
        if (!r) state.SkipWithError(error.message.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source().size()));
}
BENCHMARK(BM_MissionFrontEnd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
