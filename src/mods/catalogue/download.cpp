#include "mods/catalogue/download.h"

#include <new>

#include <fmt/format.h>

#include "core/log.h"
#include "formats/files.h"
#include "mods/catalogue/catalogue_state.h"
#include "mods/catalogue/mod_install.h"
#include "mods/catalogue/mods_index.h"

namespace mods {

DownloadJob* makeDownloadJob(const CatalogueEntry& entry, const formats::Folder& game_folder) {
    auto* job = new (std::nothrow) DownloadJob;
    if (!job) return nullptr;
    try {
        job->id = entry.id;
        job->link = entry.archive;
    } catch (const std::bad_alloc&) {
        delete job;
        return nullptr;
    }
    job->game_folder = &game_folder;
    job->size = entry.size;
    job->sha256 = entry.sha256;
    job->allow_local = entry.local_repository;
    return job;
}

void releaseDownloadJob(DownloadJob* job) {
    if (job->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete job;
}

Result<void> startModDownload(DownloadSlot& slot, DownloadJob* job) {
    try {
        slot.name = job->id;
    } catch (const std::bad_alloc&) {
        delete job;
        return Error::OutOfMemory;
    }
    const auto thread = startWorkerThread(
        "obr download", [](void* j) { modDownloadThread(static_cast<DownloadJob*>(j)); }, job);
    if (!thread) {
        delete job;
        slot.name.clear();
        return thread.error();
    }
    if (slot.thread) endWorkerThread(*slot.thread, std::chrono::nanoseconds(0));
    slot.thread = *thread;
    slot.job = job;
    slot.started = true;
    return {};
}

void modDownloadThread(DownloadJob* job) {
    std::optional<Error> task_result;
    const DownloadServices& services = job->services;
    const auto waited = runWithDeadline(
        [&](const std::atomic<bool>& interrupt) { task_result = runModDownload(*job, interrupt); }, job->progress,
        job->cancel, WaitLimits{job->overall_timeout, job->stall_timeout},
        services.clock ? *services.clock : steadyWaitClock(), services.wait ? *services.wait : futexWordWait());
    // A finished task wins over a late cancel; a stopped one's own result is dropped.
    if (!waited) job->result = waited.error();
    else if (*waited == WaitEnd::timed_out) job->result = Error::Timeout;
    else if (*waited == WaitEnd::cancelled) job->result = Error::Canceled;
    else job->result = task_result;
    job->done.store(true, std::memory_order_release);
    releaseDownloadJob(job);
}

std::optional<Error> runModDownload(DownloadJob& job, const std::atomic<bool>& interrupt) {
    job.progress.announced.store(job.size, std::memory_order_relaxed);
    if (!hogFileName(job.id, download_name_capacity)) return Error::NameTooLong;
    auto mods_folder = openModsFolder(*job.game_folder);
    if (!mods_folder) return mods_folder.error();
    const int folder = mods_folder->handle();
    WebIo io = job.services.io;
    io.interrupt = &interrupt;
    const RequestOptions options{job.link, {}, job.allow_local};
    DownloadRequest request;
    if (auto opened = prepareDownloadRequest(request, io, options, job.progress); !opened) return opened.error();
    // An uncompressed body announces the archive's own length: a wrong one needs no file.
    if (request.contentEncoding().empty() && request.announcedLength() && *request.announcedLength() != job.size)
        return Error::WrongSize;
    auto part = hogFileName(job.id, download_name_capacity);
    if (!part || part->size() + 5 > download_name_capacity) return Error::NameTooLong;
    *part += ".part";
    auto writer = HashingFileWriter::create(folder, *part);
    if (!writer) return writer.error();
    auto fail = [&](Error error) -> std::optional<Error> {
        (*writer)->finish().ok();
        removeDownloadTemporaries(folder, job.id);
        return error;
    };
    HashingBodySink sink(**writer);
    const auto streamed = streamResponseBody(request, sink, job.size, job.progress);
    if (!streamed) {
        if (streamed.error() == Error::StreamTooLong) return fail(Error::WrongSize);
        if (streamed.error() == Error::WriteFailed) return fail(Error::CantWrite);
        return fail(streamed.error());
    }
    if (*streamed < job.size) return fail(Error::WrongSize);
    if (!(*writer)->finish()) return fail(Error::CantWrite);
    if (auto installed = installDownloadedArchive(folder, job.id, (*writer)->digest(), job.sha256); !installed)
        return installed.error();
    request.close();
    return std::nullopt;
}

DownloadStatus collectModDownload(DownloadSlot& slot) {
    if (DownloadJob* job = slot.job) {
        if (!job->done.load(std::memory_order_acquire)) return DownloadStatus::running;
        const std::optional<Error> result = job->result;
        job->collected.store(true, std::memory_order_relaxed);
        slot.job = nullptr;
        releaseDownloadJob(job);
        // It has stored its outcome: it ends now.
        if (slot.thread) endWorkerThread(*slot.thread, worker_end_wait);
        slot.thread.reset();
        if (!result) {
            core::logMessage(core::LogLevel::info, "catalogue",
                             fmt::format("installed the mod {} in the mods folder", escapedText(slot.name)));
            slot.installed = true;
        } else if (*result == Error::Canceled) {
            core::logMessage(core::LogLevel::info, "catalogue",
                             fmt::format("the download of the mod {} was cancelled", escapedText(slot.name)));
            slot.cancelled = true;
        } else {
            core::logMessage(core::LogLevel::warning, "catalogue",
                             fmt::format("can't install the mod {}: {}", escapedText(slot.name), errorName(*result)));
            slot.error_kind = static_cast<std::uint8_t>(catalogueErrorKind(*result));
            slot.failed = true;
        }
    }
    if (slot.job) return DownloadStatus::running;
    if (slot.installed) return DownloadStatus::installed;
    if (slot.failed) return DownloadStatus::failed;
    if (slot.cancelled) return DownloadStatus::cancelled;
    return DownloadStatus::idle;
}

void releaseDownloadSlot(DownloadSlot& slot, std::chrono::nanoseconds thread_wait) {
    if (DownloadJob* job = slot.job) {
        job->cancel.store(true, std::memory_order_release);
        releaseDownloadJob(job);
    }
    if (slot.thread) endWorkerThread(*slot.thread, thread_wait);
    slot = DownloadSlot{};
}

Result<void> recordInstalledMod(core::IniFile& settings, std::string_view id, std::string_view repository) {
    auto key = hogFileName(id, 256);
    if (!key) return key.error();
    return core::setIniValue(settings, "ObrynthInstalledMods", *key, repository);
}

}  // namespace mods
