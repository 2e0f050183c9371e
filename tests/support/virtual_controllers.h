// SDL's virtual joysticks as stand-ins for attached controllers, for the tests that run SDL on
// its dummy drivers. Header only: the tests that include it link SDL themselves.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace test_support {

// What a virtual controller's motors were last asked for.
struct RumbleLog {
    int calls = 0;
    Uint16 low = 0;
    Uint16 high = 0;
    static int record(void* self, Uint16 low, Uint16 high) {
        auto& log = *static_cast<RumbleLog*>(self);
        ++log.calls;
        log.low = low;
        log.high = high;
        return 0;
    }
};

struct VirtualController {
    const char* name = "Virtual";
    SDL_JoystickType type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    int axes = 0;
    int buttons = 0;
    int hats = 0;
    Uint16 vendor = 0;
    Uint16 product = 0;
    RumbleLog* rumble = nullptr;  // motors that report here; none without
};

// Attaches the controller; gives its id as the platform layer numbers it (SDL2's instance id
// plus one), or 0 when SDL refuses it.
inline std::uint32_t attachVirtualController(const VirtualController& c) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(c.type);
    desc.naxes = static_cast<Uint16>(c.axes);
    desc.nbuttons = static_cast<Uint16>(c.buttons);
    desc.nhats = static_cast<Uint16>(c.hats);
    desc.vendor_id = c.vendor;
    desc.product_id = c.product;
    desc.name = c.name;
    if (c.rumble != nullptr) {
        desc.userdata = c.rumble;
        desc.Rumble = &RumbleLog::record;
    }
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return 0;
    return static_cast<std::uint32_t>(SDL_JoystickGetDeviceInstanceID(index)) + 1;
}

inline void detachVirtualControllers() {
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
        if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    }
}

}  // namespace test_support
