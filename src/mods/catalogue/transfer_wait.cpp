#include "mods/catalogue/transfer_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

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

WaitEnd waitWithDeadline(CompletionWord&, const TransferProgress&, const std::atomic<bool>&, const WaitLimits&,
                         WaitClock&, WordWait&) {
    return WaitEnd::cancelled;
}
void completeTask(CompletionWord& completion, WordWait& wait) {
    if (completion.exchange(2) == 1) wait.wakeAll(completion);
}
Result<WaitEnd> runWithDeadline(const std::function<void(const std::atomic<bool>&)>&, const TransferProgress&,
                                const std::atomic<bool>&, const WaitLimits&, WaitClock&, WordWait&) {
    return Error::NotBuiltYet;
}

}  // namespace mods
