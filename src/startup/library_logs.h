// Routing of SDL's, OpenAL Soft's and FFmpeg's own logging into the log, under the scopes "sdl",
// "openal" and "ffmpeg". Each routine maps the library's levels onto ours, drops the chatty ones
// and passes the text on in the library's own words. The libraries may call them from any thread.
#pragma once
#include <cstdarg>
#include <optional>
#include <string_view>

#include "core/log.h"

namespace startup {

// Installs the three routes: SDL's log output, OpenAL Soft's log, FFmpeg's level (warnings and
// worse) and callback. Called once by main after the log file is opened or found unusable.
void routeLibraryLogs();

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
