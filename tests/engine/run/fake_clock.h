// A clock the test moves by hand. A sleeper waits until the time reaches its deadline, so a thread
// on this clock runs exactly the passes the test lets it; once set free, sleeps move the time
// themselves and pause only briefly.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/run/run_clock.h"

namespace run_test {

class FakeClock final : public engine::RunClock {
public:
    explicit FakeClock(std::uint64_t start = 1'000'000'000) : now_(start) {}

    std::uint64_t now() override {
        std::lock_guard<std::mutex> hold(mutex_);
        ++reads_;
        return now_;
    }
    bool sleepUntil(std::uint64_t deadline) override {
        std::unique_lock<std::mutex> hold(mutex_);
        deadlines_.push_back(deadline);
        if (free_) {
            now_ = std::max(now_, deadline);
            hold.unlock();
            // A real thread sleeps here; without a pause a ticking thread would take the lock
            // back every time before a woken waiter could, and starve it.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            return true;
        }
        changed_.wait(hold, [&] { return now_ >= deadline || free_; });
        return true;
    }
    void delayPrecise(std::uint64_t ns) override {
        std::lock_guard<std::mutex> hold(mutex_);
        delays_.push_back(ns);
        now_ += ns;
    }

    void set(std::uint64_t t) {
        std::lock_guard<std::mutex> hold(mutex_);
        now_ = t;
        changed_.notify_all();
    }
    void advance(std::uint64_t ns) {
        std::lock_guard<std::mutex> hold(mutex_);
        now_ += ns;
        changed_.notify_all();
    }
    void setFree() {
        std::lock_guard<std::mutex> hold(mutex_);
        free_ = true;
        changed_.notify_all();
    }
    std::vector<std::uint64_t> delays() {
        std::lock_guard<std::mutex> hold(mutex_);
        return delays_;
    }
    std::vector<std::uint64_t> deadlines() {
        std::lock_guard<std::mutex> hold(mutex_);
        return deadlines_;
    }
    int reads() {
        std::lock_guard<std::mutex> hold(mutex_);
        return reads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t now_;
    bool free_ = false;
    int reads_ = 0;
    std::vector<std::uint64_t> delays_;
    std::vector<std::uint64_t> deadlines_;
};

}  // namespace run_test
