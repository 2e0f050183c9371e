// Lights as the GPU presenter takes them, and the one rule of which lights reach what: a mask
// names the lights that do not reach a vertex or node, unless the light is inclusive.
#pragma once
#include <cstdint>

namespace engine {

enum class LightKind : std::uint8_t { directional = 0, point = 1 };

struct Light {
    std::uint32_t mask = 0;
    // Directional: the vector toward the light, as long as its intensity, then red, green, blue.
    // Point: its place in the camera's frame, its reach, red, green, blue and its intensity.
    float data[8] = {};
    LightKind kind = LightKind::directional;
    std::uint8_t casts_shadows = 0;
    std::uint8_t inclusive = 0;

    // Whether the light reaches what carries `target_mask`.
    bool reaches(std::uint32_t target_mask) const { return lightReaches(mask, inclusive, target_mask); }
    static bool lightReaches(std::uint32_t light_mask, std::uint8_t inclusive, std::uint32_t target_mask) {
        const bool shared = (light_mask & target_mask) != 0;
        return (inclusive & 1) ? shared : !shared;
    }
};

}  // namespace engine
