#include "engine/run/tick_lock.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/bounded_wait.h"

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
    EXPECT_TRUE(test_support::eventually([&] { return lock.word() == 2; }))
        << "the waiter never marked the word";
    lock.unlock();
    test_support::joinWithin(waiter, "the waiter's wake-up");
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
    test_support::joinWithin(a, "the first thread's 20,000 turns");
    test_support::joinWithin(b, "the second thread's 20,000 turns");
    EXPECT_EQ(most, 1);
    EXPECT_EQ(total, 40000);
    EXPECT_EQ(lock.word(), 0u);
}

}  // namespace
