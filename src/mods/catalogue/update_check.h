// The check for a newer release: once per run, in the background, on a thread of its own with a
// 5-second limit, so that a slow or missing network never delays the game. Every failure is an
// info line of the log and nothing more. The main loop collects the result once a frame; a newer
// release is logged and offered once by the main menu, which remembers it as [Obrynth] UpdateSeen.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <pthread.h>
#include <span>
#include <string_view>

#include "core/ini.h"
#include "core/result.h"
#include "mods/catalogue/transfer_wait.h"
#include "mods/catalogue/web_request.h"
#include "mods/catalogue/worker_thread.h"

namespace mods {

// The newest release: its version text without the tag's leading v.
struct ReleaseInfo {
    std::array<char, 32> tag{};
    std::uint8_t length = 0;
    std::string_view text() const { return {tag.data(), length}; }
};

// The release service's answer for the latest release, and the page of a release.
extern const std::string_view release_information_link;
extern const std::string_view release_page_prefix;
constexpr std::uint64_t release_information_limit = 1048576;
constexpr std::chrono::nanoseconds update_check_time_limit = std::chrono::seconds(5);

// How a check is made: the request (the release service's, with its Accept header, no hosts on
// this computer), what its thread brings, its time limit, and its clock and wait.
struct UpdateCheckSetup {
    RequestOptions request;
    WebIo io;
    std::chrono::nanoseconds time_limit = update_check_time_limit;
    WaitClock* clock = nullptr;  // none: the machine's
    WordWait* wait = nullptr;
};
UpdateCheckSetup releaseCheckSetup();

// One check, shared by the run and the check's thread; whoever drops the last reference frees it.
struct UpdateCheckJob {
    UpdateCheckSetup setup;
    TransferProgress progress;
    std::optional<Error> error;  // none when `release` holds the result
    ReleaseInfo release;
    std::atomic<std::uint8_t> references{2};
    std::atomic<bool> done{false};  // the thread stored the result
    bool collected = false;
    std::atomic<bool> cancel{false};
};

// What the run holds for the whole run; touched only on the main thread.
struct UpdateNotice {
    core::IniFile* settings = nullptr;
    UpdateCheckJob* job = nullptr;
    std::optional<pthread_t> thread;  // joined once the check ended, so none outlives the run
    ReleaseInfo release;
    bool newer = false;
    bool seen = false;
    std::function<void(std::string_view link)> open_page;  // the browser; logs its own failure
};

// The main menu's two calls.
struct UpdateNoticeHooks {
    std::optional<std::string_view> (*newest_unseen_release)(const UpdateNotice& notice);
    void (*show_update_notice)(UpdateNotice& notice, bool open_page);
};
const UpdateNoticeHooks& updateNoticeHooks();

// Reads the release information: a JSON object with exactly one "tag_name", a string of a lower
// case v and a version of three numbers with an optional pre-release part (BadTag otherwise).
Result<ReleaseInfo> readReleaseTag(std::span<const std::uint8_t> answer);
// Fetches and reads it.
Result<ReleaseInfo> readReleaseInfo(const WebIo& io, const RequestOptions& request, TransferProgress& progress);

// Starts the check when it is on and the run takes no screenshot; a failure to start is logged.
void startUpdateCheck(UpdateNotice& notice, bool check_on, bool screenshot_run, UpdateCheckSetup setup);
// Once a frame: handles the result once the thread has stored it.
void collectUpdateCheck(UpdateNotice& notice);
// The run lets go of a check that may still run: the check is cancelled and its thread, which
// ends within about a second of that, is waited for up to `thread_wait`. A thread still in the
// HTTP client when the process exits would race the TLS library's clean-up at exit. One that
// doesn't end in time is left to free the job itself.
constexpr std::chrono::milliseconds update_check_end_wait = worker_end_wait;
void cancelUpdateCheck(UpdateNotice& notice, std::chrono::milliseconds thread_wait = update_check_end_wait);

std::optional<std::string_view> newestUnseenRelease(const UpdateNotice& notice);
void showUpdateNotice(UpdateNotice& notice, bool open_page);
// The release page's link, NUL-ended in `buffer`; the link without its NUL.
std::string_view formatReleasePageLink(const ReleaseInfo& release, std::array<char, 90>& buffer);

// Logs info(updates) "can't check for a newer Obrynth: <error>".
void logUpdateCheckFailed(Error error);

}  // namespace mods
