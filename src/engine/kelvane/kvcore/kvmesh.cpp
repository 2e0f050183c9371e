#include "engine/kelvane/kvcore/kvmesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

template <typename T>
bool copySlice(core::Allocator& allocator, Slice<T>& to, const Slice<T>& from) {
    if (!allocateSlice(allocator, to, from.count)) return false;
    if (from.count) std::memcpy(static_cast<void*>(to.items), from.items, from.count * sizeof(T));
    return true;
}

}  // namespace

Result<Mesh> initMesh(core::Allocator& allocator, const MeshCounts& counts) {
    Mesh mesh;
    // In the order they are made; on a failure the ones made are freed in reverse.
    const bool made = allocateSlice(allocator, mesh.positions, counts.vertex_count) &&
                      allocateSlice(allocator, mesh.normals, counts.vertex_count) &&
                      allocateSlice(allocator, mesh.polygons, counts.polygon_count) &&
                      allocateSlice(allocator, mesh.indices, counts.index_count) &&
                      allocateSlice(allocator, mesh.face_planes, counts.polygon_count) &&
                      allocateSlice(allocator, mesh.depth_bias, counts.polygon_count) &&
                      allocateSlice(allocator, mesh.material_runs, counts.material_run_count);
    if (made) return mesh;
    freeSlice(allocator, mesh.material_runs);
    freeSlice(allocator, mesh.depth_bias);
    freeSlice(allocator, mesh.face_planes);
    freeSlice(allocator, mesh.indices);
    freeSlice(allocator, mesh.polygons);
    freeSlice(allocator, mesh.normals);
    freeSlice(allocator, mesh.positions);
    return core::Error::OutOfMemory;
}

void deinitMesh(Mesh& mesh, core::Allocator& allocator) {
    const bool shared_uvs = mesh.uvs.present() && mesh.uvs2.items == mesh.uvs.items;
    freeSlice(allocator, mesh.positions);
    freeSlice(allocator, mesh.normals);
    freeSlice(allocator, mesh.morph_positions);
    freeSlice(allocator, mesh.morph_normals);
    freeSlice(allocator, mesh.vertex_colours);
    freeSlice(allocator, mesh.polygons);
    freeSlice(allocator, mesh.indices);
    freeSlice(allocator, mesh.uvs);
    if (shared_uvs)
        mesh.uvs2 = {};
    else
        freeSlice(allocator, mesh.uvs2);
    freeSlice(allocator, mesh.face_planes);
    freeSlice(allocator, mesh.polygon_flags);
    freeSlice(allocator, mesh.depth_bias);
    freeSlice(allocator, mesh.material_runs);
}

Result<Mesh> cloneMesh(const Mesh& source, core::Allocator& allocator, bool ensure_polygon_flags) {
    Mesh copy;
    copy.bounds_min = source.bounds_min;
    copy.bounds_max = source.bounds_max;
    copy.radius = source.radius;
    const bool shared_uvs = source.uvs.present() && source.uvs2.items == source.uvs.items;
    bool made = copySlice(allocator, copy.positions, source.positions) &&
                copySlice(allocator, copy.normals, source.normals) &&
                copySlice(allocator, copy.morph_positions, source.morph_positions) &&
                copySlice(allocator, copy.morph_normals, source.morph_normals) &&
                copySlice(allocator, copy.vertex_colours, source.vertex_colours) &&
                copySlice(allocator, copy.polygons, source.polygons) &&
                copySlice(allocator, copy.indices, source.indices) && copySlice(allocator, copy.uvs, source.uvs);
    if (made) {
        if (shared_uvs)
            copy.uvs2 = copy.uvs;
        else
            made = copySlice(allocator, copy.uvs2, source.uvs2);
    }
    made = made && copySlice(allocator, copy.face_planes, source.face_planes);
    if (made) {
        if (!source.polygon_flags.present() && ensure_polygon_flags)
            made = allocateSlice(allocator, copy.polygon_flags, source.polygons.count);
        else
            made = copySlice(allocator, copy.polygon_flags, source.polygon_flags);
    }
    made = made && copySlice(allocator, copy.depth_bias, source.depth_bias) &&
           copySlice(allocator, copy.material_runs, source.material_runs);
    if (made) return copy;
    deinitMesh(copy, allocator);
    return core::Error::OutOfMemory;
}

