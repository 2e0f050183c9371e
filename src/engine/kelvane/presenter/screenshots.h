// Screenshots: the last frame drawn, read back and written as a PNG. The screenshot key takes the
// next free numbered name in the game folder's `screenshots` folder and hands the compression and
// the writing to a writer thread of its own, so the frame loop doesn't wait; --screenshot writes
// one named file on the spot. Files are written whole or not at all: a writer fills a temporary
// file beside the name it reserved and renames it over that name once whole; a writer that fails
// or is cancelled removes both.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/result.h"
#include "engine/kelvane/presenter/frame_capture.h"

namespace engine {

// The writer threads still running; ended (cancelled and joined) before the run lets go of what
// they use.
class ScreenshotWriters {
public:
    ScreenshotWriters() = default;
    ScreenshotWriters(const ScreenshotWriters&) = delete;
    ScreenshotWriters& operator=(const ScreenshotWriters&) = delete;
    ~ScreenshotWriters() { end(); }

    // Runs `write` on a thread of its own with the group's cancel flag, or at once on this one
    // when no thread can be had.
    void start(std::function<void(const std::atomic<bool>& cancelled)> write);
    // Cancels the writers that haven't finished and waits for all of them.
    void end();
    // Joins the writers that have finished.
    void reap();
    bool idle();

private:
    struct Writer {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    std::vector<Writer> writers_;
};

struct ScreenshotContext {
    std::filesystem::path game_folder;
    ScreenshotWriters writers;
    std::uint32_t next_number = 0;  // the next name to try; 0 at the start of every run
};

// "screenshot" with the number in at least 4 digits, then ".png".
std::string screenshotFileName(std::uint32_t number);

// Reads the frame back, reserves the next free numbered name and starts its writer; failures are
// logged under `screenshot`.
void takeScreenshot(Gpu& gpu, ScreenshotContext& context);

// What a writer takes over: the reserved file's path in `screenshots` and the frame.
struct ScreenshotRequest {
    std::filesystem::path folder;  // screenshots
    std::uint32_t number = 0;
    CapturedFrame frame;
};
// The writer's body: the PNG written into a temporary beside the reserved name and renamed over
// it; logs "saved screenshots/<name>", or "<name> can't be written: <error>" after removing both.
void writeScreenshot(ScreenshotRequest& request, const std::atomic<bool>& cancelled);

// --screenshot: the PNG of the frame at `path` (relative to the current folder, or absolute),
// its folders made, a file of that name replaced whole. Errors of the folders, the encoding and
// the writing; nothing is logged here.
Result<void> saveScreenshotFile(std::string_view path, const CapturedFrame& frame);

}  // namespace engine
