// `obrynth joysticks`: lists the attached joysticks and gamepads as the game sees them, says
// which one the game uses and the [JoyConfig] line that picks each, and with --watch shows the
// chosen controller's input live as the game's controls read it. Opens no window.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"

namespace startup {

struct EngineIo;

// What the watch loop waits between views, and a call after each view (tests end the watch by
// detaching the controller there).
struct JoysticksWatch {
    std::uint32_t interval_ms = 100;
    void (*after_view)(void* user) = nullptr;
    void* user = nullptr;
};

Result<std::uint8_t> runJoysticks(EngineIo& io, std::span<const std::string_view> args, const JoysticksWatch& watch);

}  // namespace startup
