// The scripting console's history: a ring of the last 512 lines (256 bytes each, with their
// level): the scripts' messages and the log's full notice. It has its own spin lock, never held
// together with the log's terminal lock.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/log.h"

namespace core {

struct ConsoleLine {
    std::uint16_t length = 0;  // bytes of text used, 0 to 256
    LogLevel level = LogLevel::info;
    std::array<char, 256> text{};

    std::string_view view() const { return {text.data(), length}; }
};

struct ConsoleHistory {
    static constexpr std::size_t line_capacity = 512;
    std::array<ConsoleLine, line_capacity> lines{};
    std::uint16_t first = 0;  // ring index of the oldest line
    std::uint16_t count = 0;  // lines held
    std::atomic<std::uint8_t> lock{0};

    // The i-th line held, oldest first. Read under the lock.
    const ConsoleLine& line(std::size_t i) const { return lines[(first + i) % line_capacity]; }
};

// The process's one history.
ConsoleHistory& consoleHistory();

// Takes and releases the history's spin lock (for the console that reads or clears it).
void lockConsoleHistory(ConsoleHistory& history);
void unlockConsoleHistory(ConsoleHistory& history);

// Adds `text` to the history, one line per newline-separated piece (trailing carriage returns of
// each dropped, tabs as four blanks, cut at 256 bytes); gives the number of lines held after.
std::size_t appendConsoleHistory(ConsoleHistory& history, LogLevel level, std::string_view text);
inline std::size_t appendConsoleHistory(LogLevel level, std::string_view text) {
    return appendConsoleHistory(consoleHistory(), level, text);
}

}  // namespace core
