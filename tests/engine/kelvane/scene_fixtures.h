// Small meshes, nodes and allocators the scene pipeline's tests share.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/kelvane/kvcore/kvmesh.h"
#include "engine/kelvane/scene/node_draw_record.h"
#include "engine/kelvane/scene/scene_view.h"
#include "support/counting_allocator.h"

namespace scene_test {

// Remembers the byte size of every request it is given, and refuses the n-th (from 0).
class SizingAllocator final : public core::Allocator {
public:
    std::vector<std::size_t> sizes;
    std::int64_t fail_at = -1;
    void* allocate(std::size_t size, std::size_t align) override {
        sizes.push_back(size);
        if (static_cast<std::int64_t>(sizes.size()) - 1 == fail_at) return nullptr;
        return inner.allocate(size, align);
    }
    void release(void* block, std::size_t size, std::size_t align) override { inner.release(block, size, align); }
    test_support::CountingAllocator inner;
};

// A mesh of quads of the given corners in one run with the given settings.
inline engine::Mesh quadMesh(core::Allocator& allocator, const std::vector<engine::Vec3>& positions,
                             const std::vector<std::array<std::uint16_t, 4>>& quads, engine::MaterialSettings settings = {},
                             const void* material = nullptr) {
    auto mesh = engine::buildMeshFromArrays(allocator, positions, quads, {}, settings, material);
    return *mesh;
}

// A mesh of triangles (fans of three) in one run; planes and normals zero, so every polygon
// faces the eye.
inline engine::Mesh triangleMesh(core::Allocator& allocator, const std::vector<engine::Vec3>& positions,
                                 const std::vector<std::array<std::uint16_t, 3>>& triangles,
                                 engine::MaterialSettings settings = {}) {
    engine::MeshCounts counts{triangles.size(), positions.size(), triangles.size() * 3, 1};
    engine::Mesh mesh = *engine::initMesh(allocator, counts);
    for (std::size_t v = 0; v < positions.size(); ++v) mesh.positions[v] = positions[v];
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        mesh.polygons[t] = {static_cast<std::uint32_t>(t * 3), 0, 0, 3};
        for (int k = 0; k < 3; ++k) mesh.indices[t * 3 + k] = triangles[t][k];
    }
    mesh.material_runs[0].polygon_count = static_cast<std::uint32_t>(triangles.size());
    mesh.material_runs[0].settings = settings;
    engine::Vec3 low = positions[0], high = positions[0];
    for (const engine::Vec3& p : positions) {
        low = engine::vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = engine::vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    mesh.bounds_min = low;
    mesh.bounds_max = high;
    return mesh;
}

// A 640 by 480 view from the origin looking along +z, 90 degrees across, near plane at 1.
inline engine::SceneView plainView() {
    engine::SceneView view;
    view.width = 640;
    view.height = 480;
    view.scale = {320, 320};
    view.centre = {320, 240};
    view.slopes = {-1, -0.75f, 1, 0.75f};
    view.clip_rect = {0, 0, 640, 480};
    view.near = 1;
    view.depth_scale = 0.99999f;
    const float s = 0.70710677f;
    view.side_planes[0] = {-s, 0, -s, 0};
    view.side_planes[1] = {s, 0, -s, 0};
    view.side_planes[2] = {0, -0.8f, -0.6f, 0};
    view.side_planes[3] = {0, 0.8f, -0.6f, 0};
    return view;
}

// Material settings from their meaningful bytes.
inline engine::MaterialSettings settingsOf(std::uint8_t two_pass, std::uint8_t coordinates, std::uint8_t lit,
                                           std::uint8_t blend0, std::uint8_t blend1 = 0) {
    engine::MaterialSettings settings;
    settings.bytes[0] = two_pass;
    settings.bytes[2] = settings.bytes[3] = coordinates;
    settings.bytes[4] = settings.bytes[5] = lit;
    settings.bytes[6] = blend0;
    settings.bytes[7] = blend1;
    return settings;
}

}  // namespace scene_test
