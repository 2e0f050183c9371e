// The controller as the game reads it: one fixed joystick device of eight axes, four hats and 32
// buttons, axes scaled into ranges the game sets per slot, a dead zone in ten-thousandths and a
// two-motor rumble. A gamepad folds its buttons, triggers and right stick into the same 32
// buttons. The rest of the engine reaches a device only through its ControllerOps table.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/gamepad.h"

namespace engine {

struct JoystickState {
    std::array<std::int32_t, 8> axes{};    // 0 x, 1 y, 2 throttle, 5 twist, 6 and 7 sliders
    std::array<std::int32_t, 4> hats{-1, -1, -1, -1};  // hundredths of a degree from up; -1 centred
    std::array<std::uint8_t, 32> buttons{};  // 0x80 while pressed
};

struct AxisRange {
    std::int32_t low = 0;
    std::int32_t high = 0;
    bool set = false;  // a slot without a range is never written by a read
};

// Which joystick axis feeds the slots 0 (x), 1 (y), 2 (throttle) and 5 (twist).
struct AxisRoles {
    std::optional<std::uint8_t> x;
    std::optional<std::uint8_t> y;
    std::optional<std::uint8_t> throttle;
    std::optional<std::uint8_t> twist;
};

struct ControllerInfo {
    std::string name;
    std::uint8_t axes = 0;  // the bit set of the slots the controller fills
    std::uint8_t buttons = 0;
    std::uint8_t hats = 0;
    bool is_gamepad = false;
    bool rumble = false;
};

// One open controller; owned by whoever opened it.
struct ControllerDevice {
    platform::Gamepad gamepad;    // when opened as a gamepad
    platform::Joystick joystick;  // when opened as a joystick
    bool is_gamepad = false;
    std::uint64_t last_rumble_ms = 0;
    std::array<AxisRange, 8> ranges{};
    std::uint16_t dead_zone = 1000;
    std::uint16_t rumble_low = 0;
    std::uint16_t rumble_high = 0;
    AxisRoles roles;
    bool throttle_invert = false;
    std::uint64_t (*ticks_ms)() = nullptr;  // the clock rumble throttles by; null: SDL's

    // The joystick underneath, for a gamepad its own.
    const platform::Joystick& sdlJoystick() const { return is_gamepad ? gamepad.joystick() : joystick; }
    platform::Joystick& sdlJoystick() { return is_gamepad ? gamepad.joystick() : joystick; }
};

// The five operations through which the engine uses a device; the device travels with its table.
struct ControllerOps {
    ControllerInfo (*get_info)(void* device);
    void (*set_axis_range)(void* device, std::uint32_t slot, std::int32_t low, std::int32_t high);
    void (*set_dead_zone)(void* device, std::uint16_t value);
    Result<void> (*read_state)(void* device, JoystickState& out);  // Unplugged
    void (*rumble)(void* device, float low, float high);
};

// The operations over a ControllerDevice.
extern const ControllerOps controller_device_ops;

ControllerInfo getControllerInfo(const ControllerDevice& device);
Result<void> readControllerState(ControllerDevice& device, JoystickState& out);
void setRumble(ControllerDevice& device, float low, float high);

// A raw axis value scaled into low..high with the dead zone (1/10,000 of full deflection).
std::int32_t scaleAxis(std::int16_t raw, std::uint16_t dead_zone, std::int32_t low, std::int32_t high);
// A hat's direction from SDL's hat bits (up 1, right 2, down 4, left 8); -1 centred.
std::int32_t hatAngle(std::uint8_t bits);
// What the engine calls each of a gamepad's 32 buttons.
std::string_view gamepadButtonName(int button);

}  // namespace engine
