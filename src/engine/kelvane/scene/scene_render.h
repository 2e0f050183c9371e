// Frame rendering: the one entry into the frame renderer. It drives the drawing operations
// through a fixed order: start the view, place the records that follow the camera, hand over the
// lights, the sun's shadows, the reflections' cube faces, the draw list's three layers, the
// caller's overlay and the end of the frame. What it allocates comes from the frame allocator.
#pragma once
#include <cstdint>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/scene/draw_items.h"
#include "engine/kelvane/scene/frame_draw_list.h"
#include "engine/kelvane/scene/scene_view.h"

namespace engine {

struct OverlayCallback {
    void* context = nullptr;
    Result<void> (*draw)(void* context) = nullptr;
    std::uint8_t present = 0;  // bit 0
};

// The 32-bit float nearest √½: the reflections' side planes lean by it.
inline constexpr float face_plane_lean = 0.70710677f;

Result<void> renderFrame(core::Allocator& frame, SceneView& view, DrawList& list, DrawingOperations& ops,
                         const OverlayCallback& overlay);

}  // namespace engine
