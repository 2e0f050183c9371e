#include "core/log.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/console_history.h"
#include "core/panic.h"
#include "core/wyhash.h"

namespace core {
namespace {

constexpr std::string_view repeat_notice_start = "(the message above came ";

// A small buffer in front of a stream, so a terminal line leaves in one write.
class BufferedLine {
public:
    explicit BufferedLine(std::FILE* stream) : stream_(stream) {}
    ~BufferedLine() { flush(); }
    void put(std::string_view text) {
        while (!text.empty()) {
            if (used_ == buffer_.size()) flush();
            const std::size_t n = std::min(text.size(), buffer_.size() - used_);
            text.copy(buffer_.data() + used_, n);
            used_ += n;
            text.remove_prefix(n);
        }
    }
    void flush() {
        if (used_ > 0) std::fwrite(buffer_.data(), 1, used_, stream_);
        used_ = 0;
        std::fflush(stream_);
    }

private:
    std::FILE* stream_;
    std::array<char, 1024> buffer_;
    std::size_t used_ = 0;
};

struct Log {
    std::FILE* file = nullptr;
    std::uint64_t cap = 0;
    std::uint64_t written = 0;
    std::uint64_t last_hash = 0;
    bool last_hash_valid = false;
    std::uint64_t repeats = 0;
    bool open = false;
};

std::recursive_mutex terminal_lock;
Log log_state;
std::FILE* terminal_stream = nullptr;  // standard error when null
TerminalColours terminal_colours = TerminalColours::undecided;
// Reused under the terminal lock, so a log call rarely allocates; never destroyed, since a
// library's thread may still log while the process exits.
std::string& key_buffer = *new std::string;
std::atomic<bool> panic_written{false};

std::FILE* terminal() { return terminal_stream ? terminal_stream : stderr; }

TerminalColours colours() {
    if (terminal_colours == TerminalColours::undecided)
        terminal_colours = chooseTerminalColours(std::getenv("NO_COLOR") != nullptr,
                                                 ::isatty(::fileno(terminal())) == 1,
                                                 std::getenv("CLICOLOR_FORCE") != nullptr);
    return terminal_colours;
}

std::string_view levelColour(LogLevel level) {
    switch (level) {
    case LogLevel::error: return "\033[31m";
    case LogLevel::warning: return "\033[33m";
    case LogLevel::info: return "\033[32m";
    }
    return "";
}

void writeTerminalLine(LogLevel level, std::string_view scope, std::string_view text) {
    const bool ansi = colours() == TerminalColours::ansi;
    BufferedLine line(terminal());
    if (ansi) {
        line.put(levelColour(level));
        line.put("\033[1m");
    }
    line.put(logLevelWord(level));
    if (ansi) line.put("\033[0m\033[2m\033[1m");
    if (scope != "default") {
        line.put("(");
        line.put(scope);
        line.put(")");
    }
    line.put(": ");
    if (ansi) line.put("\033[0m");
    line.put(text);
    line.put("\n");
}

std::size_t decimalLength(std::uint64_t n) {
    std::size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

std::uint64_t repeatNoticeLength(std::uint64_t n) {
    return repeat_notice_start.size() + decimalLength(n) + (n == 1 ? 10 : 11) + 2;  // " more time(s)" ")\n"
}

void writeRepeatNotice(std::FILE* file, std::uint64_t n) {
    std::fprintf(file, "%.*s%llu more %s)\n", int(repeat_notice_start.size()), repeat_notice_start.data(),
                 static_cast<unsigned long long>(n), n == 1 ? "time" : "times");
}

std::uint64_t fileLineLength(LogLevel level, std::string_view scope, std::string_view text) {
    std::uint64_t length = logLevelWord(level).size() + 2 + text.size() + 1;
    if (scope != "default") length += scope.size() + 2;
    return length;
}

void writeFileLine(std::FILE* file, LogLevel level, std::string_view scope, std::string_view text) {
    const std::string_view word = logLevelWord(level);
    std::fwrite(word.data(), 1, word.size(), file);
    if (scope != "default") {
        std::fputc('(', file);
        std::fwrite(scope.data(), 1, scope.size(), file);
        std::fputc(')', file);
    }
    std::fwrite(": ", 1, 2, file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputc('\n', file);
}

void writeFullNotice(std::FILE* file) {
    std::fputs("warning: ", file);
    std::fwrite(log_file_full_text.data(), 1, log_file_full_text.size(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

std::uint64_t hashKey(LogLevel level, std::string_view scope, std::string_view text) {
    key_buffer.clear();
    key_buffer.append(logLevelWord(level)).append("(").append(scope).append("): ").append(text);
    return core::wyhash(std::string_view(key_buffer), 0);
}

// Writes one message into the file; true when it made the file full.
bool writeToFile(LogLevel level, std::string_view scope, std::string_view text) {
    Log& log = log_state;
    if (!log.open || log.written >= log.cap) return false;
    const std::uint64_t hash = hashKey(level, scope, text);
    if (log.last_hash_valid && hash == log.last_hash) {
        ++log.repeats;
        return false;
    }
    const std::uint64_t length = fileLineLength(level, scope, text);
    bool full = false;
    if (log.repeats > 0) {
        const std::uint64_t notice = repeatNoticeLength(log.repeats);
        if (log.written + notice > log.cap) {
            full = true;
        } else {
            writeRepeatNotice(log.file, log.repeats);
            log.written += notice;
        }
        log.repeats = 0;
    }
    if (!full && log.written + length > log.cap) full = true;
    if (full) {
        writeFullNotice(log.file);
        log.written = log.cap;
        return true;
    }
    writeFileLine(log.file, level, scope, text);
    log.written += length;
    log.last_hash = hash;
    log.last_hash_valid = true;
    std::fflush(log.file);
    return false;
}

}  // namespace

std::string_view logLevelWord(LogLevel level) {
    switch (level) {
    case LogLevel::error: return "error";
    case LogLevel::warning: return "warning";
    case LogLevel::info: return "info";
    }
    return "info";
}

void logMessage(LogLevel level, std::string_view scope, std::string_view text) {
    bool became_full = false;
    {
        std::lock_guard lock(terminal_lock);
        writeTerminalLine(level, scope, text);
        try {
            became_full = writeToFile(level, scope, text);
        } catch (...) {
            // Only the key buffer can fail to grow; the message then stays out of the file.
        }
    }
    if (became_full) {
        logLogFileFull();
        appendConsoleHistory(LogLevel::warning, log_file_full_text);
    }
}

void openLog(std::FILE* file, std::uint64_t cap) {
    std::lock_guard lock(terminal_lock);
    if (log_state.open) std::fclose(log_state.file);
    std::setvbuf(file, nullptr, _IOFBF, 4096);
    log_state = Log{file, cap, 0, 0, false, 0, true};
}

void closeLog() {
    std::lock_guard lock(terminal_lock);
    Log& log = log_state;
    if (log.open && log.written < log.cap) {
        if (log.repeats > 0) {
            const std::uint64_t notice = repeatNoticeLength(log.repeats);
            if (log.written + notice <= log.cap) {
                writeRepeatNotice(log.file, log.repeats);
                log.written += notice;
                log.repeats = 0;
            } else {
                writeFullNotice(log.file);
                log.written = log.cap;
            }
        }
        std::fflush(log.file);
    }
    if (log.open) std::fclose(log.file);
    log = Log{};
}

void logLogFileFull() { logMessage(LogLevel::warning, "default", log_file_full_text); }

TerminalColours chooseTerminalColours(bool no_color, bool stderr_is_terminal, bool clicolor_force) {
    if (no_color) return TerminalColours::none;
    if (stderr_is_terminal || clicolor_force) return TerminalColours::ansi;
    return TerminalColours::none;
}

void setLogTerminal(std::FILE* stream, TerminalColours colours) {
    std::lock_guard lock(terminal_lock);
    terminal_stream = stream;
    terminal_colours = colours;
}

TerminalLock::TerminalLock() { terminal_lock.lock(); }
TerminalLock::~TerminalLock() { terminal_lock.unlock(); }

void writePanicToLog(std::string_view text) {
    if (panic_written.exchange(true)) return;
    // A thread that crashed while holding the lock must not stop the report; after a while the
    // file is written without it.
    bool locked = false;
    for (int attempt = 0; attempt < 2000 && !(locked = terminal_lock.try_lock()); ++attempt) ::usleep(1000);
    Log& log = log_state;
    if (log.open) {
        if (log.written < log.cap && log.repeats > 0) {
            const std::uint64_t notice = repeatNoticeLength(log.repeats);
            if (log.written + notice <= log.cap) {
                writeRepeatNotice(log.file, log.repeats);
                log.written += notice;
            }
        }
        log.repeats = 0;
        std::fputs("panic: ", log.file);
        std::fwrite(text.data(), 1, text.size(), log.file);
        std::fputs("\nCannot print stack trace: stack tracing is disabled\n", log.file);
        std::fflush(log.file);
    }
    if (locked) terminal_lock.unlock();
}

// The terminal half of a panic, written with plain system writes: the process may be in any state.
void writePanicReport(std::string_view text, long thread_id) {
    bool locked = false;
    for (int attempt = 0; attempt < 2000 && !(locked = terminal_lock.try_lock()); ++attempt) ::usleep(1000);
    const int fd = ::fileno(terminal());
    const bool ansi = colours() == TerminalColours::ansi;
    char head[64];
    const int head_length = std::snprintf(head, sizeof head, "thread %ld panic: ", thread_id);
    std::fflush(terminal());
    auto put = [fd](std::string_view s) {
        while (!s.empty()) {
            const ssize_t n = ::write(fd, s.data(), s.size());
            if (n <= 0) return;
            s.remove_prefix(static_cast<std::size_t>(n));
        }
    };
    put({head, static_cast<std::size_t>(head_length > 0 ? head_length : 0)});
    put(text);
    put("\n");
    if (ansi) put("\033[2m");
    put("Cannot print stack trace: stack tracing is disabled");
    if (ansi) put("\033[0m");
    put("\n");
    if (locked) terminal_lock.unlock();
}

}  // namespace core
