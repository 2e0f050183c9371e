#include "startup/flight_frame.h"

#include "engine/game/gameobj/world.h"
#include "engine/game/ticks/world_ticks.h"
#include "engine/run/game_run.h"
#include "engine/run/run_clock.h"
#include "engine/run/sound_queue.h"
#include "engine/sound/sound_commands.h"

namespace startup {

namespace {

constexpr std::uint16_t launch_order = 104;

// Counts exactly `count` ticks from now on: the clock's base follows the clock first, so time
// that passed while the frame waited is not caught up.
void advanceExactly(engine::GameClock& clock, std::uint64_t now, std::uint32_t count) {
    const std::uint64_t t = now / engine::tick_ns;
    clock.last_tick = t >= count ? t - count : 0;
    engine::advanceTicks(clock, now);
}

}  // namespace

std::uint8_t runFlightTicks(engine::RunContext& run, FlightFrame& frame) {
    const bool skipping = frame.skip_launch && frame.launch_wait;
    const bool paused = run.clock.paused;
    const bool thread = run.tick_task.has_value();
    run.ticks.running = !paused && !skipping && !run.screenshot_run && thread && !run.editor_link;

    std::uint8_t outcome = flight_goes_on;
    if (run.ticks.ended) {
        // The tick thread found the mission's end; it runs no ticks until this is cleared.
        run.ticks.ended = false;
        outcome = flight_ended;
    } else if (run.ticks.running) {
        engine::refreshHeldActions(run.input, frame.controls);
    } else {
        const std::uint64_t now = run.time ? run.time->now() : 0;
        if (skipping)
            advanceExactly(run.clock, now, 2);
        else if (run.screenshot_run)
            advanceExactly(run.clock, now, 1);
        else
            engine::advanceTicks(run.clock, now);
        if (!paused) engine::refreshHeldActions(run.input, frame.controls);
        if (run.world) {
            run.world->takePassCopy();
            outcome = static_cast<std::uint8_t>(run.world->runWorldTicks(run.clock, run.launch_lag) & 3);
        }
    }

    if (frame.sounds && frame.sound) engine::playSoundCommands(*frame.sounds, *frame.sound, frame.listener);
    frame.frame_ticks = run.clock.world_ticks - frame.last_world_ticks;
    frame.last_world_ticks = run.clock.world_ticks;
    return outcome;
}

bool launchGoesOn(FlightFrame& frame, const engine::World& world, std::uint32_t world_ticks) {
    const engine::GameObject& player = world.objects[world.player_slot % engine::object_slot_count];
    const bool launching = player.order_count > 0 && player.orders[0].words[0] == launch_order;
    if (launching) frame.launch_seen = true;
    if (frame.launch_seen) return launching;
    return world_ticks < launch_wait_ticks;
}

}  // namespace startup
