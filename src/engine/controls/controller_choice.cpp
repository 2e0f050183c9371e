#include "engine/controls/controller_choice.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/ini.h"
#include "core/log.h"
#include "core/number_text.h"
#include "engine/controls/controls_config.h"
#include "formats/names.h"

namespace engine {
namespace {

constexpr std::int32_t type_gamepad = 1;
constexpr std::int32_t type_throttle = 9;

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return formats::lowerAscii(text).find(formats::lowerAscii(part)) != std::string::npos;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

AxisSetting readAxisSetting(std::string_view settings_text, std::string_view key) {
    const auto value = core::iniValue(settings_text, "JoyConfig", key);
    if (!value) return {};
    const auto n = core::parseSigned(trimBlanks(*value), -32768, 32767);
    if (!n) return {};
    if (*n >= 0 && *n <= 255) return {AxisSetting::Kind::axis, static_cast<std::uint8_t>(*n)};
    return {AxisSetting::Kind::off, 0};
}

void logSdlFailure(const platform::SdlFailure& failure) {
    core::logMessage(core::LogLevel::error, "sdl", failure.message());
}

void applyAxisSetting(std::optional<std::uint8_t>& role, const AxisSetting& setting, int axis_count) {
    switch (setting.kind) {
    case AxisSetting::Kind::unset: return;
    case AxisSetting::Kind::off: role.reset(); return;
    case AxisSetting::Kind::axis:
        if (setting.axis < axis_count) role = setting.axis;
        else role.reset();
        return;
    }
}

}  // namespace

Result<std::vector<JoystickEntry>> listJoysticks() {
    auto ids = platform::getJoysticks();
    if (!ids) {
        logSdlFailure(ids.failure());
        return Error::Sdl;
    }
    std::vector<JoystickEntry> list;
    list.reserve(ids->size());
    for (const platform::JoystickId id : *ids) {
        JoystickEntry entry;
        entry.name = platform::getJoystickNameForId(id).value_or("Unnamed controller");
        entry.id = id;
        entry.type = static_cast<std::int32_t>(platform::getJoystickTypeForId(id));
        entry.vendor = platform::getJoystickVendorForId(id);
        entry.product = platform::getJoystickProductForId(id);
        entry.is_gamepad = platform::isGamepad(id);
        list.push_back(std::move(entry));
    }
    return list;
}

JoystickSettings readJoystickSettings(std::string_view settings_text) {
    JoystickSettings settings;
    settings.joystick = std::string(core::iniValue(settings_text, "JoyConfig", "Joystick").value_or(""));
    settings.throttle_axis = readAxisSetting(settings_text, "ThrottleAxis");
    settings.twist_axis = readAxisSetting(settings_text, "TwistAxis");
    settings.throttle_invert = core::leadingDigits(core::iniValue(settings_text, "JoyConfig", "ThrottleInvert").value_or("")) != 0;
    return settings;
}

std::uint16_t readDeadZoneSetting(std::string_view settings_text) {
    const auto value = core::iniValue(settings_text, "JoyConfig", "DeadZone");
    if (!value) return 1000;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(core::leadingDigits(*value), 100) * 100);
}

ControllerChoice chooseController(const std::vector<JoystickEntry>& list, const JoystickSettings& settings) {
    ControllerChoice choice;
    if (list.empty()) return choice;
    if (!settings.joystick.empty()) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (containsIgnoringCase(list[i].name, settings.joystick)) {
                choice.index = i;
                return choice;
            }
        }
        choice.name_unmatched = true;
    }
    auto first = [&](auto&& wanted) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (wanted(list[i])) return i;
        return std::nullopt;
    };
    choice.index = first([](const JoystickEntry& e) { return !e.is_gamepad && e.type != type_throttle; });
    if (!choice.index) choice.index = first([](const JoystickEntry& e) { return e.is_gamepad; });
    if (!choice.index) choice.index = 0;
    return choice;
}

AxisRoles joystickAxisRoles(std::int32_t type, int n, const JoystickSettings& settings) {
    AxisRoles roles;
    auto axis = [](int a) { return std::optional<std::uint8_t>(static_cast<std::uint8_t>(a)); };
    if (type == type_gamepad) {
        if (n >= 1) roles.x = axis(0);
        if (n >= 2) roles.y = axis(1);
        if (n >= 3) roles.twist = axis(2);
    } else if (type == type_throttle) {
        if (n >= 1) roles.throttle = axis(0);
    } else {
        if (n >= 1) roles.x = axis(0);
        if (n >= 2) roles.y = axis(1);
        if (n == 3 || n == 5 || n >= 6) roles.throttle = axis(2);
        if (n == 4) {
            roles.throttle = axis(3);
            roles.twist = axis(2);
        }
        if (n == 5) roles.twist = axis(3);
        if (n >= 6) roles.twist = axis(5);
    }
    applyAxisSetting(roles.throttle, settings.throttle_axis, n);
    applyAxisSetting(roles.twist, settings.twist_axis, n);
    return roles;
}

