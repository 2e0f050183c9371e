// The run's worker threads: one pool, started on first use with one thread fewer than the machine
// has processors (at most 15), so that the caller's own thread makes up the rest. Work handed to
// it from one of its own threads runs inline on that thread, so nested callers never multiply
// threads; several callers at once share the same workers.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

class WorkerPool {
public:
    // A pool with `workers` threads of its own (fewer when the system refuses to start some).
    explicit WorkerPool(std::uint32_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The run's pool.
    static WorkerPool& shared();

    // Threads that can work on one call at once: the workers and the caller.
    std::uint32_t parallelism() const;

    // Runs work(0) ... work(count - 1) on the workers and the calling thread, and returns once
    // every share has finished. The caller takes shares too, so this never waits on a pool that
    // is busy elsewhere without making progress. `work` must not throw.
    void run(std::uint32_t count, const std::function<void(std::uint32_t)>& work);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace engine
