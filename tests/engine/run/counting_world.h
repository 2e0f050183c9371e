// A tick world for the run's tests: each pass runs every due tick as one world tick (none while
// the clock is paused), records each call's count and gives what the test sets.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/run/tick_thread.h"

namespace run_test {

class CountingWorld final : public engine::TickWorld {
public:
    void takePassCopy() override { ++copies; }
    std::uint32_t runWorldTicks(engine::GameClock& clock, bool) override {
        const std::uint32_t due = clock.due_ticks - clock.ticks_run;
        clock.ticks_run = clock.due_ticks;
        clock.world_ticks += due;
        if (due > 0) clock.update_tick = clock.world_ticks;
        calls.push_back(due);
        return result;
    }
    int copies = 0;
    std::uint32_t result = 0;          // 1: the flight ends
    std::vector<std::uint32_t> calls;  // read under the lock
};

}  // namespace run_test