Result<std::unique_ptr<ControllerDevice>> openController(const JoystickEntry& entry, const JoystickSettings& settings) {
    auto device = std::make_unique<ControllerDevice>();
    if (entry.is_gamepad) {
        auto pad = platform::openGamepad(entry.id);
        if (!pad) {
            logSdlFailure(pad.failure());
            return Error::Sdl;
        }
        device->gamepad = std::move(*pad);
        device->is_gamepad = true;
        return device;
    }
    auto stick = platform::openJoystick(entry.id);
    if (!stick) {
        logSdlFailure(stick.failure());
        return Error::Sdl;
    }
    device->joystick = std::move(*stick);
    const int axes = std::clamp(device->joystick.numAxes(), 0, 255);
    device->roles = joystickAxisRoles(entry.type, axes, settings);
    device->throttle_invert = settings.throttle_invert;
    return device;
}

Result<void> attachController(ControlsConfig& controls, void* device, const ControllerOps& ops, std::uint16_t dead_zone) {
    const ControllerInfo info = ops.get_info(device);
    ControllerPart& part = controls.controller;
    part = ControllerPart{};
    part.device = device;
    part.ops = &ops;
    part.controller_present = true;
    part.name = info.name;
    part.buttons = std::min<std::uint8_t>(info.buttons, 32);
    part.hats = std::min<std::uint8_t>(info.hats, 4);
    part.is_gamepad = info.is_gamepad;
    part.rumble = info.rumble;
    controls.gamepad_mode = info.is_gamepad;

    for (std::uint32_t slot = 0; slot < 8; ++slot) {
        if ((info.axes & (1u << slot)) == 0) continue;
        if (slot == 0 || slot == 1 || slot == 5) ops.set_axis_range(device, slot, -1000, 1000);
        else if (slot == 2 || slot == 6) ops.set_axis_range(device, slot, 0, 1000);
        else continue;
        ops.set_dead_zone(device, dead_zone);
        part.axis_present[slot] = true;
    }

    OBR_TRY_VOID(ops.read_state(device, part.joystick_state));

    std::string down;
    for (std::size_t b = 0; b < part.joystick_state.buttons.size(); ++b) {
        if (part.joystick_state.buttons[b] == 0) continue;
        if (!down.empty()) down += ", ";
        down += std::to_string(b);
    }
    core::logMessage(core::LogLevel::info, "input",
                     fmt::format("{} is the {}: {} buttons, {} hats; buttons down as it opened: {}", part.name,
                                 part.is_gamepad ? "gamepad" : "joystick", part.buttons, part.hats,
                                 down.empty() ? "none" : down));
    return {};
}

void pickController(ControlsConfig& controls, std::unique_ptr<ControllerDevice>& current, std::string_view settings_text,
                    const ControllerOps& ops) {
    const JoystickSettings settings = readJoystickSettings(settings_text);
    std::vector<JoystickEntry> list;
    if (auto listed = listJoysticks()) list = std::move(*listed);  // a failed list counts as empty
    const ControllerChoice choice = chooseController(list, settings);
    const JoystickEntry* chosen = choice.index ? &list[*choice.index] : nullptr;
    if (choice.name_unmatched && chosen) {
        core::logMessage(core::LogLevel::warning, "default",
                         fmt::format("no attached controller's name contains '{}' (Joystick in orvessa.ini), so the game uses {}",
                                     settings.joystick, chosen->name));
    }

    if (current) {
        if (chosen && chosen->id == current->sdlJoystick().id() && controls.controller.controller_present) return;
        resetControllerPart(controls);
        current.reset();
    }

    if (chosen) {
        auto opened = openController(*chosen, settings);
        if (opened) {
            current = std::move(*opened);
            const Result<void> attached =
                attachController(controls, current.get(), ops, readDeadZoneSetting(settings_text));
            if (!attached) {
                // A controller the game can't read is no controller: nothing is left half attached.
                core::logMessage(core::LogLevel::error, "input",
                                 fmt::format("can't use {}: {}", chosen->name, errorName(attached.error())));
                resetControllerPart(controls);
                current.reset();
            }
        }
    }
    readControlsConfig(controls, settings_text);
}

}  // namespace engine
