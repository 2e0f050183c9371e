#include "engine/controls/controls_config.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/log.h"
#include "core/number_text.h"
#include "engine/controls/controller_choice.h"

namespace engine {
namespace {

constexpr std::string_view joy_button = "JOY BUTTON ";
constexpr std::size_t value_bytes = 127;  // what the settings' value buffer holds

struct ModifierWord {
    std::string_view word;
    std::uint16_t modifier;
    std::size_t skip;  // the word and the one separator byte after it, left unexamined
};
constexpr std::array<ModifierWord, 3> modifier_words = {
    {{"SHIFT", 1, 6}, {"CONTROL", 2, 8}, {"ALT", 3, 4}}};

// A section's value, cut as the game's buffer cuts it.
std::optional<std::string_view> valueOf(std::string_view text, std::string_view section, std::string_view key) {
    auto value = core::iniValue(text, section, key);
    if (value && value->size() > value_bytes) value = value->substr(0, value_bytes);
    return value;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Blanks and tabs, an optional sign, then digits: the magnitude (saturated) and its sign.
struct SignedNumber {
    std::uint64_t magnitude = 0;
    bool negative = false;
};
SignedNumber readNumber(std::string_view text, bool wrap) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    SignedNumber n;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        n.magnitude = wrap ? n.magnitude * 10 + digit : std::min<std::uint64_t>(n.magnitude * 10 + digit, 1ull << 32);
    }
    return n;
}

// "JOY BUTTON <n>": the button when n is 0 to 255, else none.
void takeButtonNumber(ActionBinding& binding, std::string_view digits) {
    const std::int32_t n = parseButtonNumber(digits);
    binding.has_button = n >= 0 && n <= 255;
    binding.button = binding.has_button ? static_cast<std::uint8_t>(n) : 0;
}

std::string_view buttonSection(const ControlsConfig& config) {
    return config.gamepad_mode ? "GamepadConfig" : "JoyConfig";
}
std::string_view actionButtonSection(const ControlsConfig& config) {
    return config.gamepad_mode ? "ObrynthActionGamepad" : "ObrynthActionJoystick";
}

bool matches(const ActionBinding& binding, const BindingProbe& probe) {
    if (probe.is_button) return binding.has_button && binding.button == probe.button;
    return binding.key == probe.key && binding.modifier == probe.modifier;
}

template <typename F>
void forEachUsedSlot(ActionRegistry& registry, F&& f) {
    for (std::size_t slot = 0; slot < std::min(registry.count, registry.slots.size()); ++slot) {
        if (registry.slots[slot].owner != nullptr) f(slot, registry.slots[slot]);
    }
}

// A name as a log line can show it: control bytes become '?'.
std::string printable(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return out;
}

// The default.txt layer of one action.
void applyDefaultsFile(ControlsConfig& config, ActionBinding& binding, std::string_view defaults) {
    if (!config.gamepad_mode) binding.has_button = false;
    if (const auto v = valueOf(defaults, "KeyConfig", binding.name)) {
        if (startsWith(*v, joy_button)) {
            if (config.gamepad_mode) return;
            takeButtonNumber(binding, v->substr(joy_button.size()));
        } else {
            binding.modifier = 0;
            std::string_view name = *v;
            for (const ModifierWord& word : modifier_words) {
                if (startsWith(*v, word.word)) {
                    binding.modifier = word.modifier;
                    name = v->substr(std::min(word.skip, v->size()));
                    break;
                }
            }
            const auto found = std::find_if(key_names.begin(), key_names.end(),
                                            [&](const KeyName& k) { return k.name == name; });
            if (found != key_names.end()) binding.key = found->code;
            if (config.gamepad_mode) return;
        }
    }
    const auto w = valueOf(defaults, "JoyConfig", binding.name);
    if (w && startsWith(*w, joy_button) && w->size() > joy_button.size() &&
        (*w)[joy_button.size()] >= '0' && (*w)[joy_button.size()] <= '9') {
        takeButtonNumber(binding, w->substr(joy_button.size()));
    }
}

}  // namespace

