// The effects' meshes made once at start-up beside the shots': the explosion domes and bubbles in
// two levels of detail, the shock-wave rings, the jump effect's flare and tunnel, the target ring
// and bracket box, the beam kinds' slots, the shield spheres, the far asteroids' field and the
// planet bangs' sizes. Every builder gives a whole result or its error with nothing allocated.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/kvcore/kvmesh.h"
#include "engine/kelvane/kvcore/random_state.h"

namespace engine {

struct TextureImage;

// ---- explosions

// A dome of `segments` around and `rings` down, angle step pi / divisor, radius 1, drawn with
// `picture`: face normals, bounds and radius computed.
struct DomeShape {
    std::uint16_t segments = 0, rings = 0;
    float divisor = 1;
};
inline constexpr std::array<DomeShape, 2> explosion_domes{{{18, 7, 16}, {54, 21, 48}}};
inline constexpr std::array<std::array<std::uint16_t, 2>, 2> explosion_bubbles{{{18, 8}, {54, 24}}};
Result<Mesh> buildDomeMesh(core::Allocator& allocator, const DomeShape& shape, const TextureImage* picture);

// A flat annulus of outer radius 1 and inner 0.1 in `segments` steps (32, or 8 in the game's own
// look), textured by its own x and y.
Result<Mesh> buildShockRing(core::Allocator& allocator, std::uint32_t segments, const TextureImage* picture);

// ---- the jump effect

// The 4 by 2 flare showing the whole picture.
Result<Mesh> buildJumpFlare(core::Allocator& allocator, const TextureImage* picture);
// Five rings of twelve widening away along -z, joined by triangles; normals and bounds are those
// before the rings' x and y are doubled.
Result<Mesh> buildJumpTunnel(core::Allocator& allocator, const TextureImage* picture);

// ---- markers

// The target ring's square of side 256 and the texture rectangles of its three nodes.
Result<Mesh> buildTargetRing(core::Allocator& allocator, const TextureImage* picture);
inline constexpr std::array<std::array<float, 4>, 3> target_ring_quarters{{
    {0, 0, 0.49609375f, 0.49609375f}, {0.5f, 0, 0.99609375f, 0.49609375f}, {0, 0.5f, 0.49609375f, 0.99609375f}}};
// The bracket box: four layers of cut-cornered frames and twelve pointing triangles, untextured.
Result<Mesh> buildBracketBox(core::Allocator& allocator);

// ---- beams

struct BeamKind {
    float half_width, half_height, length;
    std::array<float, 4> texture_rect;  // left u, top v, right u, bottom v
    std::array<float, 3> start_colour, end_colour;
    std::uint32_t life;  // world ticks
    float speed_kept;    // per tick
};
extern const std::array<BeamKind, 5> beam_kinds;
struct BeamSlot {
    std::array<Mesh, 2> meshes;
    std::array<float, 2> distances{};
    std::uint8_t count = 0;
};
// Slot 0: three crossed quads of `picture` up to 1,500,000; slots 1 to 4: two crossed quads
// running forward up to 100,000 and the upright one alone up to 500,000.
Result<void> buildBeamSlot(BeamSlot& slot, core::Allocator& allocator, std::size_t kind, const TextureImage* picture);
void releaseBeamSlot(BeamSlot& slot, core::Allocator& allocator);

// ---- shields

inline constexpr std::array<std::array<std::uint16_t, 2>, 7> shield_spheres{
    {{16, 14}, {12, 10}, {10, 8}, {8, 6}, {6, 4}, {4, 4}, {48, 40}}};
// The distances at which the six coarse spheres give way, by graphics detail 0 to 2.
std::array<float, 6> shieldDistances(std::uint32_t geometry_detail);

// ---- far asteroids and planet bangs

struct FarAsteroid {
    std::uint8_t kind = 0;  // its texture triangle
    float spin = 0;
    float grey = 0;
    Vec3 position;
    float size = 0;
};
inline constexpr std::array<std::array<std::array<float, 2>, 3>, 5> far_asteroid_corners{{
    {{{0.25f, 0}, {0, 0.5f}, {0.5f, 0.5f}}},
    {{{0.75f, 0}, {0.5f, 0.5f}, {1, 0.5f}}},
    {{{0.25f, 0.5f}, {0, 1}, {0.5f, 1}}},
    {{{0.75f, 0.5f}, {0.5f, 1}, {1, 1}}},
    {{{0.25f, 0}, {0.5f, 0.5f}, {0.75f, 0}}},
}};
// 200, 500 or 800 by graphics detail.
std::uint32_t farAsteroidCount(std::uint32_t geometry_detail);
// The field, drawn from `random` in order.
std::vector<FarAsteroid> scatterFarAsteroids(RandomState& random, std::uint32_t count);
// The one triangle every far asteroid is drawn with.
Result<Mesh> buildFarAsteroidMesh(core::Allocator& allocator, const TextureImage* picture);
// The ten planet bangs' sizes, drawn from `random` after the asteroids.
std::array<float, 10> planetBangSizes(RandomState& random);

// The gate tunnels' segments around and rings along, by graphics detail.
std::array<std::uint64_t, 2> tunnelCounts(std::uint32_t geometry_detail);

}  // namespace engine
