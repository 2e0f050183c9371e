// A mod's surface function as a draw, a texture or the GPU carries it: its parameters, the share
// of its light that blooms, its variant id and how it draws.
#pragma once
#include <array>
#include <cstdint>

namespace engine {

struct SurfaceUse {
    std::array<float, 4> parameters{};
    float bloom_share = 0;
    std::uint16_t function = 0;
    std::uint8_t see_through = 0;  // bit 0: its polygons are queued and blended
    std::uint8_t depth_write = 0;  // bit 0: see-through, yet it writes depth
    std::uint8_t in_use = 0;       // bit 0: filled and in force
};

}  // namespace engine
