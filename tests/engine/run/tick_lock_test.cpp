#include "engine/run/tick_lock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(TickLock, FreeItIsTakenAtOnceAndMarkedHeld) {
    engine::TickLock lock;
    lock.lock();
    EXPECT_EQ(lock.word(), 1u);
    EXPECT_FALSE(lock.tryLock());
    lock.unlock();
    EXPECT_EQ(lock.word(), 0u);
    EXPECT_TRUE(lock.tryLock());
}

TEST(TickLock, AWaiterMarksTheWordAndIsWokenByTheUnlock) {
    engine::TickLock lock;
    lock.lock();
    bool in = false;
    std::thread waiter([&] {
        lock.lock();
        in = true;
        lock.unlock();
    });
    while (lock.word() != 2) std::this_thread::yield();
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(in);
    EXPECT_EQ(lock.word(), 0u);
}

TEST(TickLock, TwoThreadsHandingItBackAndForthNeverMeetInside) {
    engine::TickLock lock;
    int inside = 0;
    int most = 0;
    long total = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            lock.lock();
            most = std::max(most, ++inside);
            ++total;
            --inside;
            lock.unlock();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(total, 40000);
    EXPECT_EQ(lock.word(), 0u);
}

}  // namespace
