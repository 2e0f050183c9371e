// The sun's shadows: where each of the four cascade maps and the cockpit's map lies (its Box, which
// turns camera-frame points into map coordinates), and the casters' triangles with the maps each
// reaches. Everything is built in the frame allocator and handed to the presenter for the frame.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/scene/frame_draw_list.h"
#include "engine/kelvane/scene/grow_list.h"
#include "engine/kelvane/scene/scene_view.h"

namespace engine {

struct LightFrame {
    Vec3 right, up, forward;                     // world
    Vec3 view_right, view_up, view_forward;      // camera frame
};

struct Box {
    float rows[3][4] = {};  // across, up (−1..1) and depth from the sun's side (0..1) of (p, 1)
    float far = 0;
    float texel = 0;
    float radius = 0;
};

struct Corner {
    float x = 0, y = 0, z = 0;
    float strength = 0;
};

namespace shadow_map {
inline constexpr std::uint8_t cascades = 0x0f;
inline constexpr std::uint8_t cockpit = 0x10;
}  // namespace shadow_map

struct CasterRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint8_t maps = 0;
};

struct ShadowFrame {
    const Corner* corners = nullptr;
    std::uint64_t corner_count = 0;
    const std::uint32_t* indices = nullptr;
    std::uint64_t index_count = 0;
    const CasterRange* ranges = nullptr;
    std::uint64_t range_count = 0;
    std::array<Box, 4> cascades{};
    Box cockpit;
    std::uint8_t has_cockpit = 0;
};

struct CasterBuilder {
    SceneView view;
    core::Allocator* frame = nullptr;
    std::span<const SceneLight> lights;
    GrowList<Corner> corners;
    GrowList<std::uint32_t> indices;
    GrowList<CasterRange> ranges;
    std::array<Box, 4> cascades{};
    Box cockpit;
    std::uint8_t has_cockpit = 0;
};

// A zero direction counts as a tiny one along z.
LightFrame sunFrame(const SceneView& view, Vec3 toward_sun);
// The four cascade boxes and, when the view asks for one, the cockpit's box over layer 2's nodes.
void fitShadowBoxes(CasterBuilder& builder, const LightFrame& sun, const DrawList& list);
Result<void> addCaster(CasterBuilder& builder, const NodeDrawRecord& node, std::uint8_t maps);
Result<void> appendRange(GrowList<CasterRange>& ranges, core::Allocator& allocator, const CasterRange& range);
// The whole frame's shadows for the sun: boxes, then the casters of layer 1, the shadow-caster
// list and layer 2, as one record in the frame allocator.
Result<ShadowFrame*> buildShadowFrame(core::Allocator& frame, const SceneView& view, const DrawList& list,
                                      std::span<const SceneLight> lights, const SceneLight& sun);

}  // namespace engine
