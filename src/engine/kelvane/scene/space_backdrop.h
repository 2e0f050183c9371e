// The space backdrop every mission draws behind the world: the nine sun billboards (three sun
// layers and six lens flares, smoothed into radial profiles unless the game's own look is asked
// for), the sky band coloured from a 256 by 256 reference picture, and the two nebula patches.
// Made once at start-up; the space scene's cues change the nebula later.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/scene/node_draw_record.h"
#include "engine/kelvane/scene/space_scene.h"

namespace engine {

struct MaterialManager;
struct TextureImage;

inline constexpr std::uint32_t sky_reference_side = 256;
inline constexpr std::size_t sky_band_vertex_count = 120;
inline constexpr float sky_radius = 5000.0f;
inline constexpr float flare_view_depth = 100.0f;

struct SkyBackdrop {
    Mesh band;
    NodeDrawRecord band_node;
    std::array<Mesh, 2> patches;  // the wide one, then the narrow one
    std::array<NodeDrawRecord, 2> patch_nodes;
    std::array<LodLevel, 3> lods{};  // the band's, then the patches'
    std::uint64_t nebula_shown = 0;
    std::array<VertexColour, sky_band_vertex_count> band_colours{};
    std::uint8_t narrow_patch = 0;  // set only for nebula 5
};

// The sun's place for the sun layers: 1000 along its direction.
Vec3 sunBillboardPosition();

// Loads the nine billboards' pictures by name (sun layers, then the flares, as `names` gives
// them: three layers and six flares) and fits their radial profiles. ImageMissing, the loader's
// errors, OutOfMemory.
Result<void> loadSunBillboards(SpaceScene& scene, MaterialManager& manager, std::span<const std::string_view, 3> layers,
                               std::span<const std::string_view, 6> flares, bool original_look);

// The sky band from the reference picture (red, green, blue rows); WrongSize unless 256 by 256.
Result<void> buildSkyBand(SkyBackdrop& sky, core::Allocator& allocator, const StarMapPixels& reference);
// A patch of the sphere 2a wide and high around the forward axis, drawn with `picture`.
Result<Mesh> buildNebulaPatch(core::Allocator& allocator, float half_angle, const TextureImage* picture);
// Both patches of `picture` and their nodes, and the scene's nebula colour; the band comes first.
Result<void> buildNebulaPatches(SkyBackdrop& sky, SpaceScene& scene, core::Allocator& allocator,
                                const TextureImage* picture);
// Frees the backdrop's meshes; twice frees nothing twice.
void releaseSkyBackdrop(SkyBackdrop& sky, core::Allocator& allocator);

}  // namespace engine
