// The engine's main: runs a side command, or prepares and runs a game. In order: the side
// commands; the first option pass (help, version and option errors end here); the game folder
// (missing or incomplete ends here with status 1); obrynth.log and its start line; the libraries'
// logs; orvessa.ini's [Obrynth] keys; the second option pass; the game; the log closed.
// Exit statuses: 0 success, 1 a failure already reported, 2 wrong use.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "startup/entry_points.h"

namespace startup {

// What the process start hands to main beside the arguments: the standard streams, the current
// directory, the program's own path and the real-time clock.
struct EngineIo {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    std::FILE* in = stdin;
    bool in_is_terminal = false;
    bool out_is_terminal = false;
    std::string current_directory = ".";  // where relative paths start
    Result<std::string> (*program_file)() = nullptr;  // the running program file's path
    std::int64_t (*now)() = nullptr;                  // seconds since 1970-01-01 00:00 UTC
};

// The entry points main dispatches to; a test may stand in for any of them.
struct EngineEntryPoints {
    decltype(&runInstallCommand) install = runInstallCommand;
    decltype(&runJoysticksCommand) joysticks = runJoysticksCommand;
    decltype(&runMissionsCommand) missions = runMissionsCommand;
    decltype(&runHooksCommand) hooks = runHooksCommand;
    decltype(&runDebugCommand) debug = runDebugCommand;
    decltype(&runGame) run_game = runGame;
};

// "1.0.2" and "x86_64-linux": the program's version and the processor and system it was built for.
std::string_view engineVersion();
std::string_view engineTarget();

// The log file's first line: "obrynth <version> on <target>, started <yyyy>-<mm>-<dd> <hh>:<mm>
// UTC"; a time before 1970 counts as 1970-01-01 00:00.
std::string startLine(std::int64_t seconds_since_1970);

// The engine's main over the arguments after the program's name: an exit status, or the error
// that ended it (the process start reports that one).
Result<std::uint8_t> engineMain(std::span<const std::string_view> args, EngineIo& io,
                                const EngineEntryPoints& entry_points = {});

// The process start: the real streams, clock and program path; panics reported; an error from
// main logged as "error: <name>" with status 1.
int runEngineProcess(int argc, char** argv);

}  // namespace startup