const std::array<DefaultBinding, action_count> default_bindings = {{
    {"COCKPIT CAMERA", 816, 2, 0, -1, -1},
    {"LEFT VIEW CAMERA", 817, 3, 0, -1, -1},
    {"RIGHT VIEW CAMERA", 818, 4, 0, -1, -1},
    {"REAR VIEW CAMERA", 819, 5, 0, -1, -1},
    {"FLYBY CAMERA", 820, 6, 0, -1, -1},
    {"TARGET CAMERA", 821, 7, 0, -1, -1},
    {"EXTERNAL CAMERA", 822, 8, 0, -1, -1},
    {"MISSILE CAMERA", 823, 9, 0, -1, -1},
    {"NEXT ENEMY TARGET", 824, 18, 0, -1, 10},
    {"PREVIOUS ENEMY TARGET", 825, 18, 1, -1, 9},
    {"NEXT FRIENDLY TARGET", 826, 16, 0, 5, -1},
    {"PREVIOUS FRIENDLY TARGET", 827, 16, 1, -1, -1},
    {"NEXT SUBTARGET", 828, 31, 0, -1, -1},
    {"PREVIOUS SUBTARGET", 829, 31, 1, -1, -1},
    {"TARGET UNDER RETICULE", 830, 21, 0, -1, 8},
    {"TARGET NEAREST ENEMY", 869, 19, 0, 3, 3},
    {"TARGET NEAREST FRIENDLY", 870, 17, 0, -1, -1},
    {"TARGET TORPEDO", 880, 20, 0, -1, -1},
    {"SMART TARGET", 859, 18, 2, -1, -1},
    {"PRIMARY TARGET", 866, 30, 0, -1, -1},
    {"AFTERBURNERS", 842, 15, 0, 2, 0},
    {"AFTERBURNER TOGGLE", 843, 41, 0, -1, 7},
    {"REVERSE THRUST", 860, 15, 1, -1, -1},
    {"JUMP DRIVE", 846, 36, 0, -1, -1},
    {"MATCH SPEED", 847, 44, 0, -1, 1},
    {"ACCELERATE", 848, 13, 0, -1, 28},
    {"DECELERATE", 849, 12, 0, -1, 29},
    {"ZERO THROTTLE", 850, 14, 0, -1, -1},
    {"FULL THROTTLE", 851, 43, 0, -1, -1},
    {"ROLL SHIP CLOCKWISE", 852, 201, 0, -1, -1},
    {"ROLL SHIP ANTI-CLOCKWISE", 853, 199, 0, -1, -1},
    {"NOSE UP", 854, 208, 0, -1, -1},
    {"NOSE DOWN", 855, 200, 0, -1, -1},
    {"ROTATE CLOCKWISE", 857, 203, 0, -1, -1},
    {"ROTATE ANTI-CLOCKWISE", 856, 205, 0, -1, -1},
    {"STRAFE LEFT", 877, 207, 0, 7, -1},
    {"STRAFE RIGHT", 878, 209, 0, 4, -1},
    {"JOYSTICK ROLL", 1348, 210, 0, -1, -1},
    {"FIRE LASERS", 858, 57, 0, 0, 27},
    {"FULL GUNS", 838, 33, 0, -1, -1},
    {"GUNNERY WINDOW", 833, 34, 0, -1, -1},
    {"GUNNERY WINDOW LOCKED", 834, 34, 1, -1, -1},
    {"SYNCHRONISE GUNS", 839, 34, 2, -1, -1},
    {"TOGGLE BLINDFIRE", 1045, 33, 1, -1, -1},
    {"LAUNCH MISSILE", 832, 28, 0, 1, 26},
    {"MISSILE WINDOW", 867, 50, 0, -1, -1},
    {"ROTATE MISSILES CLOCKWISE", 862, 52, 0, -1, -1},
    {"ROTATE MISSILES ANTICLOCKWISE", 863, 51, 0, -1, -1},
    {"COMMS WINDOW", 831, 46, 0, -1, -1},
    {"POWERBALL WINDOW", 835, 25, 0, -1, -1},
    {"POWERBALL WINDOW LOCKED", 836, 25, 1, -1, -1},
    {"FULL POWER TO GUNNERY", 873, 22, 0, -1, -1},
    {"FULL POWER TO ENGINES", 874, 23, 0, -1, -1},
    {"FULL POWER TO SHIELDS", 875, 24, 0, -1, -1},
    {"EQUALIZE POWER", 876, 26, 0, -1, -1},
    {"OBJECTIVES WINDOW", 837, 48, 0, -1, -1},
    {"WING STATUS WINDOW", 840, 45, 0, -1, -1},
    {"WING STATUS WINDOW LOCKED", 841, 45, 1, -1, -1},
    {"DAMAGE WINDOW", 844, 32, 0, -1, -1},
    {"DAMAGE WINDOW LOCKED", 845, 32, 1, -1, -1},
    {"RADAR RANGES", 864, 47, 0, -1, 4},
    {"SHIELD BALANCING", 871, 49, 0, -1, -1},
    {"COUNTERMEASURES", 861, 35, 0, -1, 2},
    {"EJECT", 865, 88, 0, -1, -1},
    {"CLOAK SHIP", 868, 37, 0, -1, -1},
    {"ECM", 872, 38, 0, -1, -1},
    {"SPECTRAL SHIELDS", 879, 39, 0, -1, -1},
    {"ATTACK MY TARGET", 881, 63, 0, -1, -1},
    {"BACK OFF", 882, 64, 0, -1, -1},
    {"HELP ME", 883, 65, 0, -1, -1},
    {"PERMISSION TO LAND", 1352, 66, 0, -1, -1},
    {"DISPLAY KILLS", 1353, 68, 0, -1, -1},
    {"SEND COMMS MESSAGE", 1347, 40, 0, -1, -1},
    {"KEY CONFIG", 1371, 59, 0, -1, -1},
}};

