// Room acoustics and the output mode on OpenAL Soft: the environment reverb's three presets, the
// cockpit's small-cabin reverb, and how the default output device's name picks headphone
// rendering.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct ReverbSlot {
    std::uint32_t effect = 0;
    std::uint32_t slot = 0;
    bool present = false;
};

// EAX reverb parameters in the order they are set, then the decay HF limit.
struct ReverbPreset {
    std::array<float, 20> parameters;
    int decay_hf_limit = 1;
};

// Presets 0 to 2 of the environment reverb: generic, a space station's large room, a space
// station's cupboard with its gain lowered.
extern const std::array<ReverbPreset, 3> environment_presets;
// The cockpit voice's cabin: the in-car racer.
extern const ReverbPreset cockpit_preset;

// Whether a device name looks like headphones: "headphone", "headset", "earphone", "airpods" or
// "buds", ignoring ASCII case; no name is not headphones.
bool isHeadphoneName(const std::optional<std::string>& name);

// Where the default output device's name comes from; tests inject their own.
using DeviceNameSource = std::optional<std::string> (*)();
// The platform's default playback device name.
std::optional<std::string> defaultDeviceName();

}  // namespace engine
