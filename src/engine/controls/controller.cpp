#include "engine/controls/controller.h"

#include <algorithm>
#include <cmath>

#include "platform/timer.h"

namespace engine {
namespace {

constexpr std::array<std::int32_t, 16> hat_angles = {
    -1, 0, 9000, 4500, 18000, -1, 13500, 9000, 27000, 31500, -1, 0, 22500, 27000, 18000, -1};

constexpr std::array<std::string_view, 32> gamepad_button_names = {
    "bottom face button", "right face button", "left face button", "top face button", "back",
    "guide", "start", "left stick click", "right stick click", "left bumper", "right bumper",
    "D-pad up", "D-pad down", "D-pad left", "D-pad right", "capture or mute", "right paddle 1",
    "left paddle 1", "right paddle 2", "left paddle 2", "touchpad click", "extra button",
    "extra button", "extra button", "extra button", "extra button", "left trigger",
    "right trigger", "right stick up", "right stick down", "right stick left",
    "right stick right"};

// Slots 0, 1, 2 and 5 are fed by the roles x, y, throttle and twist.
constexpr std::array<std::uint32_t, 4> role_slots = {0, 1, 2, 5};

void storeAxis(const ControllerDevice& device, JoystickState& out, std::uint32_t slot, std::int16_t raw) {
    const AxisRange& range = device.ranges[slot];
    if (range.set) out.axes[slot] = scaleAxis(raw, device.dead_zone, range.low, range.high);
}

void readGamepad(const ControllerDevice& device, JoystickState& out) {
    using platform::GamepadAxis;
    const platform::Gamepad& pad = device.gamepad;
    storeAxis(device, out, 0, pad.axis(GamepadAxis::left_x));
    storeAxis(device, out, 1, pad.axis(GamepadAxis::left_y));
    storeAxis(device, out, 5, pad.axis(GamepadAxis::right_x));
    for (int b = 0; b < platform::gamepad_button_count; ++b) {
        if (pad.button(static_cast<platform::GamepadButton>(b))) out.buttons[static_cast<std::size_t>(b)] = 0x80;
    }
    const std::int16_t right_x = pad.axis(GamepadAxis::right_x);
    const std::int16_t right_y = pad.axis(GamepadAxis::right_y);
    const bool virtual_down[6] = {pad.axis(GamepadAxis::left_trigger) >= 8192,
                                  pad.axis(GamepadAxis::right_trigger) >= 8192,
                                  right_y <= -16384, right_y >= 16384,
                                  right_x <= -16384, right_x >= 16384};
    for (std::size_t i = 0; i < 6; ++i) {
        if (virtual_down[i]) out.buttons[26 + i] = 0x80;
    }
    using platform::GamepadButton;
    const std::uint8_t bits = (pad.button(GamepadButton::dpad_up) ? platform::hat_up : 0) |
                              (pad.button(GamepadButton::dpad_right) ? platform::hat_right : 0) |
                              (pad.button(GamepadButton::dpad_down) ? platform::hat_down : 0) |
                              (pad.button(GamepadButton::dpad_left) ? platform::hat_left : 0);
    out.hats[0] = hatAngle(bits);
}

void readJoystick(const ControllerDevice& device, JoystickState& out) {
    const platform::Joystick& stick = device.joystick;
    const std::array<const std::optional<std::uint8_t>*, 4> roles = {
        &device.roles.x, &device.roles.y, &device.roles.throttle, &device.roles.twist};
    for (std::size_t r = 0; r < roles.size(); ++r) {
        if (!*roles[r]) continue;
        std::int16_t raw = stick.axis(**roles[r]);
        if (r == 2 && device.throttle_invert) raw = static_cast<std::int16_t>(~raw);
        storeAxis(device, out, role_slots[r], raw);
    }
    const int buttons = std::min(stick.numButtons(), 32);
    for (int b = 0; b < buttons; ++b) {
        if (stick.button(b)) out.buttons[static_cast<std::size_t>(b)] = 0x80;
    }
    const int hats = std::min(stick.numHats(), 4);
    for (int h = 0; h < hats; ++h) out.hats[static_cast<std::size_t>(h)] = hatAngle(stick.hat(h));
}

std::uint16_t motorLevel(float level) {
    const float clamped = std::clamp(std::isnan(level) ? 0.0f : level, 0.0f, 1.0f);
    return static_cast<std::uint16_t>(std::round(clamped * 65535.0f));
}

}  // namespace

std::int32_t scaleAxis(std::int16_t raw, std::uint16_t dead_zone, std::int32_t low, std::int32_t high) {
    const float v = std::max(static_cast<float>(raw) / 32767.0f, -1.0f);
    const float dz = static_cast<float>(std::min<std::uint16_t>(dead_zone, 10000)) / 10000.0f;
    const float m = std::fabs(v) - dz;
    float deflection = 0.0f;
    if (m > 0.0f) deflection = std::copysign(m / (1.0f - dz), v);
    const float middle = static_cast<float>(low + high) / 2.0f;
    const float half = static_cast<float>(high - low) / 2.0f;
    return static_cast<std::int32_t>(std::round(middle + half * deflection));
}

std::int32_t hatAngle(std::uint8_t bits) { return hat_angles[bits & 0x0F]; }

std::string_view gamepadButtonName(int button) {
    if (button < 0 || button >= 32) return {};
    return gamepad_button_names[static_cast<std::size_t>(button)];
}

ControllerInfo getControllerInfo(const ControllerDevice& device) {
    ControllerInfo info;
    const platform::Joystick& stick = device.sdlJoystick();
    info.name = stick.name();
    info.rumble = stick.hasRumble();
    info.is_gamepad = device.is_gamepad;
    if (device.is_gamepad) {
        info.axes = 0x01 | 0x02 | 0x20;
        info.buttons = 32;
        info.hats = 1;
        return info;
    }
    info.axes = static_cast<std::uint8_t>((device.roles.x ? 0x01 : 0) | (device.roles.y ? 0x02 : 0) |
                                          (device.roles.throttle ? 0x04 : 0) | (device.roles.twist ? 0x20 : 0));
    info.buttons = static_cast<std::uint8_t>(std::clamp(stick.numButtons(), 0, 32));
    info.hats = static_cast<std::uint8_t>(std::clamp(stick.numHats(), 0, 4));
    return info;
}

Result<void> readControllerState(ControllerDevice& device, JoystickState& out) {
    out = JoystickState{};
    if (device.is_gamepad) {
        if (!device.gamepad.connected()) return Error::Unplugged;
        readGamepad(device, out);
    } else {
        if (!device.joystick.connected()) return Error::Unplugged;
        readJoystick(device, out);
    }
    return {};
}

void setRumble(ControllerDevice& device, float low_level, float high_level) {
    const std::uint16_t low = motorLevel(low_level);
    const std::uint16_t high = motorLevel(high_level);
    const std::uint64_t now = device.ticks_ms ? device.ticks_ms() : platform::getTicks();
    const bool was_still = device.rumble_low == 0 && device.rumble_high == 0;
    bool send = false;
    if (low == 0 && high == 0) {
        send = !was_still;  // a stop is sent once
    } else {
        // Within 40 ms of the last request the motors keep what they were sent.
        send = was_still || now - device.last_rumble_ms >= 40;
    }
    if (!send) return;
    device.rumble_low = low;
    device.rumble_high = high;
    device.last_rumble_ms = now;
    (void)device.sdlJoystick().rumble(low, high, 100);
}

const ControllerOps controller_device_ops = {
    [](void* d) { return getControllerInfo(*static_cast<ControllerDevice*>(d)); },
    [](void* d, std::uint32_t slot, std::int32_t low, std::int32_t high) {
        static_cast<ControllerDevice*>(d)->ranges[slot & 7] = {low, high, true};
    },
    [](void* d, std::uint16_t value) { static_cast<ControllerDevice*>(d)->dead_zone = value; },
    [](void* d, JoystickState& out) { return readControllerState(*static_cast<ControllerDevice*>(d), out); },
    [](void* d, float low, float high) { setRumble(*static_cast<ControllerDevice*>(d), low, high); },
};

}  // namespace engine
