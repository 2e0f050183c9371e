#include "engine/run/tick_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_clock.h"

namespace {

using engine::tick_ns;

// Runs every due tick as one world tick, unless the clock is paused; records each call's count.
class CountingWorld final : public engine::TickWorld {
public:
    void takePassCopy() override { ++copies; }
    std::uint32_t runWorldTicks(engine::GameClock& clock, bool) override {
        const std::uint32_t due = clock.due_ticks - clock.ticks_run;
        clock.ticks_run = clock.due_ticks;
        clock.world_ticks += due;
        if (due > 0) clock.last_world_tick = clock.world_ticks;
        calls.push_back(due);
        return end_flight ? 1u : 0u;
    }
    int copies = 0;
    bool end_flight = false;
    std::vector<std::uint32_t> calls;  // read under the lock
};

struct Ticks {
    run_test::FakeClock time{100 * tick_ns};
    engine::GameClock clock = engine::startGameClock(100 * tick_ns);
    CountingWorld world;
    engine::TickShared shared;
    Ticks() {
        shared.time = &time;
        shared.clock = &clock;
        shared.world = &world;
    }
};

TEST(TickPass, AnIdleThreadOnlyFindsTheNextBoundary) {
    Ticks t;
    t.time.set(100 * tick_ns + 3);
    EXPECT_EQ(engine::runTickPass(t.shared), 101 * tick_ns);
    EXPECT_TRUE(t.world.calls.empty());
    EXPECT_EQ(t.shared.lock.word(), 0u);
}

TEST(TickPass, APassWithNoNewBoundaryStillCallsTheWorldWhichRunsNothing) {
    Ticks t;
    t.shared.running = true;
    t.time.set(100 * tick_ns + tick_ns / 2);
    (void)engine::runTickPass(t.shared);
    EXPECT_EQ(t.world.calls, std::vector<std::uint32_t>{0});
    EXPECT_FALSE(t.shared.ticked);
    EXPECT_FLOAT_EQ(t.clock.fraction, 0.5f);
}

TEST(TickPass, ThePassAfterTheLockWasHeld250msRunsAll25TicksAndSleepsOnlyToTheNextBoundary) {
    Ticks t;
    t.shared.running = true;
    t.time.set(100 * tick_ns + 250'000'000 + 1000);
    EXPECT_EQ(engine::runTickPass(t.shared), 126 * tick_ns);
    EXPECT_EQ(t.world.calls, std::vector<std::uint32_t>{25});
    EXPECT_TRUE(t.shared.ticked);
}

TEST(TickPass, AnEndedFlightRunsNoTickUntilTheLoopClearsIt) {
    Ticks t;
    t.shared.running = true;
    t.world.end_flight = true;
    t.time.set(101 * tick_ns);
    (void)engine::runTickPass(t.shared);
    EXPECT_TRUE(t.shared.ended);
    t.time.set(105 * tick_ns);
    (void)engine::runTickPass(t.shared);
    EXPECT_EQ(t.world.calls.size(), 1u);
    t.shared.ended = false;
    (void)engine::runTickPass(t.shared);
    EXPECT_EQ(t.world.calls.back(), 4u);
}

TEST(TickPass, APausedClockRunsNoWorldTickAndLeavesTickedAlone) {
    Ticks t;
    t.shared.running = true;
    t.clock.paused = true;
    t.time.set(103 * tick_ns);
    (void)engine::runTickPass(t.shared);
    EXPECT_EQ(t.clock.ticks, 3u);
    EXPECT_EQ(t.world.calls, std::vector<std::uint32_t>{0});
    EXPECT_FALSE(t.shared.ticked);
}

TEST(TickPass, AStopSetFindsThePassLeavingWithTheLockFree) {
    Ticks t;
    t.shared.stop = true;
    EXPECT_EQ(engine::runTickPass(t.shared), std::nullopt);
    EXPECT_EQ(t.shared.lock.word(), 0u);
}

// Waits, checking under the lock, until the world has been called `n` times.
void awaitCalls(Ticks& t, std::size_t n) {
    for (;;) {
        t.shared.lock.lock();
        const std::size_t seen = t.world.calls.size();
        t.shared.lock.unlock();
        if (seen >= n) return;
        std::this_thread::yield();
    }
}

TEST(TickThread, TheLockHeld250msGivesOnePassOf25Ticks) {
    Ticks t;
    std::optional<std::thread> task;
    engine::startTickThread(t.shared, task);
    ASSERT_TRUE(task);
    t.shared.lock.lock();
    t.shared.running = true;
    t.time.advance(250'000'000);
    t.shared.lock.unlock();
    awaitCalls(t, 1);
    t.shared.lock.lock();
    EXPECT_EQ(t.world.calls.front(), 25u);
    EXPECT_EQ(t.world.calls.size(), 1u);  // the next boundary hasn't come on this clock
    t.shared.lock.unlock();
    t.time.advance(tick_ns);
    awaitCalls(t, 2);
    t.shared.lock.lock();
    EXPECT_EQ(t.world.calls.at(1), 1u);
    t.shared.lock.unlock();
    t.time.setFree();
    engine::stopTickThread(t.shared, task);
    EXPECT_FALSE(task);
}

TEST(TickThread, StopWhileTheThreadSleepsReturnsOnceItHasLeft) {
    Ticks t;
    std::optional<std::thread> task;
    engine::startTickThread(t.shared, task);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        engine::stopTickThread(t.shared, task);
        stopped = true;
    });
    // The thread sleeps to its next boundary; the stop waits for it.
    for (bool set = false; !set; std::this_thread::yield()) {
        t.shared.lock.lock();
        set = t.shared.stop;
        t.shared.lock.unlock();
    }
    t.time.advance(tick_ns);
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(task);
}

TEST(TickThread, StoppingWithoutAThreadOnlySetsStop) {
    Ticks t;
    std::optional<std::thread> task;
    engine::stopTickThread(t.shared, task);
    EXPECT_TRUE(t.shared.stop);
    EXPECT_EQ(t.shared.lock.word(), 0u);
}

}  // namespace
