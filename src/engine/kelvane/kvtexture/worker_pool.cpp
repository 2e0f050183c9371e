#include "engine/kelvane/kvtexture/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace engine {
namespace {

thread_local const WorkerPool::State* current_pool = nullptr;

struct Batch {
    const std::function<void(std::uint32_t)>* work = nullptr;
    std::uint32_t count = 0;
    std::atomic<std::uint32_t> next{0};
    std::atomic<std::uint32_t> left{0};
    std::uint32_t workers_inside = 0;  // guarded by the pool's mutex
};

// Claims and runs shares of `batch` until none is left unclaimed.
void drain(Batch& batch) {
    for (;;) {
        const std::uint32_t share = batch.next.fetch_add(1, std::memory_order_relaxed);
        if (share >= batch.count) return;
        (*batch.work)(share);
        if (batch.left.fetch_sub(1, std::memory_order_acq_rel) == 1) batch.left.notify_all();
    }
}

}  // namespace

struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable left_batch;
    std::deque<Batch*> batches;
    bool stopping = false;
    std::vector<std::thread> threads;

    void workerLoop() {
        current_pool = this;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !batches.empty(); });
            if (stopping) return;
            Batch* batch = batches.front();
            if (batch->next.load(std::memory_order_relaxed) >= batch->count) {
                batches.pop_front();
                continue;
            }
            ++batch->workers_inside;
            lock.unlock();
            drain(*batch);
            lock.lock();
            if (--batch->workers_inside == 0) left_batch.notify_all();
        }
    }
};

WorkerPool::WorkerPool(std::uint32_t workers) : state_(std::make_unique<State>()) {
    for (std::uint32_t i = 0; i < workers; ++i) {
        try {
            state_->threads.emplace_back([s = state_.get()] { s->workerLoop(); });
        } catch (const std::system_error&) {
            break;  // the system refuses more threads: the ones started and the caller do the work
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    for (std::thread& t : state_->threads) t.join();
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool(std::min(std::max(std::thread::hardware_concurrency(), 1u), 16u) - 1);
    return pool;
}

std::uint32_t WorkerPool::parallelism() const { return static_cast<std::uint32_t>(state_->threads.size()) + 1; }

void WorkerPool::run(std::uint32_t count, const std::function<void(std::uint32_t)>& work) {
    if (count == 0) return;
    if (count == 1 || state_->threads.empty() || current_pool == state_.get()) {
        for (std::uint32_t i = 0; i < count; ++i) work(i);
        return;
    }
    Batch batch;
    batch.work = &work;
    batch.count = count;
    batch.left.store(count, std::memory_order_relaxed);
    {
        std::lock_guard lock(state_->mutex);
        state_->batches.push_back(&batch);
    }
    state_->wake.notify_all();
    drain(batch);
    for (std::uint32_t left = batch.left.load(std::memory_order_acquire); left != 0;
         left = batch.left.load(std::memory_order_acquire)) {
        batch.left.wait(left, std::memory_order_acquire);
    }
    // Workers may still hold the batch after its last share; it lives until they let go.
    std::unique_lock lock(state_->mutex);
    std::erase(state_->batches, &batch);
    state_->left_batch.wait(lock, [&] { return batch.workers_inside == 0; });
}

}  // namespace engine
