#include "engine/run/tick_lock.h"

namespace engine {

void TickLock::lockHeld(std::uint32_t found) {
    if (found == 2) word_.wait(2);
    // Whoever takes it from here marks it 2: another waiter may still sleep on the word.
    while (word_.exchange(2) != 0) word_.wait(2);
}

void TickLock::wakeOne() { word_.notify_one(); }

}  // namespace engine
