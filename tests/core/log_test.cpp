#include "core/log.h"

#include <algorithm>
#include <csignal>
#include <exception>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/console_history.h"
#include "core/panic.h"
#include "support/bounded_wait.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using core::LogLevel;
using core::logMessage;

namespace {

const std::string full_line = "warning: " + std::string(core::log_file_full_text) + "\n";

// Captures the terminal and gives each test a fresh log file in a temporary folder.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::ConsoleHistory& history = core::consoleHistory();
        core::lockConsoleHistory(history);
        history.count = 0;
        core::unlockConsoleHistory(history);
    }
    void TearDown() override { core::closeLog(); }
    void openFile(std::uint64_t cap = core::log_file_cap) {
        core::openLog(std::fopen((dir_ / "obrynth.log").c_str(), "w"), cap);
    }
    std::string file() { return test_support::readText(dir_.path() / "obrynth.log"); }
    std::string terminal() { return terminal_.text(); }

    test_support::TempFolder dir_;
    test_support::LogCapture terminal_;
};

TEST_F(LogTest, LinesShowTheLevelAndTheScopeUnlessDefault) {
    logMessage(LogLevel::error, "sdl", "no window");
    logMessage(LogLevel::warning, "default", "careful");
    logMessage(LogLevel::info, "mods", "2 mods");
    EXPECT_EQ(terminal(), "error(sdl): no window\nwarning: careful\ninfo(mods): 2 mods\n");
}

TEST_F(LogTest, AnsiColoursMarkTheLevelAndTheScope) {
    core::setLogTerminal(terminal_.stream(), core::TerminalColours::ansi);
    logMessage(LogLevel::error, "sdl", "a");
    logMessage(LogLevel::warning, "default", "b");
    logMessage(LogLevel::info, "default", "c");
    EXPECT_EQ(terminal(),
              "\033[31m\033[1merror\033[0m\033[2m\033[1m(sdl): \033[0ma\n"
              "\033[33m\033[1mwarning\033[0m\033[2m\033[1m: \033[0mb\n"
              "\033[32m\033[1minfo\033[0m\033[2m\033[1m: \033[0mc\n");
}

TEST(TerminalColours, NoColorWinsThenATerminalOrClicolorForceGiveAnsi) {
    using core::TerminalColours;
    struct Case {
        bool no_color, is_terminal, force;
        TerminalColours expected;
    };
    const Case cases[] = {
        {true, true, true, TerminalColours::none},    {true, false, true, TerminalColours::none},
        {false, true, false, TerminalColours::ansi},  {false, false, true, TerminalColours::ansi},
        {false, false, false, TerminalColours::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::chooseTerminalColours(c.no_color, c.is_terminal, c.force), c.expected)
            << c.no_color << c.is_terminal << c.force;
}

TEST_F(LogTest, RepeatsAreCountedInTheFileAndAllShownOnTheTerminal) {
    openFile();
    for (int i = 0; i < 5; ++i) logMessage(LogLevel::warning, "mods", "same");
    logMessage(LogLevel::info, "default", "other");
    logMessage(LogLevel::info, "default", "twice");
    logMessage(LogLevel::info, "default", "twice");
    logMessage(LogLevel::info, "default", "last");
    core::closeLog();
    EXPECT_EQ(file(),
              "warning(mods): same\n(the message above came 4 more times)\ninfo: other\n"
              "info: twice\n(the message above came 1 more time)\ninfo: last\n");
    const std::string shown = terminal();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 9);
}

TEST_F(LogTest, SameTextAtAnotherLevelOrScopeIsAnotherMessage) {
    openFile();
    logMessage(LogLevel::warning, "mods", "x");
    logMessage(LogLevel::error, "mods", "x");
    logMessage(LogLevel::error, "default", "x");
    logMessage(LogLevel::error, "default", "x");
    core::closeLog();
    EXPECT_EQ(file(), "warning(mods): x\nerror(mods): x\nerror: x\n(the message above came 1 more time)\n");
}

