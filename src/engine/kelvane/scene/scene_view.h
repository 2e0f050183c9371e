// The camera of one view being drawn and its projection onto the target. Its owner fills it
// before the frame; the drawing reads it and writes only the fields marked so.
#pragma once
#include <array>
#include <cstdint>

#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct DrawTexture;

struct ShadowSettings {
    std::uint32_t map_size = 0;
    std::array<float, 4> cascade_ends{};
    std::uint8_t cockpit_map = 0;
    std::uint8_t shadows_on = 0;  // bit 0
};

struct Plane4 {
    float a = 0, b = 0, c = 0, d = 0;
};

struct SceneView {
    Pose pose;  // a world point p is at axesᵀ · (p − position) in the camera's frame
    std::array<Plane4, 4> side_planes{};  // left, right, top, bottom; normals point out
    std::uint32_t width = 0, height = 0;
    std::array<float, 2> scale{};   // pixels per unit of x/z and y/z
    std::array<float, 2> centre{};
    std::array<float, 4> slopes{};  // least x/z, least y/z, greatest x/z, greatest y/z
    std::array<float, 4> clip_rect{};
    float near = 1;
    float depth_scale = 0;  // written by beginView
    std::uint64_t draw_budget = ~std::uint64_t{0};
    const DrawTexture* backdrop = nullptr;
    float lod_distance = 1, lod_detail = 1;
    std::array<float, 2> pick_point{};
    float pick_distance = 0;  // shrunk by pickable triangles drawn in the first pass
    ShadowSettings shadow_settings;  // written by setSceneLights
    float brightness = 1;
    std::uint8_t lights_per_pixel = 0;  // written by setSceneLights
};

// The focal factor of a view that follows the field of view (degrees, up and down).
float focalFactor(float field_of_view);
// A normal view's projection onto a `width` by `height` frame with the focal factor `focal` and
// `letterbox` of the height cut off at the top and at the bottom: the side planes, scale,
// centre, slopes and clip rectangle.
void setViewProjection(SceneView& view, std::uint32_t width, std::uint32_t height, float focal, float letterbox);

inline Vec3 toCameraFrame(const SceneView& view, Vec3 world) { return frameToLocal(view.pose, world); }

}  // namespace engine
