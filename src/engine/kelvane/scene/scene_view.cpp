#include "engine/kelvane/scene/scene_view.h"

#include <cmath>
#include <numbers>

namespace engine {

namespace {

Plane4 unitPlane(float a, float b, float c) {
    const float length = std::sqrt(a * a + b * b + c * c);
    return {a / length, b / length, c / length, 0};
}

}  // namespace

float focalFactor(float field_of_view) {
    return 0.5f / std::tan(field_of_view * std::numbers::pi_v<float> / 180.0f * 0.5f);
}

void setViewProjection(SceneView& view, std::uint32_t width, std::uint32_t height, float focal, float letterbox) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The frame is a tenth of a pixel narrower than its size, so that edge pixels stay inside.
    const float pixels = (h - 0.1f) * focal;
    const float k = pixels / (w - 0.1f);
    const float side = 0.5f / k;
    const float top = (letterbox - 0.5f) / focal;
    view.width = width;
    view.height = height;
    view.slopes = {-side, top, side, -top};
    view.side_planes = {unitPlane(-1, 0, -side), unitPlane(1, 0, -side), unitPlane(0, -1, top), unitPlane(0, 1, top)};
    view.scale = {pixels, pixels};
    view.centre = {w / 2, h / 2};
    view.clip_rect = {0, letterbox * h, w, (1 - letterbox) * h};
}

}  // namespace engine
