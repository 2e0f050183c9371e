// What the renderer draws for one node of a model, one built mesh or one effect: its meshes by
// level of detail, its world frame and scale, how it is lit and how it is culled. The draw list
// points at these records; geometry emission reads them and writes back the level it chose.
#pragma once
#include <cstdint>

#include "engine/kelvane/kvcore/kvcore.h"
#include "engine/kelvane/kvcore/kvmesh.h"
#include "engine/kelvane/scene/surface_use.h"

namespace engine {

struct LodLevel {
    const Mesh* mesh = nullptr;
    float max_distance = 0;  // in the view's level-of-detail units
};

// A plane in the node's camera frame; the kept side is where normal · p + distance ≥ 0.
struct CutPlane {
    Vec3 normal;
    float distance = 0;
};

namespace node_flag {
inline constexpr std::uint32_t hidden = 0x1;
inline constexpr std::uint32_t cut = 0x2;
inline constexpr std::uint32_t sort_polygons = 0x4;
inline constexpr std::uint32_t fixed_lod = 0x8;
inline constexpr std::uint32_t lit = 0x100;  // also: the node casts shadows
inline constexpr std::uint32_t sphere_uvs = 0x200;
inline constexpr std::uint32_t sphere_uvs2 = 0x400;
inline constexpr std::uint32_t two_sided = 0x800;
inline constexpr std::uint32_t no_cull = 0x1000;
inline constexpr std::uint32_t no_sphere_test = 0x2000;
inline constexpr std::uint32_t pickable = 0x8000;
inline constexpr std::uint32_t morph_positions = 0x10000;
inline constexpr std::uint32_t morph_normals = 0x20000;
inline constexpr std::uint32_t mesh_vertex_light = 0x40000;
inline constexpr std::uint32_t node_vertex_light = 0x80000;
inline constexpr std::uint32_t own_uvs = 0x200000;  // not read by the drawing
}  // namespace node_flag

// Views of arrays the node's owner keeps; the record owns none of them.
template <typename T>
using RecordView = Slice<const T>;

struct NodeDrawRecord {
    Vec3 position;
    RecordView<LodLevel> lods;  // nearest first
    std::uint64_t lod = 0;
    RecordView<Uv> extra_uvs;
    RecordView<Uv> extra_uvs2;
    RecordView<VertexColour> vertex_light;
    RecordView<RecordView<VertexColour>> lod_vertex_light;
    const CutPlane* cut_plane = nullptr;
    std::uint32_t flags = 0;
    Mat3 axes;
    float scale = 1;
    float radius = 0;
    std::uint32_t light_mask = 0;  // the lights that do not reach it; all ones: none does
    std::array<float, 3> ambient{};
    float fade = 1;
    SurfaceUse surface;
    std::uint8_t polygon_mask = 0;
    std::uint8_t casts_see_through = 0;
    std::uint8_t soft_terminator = 0;
    std::uint8_t adds_linearly = 0;
};

// The level a record draws at: its last choice, held to the last level it has.
inline std::uint64_t heldLod(const NodeDrawRecord& node) {
    return node.lod < node.lods.count ? node.lod : node.lods.count - 1;
}

}  // namespace engine
