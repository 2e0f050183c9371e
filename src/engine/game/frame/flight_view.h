// The in-flight view's projection: the focal factor each kind of view takes, and the launch
// bay's own projection, whose vertical field stays the same at every window shape.
#pragma once
#include <cstdint>

#include "engine/game/camera/camera_view.h"
#include "engine/kelvane/scene/scene_view.h"

namespace engine {

inline constexpr View view_launch_bay = 32;
// The cinematic views' fixed focal factor.
inline constexpr float fixed_focal_factor = 0.8f;

// The focal factor of a view: the fixed one for the view table's scripted views, else the one the
// field of view (degrees) gives. The launch bay has its own projection (setFlightViewProjection).
float viewFocalFactor(View view, float field_of_view);

// The in-flight view's projection onto a `width` by `height` frame for the camera's view, field
// of view and letterbox share; the launch bay ignores both of the last two.
void setFlightViewProjection(SceneView& view, std::uint32_t width, std::uint32_t height, View kind,
                             float field_of_view, float letterbox);

}  // namespace engine
