#include "engine/run/tick_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "counting_world.h"
#include "fake_clock.h"
#include "support/bounded_wait.h"

namespace {

using engine::tick_ns;

using run_test::CountingWorld;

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
    t.world.result = 1;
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

// Gives whether the world was called `n` times before the wait's bound, checking under the lock.
bool calledWithinBound(Ticks& t, std::size_t n) {
    return test_support::eventually([&] {
        t.shared.lock.lock();
        const std::size_t seen = t.world.calls.size();
        t.shared.lock.unlock();
        return seen >= n;
    });
}

// Stops the thread, failing with a message rather than hanging when it can't be stopped.
void stopWithinBound(Ticks& t, std::optional<std::thread>& task) {
    t.time.setFree();
    test_support::Watchdog watch("the tick thread's stop");
    engine::stopTickThread(t.shared, task);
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
    if (!calledWithinBound(t, 1)) {
        stopWithinBound(t, task);
        FAIL() << "the tick thread ran no pass after the clock moved 250 ms";
    }
    t.shared.lock.lock();
    EXPECT_EQ(t.world.calls.front(), 25u);
    EXPECT_EQ(t.world.calls.size(), 1u);  // the next boundary hasn't come on this clock
    t.shared.lock.unlock();
    t.time.advance(tick_ns);
    const bool second = calledWithinBound(t, 2);
    t.shared.lock.lock();
    EXPECT_TRUE(second) << "the tick thread slept through the next boundary";
    if (second) {
        EXPECT_EQ(t.world.calls.at(1), 1u);
    }
    t.shared.lock.unlock();
    stopWithinBound(t, task);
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
    const bool set = test_support::eventually([&] {
        t.shared.lock.lock();
        const bool seen = t.shared.stop;
        t.shared.lock.unlock();
        return seen;
    });
    EXPECT_TRUE(set) << "the stop never took the lock";
    t.time.advance(tick_ns);
    test_support::joinWithin(stopper, "the stop of a sleeping tick thread");
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(task);
}

// Drives the thread as the main loop does, with the lock taken and held at random moments, and
// checks after every move of the clock that the thread catches up on its own: a wake-up lost in
// the lock, the sleep or the stop shows here as a thread that never counts the boundary.
TEST(TickThread, StartedDrivenAndStoppedThousandsOfTimesItNeverMissesABoundary) {
#if defined(__SANITIZE_THREAD__)
    constexpr int rounds = 1500;  // the sanitizer runs each round several times slower
#else
    constexpr int rounds = 3000;
#endif
    std::mt19937 random(46);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    auto holdFor = [](unsigned spins) {
        std::atomic<unsigned> spun{0};
        while (spun.fetch_add(1, std::memory_order_relaxed) < spins) {
        }
    };
    // On a busy machine every hand-over waits for the scheduler: there the rounds stop after a
    // few seconds, past a floor that still crosses each window hundreds of times.
    constexpr int floor_rounds = 300;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int round = 0;
         round < rounds && (round < floor_rounds || std::chrono::steady_clock::now() < until);
         ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        Ticks t;
        std::optional<std::thread> task;
        engine::startTickThread(t.shared, task);
        ASSERT_TRUE(task);
        bool caught_up = true;
        const int steps = static_cast<int>(random() % 6);
        for (int step = 0; step < steps && caught_up; ++step) {
            if (chance(50)) std::this_thread::yield();
            t.shared.lock.lock();
            t.shared.running = chance(75);
            const bool running = t.shared.running;
            // A running step passes the next boundary, which the thread sleeps to at the latest;
            // ticks missed while it wasn't running are counted at the next boundary, not before.
            const std::uint64_t now = t.time.now();
            const std::uint64_t to_boundary = running ? tick_ns - now % tick_ns : 0;
            t.time.advance(to_boundary + random() % (2 * tick_ns));
            holdFor(static_cast<unsigned>(random() % 2000));
            t.shared.lock.unlock();
            if (!running) continue;
            caught_up = test_support::eventually([&] {
                t.shared.lock.lock();
                const bool done = t.clock.last_tick == t.time.now() / tick_ns &&
                                  t.clock.ticks_run == t.clock.due_ticks;
                t.shared.lock.unlock();
                return done;
            });
            EXPECT_TRUE(caught_up) << "the thread never counted the boundary the clock passed";
        }
        // Stop at a random point: at once, or from another thread while the clock moves on.
        if (chance(50)) {
            stopWithinBound(t, task);
        } else {
            std::atomic<bool> stopped{false};
            std::thread stopper([&] {
                engine::stopTickThread(t.shared, task);
                stopped = true;
            });
            const bool left = test_support::eventually([&] {
                t.time.advance(tick_ns);
                return stopped.load();
            });
            EXPECT_TRUE(left) << "the stop never returned while the clock moved on";
            if (!left) t.time.setFree();
            test_support::joinWithin(stopper, "the stop from another thread");
        }
        ASSERT_FALSE(task);
        ASSERT_EQ(t.shared.lock.word(), 0u);
        if (!caught_up) break;
    }
}

TEST(TickThread, StoppingWithoutAThreadOnlySetsStop) {
    Ticks t;
    std::optional<std::thread> task;
    engine::stopTickThread(t.shared, task);
    EXPECT_TRUE(t.shared.stop);
    EXPECT_EQ(t.shared.lock.word(), 0u);
}

}  // namespace
