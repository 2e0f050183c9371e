// The log: every message of the engine goes through logMessage, from any thread. Each message
// reaches the terminal (standard error, coloured by level) and, while obrynth.log is open and
// below its cap, the log file, where a message repeated at once is written once and counted.
// A terminal line reads "error(sdl): text"; the default scope shows none ("warning: text").
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace core {

enum class LogLevel : std::uint8_t { error = 0, warning = 1, info = 2 };

// "error", "warning" or "info".
std::string_view logLevelWord(LogLevel level);

// Scope: a short lower-case module name ("settings", "mods", "sdl" ...); "default" shows none.
// Never fails; write errors are ignored.
void logMessage(LogLevel level, std::string_view scope, std::string_view text);

// The file holds at most this many bytes of lines and repeat notices, then the full notice.
inline constexpr std::uint64_t log_file_cap = 8388608;
inline constexpr std::string_view log_file_full_text =
    "the log file obrynth.log is full at 8MiB, so the rest of this run's messages only go to the "
    "terminal. A script that writes a message every frame can fill it.";

// Takes over `file`, just created empty, as obrynth.log: from now on messages also go there, up
// to `cap` bytes (tests pass a small cap).
void openLog(std::FILE* file, std::uint64_t cap = log_file_cap);
// Writes the pending repeat notice (or the full notice when it doesn't fit), closes the file and
// leaves the terminal as the only output. Safe to call when no file was opened.
void closeLog();
// The full notice, as a warning of the default scope.
void logLogFileFull();

// How terminal lines are coloured: decided once, at the first line, unless set.
enum class TerminalColours : std::uint8_t { undecided, none, ansi };
// NO_COLOR wins; else ANSI when standard error is a terminal or CLICOLOR_FORCE is set.
TerminalColours chooseTerminalColours(bool no_color, bool stderr_is_terminal, bool clicolor_force);
// Sends terminal lines to `stream` (standard error when null) with the given colouring.
void setLogTerminal(std::FILE* stream, TerminalColours colours = TerminalColours::undecided);

// The terminal lock, which a thread may take again while holding it. Held while a message's
// terminal line and file work are done; main holds it while writing an option error or a game
// folder problem straight to standard error, so no log line cuts through them.
class TerminalLock {
public:
    TerminalLock();
    ~TerminalLock();
    TerminalLock(const TerminalLock&) = delete;
    TerminalLock& operator=(const TerminalLock&) = delete;
};

}  // namespace core
