#include "mods/catalogue/detached_thread.h"

#include <pthread.h>

#include <cerrno>
#include <new>

namespace mods {

namespace {

struct ThreadStart {
    void (*body)(void*);
    void* argument;
};

void* threadEntry(void* raw) {
    const ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    start.body(start.argument);
    return nullptr;
}

}  // namespace

Result<void> startDetachedThread(void (*body)(void*), void* argument, std::size_t stack_size) {
    auto* start = new (std::nothrow) ThreadStart{body, argument};
    if (!start) return Error::OutOfMemory;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete start;
        return Error::OutOfMemory;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    const int failure = pthread_create(&thread, &attributes, threadEntry, start);
    pthread_attr_destroy(&attributes);
    if (failure == 0) return {};
    delete start;
    return failure == ENOMEM ? Error::OutOfMemory : Error::Unexpected;
}

}  // namespace mods
