// The script machine's interpreter: one thread that loops until it has run its million
// instructions (RunsTooLong). Aim: under 5 ms a run on one core, half a tick, with no allocation
// but the one warning line.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/game/executor/mission_vm.h"
#include "engine/game/gameobj/world.h"
#include "formats/mission_bind.h"
#include "mission_fixture.h"

namespace {

void BM_MissionVmMillionInstructions(benchmark::State& state) {
    using O = formats::ScriptOpcode;
    mission_fixture::Mission mission;
    // The looped part moves its return place back onto the call, so the caller calls it for ever.
    mission_fixture::Code back;
    back.emit(O::select_argument, {1}).emit(O::push_byte, {2}).emit(O::sub_assign).emit(O::push_null).emit(O::return_);
    mission_fixture::Code caller;
    caller.emit(O::call_part, {0});
    for (const mission_fixture::Code* code : {&back, &caller}) {
        const core::Bytes block = mission_fixture::block(code->bytes);
        const auto at = static_cast<std::uint16_t>(mission.script.size() / 2);
        mission.script.insert(mission.script.end(), block.begin(), block.end());
        mission.parts.push_back({"", at, 0, 0, static_cast<std::uint16_t>(block.size() / 2)});
    }
    auto bound = formats::bindMissionFile(mission_fixture::buildMission(mission));
    if (!bound) {
        state.SkipWithError("the mission did not bind");
        return;
    }
    auto vm = std::make_unique<engine::MissionVm>();
    engine::RandomState random{{1, 2, 3, 4}};
    engine::prepareMissionVm(*vm, *bound, &random);
    const formats::BoundPart& part = bound->parts[1];
    for (auto _ : state) {
        engine::startScriptThread(*vm, part.offset, true, std::nullopt, false, std::nullopt, {});
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * engine::instructions_per_run);
}
BENCHMARK(BM_MissionVmMillionInstructions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
