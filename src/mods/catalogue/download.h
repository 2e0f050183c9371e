// Mod downloads: a catalogue entry's archive streamed into the game's mods folder as
// <id>.hog.part, hashed as it is written, and given its final name <id>.hog beside its checksum
// file <id>.hog.sha256 only when its size and SHA-256 are the index's. The download runs on a
// thread of its own; the GET MODS step makes the job, may cancel it, and collects its outcome,
// joining the thread once it ended.
// Installed mods are the player's files: an earlier pair is set aside while the new one takes
// its place and comes back when that fails.
#pragma once
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "mods/catalogue/transfer_wait.h"
#include "mods/catalogue/web_request.h"
#include "mods/catalogue/worker_thread.h"

namespace core {
struct IniFile;
}
namespace formats {
class Folder;
}

namespace mods {

struct CatalogueEntry;

// What a download asks of the outside; tests give doubles, none means the network and the real
// clock.
struct DownloadServices {
    WebIo io;                    // whom to trust and the resolve list; tests point them at loopback
    WaitClock* clock = nullptr;  // the steady clock when none
    WordWait* wait = nullptr;    // the futex when none
};

// One download, shared by the GET MODS step and the download's thread.
struct DownloadJob {
    std::optional<std::chrono::nanoseconds> overall_timeout;
    std::optional<std::chrono::nanoseconds> stall_timeout{std::chrono::seconds(30)};
    TransferProgress progress;
    const formats::Folder* game_folder = nullptr;  // borrowed: where the mods folder is looked for
    std::string id;
    std::string link;
    std::uint64_t size = 0;
    std::array<std::uint8_t, 32> sha256{};
    bool allow_local = false;
    DownloadServices services;
    std::optional<Error> result;  // the outcome once `done`: none for an installed mod
    std::atomic<std::uint8_t> references{2};  // the thread's and the slot's
    std::atomic<bool> done{false};
    std::atomic<bool> collected{false};
    std::atomic<bool> cancel{false};
};

enum class DownloadStatus : std::uint8_t { idle = 0, running = 1, installed = 2, failed = 3, cancelled = 4 };

// The GET MODS screen's one download slot, and the outcome of the last collected download.
struct DownloadSlot {
    DownloadJob* job = nullptr;
    std::optional<pthread_t> thread;  // the job's thread, until joined or let go
    bool started = false;
    std::string name;  // the mod's id, for the messages
    bool installed = false;
    std::uint8_t error_kind = 0;  // a CatalogueErrorKind
    bool failed = false;
    bool cancelled = false;
};

inline constexpr std::size_t download_name_capacity = 260;

// A job for `entry` with two references, to be run by startModDownload.
DownloadJob* makeDownloadJob(const CatalogueEntry& entry, const formats::Folder& game_folder);
// Starts the download's thread (16 MiB stack) for the job held by `slot`, which it fills. On an
// error the job is freed and the slot stays idle.
Result<void> startModDownload(DownloadSlot& slot, DownloadJob* job);
// The download thread's body: runs the task, waits for it under the time-outs and `cancel`,
// stores `result`, sets `done` and lets go of the job.
void modDownloadThread(DownloadJob* job);
// The download itself; none when <id>.hog and <id>.hog.sha256 are in place. `interrupt` makes a
// pending network operation end with Canceled.
std::optional<Error> runModDownload(DownloadJob& job, const std::atomic<bool>& interrupt);
// Takes a finished download's outcome into the slot (logging it) and tells the slot's status.
DownloadStatus collectModDownload(DownloadSlot& slot);
// Cancels a running download, lets go of it, waits up to `thread_wait` for its thread (one that
// doesn't end by then frees the job itself) and clears the slot, for the run's end.
void releaseDownloadSlot(DownloadSlot& slot, std::chrono::nanoseconds thread_wait = worker_end_wait);
// Drops one reference to the job; the last frees it.
void releaseDownloadJob(DownloadJob* job);
// The install record: [ObrynthInstalledMods] <id>.hog = the repository that listed the mod.
// Errors: NameTooLong (the key past 256 bytes), those of setIniValue.
Result<void> recordInstalledMod(core::IniFile& settings, std::string_view id, std::string_view repository);

}  // namespace mods
