#include "engine/run/tick_thread.h"

#include <system_error>

#include "engine/run/run_clock.h"

namespace engine {

std::optional<std::uint64_t> runTickPass(TickShared& shared) {
    shared.lock.lock();
    if (shared.stop) {
        shared.lock.unlock();
        return std::nullopt;
    }
    const std::uint64_t now = shared.time->now();
    if (shared.running && !shared.ended) {
        advanceTicks(*shared.clock, now, shared.tick);
        const std::uint32_t noted = shared.clock->update_tick;
        shared.world->takePassCopy();
        // Called on every ticking pass, also when nothing fell due: it then runs no tick.
        const std::uint32_t outcome = shared.world->runWorldTicks(*shared.clock, shared.launch_lag);
        if (shared.clock->update_tick != noted) shared.ticked = true;
        if ((outcome & 3) == 1) shared.ended = true;
    }
    // The next boundary of the now clock, so passes don't drift and a pass's work isn't added on.
    const std::uint64_t next = (now / shared.tick + 1) * shared.tick;
    shared.lock.unlock();
    return next;
}

void tickThread(TickShared& shared) {
    // The boundary itself is slept to: a length worked out from a second reading of the clock
    // would oversleep by however long the thread was held up between that reading and the sleep,
    // and on a clock moved by hand would sleep past the moment it was meant to wake at.
    while (const std::optional<std::uint64_t> next = runTickPass(shared)) {
        if (!shared.time->sleepUntil(*next)) return;
    }
}

void startTickThread(TickShared& shared, std::optional<std::thread>& task) {
    try {
        task.emplace([&shared] { tickThread(shared); });
    } catch (const std::system_error&) {
        task.reset();
    }
}

void stopTickThread(TickShared& shared, std::optional<std::thread>& task) {
    shared.lock.lock();
    shared.stop = true;
    shared.lock.unlock();
    if (task) {
        task->join();
        task.reset();
    }
}

}  // namespace engine
