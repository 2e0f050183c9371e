#include "engine/game/frame/flight_view.h"

#include "engine/game/camera/camera_update.h"

namespace engine {

namespace {

// The launch bay's top and bottom planes and their slopes: a vertical field of about 94 degrees.
constexpr float bay_plane_y = 0.6825786f;
constexpr float bay_plane_z = -0.73081225f;
constexpr float bay_slope = 1.0706638f;
constexpr float bay_focal = 0.467f;

}  // namespace

float viewFocalFactor(View view, float field_of_view) {
    if (view < 44 && scriptedView(view)) return fixed_focal_factor;
    return focalFactor(field_of_view);
}

void setFlightViewProjection(SceneView& view, std::uint32_t width, std::uint32_t height, View kind,
                             float field_of_view, float letterbox) {
    if (kind != view_launch_bay) {
        setViewProjection(view, width, height, viewFocalFactor(kind, field_of_view), letterbox);
        return;
    }
    // Across, the bay follows the window like any view; up and down its planes are fixed, and the
    // whole frame is drawn.
    setViewProjection(view, width, height, bay_focal, 0);
    view.side_planes[2] = {0, -bay_plane_y, bay_plane_z, 0};
    view.side_planes[3] = {0, bay_plane_y, bay_plane_z, 0};
    view.slopes[1] = -bay_slope;
    view.slopes[3] = bay_slope;
}

}  // namespace engine
