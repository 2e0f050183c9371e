// The Mesh: the renderer's one polygon mesh record. Every model part's level of detail, every mesh
// the engine builds itself and every copy of them is one. A Mesh owns each array it points at,
// allocated through the allocator its creator was given and freed through the same one by
// deinitMesh; the record itself is a plain value its owner keeps anywhere. The builders either
// give a whole mesh or OutOfMemory with nothing left allocated.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

// An owned array; count 0 owns no memory.
template <typename T>
struct Slice {
    T* items = nullptr;
    std::uint64_t count = 0;

    T& operator[](std::uint64_t i) const { return items[i]; }
    T* begin() const { return items; }
    T* end() const { return items + count; }
    bool present() const { return count != 0; }
};

// Makes `slice` own `count` zeroed elements (none for 0); false when they can't be had.
template <typename T>
bool allocateSlice(core::Allocator& allocator, Slice<T>& slice, std::uint64_t count) {
    slice = {};
    if (count == 0) return true;
    slice.items = core::allocateArray<T>(allocator, count);
    if (!slice.items) return false;
    slice.count = count;
    return true;
}

template <typename T>
void freeSlice(core::Allocator& allocator, Slice<T>& slice) {
    core::releaseArray(allocator, slice.items, slice.count);
    slice = {};
}

struct Polygon {
    std::uint32_t first_index = 0;  // where its vertex numbers start in `indices`
    std::uint16_t kind = 0;         // 0, 1 fan; 2, 3 strip (3 the other winding); 5 lines
    std::uint16_t continues = 0;    // non-zero: the next polygon carries on this fan or strip
    std::uint16_t vertex_count = 0;
};

// The polygon faces a point e of the model's frame when normal · e ≥ distance.
struct FacePlane {
    Vec3 normal;
    float distance = 0;
};

struct VertexColour {
    float red = 0, green = 0, blue = 0, alpha = 0;
};

struct Uv {
    float u = 0, v = 0;
};

// A material: an 8-byte payload (a Texture when material_kind is 2) and its kind.
struct MaterialRef {
    const void* payload = nullptr;
    std::uint8_t material_kind = 0;
    bool operator==(const MaterialRef&) const = default;
};

// The drawing operations' 16 bytes of render settings; builders copy them as one value.
struct MaterialSettings {
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const MaterialSettings&) const = default;
};

struct MaterialRun {
    MaterialRef material;
    MaterialRef material2;
    std::uint32_t polygon_count = 0;
    MaterialSettings settings;
    std::uint8_t hologram = 0;
};

struct Mesh {
    Vec3 bounds_min;
    Vec3 bounds_max;
    Slice<Vec3> positions;
    Slice<Vec3> normals;               // as many as positions
    Slice<Vec3> morph_positions;       // optional: where a fading level of detail blends to
    Slice<Vec3> morph_normals;         // optional
    Slice<VertexColour> vertex_colours;  // optional
    Slice<Polygon> polygons;
    Slice<std::uint16_t> indices;
    Slice<Uv> uvs;                     // optional, one per index entry
    Slice<Uv> uvs2;                    // optional; may be the very memory of uvs
    Slice<FacePlane> face_planes;      // one per polygon
    Slice<std::uint32_t> polygon_flags;  // optional: bit 0 hidden, bit 1 two-sided
    Slice<float> depth_bias;           // one per polygon
    Slice<MaterialRun> material_runs;  // their polygon counts partition the polygons in order
    float radius = 0;                  // largest distance of a vertex from the model origin
};

struct MeshCounts {
    std::uint64_t polygon_count = 0;
    std::uint64_t vertex_count = 0;
    std::uint64_t index_count = 0;
    std::uint64_t material_run_count = 0;
};

// A mesh with its required arrays zeroed and every optional one absent.
Result<Mesh> initMesh(core::Allocator& allocator, const MeshCounts& counts);
// Frees every array the mesh owns (a uvs2 shared with uvs once); the record is left as it is.
void deinitMesh(Mesh& mesh, core::Allocator& allocator);
// A deep copy; with `ensure_polygon_flags` a source without flags gets one zero word per polygon.
Result<Mesh> cloneMesh(const Mesh& source, core::Allocator& allocator, bool ensure_polygon_flags);
// A mesh of quads (four vertex numbers each) in one material run of the given material
// (kind 2); `uvs`, when not empty, holds four pairs per quad. Normals and planes stay zero.
Result<Mesh> buildMeshFromArrays(core::Allocator& allocator, std::span<const Vec3> positions,
                                 std::span<const std::array<std::uint16_t, 4>> quads,
                                 std::span<const std::array<Uv, 4>> uvs, const MaterialSettings& settings,
                                 const void* material);
// Fills each polygon's plane from its first three vertices; polygons of fewer are left alone.
void computeFaceNormals(Mesh& mesh);
// The least and greatest coordinates of the vertices and the radius: the greatest distance of a
// vertex from the origin. A mesh without vertices is left as it is.
void computeMeshBounds(Mesh& mesh);

// An arc's strands: each entry a mesh and the entry's own points.
struct StrandEntry {
    Mesh mesh;
    Slice<Vec3> points;
};
struct StrandList {
    Slice<StrandEntry> entries;
};
// Frees the list's meshes, points, entries and the holder, and nulls the owner's pointer; a null
// holder is left alone.
void freeMeshList(core::Allocator& allocator, StrandList*& holder);

// A mesh the draw list built for an effect; the draw list's operations complete the record.
struct BuiltMesh {
    Mesh mesh;
};

// A tractor beam's meshes as the frame keeps them from frame to frame; any part may be absent.
struct TractorBeamRecord {
    Slice<Vec3> points;
    Slice<Vec3> widths;
};
struct TractorBeamMeshes {
    std::array<BuiltMesh*, 2> ends{};
    TractorBeamRecord* beam = nullptr;
};
void freeTractorBeamMeshes(core::Allocator& allocator, TractorBeamMeshes*& holder);

// A linked beam's four end meshes; any of them may be absent.
struct LinkedBeamMeshes {
    std::array<BuiltMesh*, 4> ends{};
};
void freeLinkedBeamMeshes(core::Allocator& allocator, LinkedBeamMeshes*& holder);

}  // namespace engine
