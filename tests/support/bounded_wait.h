// Waits on another thread with a bound. A lost wake-up or a thread that never ends then fails its
// test with a message naming what was awaited, within seconds, instead of hanging until the
// suite's time-out kills the whole program with nothing said.
// Header-only, so that it is built with the flags of the program that includes it (a
// ThreadSanitizer build sees its own waits).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace test_support {

// Generous enough for a sanitized build on two busy cores: a wait that passes it has hung.
inline constexpr std::chrono::seconds wait_bound{30};

// Polls `done` (yielding at first, then sleeping briefly) until it holds or `bound` passes; gives
// whether it held. Use it as `ASSERT_TRUE(eventually(...)) << "what was awaited"`.
template <class Pred>
[[nodiscard]] bool eventually(Pred&& done, std::chrono::nanoseconds bound = wait_bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (int round = 0;; ++round) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return done();
        if (round < 1000) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

// While it lives, ends the program with a message naming the running test and `what` once `bound`
// passes. For waits that can't be polled (a join, a blocking call) and whose objects the stuck
// thread still uses, so that the test can't simply return.
class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::nanoseconds bound = wait_bound)
        : what_(std::move(what)), thread_([this, bound] { watch(bound); }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    void watch(std::chrono::nanoseconds bound) {
        std::unique_lock<std::mutex> hold(mutex_);
        if (changed_.wait_for(hold, bound, [this] { return done_; })) return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "\n[  FAILED  ] %s.%s: %s did not happen within %lld s\n",
                     test ? test->test_suite_name() : "?", test ? test->name() : "?", what_.c_str(),
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::string what_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

// Joins `thread`, ending the program with a message naming `what` when it hasn't ended in `bound`.
inline void joinWithin(std::thread& thread, std::string_view what,
                       std::chrono::nanoseconds bound = wait_bound) {
    Watchdog watch(std::string(what) + " (a thread's end)", bound);
    thread.join();
}

}  // namespace test_support
