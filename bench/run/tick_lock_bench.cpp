// The tick lock against std::mutex: taken and released on one thread with nobody else, and handed
// between two threads that both want it all the time. The tick lock should be no slower.
#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/run/tick_lock.h"

namespace {

// Nobody else takes the lock, but a second thread lives, as the tick thread does in a run: the C
// library takes a process of one thread's mutexes without atomics, which no run ever sees.
template <class Lock>
void uncontended(benchmark::State& state) {
    std::atomic<bool> done{false};
    std::thread idle([&] { done.wait(false); });
    Lock lock;
    long count = 0;
    for (auto _ : state) {
        lock.lock();
        benchmark::DoNotOptimize(++count);
        lock.unlock();
    }
    done = true;
    done.notify_one();
    idle.join();
}

// Both threads take the lock 100,000 times a round; the time is the round's.
template <class Lock>
void handedBetweenTwo(benchmark::State& state) {
    constexpr int rounds = 100'000;
    for (auto _ : state) {
        Lock lock;
        long shared = 0;
        auto work = [&] {
            for (int i = 0; i < rounds; ++i) {
                lock.lock();
                benchmark::DoNotOptimize(++shared);
                lock.unlock();
            }
        };
        std::thread other(work);
        work();
        other.join();
    }
    state.SetItemsProcessed(state.iterations() * 2 * rounds);
}

BENCHMARK(uncontended<engine::TickLock>)->Name("uncontended/TickLock");
BENCHMARK(uncontended<std::mutex>)->Name("uncontended/std::mutex");
BENCHMARK(handedBetweenTwo<engine::TickLock>)->Name("two_threads/TickLock")->UseRealTime();
BENCHMARK(handedBetweenTwo<std::mutex>)->Name("two_threads/std::mutex")->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
