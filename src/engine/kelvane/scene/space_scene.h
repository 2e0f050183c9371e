// The space scene's start-up: the star field cut from the 360 by 360 star map into 100 sky tiles,
// the dust that drifts around the camera, and the scene's seven default lights. The frame's draw
// list draws the tiles; the space scene's cues switch the lights and move the sun.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/kvcore/kvmesh.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "engine/kelvane/kvtexture/radial_profile.h"
#include "engine/kelvane/scene/frame_draw_list.h"

namespace engine {

inline constexpr std::uint32_t star_map_side = 360;
inline constexpr std::uint32_t star_tile_side = 36;
inline constexpr std::size_t star_tile_count = 100;
inline constexpr std::size_t dust_count = 200;
inline constexpr std::uint32_t dust_extent = 8191;  // the dust's cube, and its tile's wrap mask
inline constexpr std::size_t default_light_count = 7;

// The star map as decoded: red, green, blue bytes, one row after another.
struct StarMapPixels {
    std::span<const std::uint8_t> rgb;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

inline constexpr std::size_t sun_billboard_count = 9;

// A picture drawn on the sky at one point: a sun layer at the sun, or a lens flare that the frame
// places along the line from the sun through the screen's centre.
struct SunBillboard {
    MaterialRun material;
    Vec3 position;
    float view_depth = 0;  // a flare's depth in the view
};

struct SpaceScene {
    Slice<Star> stars;  // every tile's stars, tile after tile
    std::array<SkyTile, star_tile_count> tiles{};  // band k, tile j at 10k + j
    std::array<Star, dust_count> dust{};
    SkyTile dust_tile;
    std::array<SceneLight, default_light_count> lights{};
    std::uint8_t original_look = 0;  // the game's own look of the scene
    // 0 sunlayer1, 1 sunlayer3, 2 to 7 the flares, 8 sunlayer2.
    std::array<SunBillboard, sun_billboard_count> billboards{};
    std::array<std::array<float, 2>, sun_billboard_count> picture_sizes{};  // as loaded, in pixels
    SmoothedPictures profiles;
    std::array<std::array<float, 4>, 2> nebula_colour{};
};

// The tiles' stars from a lit pixel each. WrongSize unless the map is 360 by 360; OutOfMemory
// with nothing allocated.
Result<void> fillStarField(SpaceScene& scene, core::Allocator& allocator, const StarMapPixels& map);
// Frees the stars; the tiles point at none afterwards. Running it twice frees nothing twice.
void releaseStarField(SpaceScene& scene, core::Allocator& allocator);
// 200 dust points in the cube 0 to 8191, three draws each from `random`.
void scatterDust(SpaceScene& scene, RandomState& random);
// The sun, its fill and the ambient lights before any mission sets them.
void setDefaultLights(SpaceScene& scene);

}  // namespace engine
