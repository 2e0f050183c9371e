#include "mods/catalogue/transfer_wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "support/bounded_wait.h"

namespace mods {
namespace {

using namespace std::chrono_literals;

// A clock that moves only while the waiter sleeps, by the whole sleep; `on_wait` plays the task.
class FakeTime final : public WaitClock, public WordWait {
public:
    std::chrono::nanoseconds now() override { return time; }
    void waitFor(CompletionWord& word, std::uint32_t expected, std::chrono::nanoseconds timeout) override {
        ++waits;
        if (on_wait) on_wait(waits);
        if (word.load() == expected) time += timeout;
    }
    void wakeAll(CompletionWord&) override { ++wakes; }

    std::chrono::nanoseconds time{0};
    int waits = 0;
    int wakes = 0;
    std::function<void(int)> on_wait;
};

struct Waiting {
    CompletionWord completion{0};
    TransferProgress progress;
    std::atomic<bool> cancel{false};
    FakeTime time;
    WaitEnd wait(const WaitLimits& limits) {
        return waitWithDeadline(completion, progress, cancel, limits, time, time);
    }
};

TEST(TransferWait, ATaskDoneBeforeTheWaitEndsItAtOnce) {
    Waiting w;
    w.completion = 2;
    EXPECT_EQ(w.wait({5s, {}}), WaitEnd::done);
    EXPECT_EQ(w.time.waits, 0);
}

TEST(TransferWait, TheTaskFinishingWakesTheWaiter) {
    Waiting w;
    w.time.on_wait = [&](int n) {
        if (n == 7) completeTask(w.completion, w.time);
    };
    EXPECT_EQ(w.wait({5s, {}}), WaitEnd::done);
    EXPECT_EQ(w.time.waits, 7);
    EXPECT_EQ(w.time.wakes, 1);  // the waiter had said it sleeps
}

TEST(TransferWait, TheOverallTimeOutEndsTheWaitWhateverTheProgress) {
    Waiting w;
    w.time.on_wait = [&](int) { w.progress.steps.fetch_add(1); };
    EXPECT_EQ(w.wait({60s, 15s}), WaitEnd::timed_out);
    EXPECT_EQ(w.time.time, 60s);
}

TEST(TransferWait, FifteenSecondsWithoutAStepEndTheWait) {
    Waiting w;
    // Steps for the first 20 seconds, then a stalled connection.
    w.time.on_wait = [&](int) {
        if (w.time.time < 20s) w.progress.steps.fetch_add(1);
    };
    EXPECT_EQ(w.wait({60s, 15s}), WaitEnd::timed_out);
    EXPECT_EQ(w.time.time, 35s);
    Waiting quiet;
    EXPECT_EQ(quiet.wait({5s, {}}), WaitEnd::timed_out);
    EXPECT_EQ(quiet.time.time, 5s);
    EXPECT_EQ(quiet.time.waits, 50);
}

TEST(TransferWait, ACancelTakesEffectWithinOneSlice) {
    Waiting w;
    w.time.on_wait = [&](int n) {
        if (n == 3) w.cancel = true;
    };
    EXPECT_EQ(w.wait({}), WaitEnd::cancelled);
    EXPECT_EQ(w.time.waits, 3);
    EXPECT_EQ(w.time.time, 3 * wait_slice);
}

TEST(TransferWait, RunningATaskEndsItBeforeReturning) {
    TransferProgress progress;
    std::atomic<bool> cancel{false};
    std::atomic<bool> interrupted{false};
    // A task that finishes.
    auto done = runWithDeadline([](const std::atomic<bool>&) {}, progress, cancel, {5s, {}}, steadyWaitClock(),
                                futexWordWait());
    EXPECT_EQ(done.value(), WaitEnd::done);
    // A task that waits for its interrupt: a cancel gives it one, and it has ended on return. It
    // gives up after the wait's bound, uninterrupted, so that a lost cancel ends the run and fails.
    std::thread canceller([&] {
        std::this_thread::sleep_for(50ms);
        cancel = true;
    });
    auto cancelled = runWithDeadline(
        [&](const std::atomic<bool>& interrupt) {
            interrupted = test_support::eventually([&] { return interrupt.load(); });
        },
        progress, cancel, {}, steadyWaitClock(), futexWordWait());
    canceller.join();
    EXPECT_EQ(cancelled.value(), WaitEnd::cancelled);
    EXPECT_TRUE(interrupted) << "the cancel never reached the task";
}

}  // namespace
}  // namespace mods
