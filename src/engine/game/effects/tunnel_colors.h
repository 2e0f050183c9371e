// The warp effects' records (tunnel slots, the warp projector and the ring tube every tunnel
// and the projector draw) and the tube's colouring: a colour per coarse ring, blended across the
// fine grid into one colour per vertex.
#pragma once
#include <array>
#include <cstdint>

#include "core/allocator.h"
#include "engine/game/effects/emitters.h"
#include "engine/kelvane/kvcore/kvmesh.h"

namespace engine {

enum class TunnelKind : std::int32_t { warp = 0, proto_gate = 1, advanced_gate = 2 };

// A mesh drawn as a node of its own.
struct EffectMesh {
    Mesh mesh;
    std::uint32_t shading = 0;
    Pose placement;
    float scale = 1;
    float radius = 0;
    std::uint32_t value = 255;
    std::array<VertexColour, 16> colours{};
};

// The ring tube: `rings` + 1 coarse rings of `segments` vertices, each coarse cell cut into
// detail × detail fine cells.
struct TunnelTube {
    EffectMesh effect;
    std::uint64_t segments = 0;
    std::uint64_t rings = 0;
    std::uint64_t detail = 1;
    Slice<VertexColour> grid_colors;    // (rings + 1) × segments + 1; entry 0 the hub's
    Slice<VertexColour> vertex_colors;  // E × (R + 1) + 1 with E = segments × detail, R = rings × detail
    Slice<float> ring_radius;
    Slice<float> ring_depth;
};

struct WarpProjector {
    std::array<EffectMesh, 6> stars;
    std::array<TimedEmitter, 6> emitters{};
    TunnelTube tube;
    std::uint8_t stars_shown = 0;  // bit j: star glow j is drawn
    std::uint8_t tube_shown = 0;   // bit 0
};

struct Tunnel;
struct WarpEffects {
    core::Allocator* allocator = &core::heapAllocator();
    void* release_list = nullptr;
    const void* tube_texture = nullptr;
    const void* flash_texture = nullptr;
    const void* star_texture = nullptr;
    std::uint64_t segments = 16;
    std::uint64_t rings = 12;
    std::array<Tunnel*, 32> tunnels{};
    void* ride = nullptr;
    WarpProjector* projector = nullptr;
    std::int32_t arrival_spread = -2;
    std::int32_t ride_tick = 0;
    std::uint8_t coarse_tubes = 0;
    std::uint8_t ride_every_tick = 0;
    std::uint8_t departure_busy = 0;
    std::uint8_t player_in_ride = 0;
    std::uint8_t split_possible = 1;
};

// The colour of coarse ring u of `rings` for a tunnel kind.
VertexColour tunnelRingColour(std::uint64_t u, std::uint64_t rings, TunnelKind kind);
// Fills the tube's grid colours ring by ring, then its vertex colours from the grid.
void tunnelColors(TunnelTube& tube, TunnelKind kind);
// Each vertex's colour from the grid: the bilinear mix of the four coarse vertices about it.
void refreshTubeVertexColours(TunnelTube& tube);

}  // namespace engine
