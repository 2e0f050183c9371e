// Runs any bytes as a bound mission on the script machine: every part and every trigger that an
// event on the first ships can fire, over a few ticks. The image is held in a vector of its exact
// size, so the sanitizer catches any read outside it; the machine's own limits must hold after
// each run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/game/executor/mission_events.h"
#include "engine/game/executor/mission_tick.h"
#include "engine/game/executor/mission_vm.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/game_clock.h"
#include "formats/mission_bind.h"

namespace {

void checkLimits(const engine::MissionVm& vm) {
    unsigned running = 0;
    for (const engine::ScriptThread& t : vm.threads) {
        if (t.running) ++running;
        if (t.depth > engine::script_stack_size) std::abort();
    }
    if (running != vm.running_count || running > engine::running_thread_limit) std::abort();
    if (vm.timer_count > engine::script_timer_count || vm.component_mark_count > vm.component_marks.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto world = std::make_unique<engine::World>();
    auto bound = formats::bindMissionFile(core::Bytes(data, data + size));
    if (!bound) return 0;
    auto vm = std::make_unique<engine::MissionVm>();
    auto events = std::make_unique<engine::MissionEventQueue>();
    engine::RandomState random{{1, 2, 3, 4}};
    engine::GameClock clock;
    engine::SimContext context;
    context.world = world.get();
    context.clock = &clock;
    engine::prepareMissionVm(*vm, *bound, &random);
    vm->events = events.get();
    events->vm = vm.get();
    vm->context = context;
    vm->mission_runs = true;
    engine::startMissionScripts(*vm);
    checkLimits(*vm);
    for (const formats::BoundPart& part : bound->parts) {
        engine::startScriptThread(*vm, part.offset, part.exists, std::nullopt, true, std::nullopt, {});
    }
    const std::uint32_t values[5] = {size > 0 ? data[0] : 0u, 0xFFFFFFFF, 216, 0, 1};
    for (std::uint32_t tick = 0; tick < 300; tick += 50) {
        for (std::uint16_t ship = 0; ship < 4; ++ship) {
            const auto condition = static_cast<std::uint8_t>(size > ship + 1u ? data[ship + 1] % 36 : ship);
            engine::raiseEventOnShip(*events, ship, {values, 5, condition, 255});
        }
        for (std::uint64_t i = 0; i < events->count; ++i) {
            engine::fireEventTriggers(*vm, events->events[i]);
            checkLimits(*vm);
        }
        events->count = 0;
        clock.world_ticks = tick;
        engine::advanceMissionSeconds(*vm, tick);
        engine::runMissionScript(*vm, context);
        checkLimits(*vm);
    }
    return 0;
}
