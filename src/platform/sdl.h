// SDL itself: starting and stopping its subsystems, the hints the engine sets, routing SDL's own
// log into the engine's log, and opening a web page. The engine asks for SDL3's operations; they
// run on SDL2 here, with SDL3's meaning wherever the two differ.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/sdl_result.h"

namespace platform {

// Subsystem flags, combinable; a gamepad start includes joysticks, as in SDL3.
enum Subsystem : std::uint32_t {
    subsystem_audio = 0x10,
    subsystem_video = 0x20,
    subsystem_joystick = 0x200,
    subsystem_gamepad = 0x2000,
};

// SDL_InitSubSystem (SDL_Init is the same call): counted, so each start wants its own quit.
SdlResult<void> initSubSystem(std::uint32_t subsystems);
// SDL_QuitSubSystem.
void quitSubSystem(std::uint32_t subsystems);
// SDL_Quit: every subsystem, whatever its count.
void quit();

enum class Hint : std::uint8_t {
    joystick_allow_background_events,  // controllers report without a focused window
    no_signal_handlers,                // SDL leaves SIGINT and SIGTERM to the process
};
// SDL_SetHint with "1" or "0"; set before the subsystem it concerns starts.
void setHint(Hint hint, bool on);

// SDL3's log priorities, as the engine's log routing maps them.
enum class LogPriority : std::uint8_t {
    invalid = 0, trace = 1, verbose = 2, debug = 3, info = 4, warn = 5, error = 6, critical = 7
};
using LogOutputFunction = void (*)(void* user_data, int category, LogPriority priority,
                                   const char* message);
// SDL_SetLogOutputFunction: SDL's messages go to `function` from whichever thread logs them.
void setLogOutputFunction(LogOutputFunction function, void* user_data);

// SDL_OpenURL: hands a web address to the system's browser. Only "http://" and "https://"
// addresses without blanks or control characters are handed on: an address made from what a
// server sent must not reach the system's opener as a file, an option or another scheme.
SdlResult<void> openUrl(std::string_view url);
// Whether openUrl would hand `url` on.
bool isWebAddress(std::string_view url);

}  // namespace platform