TEST_F(LogTest, CloseLogWritesThePendingRepeatNotice) {
    openFile();
    for (int i = 0; i < 4; ++i) logMessage(LogLevel::info, "default", "again");
    core::closeLog();
    EXPECT_EQ(file(), "info: again\n(the message above came 3 more times)\n");
    // After closing, messages reach the terminal only.
    logMessage(LogLevel::info, "default", "later");
    EXPECT_EQ(file(), "info: again\n(the message above came 3 more times)\n");
}

TEST_F(LogTest, LineEndingExactlyAtTheCapIsWrittenAndNothingFollows) {
    openFile(20);
    logMessage(LogLevel::info, "default", "0123456789abcd");  // "info: " + 14 + "\n" = 21
    core::closeLog();
    EXPECT_EQ(file(), full_line);

    openFile(21);
    logMessage(LogLevel::info, "default", "0123456789abcd");
    logMessage(LogLevel::info, "default", "more");
    core::closeLog();
    EXPECT_EQ(file(), "info: 0123456789abcd\n");
}

TEST_F(LogTest, LineThatWouldPassTheCapEndsTheFileWithTheFullNotice) {
    openFile(30);
    logMessage(LogLevel::info, "default", "first");   // 12 bytes
    logMessage(LogLevel::info, "default", "second line too long");
    logMessage(LogLevel::info, "default", "after");
    core::closeLog();
    EXPECT_EQ(file(), "info: first\n" + full_line);
    const std::string shown = terminal();
    EXPECT_NE(shown.find("info: second line too long\n" + full_line + "info: after\n"), std::string::npos);
    EXPECT_EQ(shown.find(full_line), shown.rfind(full_line));  // shown once

    core::ConsoleHistory& history = core::consoleHistory();
    ASSERT_EQ(history.count, 1);
    EXPECT_EQ(history.line(0).level, LogLevel::warning);
    EXPECT_EQ(history.line(0).view(), core::log_file_full_text.substr(0, 256));
}

TEST_F(LogTest, RepeatsPendingWhenTheFileFillsAreNotWritten) {
    openFile(40);
    for (int i = 0; i < 3; ++i) logMessage(LogLevel::info, "default", "0123456789012345678901234");  // 32 bytes
    logMessage(LogLevel::info, "default", "x");  // the notice (39 bytes) doesn't fit
    for (int i = 0; i < 3; ++i) logMessage(LogLevel::info, "default", "y");
    core::closeLog();
    EXPECT_EQ(file(), "info: 0123456789012345678901234\n" + full_line);
}

TEST_F(LogTest, WithoutALogFileMessagesReachTheTerminalOnly) {
    logMessage(LogLevel::warning, "default", "no file");
    core::closeLog();
    EXPECT_EQ(terminal(), "warning: no file\n");
    EXPECT_FALSE(fs::exists(dir_.path() / "obrynth.log"));
}

// Any thread may log: each message's terminal line and file line stay whole, and the repeat
// counting sees the messages in the order they were written.
TEST_F(LogTest, ThreadsLoggingAtOnceKeepEveryLineWholeAndCountRepeatsTogether) {
    constexpr int threads = 4, messages = 200;
    const std::string long_text(3000, 'z');  // wider than the terminal's write buffer
    openFile();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t, &long_text] {
            for (int i = 0; i < messages; ++i) {
                logMessage(LogLevel::info, "default", "thread " + std::to_string(t) + " message " + std::to_string(i));
                logMessage(LogLevel::warning, "mods", long_text);
            }
        });
    for (std::thread& w : writers) test_support::joinWithin(w, "a thread's messages through the log's lock");
    core::closeLog();

    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    const std::string long_line = "warning(mods): " + long_text;
    const std::string repeat_start = "(the message above came ";
    for (const auto& [what, text] : {std::pair{"terminal", terminal()}, std::pair{"file", file()}}) {
        SCOPED_TRACE(what);
        std::vector<int> next(threads, 0);
        std::size_t long_lines = 0, repeats = 0;
        for (const std::string& line : lines(text)) {
            if (line == long_line) {
                ++long_lines;
            } else if (line.rfind(repeat_start, 0) == 0) {
                EXPECT_EQ(std::string_view(what), "file") << line;
                repeats += std::stoul(line.substr(repeat_start.size()));
            } else {
                int t = -1, i = -1;
                ASSERT_EQ(std::sscanf(line.c_str(), "info: thread %d message %d", &t, &i), 2) << line.substr(0, 80);
                ASSERT_TRUE(t >= 0 && t < threads);
                EXPECT_EQ(i, next[t]++);  // each thread's messages in its own order, none lost
            }
        }
        EXPECT_EQ(next, std::vector<int>(threads, messages));
        // Only the long message can come twice in a row: the file counts what it doesn't repeat.
        EXPECT_EQ(long_lines + repeats, std::size_t{threads * messages});
    }
}

