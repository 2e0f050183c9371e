// A light of the frame as the scene keeps it: ambient, directional or point. Model instances
// carry point lights on their nodes; the frame's draw list gathers them.
#pragma once
#include <array>
#include <cstdint>

#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

enum class SceneLightKind : std::uint8_t { ambient = 0, directional = 1, point = 2 };

struct SceneLight {
    std::uint32_t mask = 0;
    SceneLightKind kind = SceneLightKind::ambient;
    float intensity = 0;
    std::array<float, 3> colour{};
    Vec3 position;   // a point light's place
    Vec3 direction;  // a directional light's direction
    float reach = 0;
    std::uint8_t casts_shadows = 0;
    std::uint8_t per_pixel = 0;  // written each frame: 1 when the GPU lights pixels with it
    std::uint8_t inclusive = 0;  // bit 0: it reaches only nodes whose masks ask for it
};

}  // namespace engine
