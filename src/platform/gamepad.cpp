#include "platform/gamepad.h"

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

namespace platform {
namespace {

// SDL2 numbers instances from 0; SDL3 keeps 0 for "none".
JoystickId toId(SDL_JoystickID instance) {
    return instance < 0 ? 0 : static_cast<JoystickId>(instance) + 1;
}

// SDL2 asks by device index before a controller is opened; the index of an id may change as
// controllers come and go, so it is looked up each time.
int deviceIndex(JoystickId id) {
    if (id == 0) return -1;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (toId(SDL_JoystickGetDeviceInstanceID(i)) == id) return i;
    }
    return -1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The value of the line's "platform:" field, up to the next comma or the line's end.
std::optional<std::string_view> platformField(std::string_view line) {
    constexpr std::string_view field = "platform:";
    const std::size_t at = line.find(field);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(at + field.size());
    const std::size_t comma = value.find(',');
    if (comma != std::string_view::npos) value = value.substr(0, comma);
    return value;
}

}  // namespace

void updateJoysticks() { SDL_JoystickUpdate(); }

SdlResult<std::vector<JoystickId>> getJoysticks() {
    const int count = SDL_NumJoysticks();
    if (count < 0) return sdlFailure("SDL_GetJoysticks");
    std::vector<JoystickId> ids;
    ids.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const JoystickId id = toId(SDL_JoystickGetDeviceInstanceID(i));
        if (id != 0) ids.push_back(id);
    }
    return ids;
}

