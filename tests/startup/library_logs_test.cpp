#include "startup/library_logs.h"

#include <unistd.h>

#include <SDL_error.h>
#include <SDL_log.h>

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/bounded_wait.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

using core::LogLevel;

namespace {

// Routes the libraries' logs once and captures the log's terminal lines; the log file, when a
// test opens one, goes in a temporary folder.
class LibraryLogsTest : public ::testing::Test {
protected:
    void SetUp() override { startup::routeLibraryLogs(); }
    void TearDown() override { core::closeLog(); }
    std::string terminal() const { return terminal_.text(); }

    test_support::TempFolder dir_;
    test_support::LogCapture terminal_;
};

TEST_F(LibraryLogsTest, SdlMessagesKeepTheirTextUnderTheirPriority) {
    SDL_LogSetAllPriority(SDL_LOG_PRIORITY_VERBOSE);  // let SDL hand everything over
    SDL_LogMessage(SDL_LOG_CATEGORY_VIDEO, SDL_LOG_PRIORITY_VERBOSE, "verbose");
    SDL_LogMessage(SDL_LOG_CATEGORY_VIDEO, SDL_LOG_PRIORITY_DEBUG, "debug");
    SDL_LogMessage(SDL_LOG_CATEGORY_VIDEO, SDL_LOG_PRIORITY_INFO, "info %d", 1);
    SDL_LogMessage(SDL_LOG_CATEGORY_AUDIO, SDL_LOG_PRIORITY_WARN, "warn");
    SDL_LogMessage(SDL_LOG_CATEGORY_ERROR, SDL_LOG_PRIORITY_ERROR, "error");
    SDL_LogMessage(SDL_LOG_CATEGORY_ERROR, SDL_LOG_PRIORITY_CRITICAL, "critical");
    SDL_LogResetPriorities();
    EXPECT_EQ(terminal(), "info(sdl): info 1\nwarning(sdl): warn\nerror(sdl): error\nerror(sdl): critical\n");
    EXPECT_FALSE(startup::sdlLogLevel(0));
    EXPECT_FALSE(startup::sdlLogLevel(SDL_NUM_LOG_PRIORITIES));
}

TEST_F(LibraryLogsTest, SdlErrorNamesTheFunctionAndSdlsText) {
    SDL_SetError("no such display %d", 2);
    startup::logSdlError("SDL_CreateWindow");
    EXPECT_EQ(terminal(), "error(sdl): SDL_CreateWindow: no such display 2\n");
}

TEST_F(LibraryLogsTest, OpenalWarningsAndErrorsAreLoggedOthersDropped) {
    startup::openalLogCallback(nullptr, 'I', "info", 4);
    startup::openalLogCallback(nullptr, 'W', "warn and more", 4);
    startup::openalLogCallback(nullptr, 'E', "error", 5);
    startup::openalLogCallback(nullptr, 'E', "ignored", 0);
    startup::openalLogCallback(nullptr, 'W', "ignored", -3);
    EXPECT_EQ(terminal(), "warning(openal): warn\nerror(openal): error\nerror(openal): \nwarning(openal): \n");
}

TEST_F(LibraryLogsTest, OpenalLogLinesGiveTheirLevelAndText) {
    char level = 'E';
    level = startup::routeOpenalLogLine("AL lib: (II) alc_initconfig: Initializing library", level);
    EXPECT_EQ(level, 'I');
    level = startup::routeOpenalLogLine("AL lib: (WW) alc_initconfig: Failed to initialize backend \"jack\"\r", level);
    level = startup::routeOpenalLogLine("  continued", level);
    EXPECT_EQ(level, 'W');
    startup::routeOpenalLogLine("AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device", level);
    EXPECT_EQ(terminal(),
              "warning(openal): alc_initconfig: Failed to initialize backend \"jack\"\n"
              "warning(openal):   continued\n"
              "error(openal): ALCplaybackAlsa_open: Could not open playback device\n");
}

TEST_F(LibraryLogsTest, AnOpenalLogReaderEndsAtOnceWithTheWriterStillOpen) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        startup::OpenalLogReader reader;
        ASSERT_TRUE(reader.start(fds[0]));
        test_support::Watchdog watch("the reader's stop with the writer still open");
        reader.stop();  // nothing was logged: no wait for a line or for the writer to go
        reader.stop();
    }
    EXPECT_EQ(terminal(), "");
    ::close(fds[1]);
}

