// The entry points main calls beyond the start-up itself: the five side commands and the game run.
// Their bodies belong to the areas that build them (install and missions, controllers, the
// hooks' writers, the editor link's debugger, the game run); until then each says it isn't built.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "core/result.h"

namespace formats {
class Folder;
}

namespace core {
struct IniFile;
}

namespace startup {

struct EngineIo;
struct Options;

// What `obrynth install` was asked to do.
struct InstallRequest {
    std::string_view directory;               // where the game's files go
    std::array<std::string_view, 2> discs{};  // disc images or folders, in --from order; absent ones empty
    bool force = false;                       // accept a disc 1 that isn't a known release
};

// Where the install command talks to the user; main flushes both writers after it returns.
struct InstallConsole {
    std::string_view current_directory;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
    std::FILE* in = nullptr;  // only when standard input is a terminal, else null
    bool out_is_terminal = false;
};

// Nothing, or an error; InstallFailed means the command has already told the user why.
Result<void> runInstallCommand(EngineIo& io, const InstallRequest& request, InstallConsole& console);

// Each gets the arguments after its name and gives an exit status (0 done, 1 failed after saying
// why, 2 wrong use) or an error.
Result<std::uint8_t> runJoysticksCommand(EngineIo& io, std::span<const std::string_view> args);
Result<std::uint8_t> runMissionsCommand(EngineIo& io, std::span<const std::string_view> args);
Result<std::uint8_t> runHooksCommand(EngineIo& io, std::span<const std::string_view> args);
Result<std::uint8_t> runDebugCommand(EngineIo& io, std::span<const std::string_view> args);

// Sets the engine up, runs the game until it quits and releases what it set up. MissingMission
// means the mission the command line asked for doesn't exist, and NotBuiltYet that the run reached
// a phase or frame step not built yet; both have been reported already.
Result<void> runGame(EngineIo& io, const Options& options, std::string_view game_path,
                     const formats::Folder& game_folder, core::IniFile& settings);

}  // namespace startup
