// The window's events as the engine reads them: SDL's event queue turned into InputEvents, one at
// a time, dropping whatever the game doesn't use. Alt+Enter switches the window between windowed
// and full screen here and never reaches the caller; typed text is handed out one validated code
// point per event. Main thread only.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

class Window;

enum class InputEventKind : std::uint8_t {
    quit = 0,
    key = 1,         // code: game key code; down (also for each repeat)
    controller = 2,  // a joystick or gamepad was added or removed
    keymap = 3,      // the keyboard layout changed: key names are stale
    focus = 4,       // focused
    motion = 5,      // x, y: shares of the window's size; dx, dy: relative motion
    button = 6,      // code: 0 left, 1 right; down
    wheel = 7,       // amount: vertical
    text = 8,        // code_point; 8 for a Backspace press while text input is on
};

struct InputEvent {
    InputEventKind kind = InputEventKind::quit;
    std::uint8_t code = 0;
    bool down = false;
    bool focused = false;
    float x = 0.0f;
    float y = 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    float amount = 0.0f;
    char32_t code_point = 0;
};

// The next InputEvent, or none when SDL's queue holds no further event that the game reads.
std::optional<InputEvent> pollInputEvent(Window& window);

// Takes the next code point off `pending` (UTF-8), dropping malformed bytes: a stray
// continuation byte alone, an invalid sequence whole (overlong, surrogate, above U+10FFFF), and a
// sequence cut short by the end together with the rest. None when nothing valid is left.
std::optional<char32_t> nextTextCodepoint(std::string_view& pending);

}  // namespace platform
