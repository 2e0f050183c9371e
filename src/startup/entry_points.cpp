// Until the areas that own them are built, the side commands and the game run say so by the
// named error NotBuiltYet, which main reports like any other error.
#include "startup/entry_points.h"

namespace startup {

Result<void> runInstallCommand(EngineIo&, const InstallRequest&, InstallConsole&) { return Error::NotBuiltYet; }
Result<std::uint8_t> runJoysticksCommand(EngineIo&, std::span<const std::string_view>) { return Error::NotBuiltYet; }
Result<std::uint8_t> runMissionsCommand(EngineIo&, std::span<const std::string_view>) { return Error::NotBuiltYet; }
Result<std::uint8_t> runHooksCommand(EngineIo&, std::span<const std::string_view>) { return Error::NotBuiltYet; }
Result<std::uint8_t> runDebugCommand(EngineIo&, std::span<const std::string_view>) { return Error::NotBuiltYet; }

Result<void> runGame(EngineIo&, const Options&, std::string_view, const formats::Folder&, IniFile&) {
    return Error::NotBuiltYet;
}

}  // namespace startup
