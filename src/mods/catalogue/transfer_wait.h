// Waiting for a transfer's task with time-outs: an overall one and one without progress (no new
// step in the transfer's progress), and a cancel flag that takes effect within 100 ms. The clock
// and the timed wait on the task's completion word are interfaces, so that time-outs can run on a
// fake clock.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/result.h"
#include "mods/catalogue/web_request.h"

namespace mods {

// A task's completion word: 0 running, 1 running with a sleeping waiter, 2 done.
using CompletionWord = std::atomic<std::uint32_t>;

class WaitClock {
public:
    virtual std::chrono::nanoseconds now() = 0;  // monotonic

protected:
    ~WaitClock() = default;
};

// A futex-style wait: sleeps while the word holds `expected`, for at most `timeout`; it may wake
// early. Wake wakes every sleeper on the word.
class WordWait {
public:
    virtual void waitFor(CompletionWord& word, std::uint32_t expected, std::chrono::nanoseconds timeout) = 0;
    virtual void wakeAll(CompletionWord& word) = 0;

protected:
    ~WordWait() = default;
};

// The machine's monotonic clock and the kernel's futex.
WaitClock& steadyWaitClock();
WordWait& futexWordWait();

// Time-outs: none when empty.
struct WaitLimits {
    std::optional<std::chrono::nanoseconds> overall;
    std::optional<std::chrono::nanoseconds> stall;  // without a new progress step
};

enum class WaitEnd : std::uint8_t { done = 0, timed_out = 1, cancelled = 2 };

// How long one sleep lasts at most, so that a cancel is seen in time.
constexpr std::chrono::nanoseconds wait_slice{100'000'000};

// Waits until the task marks its word done, a time-out passes or `cancel` is set.
WaitEnd waitWithDeadline(CompletionWord& completion, const TransferProgress& progress, const std::atomic<bool>& cancel,
                         const WaitLimits& limits, WaitClock& clock, WordWait& wait);

// The task's side: marks the word done and wakes a sleeping waiter.
void completeTask(CompletionWord& completion, WordWait& wait);

// Runs `work` on a task thread of its own and waits for it as above; a time-out or a cancel sets
// the interrupt flag that `work` is given (its transfer then fails with Canceled), and the task is
// always ended before this returns. An error when the task thread can't start.
Result<WaitEnd> runWithDeadline(const std::function<void(const std::atomic<bool>& interrupt)>& work,
                                const TransferProgress& progress, const std::atomic<bool>& cancel,
                                const WaitLimits& limits, WaitClock& clock, WordWait& wait);

}  // namespace mods