Result<Mesh> buildMeshFromArrays(core::Allocator& allocator, std::span<const Vec3> positions,
                                 std::span<const std::array<std::uint16_t, 4>> quads,
                                 std::span<const std::array<Uv, 4>> uvs, const MaterialSettings& settings,
                                 const void* material) {
    const std::uint64_t quad_count = quads.size();
    OBR_TRY(Mesh mesh, initMesh(allocator, {quad_count, positions.size(), 4 * quad_count, 1}));
    std::copy(positions.begin(), positions.end(), mesh.positions.items);
    for (std::uint64_t i = 0; i < quad_count; ++i) {
        mesh.polygons[i] = {static_cast<std::uint32_t>(4 * i), 0, 0, 4};
        std::copy(quads[i].begin(), quads[i].end(), mesh.indices.items + 4 * i);
    }
    if (!uvs.empty()) {
        if (!allocateSlice(allocator, mesh.uvs, 4 * quad_count)) {
            deinitMesh(mesh, allocator);
            return core::Error::OutOfMemory;
        }
        for (std::uint64_t i = 0; i < quad_count && i < uvs.size(); ++i)
            std::copy(uvs[i].begin(), uvs[i].end(), mesh.uvs.items + 4 * i);
    }
    mesh.material_runs[0] = {{material, 2}, {}, static_cast<std::uint32_t>(quad_count), settings, 0};
    computeMeshBounds(mesh);
    return mesh;
}

void computeMeshBounds(Mesh& mesh) {
    if (!mesh.positions.present()) return;
    Vec3 low = mesh.positions[0], high = mesh.positions[0];
    float largest = 0;
    for (const Vec3& p : mesh.positions) {
        low = vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        largest = std::max(largest, dot(p, p));
    }
    mesh.bounds_min = low;
    mesh.bounds_max = high;
    mesh.radius = std::sqrt(largest);
}

void computeFaceNormals(Mesh& mesh) {
    for (std::uint64_t i = 0; i < mesh.polygons.count; ++i) {
        const Polygon& polygon = mesh.polygons[i];
        if (polygon.vertex_count < 3) continue;
        const Vec3 a = mesh.positions[mesh.indices[polygon.first_index]];
        const Vec3 b = mesh.positions[mesh.indices[polygon.first_index + 1]];
        const Vec3 c = mesh.positions[mesh.indices[polygon.first_index + 2]];
        Vec3 n = polygon.kind == 3 ? cross(c - a, b - a) : cross(b - a, c - a);
        const float length_squared = dot(n, n);
        // A degenerate polygon keeps a normal of practically no length rather than none.
        if (length_squared != 0) {
            const float length = std::sqrt(length_squared);
            n = vec3(n.x / length, n.y / length, n.z / length);
        } else {
            n = vec3(0, 0, 0x1p-120f);
        }
        mesh.face_planes[i] = {n, dot(n, a)};
    }
}

void freeMeshList(core::Allocator& allocator, StrandList*& holder) {
    if (!holder) return;
    for (StrandEntry& entry : holder->entries) {
        deinitMesh(entry.mesh, allocator);
        freeSlice(allocator, entry.points);
    }
    freeSlice(allocator, holder->entries);
    core::releaseArray(allocator, holder, 1);
    holder = nullptr;
}

namespace {

void freeBuiltMesh(core::Allocator& allocator, BuiltMesh*& built) {
    if (!built) return;
    deinitMesh(built->mesh, allocator);
    core::releaseArray(allocator, built, 1);
    built = nullptr;
}

}  // namespace

void freeTractorBeamMeshes(core::Allocator& allocator, TractorBeamMeshes*& holder) {
    if (!holder) return;
    for (BuiltMesh*& end : holder->ends) freeBuiltMesh(allocator, end);
    if (TractorBeamRecord* beam = holder->beam) {
        freeSlice(allocator, beam->points);
        freeSlice(allocator, beam->widths);
        core::releaseArray(allocator, beam, 1);
    }
    core::releaseArray(allocator, holder, 1);
    holder = nullptr;
}

void freeLinkedBeamMeshes(core::Allocator& allocator, LinkedBeamMeshes*& holder) {
    if (!holder) return;
    for (BuiltMesh*& end : holder->ends) freeBuiltMesh(allocator, end);
    core::releaseArray(allocator, holder, 1);
    holder = nullptr;
}

}  // namespace engine
