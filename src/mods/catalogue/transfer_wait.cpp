#include "mods/catalogue/transfer_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <new>
#include <system_error>
#include <thread>

namespace mods {

namespace {

static_assert(sizeof(CompletionWord) == sizeof(std::uint32_t) && CompletionWord::is_always_lock_free);

class SteadyClock final : public WaitClock {
public:
    std::chrono::nanoseconds now() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
};

// std::atomic::wait has no time-out, so the word is slept on with the kernel's futex directly.
class FutexWait final : public WordWait {
public:
    void waitFor(CompletionWord& word, std::uint32_t expected, std::chrono::nanoseconds timeout) override {
        const auto ns = timeout.count() < 0 ? 0 : timeout.count();
        timespec span{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &span, nullptr, 0);
    }
    void wakeAll(CompletionWord& word) override {
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
};

}  // namespace

WaitClock& steadyWaitClock() {
    static SteadyClock clock;
    return clock;
}

WordWait& futexWordWait() {
    static FutexWait wait;
    return wait;
}

WaitEnd waitWithDeadline(CompletionWord& completion, const TransferProgress& progress, const std::atomic<bool>& cancel,
                         const WaitLimits& limits, WaitClock& clock, WordWait& wait) {
    const std::chrono::nanoseconds start = clock.now();
    std::chrono::nanoseconds last_progress = start;
    std::uint32_t steps = progress.steps.load();
    while (true) {
        std::uint32_t expected = 0;
        // Announces a sleeping waiter, so that the task wakes it when done.
        if (!completion.compare_exchange_strong(expected, 1) && expected == 2) return WaitEnd::done;
        wait.waitFor(completion, 1, wait_slice);
        if (completion.load() == 2) return WaitEnd::done;
        if (cancel.load()) return WaitEnd::cancelled;
        const std::chrono::nanoseconds now = clock.now();
        if (limits.overall && now - start >= *limits.overall) return WaitEnd::timed_out;
        if (const std::uint32_t seen = progress.steps.load(); seen != steps) {
            steps = seen;
            last_progress = now;
            continue;
        }
        if (limits.stall && now - last_progress >= *limits.stall) return WaitEnd::timed_out;
    }
}

void completeTask(CompletionWord& completion, WordWait& wait) {
    if (completion.exchange(2) == 1) wait.wakeAll(completion);
}

Result<WaitEnd> runWithDeadline(const std::function<void(const std::atomic<bool>& interrupt)>& work,
                                const TransferProgress& progress, const std::atomic<bool>& cancel,
                                const WaitLimits& limits, WaitClock& clock, WordWait& wait) {
    CompletionWord completion{0};
    std::atomic<bool> interrupt{false};
    std::thread task;
    try {
        task = std::thread([&] {
            work(interrupt);
            completeTask(completion, wait);
        });
    } catch (const std::system_error&) {
        return Error::Unexpected;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    const WaitEnd end = waitWithDeadline(completion, progress, cancel, limits, clock, wait);
    // A transfer still pending fails with Canceled and the task ends soon after.
    interrupt = true;
    task.join();
    return end;
}

}  // namespace mods
