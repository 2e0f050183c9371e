#include "engine/kelvane/kvmesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

template <typename T>
[[maybe_unused]] bool allocateSlice(core::Allocator& allocator, Slice<T>& slice, std::uint64_t count) {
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
}

template <typename T>
[[maybe_unused]] bool copySlice(core::Allocator& allocator, Slice<T>& to, const Slice<T>& from) {
    if (!allocateSlice(allocator, to, from.count)) return false;
    if (from.count) std::memcpy(static_cast<void*>(to.items), from.items, from.count * sizeof(T));
    return true;
}

}  // namespace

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
    if (!shared_uvs) freeSlice(allocator, mesh.uvs2);
    freeSlice(allocator, mesh.face_planes);
    freeSlice(allocator, mesh.polygon_flags);
    freeSlice(allocator, mesh.depth_bias);
    freeSlice(allocator, mesh.material_runs);
}

}  // namespace engine
