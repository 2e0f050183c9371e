#include "engine/kelvane/presenter/screenshots.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/file_io.h"
#include "core/log.h"
#include "formats/png.h"

namespace engine {

namespace {

void screenshotError(const std::string& text) { core::logMessage(core::LogLevel::error, "screenshot", text); }

}  // namespace

void ScreenshotWriters::start(std::function<void(const std::atomic<bool>& cancelled)> write) {
    reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> hold(lock_);
    try {
        writers_.reserve(writers_.size() + 1);
        std::thread thread([write, done, this] {
            write(cancelled_);
            done->store(true);
        });
        writers_.push_back({std::move(thread), done});
    } catch (const std::exception&) {
        // No thread to be had: the frame waits for this one.
        write(cancelled_);
    }
}

void ScreenshotWriters::reap() {
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(writers_, [](Writer& w) {
        if (!w.done->load()) return false;
        w.thread.join();
        return true;
    });
}

bool ScreenshotWriters::idle() {
    reap();
    std::lock_guard<std::mutex> hold(lock_);
    return writers_.empty();
}

void ScreenshotWriters::end() {
    cancelled_.store(true);
    std::vector<Writer> writers;
    {
        std::lock_guard<std::mutex> hold(lock_);
        writers.swap(writers_);
    }
    for (Writer& w : writers) w.thread.join();
    cancelled_.store(false);
}

std::string screenshotFileName(std::uint32_t number) {
    char name[32];  // at most 24 characters
    std::snprintf(name, sizeof name, "screenshot%04u.png", unsigned(number));
    return name;
}

void writeScreenshot(ScreenshotRequest& request, const std::atomic<bool>& cancelled) {
    const std::string name = screenshotFileName(request.number);
    const std::string path = (request.folder / name).string();
    Result<void> outcome = [&]() -> Result<void> {
        OBR_TRY(core::Bytes png, formats::encodePng(request.frame.width, request.frame.height, request.frame.pixels));
        OBR_TRY(core::AtomicFile file, core::AtomicFile::create(path));
        OBR_TRY_VOID(file.write(core::ByteSpan(png)));
        // A cancelled writer drops its temporary file here, before it takes the name.
        if (cancelled.load()) return Error::Canceled;
        return file.commit();
    }();
    request.frame.pixels = {};
    if (outcome) {
        core::logMessage(core::LogLevel::info, "screenshot", "saved screenshots/" + name);
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);  // the reserved name, still empty
    screenshotError(name + " can't be written: " + std::string(errorName(outcome.error())));
}

void takeScreenshot(Gpu& g, ScreenshotContext& context) {
    auto captured = captureFrame(g);
    if (!captured) {
        screenshotError("the screen can't be read: " + std::string(errorName(captured.error())));
        return;
    }
    const std::filesystem::path folder = context.game_folder / "screenshots";
    if (auto made = core::createFolders(folder.string()); !made) {
        screenshotError("the screenshot can't be saved: " + std::string(errorName(made.error())));
        return;
    }
    std::uint32_t number = 0;
    for (;;) {
        number = context.next_number++;
        const std::string path = (folder / screenshotFileName(number)).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (errno == EEXIST && context.next_number != 0) continue;
        screenshotError("the screenshot can't be saved: " +
                        std::string(errorName(errno == EEXIST ? Error::WriteFailed : core::fileError(errno, Error::WriteFailed))));
        return;
    }
    auto request = std::make_shared<ScreenshotRequest>();
    request->folder = folder;
    request->number = number;
    request->frame = std::move(*captured);
    context.writers.start([request](const std::atomic<bool>& cancelled) { writeScreenshot(*request, cancelled); });
}

Result<void> saveScreenshotFile(std::string_view path, const CapturedFrame& frame) {
    const std::filesystem::path target{std::string(path)};
    if (target.has_parent_path()) OBR_TRY_VOID(core::createFolders(target.parent_path().string()));
    OBR_TRY(core::Bytes png, formats::encodePng(frame.width, frame.height, frame.pixels));
    return core::writeFileAtomically(path, core::ByteSpan(png));
}

}  // namespace engine
