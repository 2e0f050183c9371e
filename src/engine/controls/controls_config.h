// The game's controls record: the attached controller, the 74 built-in actions' bindings with
// the settings around them, the actions that scripts register, and the keys' and buttons' state
// that the actions read. The bindings come in three layers, each over the one before: the
// built-in table, the game's default.txt (keys by name), and orvessa.ini (keys by number, and
// the registered actions by their qualified names). Reading never fails; writing goes into the
// settings text in memory, which start-up saves whole.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ini.h"
#include "core/result.h"
#include "engine/controls/controller.h"

namespace engine {

struct ActionBinding {
    std::string_view name;        // the built-in action's key in the settings sections
    std::uint16_t caption_id = 0;  // its caption among the language strings; 0 none
    std::uint16_t key = 0;        // DirectInput scan code; 0 none
    std::uint16_t modifier = 0;   // 0 none, 1 shift, 2 control, 3 alt
    std::uint8_t button = 0;
    bool has_button = false;
};

constexpr std::size_t action_count = 74;

// A built-in action's row: its joystick button and its gamepad button (-1 none).
struct DefaultBinding {
    std::string_view name;
    std::uint16_t caption_id;
    std::uint16_t key;
    std::uint16_t modifier;
    std::int16_t joystick_button;
    std::int16_t gamepad_button;
};
extern const std::array<DefaultBinding, action_count> default_bindings;

// The action numbers the game asks about by name.
enum Action : std::uint8_t {
    action_next_enemy_target = 8,
    action_previous_enemy_target = 9,
    action_smart_target = 18,
    action_fire_lasers = 38,
};

// The 89 key names of default.txt, in the order the controls page's key capture tries them.
struct KeyName {
    std::string_view name;
    std::uint8_t code;
};
extern const std::array<KeyName, 89> key_names;

// An action that a menu script registered; the scripts' interface owns the registry.
struct RegisteredAction {
    const void* owner = nullptr;  // null marks a free slot
    std::uint64_t registration = 0;
    ActionBinding default_binding;
    ActionBinding current;
    std::string qualified_name;   // the sections' key
    std::string label;
    std::uint8_t gamepad_default_button = 0;
    bool has_gamepad_default_button = false;
    std::uint16_t state = 0;
};

struct ActionRegistry {
    std::array<RegisteredAction, 174> slots{};
    std::size_t count = 0;  // a high-water mark: a slot below it may be free
    std::uint64_t registrations = 0;
};

// The attached controller's part of the record, reset together when the controller goes.
struct ControllerPart {
    void* device = nullptr;
    const ControllerOps* ops = nullptr;
    bool controller_present = false;
    std::string name;
    JoystickState joystick_state;
    JoystickState override_state;  // copied over joystick_state instead of a read while the flag is set
    bool use_override_state = false;
    std::array<bool, 8> axis_present{};
    std::uint8_t buttons = 0;
    std::uint8_t hats = 0;
    bool is_gamepad = false;
    bool rumble = false;
    std::array<bool, 32> buttons_taken{};
    std::array<bool, 32> buttons_blocked{};
};

struct ControlsConfig {
    ControllerPart controller;
    bool gamepad_mode = false;  // buttons are gamepad buttons, kept in the gamepad sections
    std::array<ActionBinding, action_count> bindings{};
    std::optional<std::string_view> defaults_text;  // default.txt, borrowed from the run
    ActionRegistry* actions = nullptr;
    std::int32_t controller_choice = 0;  // [KeyConfig] Controller
    std::uint16_t dead_zone = 1000;      // 1/10,000 of full deflection
    bool force_feedback = true;
    bool joystick_invert = true;
    bool hat_enable = true;
    bool twist_enable = false;

    std::array<std::uint8_t, 256> keys_down{};
    std::array<bool, 256> keys_taken{};
    bool shift_taken = false;
    bool control_taken = false;
    bool alt_taken = false;
    bool digits_reserved = false;
    std::array<bool, 256> keys_blocked{};
};

// Layers 1 and 2: the built-in table, then default.txt when present.
void applyDefaultBindings(ControlsConfig& config);
// All three layers, the settings text over the defaults; registered actions too.
void readControlsConfig(ControlsConfig& config, std::string_view settings_text);
// One registered action's bindings: its defaults, less a key or button another action holds,
// under its own settings entries.
void readActionBindings(ControlsConfig& config, std::string_view settings_text, std::size_t slot);

// The action that holds a key with its modifier, or a button: a built-in index or a registry slot.
struct BindingConflict {
    enum class Kind : std::uint8_t { none, built_in, registered } kind = Kind::none;
    std::size_t index = 0;
};
struct BindingProbe {
    bool is_button = false;
    std::uint16_t key = 0;
    std::uint16_t modifier = 0;
    std::uint8_t button = 0;
};
BindingConflict findBindingConflict(const ControlsConfig& config, std::size_t asker, bool asker_is_registered,
                                    const BindingProbe& probe);

// Write into the settings text; the first error of setIniValue ends them (keys set stay set).
Result<void> keepControlsConfig(const ControlsConfig& config, core::IniFile& ini);
Result<void> keepActionBindings(const ControlsConfig& config, core::IniFile& ini);
// Back to the defaults, written into the settings text.
Result<void> resetControlsConfig(ControlsConfig& config, core::IniFile& ini);
Result<void> setIniInteger(core::IniFile& ini, std::string_view section, std::string_view key, std::int64_t value);

// The value syntax: "[SHIFT |CONTROL |ALT ]<scan code>" and "JOY BUTTON <n>".
void parseKeyBinding(ActionBinding& binding, std::string_view text);
std::int32_t parseButtonNumber(std::string_view text);
std::string formatKeyBinding(std::uint16_t key, std::uint16_t modifier);
std::string formatButtonBinding(std::uint8_t button, bool set);

// Leaves the controller part at its defaults (no controller).
void resetControllerPart(ControlsConfig& config);

}  // namespace engine
