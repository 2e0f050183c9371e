#include "mods/catalogue/update_check.h"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "mods/catalogue/fetch_memory.h"
#include "mods/catalogue/worker_thread.h"
#include "mods/version.h"

namespace mods {

const std::string_view release_information_link = "https://api.github.com/repos/Obrynth/obrynth/releases/latest";
const std::string_view release_page_prefix = "https://github.com/Obrynth/obrynth/releases/tag/v";

namespace {

constexpr std::string_view scope = "updates";

// Reads the top level object's "tag_name" and skips everything else; a repeated key is seen here,
// which a parsed object would hide.
class TagReader final : public nlohmann::json::json_sax_t {
public:
    std::optional<Error> error;
    std::optional<std::string> tag;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool string(string_t& text) override {
        if (depth_ == 1 && at_tag_) {
            at_tag_ = false;
            tag = text;
            return true;
        }
        return value();
    }
    bool start_object(std::size_t) override {
        if (!value(true)) return false;
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (!value()) return false;
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ != 1 || name != "tag_name") return true;
        if (seen_tag_) return fail(Error::JsonDuplicateField);
        seen_tag_ = at_tag_ = true;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
        return fail(Error::JsonSyntax);
    }

private:
    // Any value but an object at the top, and anything but a string as the tag, is refused.
    bool value(bool object = false) {
        if (depth_ == 0 && !object) return fail(Error::JsonNotAnObject);
        if (depth_ == 1 && at_tag_) return fail(Error::JsonUnexpectedType);
        return true;
    }
    bool fail(Error e) {
        if (!error) error = e;
        return false;
    }

