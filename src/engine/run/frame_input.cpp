#include "engine/run/frame_input.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "formats/language.h"

namespace engine {

InputEventSource windowEvents(platform::Window& window) {
    return [&window] { return platform::pollInputEvent(window); };
}

void keepWheelFraction(float& wheel) { wheel -= std::trunc(wheel); }

void appendTypedText(TypedText& text, char32_t code_point) {
    const std::uint8_t c = formats::toGameChar(code_point);
    if (text.length >= typed_text_capacity) return;
    if (text.file_name && std::string_view("\\/:*?<>|\"").find(static_cast<char>(c)) != std::string_view::npos) return;
    text.bytes[text.length++] = c;
}

namespace {

void handleInput(const platform::InputEvent& e, InputState& input, TypedText& text, bool relative_mouse,
                 const InputHooks& hooks) {
    using Kind = platform::InputEventKind;
    switch (e.kind) {
        case Kind::key:
            input.keys[e.code] = e.down ? 1 : 0;
            if (hooks.send_key_to_scripts) hooks.send_key_to_scripts(e.code, e.down);
            break;
        case Kind::motion:
            input.mouse_x = e.x;
            input.mouse_y = e.y;
            input.mouse_moved = true;
            if (relative_mouse) {
                input.mouse_dx += e.dx;
                input.mouse_dy += e.dy;
            }
            break;
        case Kind::button: {
            const std::uint8_t bit = e.code == 0 ? 1 : 2;
            input.buttons = static_cast<std::uint8_t>(e.down ? (input.buttons | bit) : (input.buttons & ~bit));
            break;
        }
        case Kind::wheel:
            input.wheel += e.amount;
            break;
        case Kind::text:
            appendTypedText(text, e.code_point);
            break;
        default:
            break;
    }
}

}  // namespace

bool takeFrameEvents(FrameEvents& frame, const InputEventSource& source, const InputHooks& hooks) {
    using Kind = platform::InputEventKind;
    keepWheelFraction(frame.input->wheel);
    while (const std::optional<platform::InputEvent> e = source()) {
        switch (e->kind) {
            case Kind::quit:
                return false;
            case Kind::keymap:
                if (hooks.rebuild_key_names) hooks.rebuild_key_names();
                break;
            case Kind::focus:
                // A screenshot run draws the same whether or not it has the focus.
                *frame.focused = e->focused || frame.screenshot_run;
                break;
            case Kind::controller:
                if (!frame.screenshot_run && hooks.pick_controller) hooks.pick_controller();
                break;
            default:
                if (!frame.screenshot_run) handleInput(*e, *frame.input, *frame.text, frame.relative_mouse, hooks);
                break;
        }
    }
    return true;
}

PlaybackEvents pollPlaybackEvents(InputState& input, TypedText& text, bool& controller_changed,
                                  const InputEventSource& source, const InputHooks& hooks) {
    using Kind = platform::InputEventKind;
    PlaybackEvents result;
    keepWheelFraction(input.wheel);
    while (const std::optional<platform::InputEvent> e = source()) {
        switch (e->kind) {
            case Kind::quit:
                return {0, 0, 0};
            case Kind::controller:
                controller_changed = true;
                break;
            case Kind::keymap:
                if (hooks.rebuild_key_names) hooks.rebuild_key_names();
                break;
            case Kind::focus:
                result.focused = e->focused ? 1 : 0;
                result.focus_changed = 1;
                break;
            default:
                // Playback has no relative mouse mode.
                handleInput(*e, input, text, false, hooks);
                break;
        }
    }
    return result;
}

ActivityChange activityChange(bool focused, bool editor_connected, bool was_active) {
    const bool active = focused || editor_connected;
    if (active == was_active) return ActivityChange::none;
    return active ? ActivityChange::regained : ActivityChange::lost;
}

DrawingSize drawingSize(int window_width, int window_height, std::optional<DrawingSize> pixels, std::uint32_t percent) {
    if (pixels) return *pixels;
    const auto side = [percent](int window) {
        const std::uint64_t w = static_cast<std::uint64_t>(std::max(window, 1));
        return static_cast<std::uint32_t>(std::max<std::uint64_t>((w * percent + 50) / 100, 1));
    };
    return {side(window_width), side(window_height)};
}

}  // namespace engine
