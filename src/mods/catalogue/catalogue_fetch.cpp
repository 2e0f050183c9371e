#include "mods/catalogue/catalogue_fetch.h"

#include <new>

#include <fmt/format.h>

#include "core/log.h"
#include "mods/catalogue/catalogue_state.h"
#include "mods/catalogue/fetch_memory.h"
#include "mods/catalogue/mods_index.h"

namespace mods {

Result<void> startCatalogueFetch(CatalogueFetch& slot, const FetchRequest& request, const FetchServices* services) {
    (void)pollCatalogueFetch(slot);
    FetchResult* result = nullptr;
    std::optional<std::string> link;
    try {
        link = request.link;
        result = new FetchResult;
        result->link = request.link;
    } catch (const std::bad_alloc&) {
        delete result;
        return Error::OutOfMemory;
    }
    result->overall_timeout = request.overall_timeout;
    result->stall_timeout = request.stall_timeout;
    result->size_limit = request.size_limit;
    result->allow_local = request.allow_local;
    if (services) result->services = *services;
    const auto thread = startWorkerThread(
        "obr fetch", [](void* r) { runCatalogueFetch(static_cast<FetchResult*>(r)); }, result);
    if (!thread) {
        delete result;
        return thread.error();
    }
    if (slot.thread) endWorkerThread(*slot.thread, std::chrono::nanoseconds(0));
    slot.thread = *thread;
    slot.shared = result;
    slot.link = std::move(link);
    return {};
}

FetchStatus pollCatalogueFetch(CatalogueFetch& slot) {
    if (slot.shared && slot.shared->done.load(std::memory_order_acquire)) {
        FetchResult* result = slot.shared;
        const std::optional<Error> error = result->error;
        std::vector<std::uint8_t> data = std::move(result->data);
        result->collected.store(true, std::memory_order_relaxed);
        slot.shared = nullptr;
        releaseFetchResult(result);
        // It has stored its outcome: it ends now.
        if (slot.thread) endWorkerThread(*slot.thread, worker_end_wait);
        slot.thread.reset();
        if (error) {
            std::string text = "can't download ";
            writeEscapedText(text, slot.link.value_or(""));
            text += fmt::format(": {}", errorName(*error));
            core::logMessage(core::LogLevel::warning, "catalogue", text);
            slot.error_kind = static_cast<std::uint8_t>(catalogueErrorKind(*error));
            slot.failed = true;
        } else {
            slot.data = std::move(data);
        }
    }
    if (slot.shared) return FetchStatus::running;
    if (slot.data) return FetchStatus::fetched;
    if (slot.failed) return FetchStatus::failed;
    return FetchStatus::idle;
}

void resetCatalogueFetch(CatalogueFetch& slot) {
    if (slot.thread) endWorkerThread(*slot.thread, std::chrono::nanoseconds(0));
    slot.thread.reset();
    slot.data.reset();
    slot.link.reset();
    slot.shared = nullptr;
    slot.error_kind = 0;
    slot.failed = false;
}

void cancelCatalogueFetch(CatalogueFetch& slot, std::chrono::nanoseconds thread_wait) {
    if (FetchResult* result = slot.shared) {
        slot.shared = nullptr;
        result->cancel.store(true, std::memory_order_release);
        releaseFetchResult(result);
    }
    if (slot.thread) endWorkerThread(*slot.thread, thread_wait);
    slot.thread.reset();
    resetCatalogueFetch(slot);
}

void runCatalogueFetch(FetchResult* result) {
    const FetchServices& services = result->services;
    Result<std::vector<std::uint8_t>> fetched = Error::Canceled;
    const auto waited = runWithDeadline(
        [&](const std::atomic<bool>& interrupt) {
            try {
                WebIo io = services.io;
                io.interrupt = &interrupt;
                const RequestOptions options{result->link, {}, result->allow_local};
                fetched = (services.fetch ? services.fetch : fetchToMemory)(io, options, result->size_limit,
                                                                             result->progress);
            } catch (const std::bad_alloc&) {
                fetched = Error::OutOfMemory;
            }
        },
        result->progress, result->cancel, WaitLimits{result->overall_timeout, result->stall_timeout},
        services.clock ? *services.clock : steadyWaitClock(), services.wait ? *services.wait : futexWordWait());
    if (!waited) result->error = waited.error();
    else if (*waited == WaitEnd::timed_out) result->error = Error::Timeout;
    else if (*waited == WaitEnd::cancelled) result->error = Error::Canceled;
    else if (!fetched) result->error = fetched.error();
    else result->data = std::move(*fetched);
    result->done.store(true, std::memory_order_release);
    releaseFetchResult(result);
}

void releaseFetchResult(FetchResult* result) {
    // The side that takes the count from 1 to 0 frees; acq_rel so that it sees the other's writes.
    if (result->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete result;
}

}  // namespace mods
