// What the drawing reads of a material's settings and of a node's surface, shared by the
// drawer's files.
#pragma once
#include <cstdint>

#include "engine/draw2d/canvas.h"
#include "engine/kelvane/scene/draw_items.h"

namespace engine::material_bytes {

inline constexpr std::uint32_t all_ones = 0xffffffffu;

inline std::uint8_t twoPass(const MaterialRun& m) { return m.settings.bytes[0]; }
inline std::uint8_t coordinates(const MaterialRun& m, std::uint8_t pass) { return m.settings.bytes[2 + pass]; }
inline std::uint8_t lit(const MaterialRun& m, std::uint8_t pass) { return m.settings.bytes[4 + pass]; }
inline std::uint8_t blendMode(const MaterialRun& m, std::uint8_t pass) { return m.settings.bytes[6 + pass]; }

// The surface function in force for a mesh's run: the node's own, else its texture's.
inline const SurfaceUse* meshSurface(const NodeDrawRecord& node, const MaterialRun& run) {
    if (node.surface.in_use & 1) return &node.surface;
    if (run.material.material_kind == 2 && run.material.payload) {
        const auto* texture = static_cast<const DrawTexture*>(run.material.payload);
        if (texture->surface.in_use & 1) return &texture->surface;
    }
    return nullptr;
}

inline bool seeThroughSurface(const NodeDrawRecord& node, const MaterialRun& run) {
    const SurfaceUse* surface = meshSurface(node, run);
    return surface && (surface->see_through & 1);
}

// The depth key of a kept polygon: the mean camera-frame z of its vertices (summed in fours,
// then the rest) plus its bias.
inline std::uint32_t keptKey(const PreparedMesh& mesh, std::uint32_t polygon) {
    const Polygon& shape = mesh.mesh->polygons[polygon];
    const std::uint16_t* indices = mesh.mesh->indices.items + shape.first_index;
    float lanes[4] = {0, 0, 0, 0};
    std::uint32_t k = 0;
    for (; k + 4 <= shape.vertex_count; k += 4)
        for (int lane = 0; lane < 4; ++lane) lanes[lane] += mesh.camera_positions[indices[k + lane]].z;
    float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; k < shape.vertex_count; ++k) sum += mesh.camera_positions[indices[k]].z;
    if (!(sum >= 0) || shape.vertex_count == 0) return 0;
    const float bias = polygon < mesh.mesh->depth_bias.count ? mesh.mesh->depth_bias[polygon] : 0.0f;
    return depthKey(static_cast<double>(sum / static_cast<float>(shape.vertex_count) + bias));
}

}  // namespace engine::material_bytes
