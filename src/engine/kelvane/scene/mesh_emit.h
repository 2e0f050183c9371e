// Model geometry emission, the vertex stage of the game's own pipeline: for one drawn node and
// one view it culls the node, picks its level of detail, turns the used vertices into the
// camera's frame and onto the screen, marks those outside the view, keeps the polygons that face
// the camera and lights every vertex. What it gives lives in the frame allocator.
#pragma once
#include <cstdint>
#include <span>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/scene/node_draw_record.h"
#include "engine/kelvane/scene/scene_light.h"
#include "engine/kelvane/scene/scene_view.h"

namespace engine {

struct VertexBudget {
    std::uint64_t vertices_used = 0;
    std::uint64_t polygons_used = 0;
    std::uint64_t limit = 0;
};

struct ScreenPoint {
    float x = 0, y = 0, depth = 0, rhw = 0;
};

namespace outcode {
inline constexpr std::uint8_t left = 1, right = 2, top = 4, bottom = 8, nearer = 0x10, cut = 0x20;
}

struct KeptPolygon {
    std::uint32_t polygon = 0;
    std::uint8_t outcode = 0;  // the union of its vertices' outcodes, with `cut` for a cut node
};

struct PreparedMesh {
    NodeDrawRecord* node = nullptr;
    const Mesh* mesh = nullptr;
    Vec3* camera_positions = nullptr;    // used vertices only
    ScreenPoint* screen = nullptr;       // used vertices inside the view only
    std::uint8_t* outcodes = nullptr;    // written on the clipping path only
    VertexColour* colours = nullptr;     // null when the node is neither lit nor given vertex light
    Vec3* camera_normals = nullptr;      // null unless lights are left to the pixels
    RecordView<Uv> extra_uvs;
    RecordView<Uv> extra_uvs2;
    KeptPolygon* kept = nullptr;  // in run order
    std::uint64_t kept_count = 0;
    std::uint32_t* run_counts = nullptr;  // one per material run
};

// Whether a polygon stays inside the mesh's arrays; emission and drawing read none that doesn't.
bool polygonFits(const Mesh& mesh, const Polygon& polygon);

// Fills `out` and answers true, or answers false when the node is not drawn (culled, past its
// last level, over budget, no polygons); OutOfMemory when the frame allocator refuses.
Result<bool> emitModelGeometry(core::Allocator& frame, const SceneView& view, NodeDrawRecord& node,
                               std::span<const SceneLight> lights, VertexBudget& budget, PreparedMesh& out);

}  // namespace engine
