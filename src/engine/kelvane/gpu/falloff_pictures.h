// The falloff pictures of the frame presenter: eight 64 by 64 discs of light fading from the
// centre, four steepnesses, the last four dimmer. Grey carries the bright core, alpha the glow;
// outside the disc every pixel keeps the glow's floor.
#pragma once
#include <array>

#include "core/result.h"
#include "engine/kelvane/kvtexture/mip_chain.h"

namespace engine {

inline constexpr std::size_t falloff_picture_count = 8;
inline constexpr std::uint32_t falloff_picture_side = 64;

using FalloffPictures = std::array<Picture, falloff_picture_count>;

// The eight pictures, RGBA8. Error: OutOfMemory (nothing is kept then).
Result<FalloffPictures> makeFalloffPictures();

}  // namespace engine
