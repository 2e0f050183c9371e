// Which controller the game uses: the attached joysticks and gamepads, the player's [JoyConfig]
// wishes, the fixed rule that picks one, opening it with its axis roles and attaching it to the
// controls. The game run picks at start-up and on every controller change; the joysticks
// command lists and opens by the same rule.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "engine/controls/controller.h"

namespace engine {

struct ControlsConfig;

struct JoystickEntry {
    std::string name;  // "Unnamed controller" when SDL has none
    platform::JoystickId id = 0;
    std::int32_t type = 0;  // 1 gamepad, 9 throttle, ...
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    bool is_gamepad = false;  // SDL has a mapping for it
};

struct AxisSetting {
    enum class Kind : std::uint8_t { unset, off, axis } kind = Kind::unset;
    std::uint8_t axis = 0;
};

struct JoystickSettings {
    std::string joystick;  // part of the wanted controller's name; empty: none wanted
    AxisSetting throttle_axis;
    AxisSetting twist_axis;
    bool throttle_invert = false;
};

// The attached controllers in SDL's order. Errors: Sdl (logged).
Result<std::vector<JoystickEntry>> listJoysticks();
JoystickSettings readJoystickSettings(std::string_view settings_text);
// [JoyConfig] DeadZone: its leading digits, at most 100, times 100; 1000 when absent.
std::uint16_t readDeadZoneSetting(std::string_view settings_text);

struct ControllerChoice {
    std::optional<std::size_t> index;  // into the list; none for an empty list
    bool name_unmatched = false;       // a wanted name that no controller's name contains
};
ControllerChoice chooseController(const std::vector<JoystickEntry>& list, const JoystickSettings& settings);

// A joystick's default roles for its type and axis count, with the settings over them.
AxisRoles joystickAxisRoles(std::int32_t type, int axis_count, const JoystickSettings& settings);

// Errors: Sdl (logged).
Result<std::unique_ptr<ControllerDevice>> openController(const JoystickEntry& entry, const JoystickSettings& settings);
// Stores the device in the controls, sets the ranges and dead zone of the slots it fills, reads
// it once and logs what it is. Errors: those of its first read.
Result<void> attachController(ControlsConfig& controls, void* device, const ControllerOps& ops,
                              std::uint16_t dead_zone);
// Chooses, opens and attaches the game's controller, replacing `current` when the choice has
// changed, then reads the controls from the settings again. A controller that opens but can't be
// attached is closed again: the game then has none.
void pickController(ControlsConfig& controls, std::unique_ptr<ControllerDevice>& current,
                    std::string_view settings_text, const ControllerOps& ops = controller_device_ops);

}  // namespace engine
