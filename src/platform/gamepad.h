// Joysticks and gamepads as the engine asks for them: attached controllers by id with their
// names, types and USB ids; opened joysticks read axis by axis, gamepads read through SDL's
// mappings (with SDL3's positional button names); two-motor rumble; mapping files.
// Start the gamepad subsystem first (initSubSystem(subsystem_gamepad)). Main thread only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdl_result.h"

struct _SDL_Joystick;
struct _SDL_GameController;

namespace platform {

// A controller's id for as long as it stays attached; 0 is none.
using JoystickId = std::uint32_t;

// SDL3's joystick types (the same numbers as SDL2's).
enum class JoystickType : std::int32_t {
    unknown = 0,
    gamepad = 1,
    wheel = 2,
    arcade_stick = 3,
    flight_stick = 4,
    dance_pad = 5,
    guitar = 6,
    drum_kit = 7,
    arcade_pad = 8,
    throttle = 9,
};

// SDL3's gamepad buttons, named by position.
enum class GamepadButton : std::int32_t {
    south = 0, east, west, north, back, guide, start, left_stick, right_stick,
    left_shoulder, right_shoulder, dpad_up, dpad_down, dpad_left, dpad_right, misc1,
    right_paddle1, left_paddle1, right_paddle2, left_paddle2, touchpad,
    misc2, misc3, misc4, misc5, misc6,
};
constexpr int gamepad_button_count = 26;

enum class GamepadAxis : std::int32_t {
    left_x = 0, left_y, right_x, right_y, left_trigger, right_trigger,
};

// Hat bits, as SDL gives them.
enum HatBits : std::uint8_t { hat_up = 1, hat_right = 2, hat_down = 4, hat_left = 8 };

// SDL_UpdateJoysticks: takes the controllers' latest state when no events are pumped.
void updateJoysticks();

// SDL_GetJoysticks: the attached controllers in SDL's order.
SdlResult<std::vector<JoystickId>> getJoysticks();
// SDL_GetJoystickNameForId: none when SDL has no name or the id is gone.
std::optional<std::string> getJoystickNameForId(JoystickId id);
// SDL_GetJoystickTypeForId, SDL_GetJoystickVendorForId, SDL_GetJoystickProductForId: unknown
// and 0 for an id that is gone.
JoystickType getJoystickTypeForId(JoystickId id);
std::uint16_t getJoystickVendorForId(JoystickId id);
std::uint16_t getJoystickProductForId(JoystickId id);
// SDL_IsGamepad: SDL has a mapping for the controller.
bool isGamepad(JoystickId id);

class Gamepad;

// An open joystick. The joystick of a gamepad is borrowed from it and closes with it.
class Joystick {
public:
    Joystick() = default;
    Joystick(Joystick&& other) noexcept;
    Joystick& operator=(Joystick&& other) noexcept;
    Joystick(const Joystick&) = delete;
    Joystick& operator=(const Joystick&) = delete;
    ~Joystick();  // SDL_CloseJoystick when owned

    explicit operator bool() const { return joystick_ != nullptr; }
    JoystickId id() const;                 // SDL_GetJoystickID
    std::string name() const;              // SDL_GetJoystickName; empty when none
    bool connected() const;                // SDL_JoystickConnected
    int numAxes() const;                   // SDL_GetNumJoystickAxes
    int numButtons() const;                // SDL_GetNumJoystickButtons
    int numHats() const;                   // SDL_GetNumJoystickHats
    std::int16_t axis(int index) const;    // SDL_GetJoystickAxis; 0 when unreadable
    bool button(int index) const;          // SDL_GetJoystickButton
    std::uint8_t hat(int index) const;     // SDL_GetJoystickHat: HatBits
    // The "SDL.joystick.cap.rumble" property: the controller has rumble motors.
    bool hasRumble() const;
    // SDL_RumbleJoystick: motor levels 0 to 65535 for `duration_ms`; levels 0 stop it.
    SdlResult<void> rumble(std::uint16_t low, std::uint16_t high, std::uint32_t duration_ms);

private:
    friend SdlResult<Joystick> openJoystick(JoystickId);
    friend class Gamepad;
    friend SdlResult<Gamepad> openGamepad(JoystickId);
    _SDL_Joystick* joystick_ = nullptr;
    bool owned_ = false;
};

// SDL_OpenJoystick.
SdlResult<Joystick> openJoystick(JoystickId id);

class Gamepad {
public:
    Gamepad() = default;
    Gamepad(Gamepad&& other) noexcept;
    Gamepad& operator=(Gamepad&& other) noexcept;
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;
    ~Gamepad();  // SDL_CloseGamepad

    explicit operator bool() const { return gamepad_ != nullptr; }
    // SDL_GetGamepadJoystick: the joystick underneath, for its name, id and rumble.
    Joystick& joystick() { return joystick_; }
    const Joystick& joystick() const { return joystick_; }
    bool connected() const;                        // SDL_GamepadConnected
    std::int16_t axis(GamepadAxis axis) const;     // SDL_GetGamepadAxis; triggers 0 to 32767
    bool button(GamepadButton button) const;       // SDL_GetGamepadButton

private:
    friend SdlResult<Gamepad> openGamepad(JoystickId);
    _SDL_GameController* gamepad_ = nullptr;
    Joystick joystick_;
};

// SDL_OpenGamepad, then SDL_GetGamepadJoystick; a failure of either names that call.
SdlResult<Gamepad> openGamepad(JoystickId id);

// SDL_AddGamepadMapping: one mapping line "<guid>,<name>,<element>:<source>,...". Gives true when
// it added a controller's mapping, false when it replaced one.
SdlResult<bool> addGamepadMapping(std::string_view mapping);
// SDL_AddGamepadMappingsFromFile: the lines of a mapping database that name this system's
// platform ("platform:Linux"); other platforms' lines, comments and blank lines are passed over,
// and a line SDL refuses is skipped. Gives the number of controllers' mappings added (replaced
// ones don't count). Files over 16 MiB are refused unread.
SdlResult<int> addGamepadMappingsFromFile(const std::string& path);
// The platform name that mapping lines must carry to be read here.
std::string_view gamepadMappingPlatform();

}  // namespace platform
