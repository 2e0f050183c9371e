// The whole mission compile on a source that fills the mission file's rooms (512 ships, 1,024
// triggers, about 32,000 halfwords of script), against the compiler's front end alone (parse,
// declarations and object numbers) of the same source. Aim: the whole build costs at most twice
// the front end.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "formats/mission_file.h"
#include "tool/mission_compile.h"

namespace {

const std::string& source() {
    static const std::string text = [] {
        std::string s = "mission({ name = \"Full rooms\" })\nscore = global(\"Score\", 0)\n";
        for (int g = 0; g < 64; ++g) s += fmt::format("wing_{0} = flight_group(\"Wing {0}\", {{ wing = \"second\" }})\n", g);
        for (int i = 0; i < 512; ++i) {
            s += fmt::format("ship_{0} = ship(\"Ship {0}\", {{ type = \"corvell\", group = wing_{1}, position = {{ {0}, -{0}, {0}/2 }}, yaw = 90 }})\n",
                             i, i % 64);
        }
        for (int i = 0; i < 512; ++i) {
            s += fmt::format("on(ship_{0}, \"destroyed\", {{ repeats = \"always\", killer = ship_{1} }}, function(killer, victim)\n"
                             "  if killer == ship_{1} then SetAI(ship_{0}, \"escort\", {0} + 1000, nil) score += {0} end\n"
                             "  return 1\nend)\n",
                             i, (i + 1) % 512);
            s += fmt::format("on(ship_{0}, \"launched\", function(ship)\n"
                             "  local roll = random()\n"
                             "  if roll < 40 then Wait({0} + 2000) elseif roll < 80 then score -= 1 else game.mission_over = 1 end\n"
                             "  return 0\nend)\n",
                             i);
        }
        return s;
    }();
    return text;
}

void BM_MissionFrontEndOfFullRooms(benchmark::State& state) {
    for (auto _ : state) {
        Result<tool::MissionTree> tree = tool::parseMissionText(source());
        tool::SourceError error;
        Result<core::Bytes> r = tool::buildMission(*tree, error, [](tool::CompileContext& c) -> Result<core::Bytes> {
            benchmark::DoNotOptimize(c.object_count);
            return core::Bytes{};
        });
        if (!r) state.SkipWithError(error.message.c_str());
    }
}
BENCHMARK(BM_MissionFrontEndOfFullRooms)->Unit(benchmark::kMillisecond);

void BM_MissionBuildOfFullRooms(benchmark::State& state) {
    std::size_t script_halfwords = 0;
    for (auto _ : state) {
        Result<tool::MissionTree> tree = tool::parseMissionText(source());
        tool::SourceError error;
        Result<core::Bytes> r = tool::buildMission(*tree, error);
        if (!r) {
            state.SkipWithError(error.message.c_str());
            break;
        }
        script_halfwords = formats::viewMissionFile(*r)->entry(6).count;
        benchmark::DoNotOptimize(r->data());
    }
    state.counters["script_halfwords"] = static_cast<double>(script_halfwords);
}
BENCHMARK(BM_MissionBuildOfFullRooms)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
