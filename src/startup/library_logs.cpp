#include "startup/library_logs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <SDL_error.h>
#include <SDL_log.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace startup {
namespace {

void sdlOutput(void* userdata, int category, SDL_LogPriority priority, const char* message) {
    sdlLogOutput(userdata, category, static_cast<int>(priority), message);
}

// Routes the complete lines of `pending` and keeps what follows the last newline.
char routeLines(std::string& pending, char level) {
    std::size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
        level = routeOpenalLogLine(std::string_view(pending).substr(0, newline), level);
        pending.erase(0, newline + 1);
    }
    return level;
}

// Reads OpenAL Soft's log lines from the pipe it writes to until the writers are gone or a stop
// is signalled; on a stop it routes what the pipe still holds without waiting for more.
void readOpenalLog(int fd, int stop_fd) {
    std::string pending;
    char level = 'E';
    char buffer[4096];
    bool stopping = false;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        const int ready = ::poll(fds, stopping ? 1 : 2, stopping ? 0 : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (!stopping && (fds[1].revents & POLLIN)) {
            stopping = true;
            continue;
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP))) {
            if (stopping) break;
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        level = routeLines(pending, level);
    }
    if (!pending.empty()) routeOpenalLogLine(pending, level);
}

OpenalLogReader& openalLogReader() {
    static OpenalLogReader reader;
    return reader;
}

// OpenAL Soft reads ALSOFT_LOGFILE and ALSOFT_LOGLEVEL when it first starts, which is after this:
// point the file at a pipe that a thread of ours reads, again after the reader was ended. A log
// file the user chose is left alone.
void routeOpenalLog() {
    static const bool chosen_by_user = [] {
        const char* chosen = std::getenv("ALSOFT_LOGFILE");
        return chosen && *chosen;
    }();
    if (chosen_by_user || openalLogReader().running()) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // The write end stays open for OpenAL Soft to open again by its path.
    if (!openalLogReader().start(fds[0], fds[1])) return;
    const std::string path = "/proc/self/fd/" + std::to_string(fds[1]);
    ::setenv("ALSOFT_LOGFILE", path.c_str(), 1);
    ::setenv("ALSOFT_LOGLEVEL", "2", 0);  // warnings and errors, unless the user asked otherwise
}

}  // namespace

std::optional<core::LogLevel> sdlLogLevel(int priority) {
    switch (priority) {
    case SDL_LOG_PRIORITY_INFO: return core::LogLevel::info;
    case SDL_LOG_PRIORITY_WARN: return core::LogLevel::warning;
    case SDL_LOG_PRIORITY_ERROR:
    case SDL_LOG_PRIORITY_CRITICAL: return core::LogLevel::error;
    default: return std::nullopt;
    }
}

void sdlLogOutput(void*, int, int priority, const char* message) {
    const std::optional<core::LogLevel> level = sdlLogLevel(priority);
    if (!level) return;
    core::logMessage(*level, "sdl", message ? std::string_view(message) : std::string_view());
}

void openalLogCallback(void*, char level, const char* message, int length) {
    if (level != 'W' && level != 'E') return;
    const std::string_view text = length < 1 || !message ? std::string_view() : std::string_view(message, length);
    core::logMessage(level == 'W' ? core::LogLevel::warning : core::LogLevel::error, "openal", text);
}

char routeOpenalLogLine(std::string_view line, char previous_level) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view marker = "AL lib: (";
    char level = previous_level;
    if (line.substr(0, marker.size()) == marker && line.size() >= marker.size() + 4 &&
        line[marker.size() + 1] == line[marker.size()] && line[marker.size() + 2] == ')' &&
        line[marker.size() + 3] == ' ') {
        level = line[marker.size()];
        line.remove_prefix(marker.size() + 4);
    }
    openalLogCallback(nullptr, level, line.data(), static_cast<int>(line.size()));
    return level;
}

void ffmpegLogCallback(void* context, int level, const char* format, std::va_list args) {
    // FFmpeg may tint a level with colour bits above its low byte.
    if (level >= 0) level &= 0xff;
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    int print_prefix = 1;
    const int length = av_log_format_line2(context, level, format, args, line, sizeof line, &print_prefix);
    if (length <= 0) return;
    std::string_view text(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    core::logMessage(level <= AV_LOG_ERROR ? core::LogLevel::error : core::LogLevel::warning, "ffmpeg", text);
}

void routeLibraryLogs() {
    SDL_LogSetOutputFunction(sdlOutput, nullptr);
    routeOpenalLog();
    av_log_set_level(AV_LOG_WARNING);
    av_log_set_callback(ffmpegLogCallback);
}

bool OpenalLogReader::start(int read_fd, int write_fd) {
    if (thread_.joinable()) {
        for (int fd : {read_fd, write_fd})
            if (fd >= 0) ::close(fd);
        return false;
    }
    read_fd_ = read_fd;
    write_fd_ = write_fd;
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_fd_ >= 0) {
        try {
            thread_ = std::thread(readOpenalLog, read_fd, stop_fd_);
            return true;
        } catch (...) {
        }
    }
    closeAll();
    return false;
}

void OpenalLogReader::closeAll() {
    for (int* fd : {&read_fd_, &write_fd_, &stop_fd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void OpenalLogReader::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    while (::write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    // A writer left after this gets an error rather than a pipe that fills and blocks it.
    closeAll();
}

void endLibraryLogs() { openalLogReader().stop(); }

void logSdlError(std::string_view function) {
    const char* error = SDL_GetError();
    std::string text;
    text.reserve(function.size() + 2 + 64);
    text.append(function).append(": ").append(error ? error : "");
    core::logMessage(core::LogLevel::error, "sdl", text);
}

}  // namespace startup
