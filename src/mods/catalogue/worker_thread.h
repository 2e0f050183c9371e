// The threads of the catalogue's fetches and downloads and of the update check. Each gets a 16 MiB
// stack, because the network libraries and decoders want more than some systems give, and is
// ended by whoever holds it: joined when it ends within a bounded wait, else left to end
// on its own, its job kept alive by the thread's own reference. A thread still inside the HTTP
// client when the process exits would race the TLS library's clean-up at exit.
#pragma once
#include <pthread.h>

#include <chrono>
#include <cstddef>

#include "core/result.h"

namespace mods {

// How long the run's end waits for a cancelled job's thread; a cancelled transfer ends within
// about a second.
inline constexpr std::chrono::milliseconds worker_end_wait{2000};

inline constexpr std::size_t worker_thread_stack = std::size_t{16} << 20;

// Runs `body(argument)` on a new thread with a worker_thread_stack-byte stack, named `name` (at
// most 15 bytes) so that it can be told apart. Errors: OutOfMemory (no memory for the thread),
// Unexpected (the system refused it).
Result<pthread_t> startWorkerThread(const char* name, void (*body)(void*), void* argument);
// Joins `thread` when it ends within `wait`; else detaches it.
void endWorkerThread(pthread_t thread, std::chrono::nanoseconds wait);

}  // namespace mods
