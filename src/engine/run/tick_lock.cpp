#include "engine/run/tick_lock.h"

namespace engine {

bool TickLock::tryLock() {
    std::uint32_t expected = 0;
    return word_.compare_exchange_strong(expected, 1);
}

void TickLock::lock() {
    std::uint32_t found = 0;
    if (word_.compare_exchange_strong(found, 1)) return;
    if (found == 2) word_.wait(2);
    // Whoever takes it from here marks it 2: another waiter may still sleep on the word.
    while (word_.exchange(2) != 0) word_.wait(2);
}

void TickLock::unlock() {
    if (word_.exchange(0) == 2) word_.notify_one();
}

}  // namespace engine
