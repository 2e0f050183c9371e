// Routing of SDL's, OpenAL Soft's and FFmpeg's own logging into the log, under the scopes "sdl",
// "openal" and "ffmpeg". Each routine maps the library's levels onto ours, drops the chatty ones
// and passes the text on in the library's own words. The libraries may call them from any thread.
#pragma once
#include <cstdarg>
#include <optional>
#include <string_view>
#include <thread>

#include "core/log.h"

namespace startup {

// Installs the three routes: SDL's log output, OpenAL Soft's log, FFmpeg's level (warnings and
// worse) and callback. Called once by main after the log file is opened or found unusable.
void routeLibraryLogs();

// Ends the reader of OpenAL Soft's log that routeLibraryLogs started, after routing what the
// pipe still holds: the last thing a game run's shutdown does, before the log closes.
void endLibraryLogs();

// Reads OpenAL Soft's log from a pipe's read end on a thread of its own, handing each line to
// routeOpenalLogLine, until the pipe's writers are gone or it is stopped.
class OpenalLogReader {
public:
    OpenalLogReader() = default;
    OpenalLogReader(const OpenalLogReader&) = delete;
    OpenalLogReader& operator=(const OpenalLogReader&) = delete;
    ~OpenalLogReader() { stop(); }
    // Takes the pipe's ends (the write end may be -1: the caller keeps it); false, with both
    // closed, when the thread can't be started or is running already.
    bool start(int read_fd, int write_fd = -1);
    bool running() const { return thread_.joinable(); }
    // Routes what the pipe holds now, ends the thread and closes the ends; nothing when not running.
    void stop();

private:
    void closeAll();

    int read_fd_ = -1;
    int write_fd_ = -1;
    int stop_fd_ = -1;
    std::thread thread_;
};

// SDL: the level a message of this SDL priority (as SDL2 numbers them: verbose 1, debug 2, info 3,
// warn 4, error 5, critical 6) is logged at; nothing when it is dropped.
std::optional<core::LogLevel> sdlLogLevel(int priority);
// SDL's log output function, as SDL calls it (the category is not used).
void sdlLogOutput(void* userdata, int category, int priority, const char* message);

// OpenAL Soft: "W" warnings and "E" errors are logged, everything else dropped; the text is the
// message's first `length` bytes (none when length is below 1).
void openalLogCallback(void* userptr, char level, const char* message, int length);
// This OpenAL Soft has no log callback: it writes its log to the file named by ALSOFT_LOGFILE, as
// lines "AL lib: (WW) <function>: <text>". Each line read back is handed to openalLogCallback with
// its level letter and the text after the marker; a line without a marker continues the message
// before it and takes its level. Gives the level letter the line was handed on with.
char routeOpenalLogLine(std::string_view line, char previous_level);

// FFmpeg's log callback: levels above warning are dropped; the line is formatted with FFmpeg's
// context prefix, cut at 1023 bytes and stripped of its trailing newlines.
void ffmpegLogCallback(void* context, int level, const char* format, std::va_list args);

// A failed SDL call: error(sdl) "<function>: <SDL's error text>".
void logSdlError(std::string_view function);

}  // namespace startup
