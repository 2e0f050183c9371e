// A catalogue fetch: one link fetched into memory on a thread of its own, while the main thread
// goes on and polls the slot once a frame. The thread and the slot share one FetchResult, freed by
// whichever of them lets it go last; the main thread can cancel it at any time, and the thread
// gives up after its time-outs. The slot joins the thread once it ended, and waits a bounded time
// for a cancelled one.
#pragma once
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "mods/catalogue/transfer_wait.h"
#include "mods/catalogue/web_request.h"
#include "mods/catalogue/worker_thread.h"

namespace mods {

// What a fetch thread asks of the outside: the fetch into memory, and the clock and the timed
// wait its deadline runs on. Tests give doubles; none means the network and the real clock.
struct FetchServices {
    // fetchToMemory when none; the io's interrupt is the fetch thread's own.
    Result<std::vector<std::uint8_t>> (*fetch)(const WebIo& io, const RequestOptions& options, std::uint64_t limit,
                                               TransferProgress& progress) = nullptr;
    WebIo io;                    // whom to trust and the resolve list; tests point them at loopback
    WaitClock* clock = nullptr;  // the steady clock when none
    WordWait* wait = nullptr;    // the futex when none
};

// What starting a fetch gets.
struct FetchRequest {
    std::optional<std::chrono::nanoseconds> overall_timeout;
    std::optional<std::chrono::nanoseconds> stall_timeout;
    std::string link;
    std::uint64_t size_limit = 0;
    bool allow_local = false;  // the link may name a host on this computer
};

// Shared by the main thread and one fetch thread; the thread writes `data` and `error` before
// it sets `done` (release), the slot reads them after it saw `done` (acquire).
struct FetchResult {
    std::optional<std::chrono::nanoseconds> overall_timeout;
    std::optional<std::chrono::nanoseconds> stall_timeout;
    std::vector<std::uint8_t> data;
    std::optional<Error> error;
    TransferProgress progress;
    std::string link;
    std::uint64_t size_limit = 0;
    bool allow_local = false;
    FetchServices services;
    std::atomic<std::uint8_t> references{2};  // the thread's and the slot's
    std::atomic<bool> done{false};
    std::atomic<bool> collected{false};
    std::atomic<bool> cancel{false};
};

enum class FetchStatus : std::uint8_t { idle = 0, running = 1, fetched = 2, failed = 3 };

// A fetch slot of the catalogue (the index's, the thumbnail's).
struct CatalogueFetch {
    FetchResult* shared = nullptr;      // the running fetch
    std::optional<pthread_t> thread;    // its thread, until joined or let go
    std::optional<std::string> link;    // for messages
    std::optional<std::vector<std::uint8_t>> data;  // the fetched bytes, once taken
    std::uint8_t error_kind = 0;        // a CatalogueErrorKind, when `failed`
    bool failed = false;
};

// The index fetch's limits: 60 s in all, 15 s without progress, 4 MiB.
inline constexpr std::chrono::nanoseconds index_overall_timeout{60000000000};
inline constexpr std::chrono::nanoseconds index_stall_timeout{15000000000};
inline constexpr std::uint64_t index_size_limit = 4194304;

// Starts a fetch thread for the slot (taking a finished earlier result first). Errors:
// OutOfMemory, Unexpected (the system refused the thread); the slot then stays as it was.
Result<void> startCatalogueFetch(CatalogueFetch& slot, const FetchRequest& request,
                                 const FetchServices* services = nullptr);
// Takes a finished result into the slot (a failure is logged) and tells what the slot holds.
FetchStatus pollCatalogueFetch(CatalogueFetch& slot);
// Frees what the slot holds and makes it idle.
void resetCatalogueFetch(CatalogueFetch& slot);
// Tells a running fetch to stop, lets go of it, waits up to `thread_wait` for its thread (one that
// doesn't end by then frees the record itself), then resets the slot.
void cancelCatalogueFetch(CatalogueFetch& slot, std::chrono::nanoseconds thread_wait);
inline void cancelCatalogueFetch(CatalogueFetch& slot) { cancelCatalogueFetch(slot, worker_end_wait); }
// Drops one reference; the last frees the record (and bytes nobody collected).
void releaseFetchResult(FetchResult* result);

// The fetch thread's body: runs the fetch as a task it can interrupt, waits for it under the
// time-outs and the cancel flag, stores the outcome, sets `done` and lets go.
void runCatalogueFetch(FetchResult* result);

}  // namespace mods