std::optional<std::string> getJoystickNameForId(JoystickId id) {
    const int index = deviceIndex(id);
    if (index < 0) return std::nullopt;
    const char* name = SDL_JoystickNameForIndex(index);
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

JoystickType getJoystickTypeForId(JoystickId id) {
    const int index = deviceIndex(id);
    if (index < 0) return JoystickType::unknown;
    const int type = SDL_JoystickGetDeviceType(index);
    if (type < 0 || type > static_cast<int>(JoystickType::throttle)) return JoystickType::unknown;
    return static_cast<JoystickType>(type);
}

std::uint16_t getJoystickVendorForId(JoystickId id) {
    const int index = deviceIndex(id);
    return index < 0 ? 0 : SDL_JoystickGetDeviceVendor(index);
}

std::uint16_t getJoystickProductForId(JoystickId id) {
    const int index = deviceIndex(id);
    return index < 0 ? 0 : SDL_JoystickGetDeviceProduct(index);
}

bool isGamepad(JoystickId id) {
    const int index = deviceIndex(id);
    return index >= 0 && SDL_IsGameController(index) == SDL_TRUE;
}

Joystick::Joystick(Joystick&& other) noexcept { *this = std::move(other); }

Joystick& Joystick::operator=(Joystick&& other) noexcept {
    if (this != &other) {
        if (owned_ && joystick_ != nullptr) SDL_JoystickClose(joystick_);
        joystick_ = std::exchange(other.joystick_, nullptr);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

Joystick::~Joystick() {
    if (owned_ && joystick_ != nullptr) SDL_JoystickClose(joystick_);
}

JoystickId Joystick::id() const {
    return joystick_ == nullptr ? 0 : toId(SDL_JoystickInstanceID(joystick_));
}

std::string Joystick::name() const {
    const char* name = joystick_ == nullptr ? nullptr : SDL_JoystickName(joystick_);
    return name != nullptr ? std::string(name) : std::string();
}

bool Joystick::connected() const {
    return joystick_ != nullptr && SDL_JoystickGetAttached(joystick_) == SDL_TRUE;
}

int Joystick::numAxes() const {
    const int n = joystick_ == nullptr ? 0 : SDL_JoystickNumAxes(joystick_);
    return n < 0 ? 0 : n;
}

int Joystick::numButtons() const {
    const int n = joystick_ == nullptr ? 0 : SDL_JoystickNumButtons(joystick_);
    return n < 0 ? 0 : n;
}

int Joystick::numHats() const {
    const int n = joystick_ == nullptr ? 0 : SDL_JoystickNumHats(joystick_);
    return n < 0 ? 0 : n;
}

std::int16_t Joystick::axis(int index) const {
    return joystick_ == nullptr ? 0 : SDL_JoystickGetAxis(joystick_, index);
}

bool Joystick::button(int index) const {
    return joystick_ != nullptr && SDL_JoystickGetButton(joystick_, index) == 1;
}

std::uint8_t Joystick::hat(int index) const {
    return joystick_ == nullptr ? 0 : SDL_JoystickGetHat(joystick_, index);
}

bool Joystick::hasRumble() const {
    return joystick_ != nullptr && SDL_JoystickHasRumble(joystick_) == SDL_TRUE;
}

SdlResult<void> Joystick::rumble(std::uint16_t low, std::uint16_t high, std::uint32_t duration_ms) {
    if (joystick_ == nullptr) return sdlFailure("SDL_RumbleJoystick", "no joystick");
    if (SDL_JoystickRumble(joystick_, low, high, duration_ms) != 0) {
        return sdlFailure("SDL_RumbleJoystick");
    }
    return {};
}

SdlResult<Joystick> openJoystick(JoystickId id) {
    const int index = deviceIndex(id);
    if (index < 0) return sdlFailure("SDL_OpenJoystick", "no attached controller has this id");
    SDL_Joystick* opened = SDL_JoystickOpen(index);
    if (opened == nullptr) return sdlFailure("SDL_OpenJoystick");
    Joystick joystick;
    joystick.joystick_ = opened;
    joystick.owned_ = true;
    return joystick;
}

Gamepad::Gamepad(Gamepad&& other) noexcept { *this = std::move(other); }

Gamepad& Gamepad::operator=(Gamepad&& other) noexcept {
    if (this != &other) {
        joystick_ = std::move(other.joystick_);
        if (gamepad_ != nullptr) SDL_GameControllerClose(gamepad_);
        gamepad_ = std::exchange(other.gamepad_, nullptr);
    }
    return *this;
}

Gamepad::~Gamepad() {
    if (gamepad_ != nullptr) SDL_GameControllerClose(gamepad_);
}

bool Gamepad::connected() const {
    return gamepad_ != nullptr && SDL_GameControllerGetAttached(gamepad_) == SDL_TRUE;
}

std::int16_t Gamepad::axis(GamepadAxis axis) const {
    if (gamepad_ == nullptr) return 0;
    return SDL_GameControllerGetAxis(gamepad_, static_cast<SDL_GameControllerAxis>(axis));
}

bool Gamepad::button(GamepadButton button) const {
    // SDL2 knows the buttons up to the touchpad; SDL3's extra misc buttons never read down.
    const int index = static_cast<int>(button);
    if (gamepad_ == nullptr || index < 0 || index >= SDL_CONTROLLER_BUTTON_MAX) return false;
    return SDL_GameControllerGetButton(gamepad_, static_cast<SDL_GameControllerButton>(index)) == 1;
}

SdlResult<Gamepad> openGamepad(JoystickId id) {
    const int index = deviceIndex(id);
    if (index < 0) return sdlFailure("SDL_OpenGamepad", "no attached controller has this id");
    SDL_GameController* opened = SDL_GameControllerOpen(index);
    if (opened == nullptr) return sdlFailure("SDL_OpenGamepad");
    Gamepad gamepad;
    gamepad.gamepad_ = opened;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(opened);
    if (joystick == nullptr) return sdlFailure("SDL_GetGamepadJoystick");
    gamepad.joystick_.joystick_ = joystick;
    gamepad.joystick_.owned_ = false;
    return gamepad;
}

SdlResult<bool> addGamepadMapping(std::string_view mapping) {
    const std::string text(mapping);
    const int result = SDL_GameControllerAddMapping(text.c_str());
    if (result < 0) return sdlFailure("SDL_AddGamepadMapping");
    return result == 1;
}

std::string_view gamepadMappingPlatform() { return SDL_GetPlatform(); }

SdlResult<int> addGamepadMappingsFromFile(const std::string& path) {
    constexpr std::string_view function = "SDL_AddGamepadMappingsFromFile";
    constexpr std::streamoff size_cap = 16 * 1024 * 1024;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return sdlFailure(function, "can't open " + path + ": " + std::strerror(errno));
    const std::streamoff size = file.tellg();
    if (size < 0) return sdlFailure(function, "can't read " + path);
    if (size > size_cap) return sdlFailure(function, path + " is larger than 16 MiB");
    std::string text(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(text.data(), size)) return sdlFailure(function, "can't read " + path);

    const std::string_view platform = gamepadMappingPlatform();
    int added = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto line_platform = platformField(line);
        if (!line_platform || !equalsIgnoringCase(*line_platform, platform)) continue;
        const auto result = addGamepadMapping(line);
        if (result && *result) ++added;
    }
    return added;
}

}  // namespace platform
