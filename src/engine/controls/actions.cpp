#include "engine/controls/actions.h"

#include <algorithm>

namespace engine {
namespace {

struct ModifierKeys {
    std::uint8_t left;
    std::uint8_t right;
};
constexpr ModifierKeys shift_keys = {42, 54};
constexpr ModifierKeys control_keys = {29, 157};
constexpr ModifierKeys alt_keys = {56, 184};

bool down(const ControlsConfig& controls, ModifierKeys keys) {
    return controls.keys_down[keys.left] == 1 || controls.keys_down[keys.right] == 1;
}

}  // namespace

bool checkAction(ControlsConfig& controls, const ActionBinding& binding) {
    ControllerPart& pad = controls.controller;
    if (binding.has_button && binding.button < 32) {
        const std::size_t b = binding.button;
        if (pad.joystick_state.buttons[b] != 0 && !pad.buttons_taken[b] && !pad.buttons_blocked[b]) {
            pad.buttons_taken[b] = true;
            return true;
        }
    }
    // The digits 1 to 8 are the game's own while it reserves them.
    if (controls.digits_reserved && binding.key >= 2 && binding.key <= 9) return false;
    const std::size_t k = std::min<std::uint16_t>(binding.key, 255);
    if (controls.keys_down[k] != 1 || controls.keys_taken[k] || controls.keys_blocked[k]) return false;

    auto take = [&](bool* modifier_taken) {
        if (modifier_taken) *modifier_taken = true;
        controls.keys_taken[k] = true;
        return true;
    };
    switch (binding.modifier) {
    case 0:
        if (down(controls, shift_keys) || down(controls, control_keys) || down(controls, alt_keys)) return false;
        return take(nullptr);
    case 1: return down(controls, shift_keys) && take(&controls.shift_taken);
    case 2: return down(controls, control_keys) && take(&controls.control_taken);
    case 3: return down(controls, alt_keys) && take(&controls.alt_taken);
    default: return false;
    }
}

void releaseButtonFlags(ControlsConfig& controls) {
    ControllerPart& pad = controls.controller;
    for (std::size_t b = 0; b < pad.buttons_taken.size(); ++b) {
        if (pad.joystick_state.buttons[b] != 0) continue;
        pad.buttons_taken[b] = false;
        pad.buttons_blocked[b] = false;
    }
}

}  // namespace engine
