// The log: every message of the engine goes through logMessage, from any thread. Each message
// reaches the terminal (standard error, coloured by level) and, while obrynth.log is open and
// below its cap, the log file, where a message repeated at once is written once and counted.
#pragma once
#include <cstdint>
#include <string_view>

namespace startup {

enum class LogLevel : std::uint8_t { error = 0, warning = 1, info = 2 };

// Scope: a short lower-case module name ("settings", "mods", "sdl" ...); "default" shows none.
void logMessage(LogLevel level, std::string_view scope, std::string_view text);

}  // namespace startup
