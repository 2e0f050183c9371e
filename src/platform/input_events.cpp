#include "platform/input_events.h"

#include <SDL.h>

#include <cstring>

#include "core/log.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace platform {

std::optional<char32_t> nextTextCodepoint(std::string_view& pending) {
    while (!pending.empty()) {
        const auto lead = static_cast<std::uint8_t>(pending[0]);
        std::size_t length = 0;
        if (lead < 0x80) length = 1;
        else if ((lead & 0xE0) == 0xC0) length = 2;
        else if ((lead & 0xF0) == 0xE0) length = 3;
        else if ((lead & 0xF8) == 0xF0) length = 4;
        if (length == 0) {
            pending.remove_prefix(1);
            continue;
        }
        if (length > pending.size()) {
            pending = {};
            return std::nullopt;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(pending.data());
        pending.remove_prefix(length);
        if (length == 1) return static_cast<char32_t>(lead);
        bool valid = true;
        for (std::size_t i = 1; i < length; ++i) valid = valid && (bytes[i] & 0xC0) == 0x80;
        if (!valid) continue;
        if (lead == 0xC0 || lead == 0xC1) continue;           // overlong two-byte forms
        if (lead == 0xE0 && bytes[1] < 0xA0) continue;        // overlong three-byte forms
        if (lead == 0xED && bytes[1] > 0x9F) continue;        // surrogates
        if (lead == 0xF0 && bytes[1] < 0x90) continue;        // overlong four-byte forms
        if (lead == 0xF4 && bytes[1] > 0x8F) continue;        // above U+10FFFF
        if (lead > 0xF4) continue;
        char32_t code = 0;
        if (length == 2) code = lead & 0x1F;
        else if (length == 3) code = lead & 0x0F;
        else code = lead & 0x07;
        for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (bytes[i] & 0x3F);
        return code;
    }
    return std::nullopt;
}

// Reaches the window's event state; the window keeps it so that one window reads one stream.
struct InputEventReader {
    static std::optional<char32_t> nextPending(Window& w) {
        std::string_view pending(w.text_buffer_ + w.text_position_,
                                 static_cast<std::size_t>(w.text_length_ - w.text_position_));
        const std::optional<char32_t> code = nextTextCodepoint(pending);
        w.text_position_ = static_cast<std::uint8_t>(w.text_length_ - pending.size());
        return code;
    }

    static std::optional<InputEvent> poll(Window& w);
};

namespace {

InputEvent textEvent(char32_t code_point) {
    InputEvent e;
    e.kind = InputEventKind::text;
    e.code_point = code_point;
    return e;
}

InputEvent plainEvent(InputEventKind kind) {
    InputEvent e;
    e.kind = kind;
    return e;
}

}  // namespace

std::optional<InputEvent> InputEventReader::poll(Window& w) {
    if (w.pending_backspace_) {
        w.pending_backspace_ = false;
        return textEvent(8);
    }
    if (const auto code = nextPending(w)) return textEvent(*code);

    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
        switch (event.type) {
            case SDL_QUIT:
                return plainEvent(InputEventKind::quit);
            case SDL_KEYMAPCHANGED:
                return plainEvent(InputEventKind::keymap);
            case SDL_JOYDEVICEADDED:
            case SDL_JOYDEVICEREMOVED:
                return plainEvent(InputEventKind::controller);
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                    event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    InputEvent e = plainEvent(InputEventKind::focus);
                    e.focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                    return e;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const bool down = event.type == SDL_KEYDOWN;
                const int scancode = event.key.keysym.scancode;
                if (scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0) {
                    if (down && event.key.repeat == 0) {
                        const bool full = (getWindowFlags(w) & window_fullscreen) != 0;
                        // A refused switch leaves the window as it is and play goes on; the
                        // player learns why from the log.
                        if (auto switched = setWindowFullscreen(w, !full); !switched)
                            core::logMessage(core::LogLevel::warning, "sdl", switched.failure().message());
                    }
                    break;
                }
                if (scancode == SDL_SCANCODE_BACKSPACE && w.text_input_ && down) {
                    w.pending_backspace_ = true;
                }
                if (const auto code = gameKeyForScancode(scancode)) {
                    InputEvent e = plainEvent(InputEventKind::key);
                    e.code = *code;
                    e.down = down;
                    return e;
                }
                break;
            }
            case SDL_TEXTINPUT: {
                if (!w.text_input_) break;
                const std::size_t length = strnlen(event.text.text, 32);
                std::memcpy(w.text_buffer_, event.text.text, length);
                w.text_buffer_[length] = 0;
                w.text_position_ = 0;
                w.text_length_ = static_cast<std::uint8_t>(length);
                if (const auto code = nextPending(w)) return textEvent(*code);
                break;
            }
            case SDL_MOUSEMOTION: {
                w.last_motion_ns_ = getTicksNS();
                const Size size = getWindowSize(w);
                const float width = static_cast<float>(size.width < 1 ? 1 : size.width);
                const float height = static_cast<float>(size.height < 1 ? 1 : size.height);
                InputEvent e = plainEvent(InputEventKind::motion);
                e.x = static_cast<float>(event.motion.x) / width;
                e.y = static_cast<float>(event.motion.y) / height;
                e.dx = static_cast<float>(event.motion.xrel);
                e.dy = static_cast<float>(event.motion.yrel);
                return e;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const Uint8 button = event.button.button;
                if (button != SDL_BUTTON_LEFT && button != SDL_BUTTON_RIGHT) break;
                InputEvent e = plainEvent(InputEventKind::button);
                e.code = button == SDL_BUTTON_LEFT ? 0 : 1;
                e.down = event.type == SDL_MOUSEBUTTONDOWN;
                return e;
            }
            case SDL_MOUSEWHEEL: {
                InputEvent e = plainEvent(InputEventKind::wheel);
                e.amount = event.wheel.preciseY;
                return e;
            }
            default:
                break;
        }
    }
    return std::nullopt;
}

std::optional<InputEvent> pollInputEvent(Window& window) { return InputEventReader::poll(window); }

}  // namespace platform