TEST_F(LogTest, PanicWritesThePendingNoticeAndItsTextIntoTheFileAndExitsWithThree) {
    EXPECT_EXIT(
        {
            core::setLogTerminal(nullptr, core::TerminalColours::none);
            openFile();
            logMessage(LogLevel::info, "default", "before");
            logMessage(LogLevel::info, "default", "before");
            core::panic("index out of bounds");
        },
        ::testing::ExitedWithCode(3), "thread [0-9]+ panic: index out of bounds\nCannot print stack trace");
    EXPECT_EQ(file(),
              "info: before\n(the message above came 1 more time)\npanic: index out of bounds\n"
              "Cannot print stack trace: stack tracing is disabled\n");
}

TEST_F(LogTest, FatalSignalsAndTerminatePanic) {
    EXPECT_EXIT(
        {
            core::setLogTerminal(nullptr, core::TerminalColours::none);
            core::installPanicHandlers();
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(3), "panic: segmentation fault");
    EXPECT_EXIT(
        {
            core::setLogTerminal(nullptr, core::TerminalColours::none);
            core::installPanicHandlers();
            std::terminate();
        },
        ::testing::ExitedWithCode(3), "panic: terminate called");
}

TEST(ConsoleHistory, SplitsLinesDropsCarriageReturnsAndWidensTabs) {
    core::ConsoleHistory history;
    EXPECT_EQ(core::appendConsoleHistory(history, LogLevel::error, "a\tb\r\nc"), 2u);
    EXPECT_EQ(history.line(0).view(), "a    b");
    EXPECT_EQ(history.line(0).level, LogLevel::error);
    EXPECT_EQ(history.line(1).view(), "c");
    EXPECT_EQ(core::appendConsoleHistory(history, LogLevel::info, "ends\n"), 4u);  // adds an empty line
    EXPECT_EQ(history.line(3).view(), "");
}

TEST(ConsoleHistory, LinesAreCutAt256Bytes) {
    core::ConsoleHistory history;
    core::appendConsoleHistory(history, LogLevel::info, std::string(300, 'x'));
    EXPECT_EQ(history.line(0).view(), std::string(256, 'x'));
    core::appendConsoleHistory(history, LogLevel::info, std::string(254, 'x') + "\tyz");
    EXPECT_EQ(history.line(1).view(), std::string(254, 'x'));  // the tab would pass 256: it and the rest go
    core::appendConsoleHistory(history, LogLevel::info, std::string(252, 'x') + "\tyz");
    EXPECT_EQ(history.line(2).view(), std::string(252, 'x') + "    ");
}

TEST(ConsoleHistory, The513thLineTakesTheOldestSlot) {
    core::ConsoleHistory history;
    for (int i = 0; i < 513; ++i) core::appendConsoleHistory(history, LogLevel::info, std::to_string(i));
    EXPECT_EQ(history.count, 512);
    EXPECT_EQ(history.line(0).view(), "1");
    EXPECT_EQ(history.line(511).view(), "512");
}

}  // namespace
