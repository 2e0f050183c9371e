// The tick lock: the one word that the main loop and the tick thread take in turn. 0 free, 1 held,
// 2 held and perhaps waited for. Free, it is taken with one compare-exchange; only a word marked 2
// makes the holder wake a waiter, and a waiter sleeps on the word itself. Not re-entrant.
#pragma once
#include <atomic>
#include <cstdint>

namespace engine {

class TickLock {
public:
    // The free word is taken here, inline; only a held one goes the long way.
    void lock() {
        std::uint32_t found = 0;
        if (!word_.compare_exchange_strong(found, 1)) lockHeld(found);
    }
    // Frees the word; wakes one waiter when it was marked 2.
    void unlock() {
        if (word_.exchange(0) == 2) wakeOne();
    }
    // Takes the lock only when it is free at once.
    bool tryLock() {
        std::uint32_t expected = 0;
        return word_.compare_exchange_strong(expected, 1);
    }

    // The word as it is now (for tests and the release list's check).
    std::uint32_t word() const { return word_.load(); }

private:
    void lockHeld(std::uint32_t found);
    void wakeOne();

    std::atomic<std::uint32_t> word_{0};
};

}  // namespace engine