TEST_F(LibraryLogsTest, AnOpenalLogReaderRoutesWhatThePipeHoldsBeforeItEnds) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    startup::OpenalLogReader reader;
    ASSERT_TRUE(reader.start(fds[0]));
    const std::string lines = "AL lib: (EE) alcOpenDevice: first\nAL lib: (WW) alcCloseDevice: cut short";
    ASSERT_EQ(::write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    {
        test_support::Watchdog watch("the reader's stop after the lines the pipe holds");
        reader.stop();
    }
    EXPECT_EQ(terminal(), "error(openal): alcOpenDevice: first\nwarning(openal): alcCloseDevice: cut short\n");
    ::close(fds[1]);
}

TEST_F(LibraryLogsTest, OpenalSoftsLogIsReadAgainWhenRoutedAfterItsReaderEnded) {
    startup::endLibraryLogs();
    startup::endLibraryLogs();
    startup::routeLibraryLogs();
    const char* file = std::getenv("ALSOFT_LOGFILE");
    ASSERT_NE(file, nullptr);
    std::FILE* openal = std::fopen(file, "w");
    ASSERT_NE(openal, nullptr);
    std::fputs("AL lib: (EE) alcOpenDevice: again\n", openal);
    std::fclose(openal);
    EXPECT_TRUE(test_support::eventually([&] { return !terminal().empty(); }))
        << "the reader never routed the line written after it was routed again";
    EXPECT_EQ(terminal(), "error(openal): alcOpenDevice: again\n");
}

TEST_F(LibraryLogsTest, OpenalSoftIsToldToLogWarningsThroughUs) {
    const char* file = std::getenv("ALSOFT_LOGFILE");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(std::getenv("ALSOFT_LOGLEVEL"), nullptr);
    // What OpenAL Soft writes to that file arrives in the log.
    std::FILE* openal = std::fopen(file, "w");
    ASSERT_NE(openal, nullptr);
    std::fputs("AL lib: (WW) UpdateDeviceParams: Failed to set 48000hz\n", openal);
    std::fclose(openal);
    EXPECT_TRUE(test_support::eventually([&] { return !terminal().empty(); }))
        << "the reader never routed OpenAL Soft's line";
    EXPECT_EQ(terminal(), "warning(openal): UpdateDeviceParams: Failed to set 48000hz\n");
}

struct Component {
    const AVClass* av_class;
};
AVClass makeClass(const char* name) {
    AVClass av_class{};
    av_class.class_name = name;
    av_class.item_name = av_default_item_name;
    av_class.version = LIBAVUTIL_VERSION_INT;
    return av_class;
}
const AVClass demuxer_class = makeClass("demuxer");

TEST_F(LibraryLogsTest, FfmpegLogsWarningsAndWorseWithTheComponentsPrefix) {
    Component component{&demuxer_class};
    av_log(&component, AV_LOG_INFO, "info\n");
    av_log(&component, AV_LOG_VERBOSE, "verbose\n");
    av_log(&component, AV_LOG_WARNING, "warning %d\n\n", 24);
    av_log(&component, AV_LOG_ERROR, "error\n");
    av_log(&component, AV_LOG_FATAL, "fatal");
    av_log(nullptr, AV_LOG_PANIC, "\n");
    const std::string prefix = "[demuxer @ " + fmt::format("{}", static_cast<void*>(&component)) + "] ";
    EXPECT_EQ(terminal(), "warning(ffmpeg): " + prefix + "warning 24\n" + "error(ffmpeg): " + prefix + "error\n" +
                              "error(ffmpeg): " + prefix + "fatal\n" + "error(ffmpeg): \n");
}

TEST_F(LibraryLogsTest, LongFfmpegMessagesAreCutAt1023Bytes) {
    const std::string long_text(2000, 'x');
    av_log(nullptr, AV_LOG_WARNING, "%s\n", long_text.c_str());
    EXPECT_EQ(terminal(), "warning(ffmpeg): " + std::string(1023, 'x') + "\n");
}

TEST_F(LibraryLogsTest, RepeatedLibraryMessagesAreOneLineAndANoticeInTheFile) {
    core::openLog(std::fopen((dir_ / "obrynth.log").c_str(), "w"));
    for (int i = 0; i < 3; ++i) av_log(nullptr, AV_LOG_WARNING, "underrun\n");
    startup::openalLogCallback(nullptr, 'W', "w", 1);
    core::closeLog();
    EXPECT_EQ(test_support::readText(dir_.path() / "obrynth.log"),
              "warning(ffmpeg): underrun\n(the message above came 2 more times)\nwarning(openal): w\n");
    EXPECT_EQ(terminal(), "warning(ffmpeg): underrun\nwarning(ffmpeg): underrun\nwarning(ffmpeg): underrun\n"
                          "warning(openal): w\n");
}

}  // namespace