const std::array<KeyName, 89> key_names = {{
    {"A", 30}, {"B", 48}, {"C", 46}, {"D", 32}, {"E", 18}, {"F", 33}, {"G", 34}, {"H", 35},
    {"I", 23}, {"J", 36}, {"K", 37}, {"L", 38}, {"M", 50}, {"N", 49}, {"O", 24}, {"P", 25},
    {"Q", 16}, {"R", 19}, {"S", 31}, {"T", 20}, {"U", 22}, {"V", 47}, {"W", 17}, {"X", 45},
    {"Y", 21}, {"Z", 44}, {"SPACE", 57}, {"PERIOD", 52}, {"COMMA", 51}, {"1", 2}, {"2", 3},
    {"3", 4}, {"4", 5}, {"5", 6}, {"6", 7}, {"7", 8}, {"8", 9}, {"9", 10}, {"0", 11},
    {"END", 207}, {"DELETE", 211}, {"-", 12}, {"=", 13}, {"ENTER", 28}, {"CURSOR UP", 200},
    {"CURSOR DOWN", 208}, {"CURSOR LEFT", 203}, {"CURSOR RIGHT", 205}, {"F1", 59}, {"F2", 60},
    {"F3", 61}, {"F4", 62}, {"F5", 63}, {"F6", 64}, {"F7", 65}, {"F8", 66}, {"F9", 67},
    {"F10", 68}, {"F11", 87}, {"F12", 88}, {"INSERT", 210}, {"HOME", 199}, {"PAGE UP", 201},
    {"PAGE DOWN", 209}, {"PAD ENTER", 156}, {"BACKSPACE", 14}, {"PAD MINUS", 74},
    {"PAD PLUS", 78}, {"[", 26}, {"]", 27}, {"'", 40}, {";", 39}, {"NUMPAD /", 181},
    {"NUMPAD *", 55}, {"NUMPAD 0", 82}, {"NUMPAD 1", 79}, {"NUMPAD 2", 80}, {"NUMPAD 3", 81},
    {"NUMPAD 4", 75}, {"NUMPAD 5", 76}, {"NUMPAD 6", 77}, {"NUMPAD 7", 71}, {"NUMPAD 8", 72},
    {"NUMPAD 9", 73}, {"TAB", 15}, {"\\", 43}, {"/", 53}, {"`", 41}, {"NUMPAD .", 83},
}};

void parseKeyBinding(ActionBinding& binding, std::string_view text) {
    binding.modifier = 0;
    for (const ModifierWord& word : modifier_words) {
        if (startsWith(text, word.word)) {
            binding.modifier = word.modifier;
            text = text.substr(std::min(word.skip, text.size()));
            break;
        }
    }
    const SignedNumber n = readNumber(text, true);
    const auto low = static_cast<std::uint16_t>(n.magnitude & 0xFFFF);
    binding.key = n.negative ? static_cast<std::uint16_t>(-low) : low;
}

