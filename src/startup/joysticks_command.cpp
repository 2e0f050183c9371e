#include "startup/joysticks_command.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/log.h"
#include "engine/controls/actions.h"
#include "engine/controls/controller_choice.h"
#include "engine/controls/controls_config.h"
#include "formats/files.h"
#include "platform/gamepad.h"
#include "platform/sdl.h"
#include "platform/timer.h"
#include "startup/engine_main.h"
#include "startup/game_folder.h"
#include "startup/settings.h"

namespace startup {
namespace {

constexpr std::string_view usage_text =
    "usage: obrynth joysticks [<game-directory>] [--watch]\n"
    "  <game-directory>  the folder Orvessa is installed in, for the settings in its\n"
    "                    orvessa.ini; found as obrynth finds it by default\n"
    "  --watch           show live input from the controller the game uses, until Ctrl+C\n"
    "  -h, --help        show this page\n";

// The command's standard output: one buffer, written out at each flush.
class Output {
public:
    explicit Output(std::FILE* stream) : stream_(stream) {}
    void add(std::string_view text) { pending_ += text; }
    Result<void> flush() {
        const std::size_t n = std::fwrite(pending_.data(), 1, pending_.size(), stream_);
        const bool ok = n == pending_.size() && std::fflush(stream_) == 0;
        pending_.clear();
        if (!ok) return Error::WriteFailed;
        return {};
    }

private:
    std::FILE* stream_;
    std::string pending_;
};

std::string counted(int n, std::string_view one, std::string_view many) {
    return fmt::format(", {} {}", n, n == 1 ? one : many);
}

std::string roleText(std::string_view name, const std::optional<std::uint8_t>& axis) {
    return fmt::format("{}: {}", name, axis ? fmt::format("axis {}", *axis) : std::string("none"));
}

std::string_view settingSuffix(const engine::AxisSetting& setting, std::string_view key) {
    if (setting.kind == engine::AxisSetting::Kind::unset) return " (automatic)";
    return key == "ThrottleAxis" ? " (ThrottleAxis)" : " (TwistAxis)";
}

// The lines that describe one opened controller.
void describe(Output& out, std::size_t number, const engine::JoystickEntry& entry, const engine::ControllerDevice& device,
              const engine::JoystickSettings& settings, bool used) {
    out.add(fmt::format("{}. {}{}\n", number, entry.name, used ? " (used by the game)" : ""));
    std::string kind = fmt::format("   {}, USB ID {:04x}:{:04x}", entry.is_gamepad ? "gamepad" : "joystick", entry.vendor,
                                   entry.product);
    if (!entry.is_gamepad) {
        const platform::Joystick& stick = device.joystick;
        kind += counted(stick.numAxes(), "axis", "axes") + counted(stick.numButtons(), "button", "buttons") +
                counted(stick.numHats(), "hat", "hats");
    }
    out.add(kind + "\n");
    if (entry.is_gamepad) {
        out.add("   Left stick: pitch and turn. Right stick: roll and speed. D-pad: look around.\n");
    } else {
        const engine::AxisRoles& roles = device.roles;
        out.add(fmt::format("   {}, {}, {}{}, {}{}\n", roleText("X", roles.x), roleText("Y", roles.y),
                            roleText("throttle", roles.throttle), settingSuffix(settings.throttle_axis, "ThrottleAxis"),
                            roleText("twist", roles.twist), settingSuffix(settings.twist_axis, "TwistAxis")));
    }
    out.add(fmt::format("   To choose it: Joystick={}\n", entry.name));
}

// The watch's view of the controls as the game reads them.
std::vector<std::string> watchView(const engine::ControlsConfig& controls, const engine::ControllerDevice& device) {
    const engine::ControllerPart& pad = controls.controller;
    const engine::JoystickState& state = pad.joystick_state;
    std::vector<std::string> lines;
    std::string axes = fmt::format("X {:>5}  Y {:>5}", state.axes[0], state.axes[1]);
    if (pad.axis_present[2]) axes += fmt::format("  throttle {:>5}", state.axes[2]);
    if (pad.axis_present[6]) axes += fmt::format("  slider {:>5}", state.axes[6]);
    if (pad.axis_present[5]) axes += fmt::format("  twist {:>5}", state.axes[5]);
    if (pad.hats > 0) {
        axes += state.hats[0] < 0 ? std::string("  hat   -") : fmt::format("  hat {:>3}", state.hats[0] / 100);
    }
    lines.push_back(std::move(axes));

    std::string buttons = "Buttons down:";
    bool any = false;
    for (std::size_t b = 0; b < state.buttons.size(); ++b) {
        if (state.buttons[b] == 0) continue;
        buttons += any ? ", " : " ";
        buttons += std::to_string(b);
        if (pad.is_gamepad) buttons += fmt::format(" ({})", engine::gamepadButtonName(static_cast<int>(b)));
        any = true;
    }
    if (!any) buttons += " none";
    lines.push_back(std::move(buttons));

    if (!pad.is_gamepad) {
        const platform::Joystick& stick = device.joystick;
        const int count = std::min(stick.numAxes(), 32);
        const engine::AxisRoles& roles = device.roles;
        for (int a = 0; a < count; ++a) {
            std::string line = fmt::format("Axis {:>2}: {:>4}%", a, stick.axis(a) * 100 / 32768);
            const std::pair<const std::optional<std::uint8_t>*, std::string_view> named[] = {
                {&roles.x, "X"}, {&roles.y, "Y"}, {&roles.throttle, "throttle"}, {&roles.twist, "twist"}};
            for (const auto& [role, name] : named) {
                if (*role && **role == a) line += fmt::format(" ({})", name);
            }
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

void showView(Output& out, const std::vector<std::string>& view, std::size_t shown_lines, bool terminal) {
    if (!terminal) {
        for (const std::string& line : view) out.add(line + "\n");
        return;
    }
    if (shown_lines > 0) out.add(fmt::format("\x1b[{}A", shown_lines));
    out.add("\x1b[J");
    for (const std::string& line : view) {
        out.add(std::string_view(line).substr(0, 79));
        out.add("\x1b[K\n");
    }
}

// Lists, and watches when asked; SDL's gamepad subsystem is running.
Result<std::uint8_t> listAndWatch(EngineIo& io, Output& out, const std::filesystem::path& folder_path,
                                  std::string_view settings_text, bool watch_mode, const JoysticksWatch& watch) {
    const engine::JoystickSettings settings = engine::readJoystickSettings(settings_text);
    if (auto folder = formats::Folder::open(folder_path.string())) {
        if (auto db = formats::findPathIgnoringCase(*folder, "gamecontrollerdb.txt")) {
            const auto added = platform::addGamepadMappingsFromFile((folder_path / *db).string());
            if (added && *added > 0)
                out.add(fmt::format("Read {} gamepad {} from gamecontrollerdb.txt.\n", *added, *added == 1 ? "mapping" : "mappings"));
        }
    }
    platform::updateJoysticks();
    std::vector<engine::JoystickEntry> list;
    if (auto listed = engine::listJoysticks()) list = std::move(*listed);
    if (list.empty()) {
        out.add("No joystick or gamepad is attached.\n");
        OBR_TRY_VOID(out.flush());
        return std::uint8_t{0};
    }
    const engine::ControllerChoice choice = engine::chooseController(list, settings);
    if (choice.name_unmatched) {
        out.add(fmt::format("No controller's name contains \"{}\" (Joystick in orvessa.ini), so the game uses {}.\n",
                            settings.joystick, list[*choice.index].name));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto device = engine::openController(list[i], settings);
        if (!device) {
            out.add(fmt::format("{}. {}: can't be opened.\n", i + 1, list[i].name));
            continue;
        }
        describe(out, i + 1, list[i], **device, settings, choice.index == i);
    }
    OBR_TRY_VOID(out.flush());
    if (!watch_mode) return std::uint8_t{0};

    const engine::JoystickEntry& chosen = list[*choice.index];
    OBR_TRY(std::unique_ptr<engine::ControllerDevice> device, engine::openController(chosen, settings));
    auto controls = std::make_unique<engine::ControlsConfig>();
    OBR_TRY_VOID(engine::attachController(*controls, device.get(), engine::controller_device_ops,
                                          engine::readDeadZoneSetting(settings_text)));
    out.add(fmt::format("\nShowing input from {} as the game sees it. Press Ctrl+C to stop.\n\n", chosen.name));
    OBR_TRY_VOID(out.flush());
    std::vector<std::string> shown;
    while (true) {
        platform::updateJoysticks();
        engine::ControllerPart& pad = controls->controller;
        if (!pad.ops->read_state(pad.device, pad.joystick_state)) {
            out.add("The controller was disconnected.\n");
            OBR_TRY_VOID(out.flush());
            return std::uint8_t{1};
        }
        engine::releaseButtonFlags(*controls);
        std::vector<std::string> view = watchView(*controls, *device);
        if (view != shown) {
            showView(out, view, shown.size(), io.out_is_terminal);
            shown = std::move(view);
            OBR_TRY_VOID(out.flush());
        }
        if (watch.after_view) watch.after_view(watch.user);
        platform::delayPrecise(std::uint64_t{watch.interval_ms} * 1'000'000);
    }
}

}  // namespace

Result<std::uint8_t> runJoysticks(EngineIo& io, std::span<const std::string_view> args, const JoysticksWatch& watch) {
    for (const std::string_view arg : args) {
        if (arg == "-h" || arg == "--help") {
            Output help(io.out);
            help.add(usage_text);
            OBR_TRY_VOID(help.flush());
            return std::uint8_t{0};
        }
    }
    bool watch_mode = false;
    std::optional<std::string_view> named;
    for (const std::string_view arg : args) {
        if (arg == "--watch") {
            watch_mode = true;
        } else if ((!arg.empty() && arg.front() == '-') || named) {
            Output usage(io.err);
            usage.add(usage_text);
            (void)usage.flush();
            return std::uint8_t{2};
        } else {
            named = arg;
        }
    }

    OBR_TRY(formats::Folder current, formats::Folder::open(io.current_directory));
    const Result<std::string> program_file = io.program_file ? io.program_file() : Result<std::string>(Error::FileNotFound);
    OBR_TRY(const std::string game_path, findGameFolder(current, named, program_file));
    const std::filesystem::path folder_path = std::filesystem::path(io.current_directory) / game_path;

    Output out(io.out);
    std::string settings_text;
    bool have_settings = false;
    if (auto folder = formats::Folder::open(folder_path.string())) {
        if (formats::findPathIgnoringCase(*folder, "orvessa.ini")) {
            settings_text = readSettingsFile(*folder).text;
            have_settings = true;
        }
    }
    if (have_settings) {
        std::error_code ec;
        std::filesystem::path full = std::filesystem::weakly_canonical(folder_path, ec);
        if (ec) full = std::filesystem::absolute(folder_path, ec);
        out.add(fmt::format("Settings from {}.\n", (full / "orvessa.ini").string()));
    } else {
        out.add(game_path == "." ? std::string("No orvessa.ini in the current folder, so its settings aren't used.\n")
                                 : fmt::format("No orvessa.ini in {}, so its settings aren't used.\n", game_path));
        out.add("Name the folder the game is installed in: obrynth joysticks <game folder> [--watch]\n\n");
    }
    OBR_TRY_VOID(out.flush());

    platform::setHint(platform::Hint::joystick_allow_background_events, true);
    platform::setHint(platform::Hint::no_signal_handlers, true);
    if (const auto started = platform::initSubSystem(platform::subsystem_gamepad); !started) {
        core::logMessage(core::LogLevel::error, "sdl", started.failure().message());
        return Error::Sdl;
    }
    const Result<std::uint8_t> status = listAndWatch(io, out, folder_path, settings_text, watch_mode, watch);
    platform::quitSubSystem(platform::subsystem_gamepad);
    return status;
}

Result<std::uint8_t> runJoysticksCommand(EngineIo& io, std::span<const std::string_view> args) {
    return runJoysticks(io, args, JoysticksWatch{});
}

}  // namespace startup
