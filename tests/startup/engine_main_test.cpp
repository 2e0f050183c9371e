#include "startup/engine_main.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../formats/fixtures.h"
#include "core/ini.h"
#include "core/log.h"
#include "formats/files.h"
#include "game_fixture.h"
#include "program_run.h"
#include "startup/options.h"
#include "startup/usage.h"
#include "support/fifo.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using startup::EngineEntryPoints;
using startup::EngineIo;

namespace {

using test_support::readText;
using test_support::writeFile;

using startup_fixture::makeGame;
using program_run::Outcome;
using program_run::runProgram;

const std::string engine_only_text =
    "Obrynth is an engine only: it plays the files of a legally obtained copy of\n"
    "Orvessa. Name the directory the game is installed in:\n\n    obrynth <game-directory>\n\n"
    "or install it in a directory beside obrynth, where it is found without a name.\n"
    "To install the game's files from your Orvessa discs:\n\n    obrynth install Orvessa\n";

TEST(StartLine, NamesVersionTargetAndTheStartInUtc) {
    struct Case {
        std::int64_t seconds;
        std::string_view when;
    };
    const Case cases[] = {
        {1741338359, "2025-03-07 09:05"}, {1709251140, "2024-02-29 23:59"}, {978220800, "2000-12-31 00:00"},
        {253402300740, "9999-12-31 23:59"}, {0, "1970-01-01 00:00"}, {-86400 * 400, "1970-01-01 00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startup::startLine(c.seconds), fmt::format("obrynth 1.0.2 on x86_64-linux, started {} UTC", c.when));
}

// Calls the engine's main in this process with its streams, the log's terminal included, in files.
class EngineMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These runs have no display: on SDL's dummy video driver the window phase, the first
        // that needs one, ends a run that gets that far with Sdl.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        out_ = std::fopen((root_ / "out").c_str(), "w+");
        err_ = std::fopen((root_ / "err").c_str(), "w+");
        core::setLogTerminal(err_, core::TerminalColours::none);
        io_.out = out_;
        io_.err = err_;
        io_.current_directory = root_.string();
        io_.now = [] { return std::int64_t{1741338359}; };
        seen_ = {};
    }
    void TearDown() override {
        core::closeLog();
        core::setLogTerminal(nullptr);
        std::fclose(out_);
        std::fclose(err_);
    }

    Result<std::uint8_t> run(std::initializer_list<std::string_view> args) {
        const std::vector<std::string_view> list(args);
        return startup::engineMain(list, io_, entry_points_);
    }
    std::string out() {
        std::fflush(out_);
        return readText(root_ / "out");
    }
    std::string err() {
        std::fflush(err_);
        return readText(root_ / "err");
    }

    // What the stand-ins were called with.
    struct Seen {
        std::string command;
        std::vector<std::string> args;
        startup::InstallRequest request;
        std::string discs[2];
        std::string directory;
        std::optional<startup::Options> options;
        std::string game_path;
        std::string settings_text;
    };
    static inline Seen seen_;
    static inline Result<std::uint8_t> command_result = std::uint8_t{0};
    static inline Result<void> install_result;
    static inline Result<void> game_result;

    template <const char* name>
    static Result<std::uint8_t> command(EngineIo&, std::span<const std::string_view> args) {
        seen_.command = name;
        seen_.args.assign(args.begin(), args.end());
        return command_result;
    }
    static Result<void> install(EngineIo&, const startup::InstallRequest& request, startup::InstallConsole&) {
        seen_.command = "install";
        seen_.request = request;
        seen_.discs[0] = request.discs[0];
        seen_.discs[1] = request.discs[1];
        seen_.directory = request.directory;
        return install_result;
    }
    static Result<void> game(EngineIo&, const startup::Options& options, std::string_view game_path,
                             const formats::Folder&, core::IniFile& settings) {
        seen_.options = options;
        seen_.game_path = game_path;
        seen_.settings_text = settings.text;
        core::logMessage(core::LogLevel::info, "default", "running");
        core::logMessage(core::LogLevel::info, "default", "running");
        return game_result;
    }

    test_support::TempFolder folder_;
    const fs::path root_ = folder_.path();
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    EngineIo io_;
    EngineEntryPoints entry_points_ = makeEntryPoints();

    static constexpr char joysticks_name[] = "joysticks", missions_name[] = "missions", hooks_name[] = "hooks",
                          debug_name[] = "debug";
    static EngineEntryPoints makeEntryPoints() {
        command_result = std::uint8_t{0};
        install_result = {};
        game_result = {};
        EngineEntryPoints e;
        e.install = install;
        e.joysticks = command<joysticks_name>;
        e.missions = command<missions_name>;
        e.hooks = command<hooks_name>;
        e.debug = command<debug_name>;
        e.run_game = game;
        return e;
    }
};

TEST_F(EngineMainTest, FirstArgumentNamesACommandWhichGetsTheRestAndDecidesTheOutcome) {
    for (const std::string_view name : {"joysticks", "missions", "hooks", "debug"}) {
        SCOPED_TRACE(name);
        command_result = std::uint8_t{2};
        EXPECT_EQ(run({name, "--watch", "x"}).valueOr(99), 2);
        EXPECT_EQ(seen_.command, name);
        EXPECT_EQ(seen_.args, (std::vector<std::string>{"--watch", "x"}));
        command_result = Error::OutOfMemory;
        EXPECT_EQ(run({name}).error(), Error::OutOfMemory);
    }
}

TEST_F(EngineMainTest, CommandNamesElsewhereAreOrdinaryArguments) {
    makeGame(root_ / "joysticks");
    makeGame(root_ / "Hooks");
    EXPECT_EQ(run({"Hooks"}).valueOr(99), 0);
    EXPECT_EQ(seen_.command, "");
    EXPECT_EQ(seen_.game_path, "Hooks");
    EXPECT_EQ(run({"missing", "joysticks"}).valueOr(99), 0);
    EXPECT_EQ(seen_.command, "");
    EXPECT_EQ(seen_.game_path, "joysticks");
}

TEST_F(EngineMainTest, InstallArgumentsWrongOrAskingForHelpShowTheUsage) {
    struct Case {
        std::vector<std::string_view> args;
        int status;
        bool on_out;
    };
    const Case cases[] = {
        {{}, 2, false},
        {{"-h"}, 0, true},
        {{"dir", "--from", "-h"}, 0, true},
        {{"--help", "--bogus"}, 0, true},
        {{"--from", "a", "--from", "b", "--from", "c", "dir"}, 2, false},
        {{"one", "two"}, 2, false},
        {{"dir", "--from"}, 2, false},
        {{"-x", "dir"}, 2, false},
        {{"--force", "--from", "disc"}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() ? c.args[0] : "(none)");
        std::fflush(out_), std::fflush(err_);
        ::ftruncate(::fileno(out_), 0), ::ftruncate(::fileno(err_), 0);
        std::rewind(out_), std::rewind(err_);
        std::vector<std::string_view> args{"install"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        seen_.command.clear();
        EXPECT_EQ(startup::engineMain(args, io_, entry_points_).valueOr(99), c.status);
        const std::string usage = c.on_out ? out() : err();
        EXPECT_EQ(usage.substr(0, 63), "usage: obrynth install [--from <disc>]... [--force] <directory>");
        EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 8);
        EXPECT_EQ(c.on_out ? err() : out(), "");
        EXPECT_EQ(seen_.command, "");
    }
}

TEST_F(EngineMainTest, InstallGetsItsRequestAndItsOutcomeBecomesTheStatus) {
    EXPECT_EQ(run({"install", "--from", "d1.iso", "target", "--from", "--force"}).valueOr(99), 0);
    EXPECT_EQ(seen_.command, "install");
    EXPECT_EQ(seen_.directory, "target");
    EXPECT_EQ(seen_.discs[0], "d1.iso");
    EXPECT_EQ(seen_.discs[1], "--force");  // --from takes the next argument whatever it is
    EXPECT_FALSE(seen_.request.force);

    install_result = Error::InstallFailed;
    EXPECT_EQ(run({"install", "--force", "target"}).valueOr(99), 1);
    EXPECT_TRUE(seen_.request.force);
    EXPECT_EQ(err(), "");

    install_result = Error::AccessDenied;
    EXPECT_EQ(run({"install", "target"}).valueOr(99), 1);
    EXPECT_EQ(err(), "obrynth: the install failed: AccessDenied\n");
}

TEST_F(EngineMainTest, HelpVersionAndOptionErrorsEndBeforeTheGameFolder) {
    EXPECT_EQ(run({"--version", "--bogus"}).valueOr(99), 0);
    EXPECT_EQ(out(), "obrynth 1.0.2\n");
    EXPECT_EQ(run({"nowhere", "-h"}).valueOr(99), 0);
    EXPECT_EQ(out(), "obrynth 1.0.2\n" + startup::usagePage());
    EXPECT_EQ(err(), "");
    EXPECT_EQ(run({"--fov", "120"}).valueOr(99), 2);
    EXPECT_EQ(err(), "obrynth: --fov takes <degrees>, not '120'\nRun 'obrynth --help' to see the options.\n");
    EXPECT_FALSE(seen_.options);
}

TEST_F(EngineMainTest, MissingOrIncompleteGameFolderIsReportedWithStatusOne) {
    fs::create_directories(root_ / "partial");
    std::ofstream(root_ / "partial" / "RESOURCE.HOG") << "x";
    std::ofstream(root_ / "a-file") << "x";
    struct Case {
        std::vector<std::string_view> args;
        std::string line;
    };
    const Case cases[] = {
        {{}, "obrynth: the game isn't in the current directory, in a directory in it, or beside obrynth.\n"},
        {{"nowhere"}, "obrynth: there is no directory nowhere.\n"},
        {{"a-file"}, "obrynth: there is no directory a-file.\n"},
        {{"partial"}, "obrynth: tcachehw.dat is missing from partial.\n"},
    };
    for (const Case& c : cases) {
        std::fflush(err_);
        ::ftruncate(::fileno(err_), 0);
        std::rewind(err_);
        EXPECT_EQ(startup::engineMain(c.args, io_, entry_points_).valueOr(99), 1);
        EXPECT_EQ(err(), c.line + engine_only_text);
    }
    EXPECT_FALSE(seen_.options);
    EXPECT_FALSE(fs::exists(root_ / "partial" / "obrynth.log"));
}

TEST_F(EngineMainTest, FoundGameGetsTheLogFileWithTheStartLineFirst) {
    makeGame(root_ / "Orvessa");
    std::ofstream(root_ / "Orvessa" / "obrynth.log") << "an old run's log that is replaced\n";
    EXPECT_EQ(run({}).valueOr(99), 0);
    EXPECT_EQ(seen_.game_path, "./Orvessa");
    EXPECT_EQ(readText(root_ / "Orvessa" / "obrynth.log"),
              "info: obrynth 1.0.2 on x86_64-linux, started 2025-03-07 09:05 UTC\n"
              "info: running\n(the message above came 1 more time)\n");
    EXPECT_EQ(err(), "info: obrynth 1.0.2 on x86_64-linux, started 2025-03-07 09:05 UTC\n"
                     "info: running\ninfo: running\n");
}

TEST_F(EngineMainTest, WithoutALogFileTheGameStillRuns) {
    makeGame(root_ / "game");
    fs::create_directory(root_ / "game" / "obrynth.log");  // can't be created as a file
    EXPECT_EQ(run({"game"}).valueOr(99), 0);
    EXPECT_TRUE(seen_.options);
    const std::string expected = "warning: can't write the log to obrynth.log: IsDir\ninfo:";
    EXPECT_EQ(err().substr(0, expected.size()), expected);
}

TEST_F(EngineMainTest, SettingsApplyUnderTheCommandLine) {
    makeGame(root_ / "game");
    const std::string ini = "[Obrynth]\r\nVsync=0\r\nSamples=3\r\nFieldOfView=40\r\nUiScale=60\r\n";
    std::ofstream(root_ / "game" / "ORVESSA.INI") << ini;
    EXPECT_EQ(run({"game", "--fov", "50"}).valueOr(99), 0);
    ASSERT_TRUE(seen_.options);
    EXPECT_FALSE(seen_.options->vsync);
    EXPECT_EQ(seen_.options->samples, 4);
    EXPECT_EQ(seen_.options->field_of_view, 50.0f);
    EXPECT_EQ(seen_.options->ui_scale, 60);
    EXPECT_EQ(seen_.settings_text, ini);
    EXPECT_NE(err().find("warning(settings): [Obrynth] Samples=3 is left out: it takes 1, 2, 4 or 8\n"),
              std::string::npos);
}

TEST_F(EngineMainTest, ScreenshotRunLeavesTheSettingsOut) {
    makeGame(root_ / "game");
    const std::string ini = "[Obrynth]\nVsync=0\nSamples=3\n";
    std::ofstream(root_ / "game" / "orvessa.ini") << ini;
    EXPECT_EQ(run({"game", "--screenshot", "shot.png"}).valueOr(99), 0);
    ASSERT_TRUE(seen_.options);
    EXPECT_TRUE(seen_.options->vsync);
    EXPECT_EQ(seen_.settings_text, ini);
    EXPECT_EQ(err().find("warning"), std::string::npos);
}

TEST_F(EngineMainTest, TheRunsOutcomeBecomesTheStatusAfterTheLogIsClosed) {
    makeGame(root_ / "game");
    // Both are reported by the run itself.
    for (const Error reported : {Error::MissingMission, Error::NotBuiltYet}) {
        game_result = reported;
        EXPECT_EQ(run({"game", "--mission", "99"}).valueOr(99), 1);
        EXPECT_EQ(err().find("error"), std::string::npos);
    }

    game_result = Error::OutOfMemory;
    EXPECT_EQ(run({"game"}).error(), Error::OutOfMemory);
    // The pending repeat notice is the file's last line; later messages reach the terminal only.
    core::logMessage(core::LogLevel::error, "default", "OutOfMemory");
    EXPECT_EQ(readText(root_ / "game" / "obrynth.log"),
              "info: obrynth 1.0.2 on x86_64-linux, started 2025-03-07 09:05 UTC\n"
              "info: running\n(the message above came 1 more time)\n");
}

// The game run itself, as far as it is built: the mods, the archive and the start mission.
TEST_F(EngineMainTest, TheRunFindsTheStartMissionInAModTheMissionsFolderOrTheArchive) {
    entry_points_.run_game = startup::runGame;
    makeGame(root_ / "game", {{"mission5.dte", fixtures::bytesOf("archive")}});
    writeFile(root_ / "game" / "MISSIONS" / "Mission6.DTE", fixtures::bytesOf("loose"));
    writeFile(root_ / "game" / "mods" / "Fleet" / "mission7.dte", fixtures::bytesOf("mod"));
    // Mission 0, which no place has, is the engine's own sandbox.
    for (const std::string_view mission : {"5", "6", "7", "0"}) {
        SCOPED_TRACE(mission);
        EXPECT_EQ(run({"game", "--mission", mission}).error(), Error::Sdl);
    }
    EXPECT_EQ(run({"game"}).error(), Error::Sdl);
    EXPECT_EQ(err().find("the game has no mission"), std::string::npos);
}

TEST_F(EngineMainTest, ShipIsCheckedAgainstTheGamesAndTheModsShipTypesBeforeTheArchiveIsOpened) {
    entry_points_.run_game = startup::runGame;
    makeGame(root_ / "game");
    writeFile(root_ / "game" / "mods" / "teapot" / "mod.ini", "[ShipTypes]\nteapot=\n[ShipType teapot]\nModel=t.shp\n");
    EXPECT_EQ(run({"game", "--ship", "TEAPOT:teapot"}).error(), Error::Sdl);
    EXPECT_EQ(run({"game", "--ship", "256"}).error(), Error::Sdl);
    std::ofstream(root_ / "game" / "resource.hog") << "not an archive";
    EXPECT_EQ(run({"game", "--ship", "256", "--no-mods"}).error(), Error::UnknownShip);
    EXPECT_EQ(run({"game", "--ship", "Predator"}).error(), Error::UnknownShip);
    const std::string text = err();
    EXPECT_NE(text.find("error: --ship takes a ship type's number or name, such as 0 or predator, not '256'\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("error: --ship takes a ship type's number or name, such as 0 or predator, not 'Predator'\n"),
              std::string::npos)
        << text;
}

TEST_F(EngineMainTest, AStatsFileMissingOrNotWholeRecordsEndsTheRunWithItsError) {
    entry_points_.run_game = startup::runGame;
    makeGame(root_ / "game");
    writeFile(root_ / "game" / "missilestats.bin", core::Bytes(353, 0));
    EXPECT_EQ(run({"game"}).error(), Error::Truncated);
    fs::remove(root_ / "game" / "missilestats.bin");
    EXPECT_EQ(run({"game"}).error(), Error::FileNotFound);
}

TEST_F(EngineMainTest, AMissingStartMissionIsReportedAndEndsTheRunWithStatusOne) {
    entry_points_.run_game = startup::runGame;
    makeGame(root_ / "game");
    writeFile(root_ / "game" / "mods" / "Fleet" / "mission7.dte", fixtures::bytesOf("mod"));
    EXPECT_EQ(run({"game", "--mission", "7", "--no-mods"}).valueOr(99), 1);
    const std::string text = err();
    EXPECT_NE(text.find("\nobrynth: the game has no mission 7: mission7.dte isn't in a mod, the missions folder or "
                        "resource.hog\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("error"), std::string::npos) << text;
    // The failed start leaves the settings file alone.
    EXPECT_FALSE(fs::exists(root_ / "game" / "orvessa.ini"));
}

TEST_F(EngineMainTest, AnArchiveThatCantBeOpenedEndsTheRunWithItsError) {
    entry_points_.run_game = startup::runGame;
    makeGame(root_ / "game");
    std::ofstream(root_ / "game" / "resource.hog") << "not an archive";
    EXPECT_EQ(run({"game", "--mission", "3"}).error(), Error::NotAHog);
    EXPECT_EQ(err().find("the game has no mission"), std::string::npos);
}

TEST_F(EngineMainTest, GameFilesThatArePipesEndTheRunInsteadOfWaitingForAWriter) {
    entry_points_.run_game = startup::runGame;
    makeGame(root_ / "game");
    test_support::makeFifo(root_ / "game" / "orvessa.ini");
    fs::remove(root_ / "game" / "resource.hog");
    test_support::makeFifo(root_ / "game" / "resource.hog");
    Result<std::uint8_t> ran = std::uint8_t{0};
    EXPECT_TRUE(test_support::returnsWithoutWaitingOn({root_ / "game" / "orvessa.ini", root_ / "game" / "resource.hog"},
                                                      [&] { ran = run({"game"}); }));
    EXPECT_EQ(ran.error(), Error::NotAFile);
    EXPECT_NE(err().find("can't read orvessa.ini, so every setting keeps its default: NotAFile\n"), std::string::npos);
}

std::size_t openFileCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The run's archive, mods, folders and log file go with the run, whichever way it ends.
TEST_F(EngineMainTest, TheRunLeavesNoFileOpenOnAnyWayOut) {
    entry_points_.run_game = startup::runGame;
    for (const char* game : {"game", "broken"}) {
        makeGame(root_ / game, {{"mission5.dte", fixtures::bytesOf("archive")}});
        writeFile(root_ / game / "mods" / "Fleet.hog", fixtures::buildHog({{"mission7.dte", fixtures::bytesOf("mod")}}));
        writeFile(root_ / game / "mods" / "Wing" / "mission8.dte", fixtures::bytesOf("mod"));
    }
    std::ofstream(root_ / "broken" / "resource.hog") << "not an archive";
    struct Case {
        const char* what;
        std::vector<std::string_view> args;
        std::string outcome;
    };
    const Case cases[] = {
        {"to the window, which has no GPU here", {"game", "--mission", "7"}, "Sdl"},
        {"no start mission", {"game", "--mission", "9"}, "status 1"},
        {"refused archive", {"broken", "--mission", "5"}, "NotAHog"},
    };
    (void)run({"game"});  // the first run opens the pipe that OpenAL's log comes through, for good
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = openFileCount();
        const Result<std::uint8_t> ran = startup::engineMain(c.args, io_, entry_points_);
        EXPECT_EQ(ran ? fmt::format("status {}", *ran) : std::string(errorName(ran.error())), c.outcome);
        EXPECT_EQ(openFileCount(), before);
    }
}

class ProgramTest : public ::testing::Test {
protected:
    test_support::TempFolder folder_;
    const fs::path root_ = folder_.path();
};

TEST_F(ProgramTest, VersionGoesToStandardOutputAndTouchesNoLog) {
    makeGame(root_);
    const Outcome outcome = runProgram(root_, {"--version"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "obrynth 1.0.2\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_FALSE(fs::exists(root_ / "obrynth.log"));
}

TEST_F(ProgramTest, OptionErrorIsWrongUse) {
    const Outcome outcome = runProgram(root_, {"--FOV"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "obrynth: unknown option '--FOV'\nRun 'obrynth --help' to see the options.\n");
}

TEST_F(ProgramTest, MissingOrIncompleteGameFolderFails) {
    fs::create_directory(root_ / "partial");
    Outcome outcome = runProgram(root_, {"partial"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "obrynth: resource.hog is missing from partial.\n" + engine_only_text);
    outcome = runProgram(root_, {"nowhere"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "obrynth: there is no directory nowhere.\n" + engine_only_text);
    outcome = runProgram(root_, {});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.substr(0, 47), "obrynth: the game isn't in the current director");
}

// A terminal or a pipe that has gone away is a failed write, not the end of the process: the
// version line's failure ends main with its error, and log lines that can't be shown are dropped.
TEST_F(ProgramTest, AStreamWhoseReaderHasGoneIsAFailedWrite) {
    Outcome outcome = runProgram(root_, {"--version"}, 1);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "error: WriteFailed\n");

    makeGame(root_);
    outcome = runProgram(root_, {"--no-update-check"}, 2);
    EXPECT_EQ(outcome.status, 1);
    const std::string log = readText(root_ / "obrynth.log");
    EXPECT_EQ(log.substr(0, 30), "info: obrynth 1.0.2 on x86_64-") << log;
}

TEST_F(ProgramTest, FoundGameStartsTheLogAndTheUnbuiltRunEndsWithItsError) {
    makeGame(root_ / "games" / "orvessa");
    // The program's own run would ask the release service; tests stay off the network.
    const Outcome outcome = runProgram(root_ / "games", {"--no-update-check"});
    const std::string log = readText(root_ / "games" / "orvessa" / "obrynth.log");
    EXPECT_TRUE(std::regex_match(
        log, std::regex("info: obrynth 1\\.0\\.2 on x86_64-linux, started \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC\n"
                        "error\\(sdl\\): SDL_CreateGPUDevice: [^\n]*\n")))
        << log;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, log + "error: Sdl\n");
}

TEST_F(ProgramTest, AMissingStartMissionIsStatusOneWithItsLineAndNoError) {
    makeGame(root_);
    const Outcome outcome = runProgram(root_, {"--mission", "12", "--no-update-check"});
    EXPECT_EQ(outcome.status, 1);
    const std::string log = readText(root_ / "obrynth.log");
    EXPECT_EQ(outcome.err, log + "obrynth: the game has no mission 12: mission12.dte isn't in a mod, the missions "
                                 "folder or resource.hog\n");
}

// Under a display (CI gives it Xvfb, and Mesa's software Vulkan where there is no GPU) the run
// opens its window and device, sets rendering and sound up, loads the fonts, draws the loading
// screen, makes the space scene, the World and the effects, the controller, sound banks, HUD and
// the pilots' profile, enters the loop and stops at the first frame's drawing, which isn't built,
// releasing everything on its way out.
TEST_F(ProgramTest, UnderADisplayTheRunGetsThroughTheStartUpIntoTheLoop) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display (DISPLAY is not set)";
    makeGame(root_);
    const Outcome outcome = runProgram(root_, {"--no-update-check"}, 0, display);
    const std::string log = readText(root_ / "obrynth.log");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    // The run names where it stopped, as the log's last line and nothing after it.
    EXPECT_EQ(outcome.err, log);
    EXPECT_TRUE(log.ends_with("\nerror: NotBuiltYet: frame step draw\n")) << log;
    EXPECT_TRUE(fs::exists(root_ / "profile.bin"));
    // The one error line before it: the decoy's model, which this game doesn't have and the run
    // goes without.
    const std::string decoy = "error(bigfile): HOG_bigread2: error loading decoy.shp.";
    const std::size_t at = log.find(decoy);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("error(", at == std::string::npos ? 0 : at + decoy.size()), std::string::npos) << log;
    EXPECT_EQ(log.find("error("), at) << log;
}

}  // namespace
