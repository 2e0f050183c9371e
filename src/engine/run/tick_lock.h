// The tick lock: the one word that the main loop and the tick thread take in turn. 0 free, 1 held,
// 2 held and perhaps waited for. Free, it is taken with one compare-exchange; only a word marked 2
// makes the holder wake a waiter, and a waiter sleeps on the word itself. Not re-entrant.
#pragma once
#include <atomic>
#include <cstdint>

namespace engine {

class TickLock {
public:
    void lock();
    // Frees the word; wakes one waiter when it was marked 2.
    void unlock();
    // Takes the lock only when it is free at once.
    bool tryLock();

    // The word as it is now (for tests and the release list's check).
    std::uint32_t word() const { return word_.load(); }

private:
    std::atomic<std::uint32_t> word_{0};
};

}  // namespace engine