std::int32_t parseButtonNumber(std::string_view text) {
    const SignedNumber n = readNumber(text.substr(0, 117), false);
    const std::int64_t value = n.negative ? -static_cast<std::int64_t>(n.magnitude) : static_cast<std::int64_t>(n.magnitude);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::string formatKeyBinding(std::uint16_t key, std::uint16_t modifier) {
    std::string text;
    if (modifier >= 1 && modifier <= 3) {
        text = modifier_words[modifier - 1u].word;
        text += ' ';
    }
    text += std::to_string(static_cast<std::int16_t>(key));
    return text;
}

std::string formatButtonBinding(std::uint8_t button, bool set) {
    return set ? fmt::format("{}{}", joy_button, button) : std::string();
}

Result<void> setIniInteger(core::IniFile& ini, std::string_view section, std::string_view key, std::int64_t value) {
    return core::setIniValue(ini, section, key, std::to_string(value));
}

void resetControllerPart(ControlsConfig& config) {
    config.controller = ControllerPart{};
    config.gamepad_mode = false;
}

void applyDefaultBindings(ControlsConfig& config) {
    config.force_feedback = true;
    config.joystick_invert = true;
    config.hat_enable = true;
    config.twist_enable = false;
    config.controller_choice = 0;
    for (std::size_t i = 0; i < action_count; ++i) {
        const DefaultBinding& row = default_bindings[i];
        const std::int16_t button = config.gamepad_mode ? row.gamepad_button : row.joystick_button;
        config.bindings[i] = {row.name, row.caption_id, row.key, row.modifier,
                              static_cast<std::uint8_t>(button < 0 ? 0 : button), button >= 0};
    }
    if (!config.defaults_text) return;
    for (ActionBinding& binding : config.bindings) applyDefaultsFile(config, binding, *config.defaults_text);
}

void readControlsConfig(ControlsConfig& config, std::string_view text) {
    applyDefaultBindings(config);
    const std::array<std::pair<std::string_view, bool*>, 4> toggles = {{
        {"ForceFeedback", &config.force_feedback},
        {"JoystickInvert", &config.joystick_invert},
        {"HatEnable", &config.hat_enable},
        {"TwistEnable", &config.twist_enable},
    }};
    for (const auto& [key, field] : toggles) {
        if (const auto v = valueOf(text, "KeyConfig", key)) *field = core::leadingDigits(*v) != 0;
    }
    if (const auto v = valueOf(text, "KeyConfig", "Controller"))
        config.controller_choice = static_cast<std::int32_t>(std::min<std::uint64_t>(core::leadingDigits(*v), std::numeric_limits<std::int32_t>::max()));
    config.dead_zone = readDeadZoneSetting(text);

    for (ActionBinding& binding : config.bindings) {
        if (!config.gamepad_mode) {
            std::string written = binding.has_button ? formatButtonBinding(binding.button, true)
                                                     : formatKeyBinding(binding.key, binding.modifier);
            binding.has_button = false;
            const auto v = valueOf(text, "KeyConfig", binding.name);
            const std::string key_value(v ? *v : std::string_view(written));
            if (startsWith(key_value, joy_button)) {
                takeButtonNumber(binding, std::string_view(key_value).substr(joy_button.size()));
                written = key_value;
            } else {
                parseKeyBinding(binding, key_value);
            }
            const auto w = valueOf(text, "JoyConfig", binding.name);
            const std::string_view button_value = w ? *w : std::string_view(written);
            if (startsWith(button_value, joy_button)) takeButtonNumber(binding, button_value.substr(joy_button.size()));
        } else {
            const std::string key_default = formatKeyBinding(binding.key, binding.modifier);
            const auto v = valueOf(text, "KeyConfig", binding.name);
            const std::string_view key_value = v ? *v : std::string_view(key_default);
            if (!startsWith(key_value, joy_button)) parseKeyBinding(binding, key_value);
            const std::string button_default = formatButtonBinding(binding.button, binding.has_button);
            const auto w = valueOf(text, "GamepadConfig", binding.name);
            const std::string_view button_value = w ? *w : std::string_view(button_default);
            if (startsWith(button_value, joy_button)) {
                takeButtonNumber(binding, button_value.substr(joy_button.size()));
            } else {
                binding.has_button = false;
                binding.button = 0;
            }
        }
    }

    if (config.actions == nullptr) return;
    // Cleared first, so that no slot is judged taken by a later slot's stale binding.
    forEachUsedSlot(*config.actions, [](std::size_t, RegisteredAction& action) {
        action.current.key = 0;
        action.current.has_button = false;
        action.current.button = 0;
    });
    forEachUsedSlot(*config.actions, [&](std::size_t slot, RegisteredAction&) { readActionBindings(config, text, slot); });
}

void readActionBindings(ControlsConfig& config, std::string_view text, std::size_t slot) {
    if (config.actions == nullptr || slot >= config.actions->slots.size()) return;
    RegisteredAction& action = config.actions->slots[slot];
    ActionBinding& current = action.current;
    current = action.default_binding;
    if (config.gamepad_mode) {
        current.button = action.gamepad_default_button;
        current.has_button = action.has_gamepad_default_button;
    }
    if (const auto v = valueOf(text, "ObrynthActionKeys", action.qualified_name)) {
        parseKeyBinding(current, *v);
        if (current.key > 255) current.key = 0;
    } else if (current.key != 0) {
        const BindingProbe probe{false, current.key, current.modifier, 0};
        if (findBindingConflict(config, slot, true, probe).kind != BindingConflict::Kind::none) current.key = 0;
    }
    if (const auto w = valueOf(text, actionButtonSection(config), action.qualified_name)) {
        if (startsWith(*w, joy_button)) {
            takeButtonNumber(current, w->substr(joy_button.size()));
        } else {
            current.has_button = false;
            current.button = 0;
        }
    } else if (current.has_button) {
        const BindingProbe probe{true, 0, 0, current.button};
        if (findBindingConflict(config, slot, true, probe).kind != BindingConflict::Kind::none) {
            current.has_button = false;
            current.button = 0;
        }
    }
    action.state = 0;
}

BindingConflict findBindingConflict(const ControlsConfig& config, std::size_t asker, bool asker_is_registered,
                                    const BindingProbe& probe) {
    for (std::size_t i = 0; i < action_count; ++i) {
        if (!asker_is_registered && i == asker) continue;
        if (matches(config.bindings[i], probe)) return {BindingConflict::Kind::built_in, i};
    }
    if (config.actions == nullptr) return {};
    const ActionRegistry& registry = *config.actions;
    for (std::size_t slot = 0; slot < std::min(registry.count, registry.slots.size()); ++slot) {
        if (registry.slots[slot].owner == nullptr || (asker_is_registered && slot == asker)) continue;
        if (matches(registry.slots[slot].current, probe)) return {BindingConflict::Kind::registered, slot};
    }
    return {};
}

Result<void> keepActionBindings(const ControlsConfig& config, core::IniFile& ini) {
    if (config.actions == nullptr) return {};
    const ActionRegistry& registry = *config.actions;
    for (std::size_t slot = 0; slot < std::min(registry.count, registry.slots.size()); ++slot) {
        const RegisteredAction& action = registry.slots[slot];
        if (action.owner == nullptr) continue;
        const Result<void> key_set = core::setIniValue(ini, "ObrynthActionKeys", action.qualified_name,
                                                       formatKeyBinding(action.current.key, action.current.modifier));
        if (!key_set && key_set.error() == Error::InvalidIniKey) {
            // A name the settings file can't hold as a key is left out whole; the others are kept.
            core::logMessage(core::LogLevel::warning, "settings",
                             fmt::format("the action '{}' isn't kept in orvessa.ini: its name can't be a key there",
                                         printable(action.qualified_name)));
            continue;
        }
        OBR_TRY_VOID(key_set);
        OBR_TRY_VOID(core::setIniValue(ini, actionButtonSection(config), action.qualified_name,
                                       formatButtonBinding(action.current.button, action.current.has_button)));
    }
    return {};
}

Result<void> keepControlsConfig(const ControlsConfig& config, core::IniFile& ini) {
    OBR_TRY_VOID(keepActionBindings(config, ini));
    OBR_TRY_VOID(setIniInteger(ini, "KeyConfig", "ForceFeedback", config.force_feedback ? 1 : 0));
    OBR_TRY_VOID(setIniInteger(ini, "KeyConfig", "JoystickInvert", config.joystick_invert ? 1 : 0));
    OBR_TRY_VOID(setIniInteger(ini, "KeyConfig", "HatEnable", config.hat_enable ? 1 : 0));
    OBR_TRY_VOID(setIniInteger(ini, "KeyConfig", "TwistEnable", config.twist_enable ? 1 : 0));
    OBR_TRY_VOID(setIniInteger(ini, "KeyConfig", "Controller", config.controller_choice));
    OBR_TRY_VOID(setIniInteger(ini, "JoyConfig", "DeadZone", config.dead_zone / 100));
    for (const ActionBinding& binding : config.bindings) {
        OBR_TRY_VOID(core::setIniValue(ini, "KeyConfig", binding.name, formatKeyBinding(binding.key, binding.modifier)));
        OBR_TRY_VOID(core::setIniValue(ini, buttonSection(config), binding.name,
                                       formatButtonBinding(binding.button, binding.has_button)));
    }
    return {};
}

Result<void> resetControlsConfig(ControlsConfig& config, core::IniFile& ini) {
    applyDefaultBindings(config);
    if (config.actions != nullptr) {
        forEachUsedSlot(*config.actions, [](std::size_t, RegisteredAction& action) {
            action.current.key = 0;
            action.current.has_button = false;
            action.current.button = 0;
        });
        forEachUsedSlot(*config.actions, [&](std::size_t slot, RegisteredAction&) { readActionBindings(config, "", slot); });
    }
    return keepControlsConfig(config, ini);
}

}  // namespace engine
