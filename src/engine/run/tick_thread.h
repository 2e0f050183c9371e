// The tick thread: at every tick boundary it takes the tick lock, counts the ticks that fell due
// into the game clock and runs the world for all of them back to back (no cap on catching up),
// then sleeps to the next boundary without the lock. The main loop decides through `running`
// whether it ticks; whoever holds the lock may touch everything the ticks touch.
#pragma once
#include <cstdint>
#include <optional>
#include <thread>

#include "engine/run/game_clock.h"
#include "engine/run/tick_lock.h"

namespace engine {

class RunClock;

// The world's side of a pass, provided by the simulation.
class TickWorld {
public:
    virtual ~TickWorld() = default;
    // Takes the pass's own copy of the simulation context and reads the running mission's slot.
    virtual void takePassCopy() = 0;
    // Runs the ticks that are due on the clock; the low two bits of the result are 1 when the
    // flight ends.
    virtual std::uint32_t runWorldTicks(GameClock& clock, bool launch_lag) = 0;
};

// Shared by the main loop and the tick thread for the whole run; never moved while the thread
// exists. The first group is set before the thread starts and only read afterwards; the flags are
// read and written under `lock` only.
struct TickShared {
    RunClock* time = nullptr;
    std::uint64_t tick = tick_ns;
    GameClock* clock = nullptr;
    TickWorld* world = nullptr;
    bool launch_lag = false;  // a launching ship stays a frame behind its retainer

    TickLock lock;
    bool running = false;  // written by the main loop only: the thread runs ticks while set
    bool ticked = false;   // a pass ran at least one world tick; the main loop clears it
    bool ended = false;    // the world reported the flight's end; no ticks until cleared
    bool stop = false;     // the thread leaves at its next pass
};

// One pass under the lock: the boundary to sleep until, or none when the thread must leave.
std::optional<std::uint64_t> runTickPass(TickShared& shared);

// The thread's body: passes and sleeps until stop is found set or a sleep is cut short.
void tickThread(TickShared& shared);

// Starts the thread; on failure the task stays empty and the main loop runs every tick itself.
void startTickThread(TickShared& shared, std::optional<std::thread>& task);

// Sets stop under the lock and waits for the thread to end; the caller must not hold the lock.
// With no task it only sets stop.
void stopTickThread(TickShared& shared, std::optional<std::thread>& task);

}  // namespace engine
