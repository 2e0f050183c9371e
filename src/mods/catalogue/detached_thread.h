// Detached threads with a stack of a chosen size, for the catalogue's fetches and downloads,
// whose network libraries and decoders want more stack than some systems give by default.
#pragma once
#include <cstddef>

#include "core/result.h"

namespace mods {

// Runs `body(argument)` on a new detached thread with a `stack_size`-byte stack. Errors:
// OutOfMemory (no memory for the thread), Unexpected (the system refused it).
Result<void> startDetachedThread(void (*body)(void*), void* argument, std::size_t stack_size);

}  // namespace mods
