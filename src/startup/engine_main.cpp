#include "startup/engine_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/panic.h"
#include "formats/files.h"
#include "platform/os/console.h"
#include "platform/os/program_path.h"
#include "startup/game_folder.h"
#include "startup/library_logs.h"
#include "startup/options.h"
#include "startup/settings.h"
#include "startup/usage.h"

namespace startup {
namespace {

constexpr std::string_view engine_only_text =
    "Obrynth is an engine only: it plays the files of a legally obtained copy of\n"
    "Orvessa. Name the directory the game is installed in:\n"
    "\n"
    "    obrynth <game-directory>\n"
    "\n"
    "or install it in a directory beside obrynth, where it is found without a name.\n"
    "To install the game's files from your Orvessa discs:\n"
    "\n"
    "    obrynth install Orvessa\n";

constexpr std::string_view install_usage =
    "usage: obrynth install [--from <disc>]... [--force] <directory>\n"
    "  <directory>      where to put the game's files; made if it doesn't exist\n"
    "  --from <disc>    a Orvessa disc, as a disc image (.bin or .iso) or a folder with the\n"
    "                   disc's files; once for each disc, in either order. Without it, the CD\n"
    "                   drives are searched for the discs. Disc 2 alone adds it to an install\n"
    "  --force          install from a disc 1 that Obrynth doesn't know, such as another\n"
    "                   country's release\n"
    "  -h, --help       show this page\n";

// Writes and flushes; a failure is the stream's WriteFailed.
Result<void> writeAll(std::FILE* stream, std::string_view text) {
    const std::size_t n = std::fwrite(text.data(), 1, text.size(), stream);
    if (std::fflush(stream) != 0 || n != text.size()) return Error::WriteFailed;
    return {};
}

// Days since 1970-01-01 to a date on the Gregorian calendar.
struct Date {
    std::int64_t year;
    unsigned month, day;
};
Date dateFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    const unsigned day = static_cast<unsigned>(day_of_year - (153 * mp + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The install command: its arguments, its request, and its outcome as a status.
Result<std::uint8_t> runInstall(std::span<const std::string_view> args, EngineIo& io,
                                const EngineEntryPoints& entry_points) {
    auto usage = [&](std::FILE* stream, std::uint8_t status) -> Result<std::uint8_t> {
        (void)writeAll(stream, install_usage);
        return status;
    };
    if (args.empty()) return usage(io.err, 2);
    for (const std::string_view arg : args)
        if (arg == "-h" || arg == "--help") return usage(io.out, 0);

    InstallRequest request;
    std::size_t discs = 0;
    bool have_directory = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--force") {
            request.force = true;
        } else if (arg == "--from") {
            if (i + 1 == args.size() || discs == request.discs.size()) return usage(io.err, 2);
            request.discs[discs++] = args[++i];
        } else if (!arg.empty() && arg.front() == '-') {
            return usage(io.err, 2);
        } else {
            if (have_directory) return usage(io.err, 2);
            request.directory = arg;
            have_directory = true;
        }
    }
    if (!have_directory) return usage(io.err, 2);

    InstallConsole console{io.current_directory, io.out, io.err, io.in_is_terminal ? io.in : nullptr,
                           io.out_is_terminal};
    const Result<void> installed = entry_points.install(io, request, console);
    Result<std::uint8_t> status = std::uint8_t{0};
    if (!installed) {
        status = std::uint8_t{1};
        if (installed.error() != Error::InstallFailed &&
            !writeAll(io.err, fmt::format("obrynth: the install failed: {}\n", errorName(installed.error()))))
            status = Error::WriteFailed;
    }
    std::fflush(io.out);
    std::fflush(io.err);
    return status;
}

// Creates obrynth.log in the game folder, replacing one that is there, and opens the log on it.
Result<void> openLogFile(const formats::Folder& game_folder) {
    const int fd = ::openat(game_folder.handle(), "obrynth.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return core::fileError(errno);
    std::FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        return Error::OutOfMemory;
    }
    core::openLog(file);
    return {};
}

}  // namespace

std::string_view engineVersion() { return OBR_VERSION; }
std::string_view engineTarget() { return OBR_TARGET_TRIPLE; }

std::string startLine(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const Date date = dateFromDays(seconds / 86400);
    const std::int64_t in_day = seconds % 86400;
    return fmt::format("obrynth {} on {}, started {}-{:02}-{:02} {:02}:{:02} UTC", engineVersion(), engineTarget(),
                       date.year, date.month, date.day, in_day / 3600, in_day % 3600 / 60);
}

Result<std::uint8_t> engineMain(std::span<const std::string_view> args, EngineIo& io,
                                const EngineEntryPoints& entry_points) {
    // Side commands: only as the first argument, case and all.
    if (!args.empty()) {
        const std::span<const std::string_view> rest = args.subspan(1);
        if (args[0] == "install") return runInstall(rest, io, entry_points);
        if (args[0] == "joysticks") return entry_points.joysticks(io, rest);
        if (args[0] == "missions") return entry_points.missions(io, rest);
        if (args[0] == "hooks") return entry_points.hooks(io, rest);
        if (args[0] == "debug") return entry_points.debug(io, rest);
    }

    // First option pass, over the constant defaults.
    const OptionsParseResult first = parseOptions(args, default_options);
    switch (first.kind) {
    case OptionsParseResult::Kind::help:
        OBR_TRY_VOID(writeAll(io.out, usagePage()));
        return std::uint8_t{0};
    case OptionsParseResult::Kind::version:
        OBR_TRY_VOID(writeAll(io.out, fmt::format("obrynth {}\n", engineVersion())));
        return std::uint8_t{0};
    case OptionsParseResult::Kind::error: {
        core::TerminalLock lock;
        (void)writeAll(io.err, optionErrorText(first.error));
        return std::uint8_t{2};
    }
    case OptionsParseResult::Kind::run: break;
    }

    // The game folder, named or found, and checked.
    OBR_TRY(formats::Folder current, formats::Folder::open(io.current_directory));
    const Result<std::string> program_file =
        io.program_file ? io.program_file() : Result<std::string>(Error::FileNotFound);
    OBR_TRY(const std::string game_path, findGameFolder(current, first.options.game_directory, program_file));
    OBR_TRY(GameFolderCheck check, checkGameFolder(current, game_path));
    if (check.kind != GameFolderCheck::Kind::holds_game) {
        std::string text;
        if (!first.options.game_directory)
            text = "obrynth: the game isn't in the current directory, in a directory in it, or beside obrynth.\n";
        else if (check.kind == GameFolderCheck::Kind::missing_file)
            text = fmt::format("obrynth: {} is missing from {}.\n", check.missing_file, game_path);
        else
            text = fmt::format("obrynth: there is no directory {}.\n", game_path);
        core::TerminalLock lock;
        (void)writeAll(io.err, text + std::string(engine_only_text));
        return std::uint8_t{1};
    }
    formats::Folder game_folder = std::move(check.folder);

    // The log file and its start line; without one the log keeps to the terminal.
    if (const Result<void> opened = openLogFile(game_folder); opened)
        core::logMessage(core::LogLevel::info, "default", startLine(io.now ? io.now() : std::int64_t(std::time(nullptr))));
    else
        core::logMessage(core::LogLevel::warning, "default",
                   fmt::format("can't write the log to obrynth.log: {}", errorName(opened.error())));

    routeLibraryLogs();

    // Settings, then the command line again on top of them.
    // A screenshot run comes out the same whatever the settings say.
    core::IniFile settings = readSettingsFile(game_folder);
    Options settings_options = default_options;
    if (!first.options.screenshot_path) applyObrynthSettings(settings.text, settings_options);
    const OptionsParseResult final_pass = parseOptions(args, settings_options);

    const Result<void> ran = entry_points.run_game(io, final_pass.options, game_path, game_folder, settings);
    // The run's last release: OpenAL Soft's log lines still in the pipe reach the log before it closes.
    endLibraryLogs();
    // Closed before the outcome is reported, which then reaches the terminal only.
    core::closeLog();
    if (ran) return std::uint8_t{0};
    // Both are reported already: the missing mission by its line, the run's stop at what isn't
    // built yet by naming where it stopped.
    if (ran.error() == Error::MissingMission || ran.error() == Error::NotBuiltYet) return std::uint8_t{1};
    return ran.error();
}

int runEngineProcess(int argc, char** argv) {
    core::installPanicHandlers();
    // A terminal or pipe that has gone away makes a write fail, as on the system the game was made
    // for: the log ignores it and a command's output reports it, where SIGPIPE would end the run.
    ::signal(SIGPIPE, SIG_IGN);
    try {
        std::vector<std::string_view> args;
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        EngineIo io;
        io.in_is_terminal = platform::isTerminal(platform::StandardStream::input);
        io.out_is_terminal = platform::isTerminal(platform::StandardStream::output);
        io.program_file = platform::programFilePath;
        io.now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
        const Result<std::uint8_t> status = engineMain(args, io);
        if (status) return *status;
        core::logMessage(core::LogLevel::error, "default", errorName(status.error()));
        return 1;
    } catch (const std::bad_alloc&) {
        core::logMessage(core::LogLevel::error, "default", errorName(Error::OutOfMemory));
        return 1;
    }
}

}  // namespace startup
