#include "core/console_history.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <thread>

namespace core {
namespace {

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

void appendLine(ConsoleHistory& history, LogLevel level, std::string_view piece) {
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    std::size_t slot;
    if (history.count == ConsoleHistory::line_capacity) {
        slot = history.first;
        history.first = static_cast<std::uint16_t>((history.first + 1) % ConsoleHistory::line_capacity);
    } else {
        slot = (history.first + history.count) % ConsoleHistory::line_capacity;
        ++history.count;
    }
    ConsoleLine& line = history.lines[slot];
    line.level = level;
    std::size_t length = 0;
    for (const char c : piece) {
        const std::size_t width = c == '\t' ? 4 : 1;
        if (length + width > line.text.size()) break;
        if (c == '\t') {
            for (int i = 0; i < 4; ++i) line.text[length++] = ' ';
        } else {
            line.text[length++] = c;
        }
    }
    line.length = static_cast<std::uint16_t>(length);
}

}  // namespace

ConsoleHistory& consoleHistory() {
    static ConsoleHistory history;
    return history;
}

void lockConsoleHistory(ConsoleHistory& history) {
    std::uint8_t expected = 0;
    while (!history.lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        pause();
    }
}

void unlockConsoleHistory(ConsoleHistory& history) { history.lock.store(0, std::memory_order_release); }

std::size_t appendConsoleHistory(ConsoleHistory& history, LogLevel level, std::string_view text) {
    lockConsoleHistory(history);
    for (;;) {
        const std::size_t newline = text.find('\n');
        appendLine(history, level, text.substr(0, newline));
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    const std::size_t count = history.count;
    unlockConsoleHistory(history);
    return count;
}

}  // namespace core
