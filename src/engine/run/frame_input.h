// The frame's input: the window's events turned into the run's input state, typed text, whether
// the run is active, and the size the frame is drawn at. The main loop and the playback loops of
// movies and menus read the events the same way; what they hand on (keys to scripts, a changed
// keymap, a controller added) goes through the hooks of the areas that own it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/input_events.h"

namespace engine {

constexpr std::size_t latch_count = 259;  // the key codes, then either Shift, Ctrl and Alt
constexpr std::size_t typed_text_capacity = 100;

struct InputState {
    std::array<std::uint8_t, 256> keys{};  // 1 while held, by game key code
    std::array<std::uint8_t, latch_count> frame_latches{};
    std::array<std::uint8_t, latch_count> tick_latches{};
    float mouse_x = 0.0f;  // shares of the window's size
    float mouse_y = 0.0f;
    bool mouse_moved = false;
    float mouse_dx = 0.0f;  // summed while the relative mouse mode is on
    float mouse_dy = 0.0f;
    float wheel = 0.0f;         // summed vertical motion
    std::uint8_t buttons = 0;   // bit 0 left, bit 1 right
};

// Text typed since the screen that reads it last took it, in the game's 8-bit text. Backspace is
// kept as byte 8; the screen treats it as a deletion.
struct TypedText {
    std::array<std::uint8_t, typed_text_capacity> bytes{};
    std::uint8_t length = 0;
    bool file_name = false;  // the text names a file: characters no file name has are refused
};

// The source of the window's events: the platform's reader in a run, a list in tests.
using InputEventSource = std::function<std::optional<platform::InputEvent>()>;
// The window's own events, through the platform's reader (which switches full screen itself).
InputEventSource windowEvents(platform::Window& window);

// What the frame's events reach beyond the input state; a hook left empty does nothing.
struct InputHooks {
    std::function<void(std::uint8_t code, bool down)> send_key_to_scripts;  // when the mods have scripts
    std::function<void()> pick_controller;
    std::function<void()> rebuild_key_names;
};

// Keeps only the fraction of the summed wheel motion, toward zero: 2.75 leaves 0.75, -1.5 leaves
// -0.5. The whole steps were the last frame's to use.
void keepWheelFraction(float& wheel);

// Appends one typed code point (as the game's character): dropped when the text is full or, in a
// file name, when it is one of \ / : * ? < > | and the double quote.
void appendTypedText(TypedText& text, char32_t code_point);

struct FrameEvents {
    InputState* input = nullptr;
    TypedText* text = nullptr;
    bool* focused = nullptr;
    bool screenshot_run = false;   // only quit, keymap and focus count
    bool relative_mouse = false;   // relative motion is summed
};

// Takes every pending event and handles it by kind; false when a quit event came, which leaves at
// once without the events after it.
bool takeFrameEvents(FrameEvents& frame, const InputEventSource& source, const InputHooks& hooks);

// What the playback loops learn from the events besides the input state.
struct PlaybackEvents {
    std::uint8_t focused = 0;        // the last focus event's value, 0 when none came
    std::uint8_t focus_changed = 0;  // 1 when a focus event came
    std::uint8_t running = 1;        // 0 when the window was asked to close
};

// The playback loops' events: the wheel's fraction kept, then every pending event; a controller
// added or removed sets `controller_changed`.
PlaybackEvents pollPlaybackEvents(InputState& input, TypedText& text, bool& controller_changed,
                                  const InputEventSource& source, const InputHooks& hooks);

// What a frame does about the run's activity: the run is active when focused or when an editor is
// connected over the editor link.
enum class ActivityChange : std::uint8_t { none, lost, regained };
ActivityChange activityChange(bool focused, bool editor_connected, bool was_active);

// The frame's drawing size from the window's size in pixels: a size in pixels when given, else
// each side scaled by the percentage, rounded, at least 1.
struct DrawingSize {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    bool operator==(const DrawingSize&) const = default;
};
DrawingSize drawingSize(int window_width, int window_height, std::optional<DrawingSize> pixels, std::uint32_t percent);

}  // namespace engine