    int depth_ = 0;
    bool seen_tag_ = false;
    bool at_tag_ = false;
};

bool tagCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Three numbers and an optional pre-release part, nothing less.
bool fullVersion(std::string_view text) {
    const std::string_view core = text.substr(0, text.find('-'));
    return std::count(core.begin(), core.end(), '.') == 2 && parseModVersion(text).has_value();
}

void dropReference(UpdateCheckJob* job) {
    if (job->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete job;
}

void updateCheckThread(void* context) {
    auto* job = static_cast<UpdateCheckJob*>(context);
    WaitClock& clock = job->setup.clock ? *job->setup.clock : steadyWaitClock();
    WordWait& wait = job->setup.wait ? *job->setup.wait : futexWordWait();
    Result<ReleaseInfo> result = Error::Unexpected;
    auto ended = runWithDeadline(
        [&](const std::atomic<bool>& interrupt) {
            WebIo io = job->setup.io;
            io.interrupt = &interrupt;
            result = readReleaseInfo(io, job->setup.request, job->progress);
        },
        job->progress, job->cancel, WaitLimits{job->setup.time_limit, std::nullopt}, clock, wait);
    if (!ended) job->error = ended.error();
    else if (*ended == WaitEnd::timed_out) job->error = Error::Timeout;
    else if (*ended == WaitEnd::cancelled) job->error = Error::Canceled;
    else if (!result) job->error = result.error();
    else job->release = *result;
    job->done.store(true, std::memory_order_release);
    dropReference(job);
}

void endCheckThread(UpdateNotice& notice, std::chrono::nanoseconds wait) {
    if (!notice.thread) return;
    endWorkerThread(*notice.thread, wait);
    notice.thread.reset();
}

}  // namespace

UpdateCheckSetup releaseCheckSetup() {
    UpdateCheckSetup setup;
    setup.request.link = std::string(release_information_link);
    setup.request.headers.emplace_back("Accept", "application/vnd.github+json");
    setup.request.allow_local = false;
    return setup;
}

Result<ReleaseInfo> readReleaseTag(std::span<const std::uint8_t> answer) {
    TagReader reader;
    try {
        nlohmann::json::sax_parse(answer.begin(), answer.end(), &reader);
    } catch (const nlohmann::json::exception&) {
        return reader.error.value_or(Error::JsonSyntax);
    }
    if (reader.error) return *reader.error;
    if (!reader.tag) return Error::JsonMissingField;
    const std::string& tag = *reader.tag;
    if (tag.empty() || tag[0] != 'v') return Error::BadTag;
    const std::string_view version = std::string_view(tag).substr(1);
    if (version.empty() || version.size() > 32 || !std::all_of(version.begin(), version.end(), tagCharacter) ||
        !fullVersion(version))
        return Error::BadTag;
    ReleaseInfo release;
    std::memcpy(release.tag.data(), version.data(), version.size());
    release.length = static_cast<std::uint8_t>(version.size());
    return release;
}

Result<ReleaseInfo> readReleaseInfo(const WebIo& io, const RequestOptions& request, TransferProgress& progress) {
    OBR_TRY(std::vector<std::uint8_t> answer, fetchToMemory(io, request, release_information_limit, progress));
    return readReleaseTag(answer);
}

void logUpdateCheckFailed(Error error) {
    core::logMessage(core::LogLevel::info, scope, fmt::format("can't check for a newer Obrynth: {}", errorName(error)));
}

void startUpdateCheck(UpdateNotice& notice, bool check_on, bool screenshot_run, UpdateCheckSetup setup) {
    if (!check_on || screenshot_run || notice.job) return;
    auto* job = new (std::nothrow) UpdateCheckJob;
    if (!job) return logUpdateCheckFailed(Error::OutOfMemory);
    job->setup = std::move(setup);
    const auto thread = startWorkerThread("obr update", updateCheckThread, job);
    if (!thread) {
        delete job;
        return logUpdateCheckFailed(Error::Unexpected);
    }
    notice.job = job;
    notice.thread = *thread;
}

void collectUpdateCheck(UpdateNotice& notice) {
    UpdateCheckJob* job = notice.job;
    if (!job || !job->done.load(std::memory_order_acquire)) return;
    const std::optional<Error> error = job->error;
    const ReleaseInfo release = job->release;
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(job->setup.time_limit).count();
    job->collected = true;
    notice.job = nullptr;
    dropReference(job);
    endCheckThread(notice, update_check_end_wait);  // it has stored its result: it ends now
    if (error == Error::Timeout)
        return core::logMessage(core::LogLevel::info, scope,
                                fmt::format("can't check for a newer Obrynth: GitHub didn't answer within {} seconds", limit));
    if (error) return logUpdateCheckFailed(*error);
    const auto version = parseModVersion(release.text());
    if (!version || compareModVersions(*version, engineVersion()) <= 0) return;
    std::array<char, 90> buffer;
    core::logMessage(core::LogLevel::info, scope,
                     fmt::format("Obrynth {} is out, and this is {}: {}", release.text(),
                                 formatModVersion(engineVersion()), formatReleasePageLink(release, buffer)));
    notice.release = release;
    notice.newer = true;
    std::optional<ModVersion> seen;
    if (notice.settings)
        if (auto value = core::iniValue(notice.settings->text, "Obrynth", "UpdateSeen")) seen = parseModVersion(*value);
    notice.seen = seen && compareModVersions(*version, *seen) <= 0;
}

void cancelUpdateCheck(UpdateNotice& notice, std::chrono::milliseconds thread_wait) {
    if (UpdateCheckJob* job = notice.job) {
        job->cancel.store(true);
        notice.job = nullptr;
        dropReference(job);
    }
    endCheckThread(notice, thread_wait);
}

std::optional<std::string_view> newestUnseenRelease(const UpdateNotice& notice) {
    if (!notice.newer || notice.seen) return std::nullopt;
    return notice.release.text();
}

void showUpdateNotice(UpdateNotice& notice, bool open_page) {
    if (!notice.newer) return;
    notice.seen = true;
    if (notice.settings) {
        if (auto kept = core::setIniValue(*notice.settings, "Obrynth", "UpdateSeen", notice.release.text()); !kept)
            core::logMessage(core::LogLevel::warning, scope,
                             fmt::format("can't keep {} as the newest release the main menu has shown: {}",
                                         notice.release.text(), errorName(kept.error())));
    }
    if (open_page && notice.open_page) {
        std::array<char, 90> buffer;
        notice.open_page(formatReleasePageLink(notice.release, buffer));
    }
}

std::string_view formatReleasePageLink(const ReleaseInfo& release, std::array<char, 90>& buffer) {
    static_assert(90 >= 49 + 32 + 1);
    const std::size_t length = release_page_prefix.size() + release.length;
    std::memcpy(buffer.data(), release_page_prefix.data(), release_page_prefix.size());
    std::memcpy(buffer.data() + release_page_prefix.size(), release.tag.data(), release.length);
    buffer[length] = '\0';
    return {buffer.data(), length};
}

const UpdateNoticeHooks& updateNoticeHooks() {
    static constexpr UpdateNoticeHooks hooks{newestUnseenRelease, showUpdateNotice};
    return hooks;
}

}  // namespace mods
