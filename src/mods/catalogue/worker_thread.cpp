#include "mods/catalogue/worker_thread.h"

#include <cerrno>
#include <ctime>
#include <new>

namespace mods {

namespace {

struct ThreadStart {
    const char* name;
    void (*body)(void*);
    void* argument;
};

void* threadEntry(void* raw) {
    const ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    // Before the body, so that the threads it starts inherit the name.
    pthread_setname_np(pthread_self(), start.name);
    start.body(start.argument);
    return nullptr;
}

}  // namespace

Result<pthread_t> startWorkerThread(const char* name, void (*body)(void*), void* argument) {
    auto* start = new (std::nothrow) ThreadStart{name, body, argument};
    if (!start) return Error::OutOfMemory;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete start;
        return Error::OutOfMemory;
    }
    pthread_attr_setstacksize(&attributes, worker_thread_stack);
    pthread_t thread;
    const int failure = pthread_create(&thread, &attributes, threadEntry, start);
    pthread_attr_destroy(&attributes);
    if (failure == 0) {
        // Named from here too, so that the name holds before the thread first runs.
        pthread_setname_np(thread, name);
        return thread;
    }
    delete start;
    return failure == ENOMEM ? Error::OutOfMemory : Error::Unexpected;
}

void endWorkerThread(pthread_t thread, std::chrono::nanoseconds wait) {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    const auto nanoseconds = deadline.tv_nsec + (wait.count() > 0 ? wait.count() : 0);
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1'000'000'000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    if (pthread_timedjoin_np(thread, nullptr, &deadline) != 0) pthread_detach(thread);
}

}  // namespace mods
