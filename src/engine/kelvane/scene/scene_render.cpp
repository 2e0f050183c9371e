#include "engine/kelvane/scene/scene_render.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/kelvane/scene/kvshadow.h"

namespace engine {

namespace {

// The fields a reflection face rewrites, kept to be put back.
struct SavedView {
    Mat3 rotation;
    std::array<Plane4, 4> side_planes;
    std::uint32_t width, height;
    std::array<float, 2> scale, centre;
    std::array<float, 4> slopes, clip_rect;
    float near, depth_scale;
};

SavedView saveView(const SceneView& v) {
    return {v.pose.axes, v.side_planes, v.width, v.height, v.scale, v.centre, v.slopes, v.clip_rect, v.near, v.depth_scale};
}

void restoreView(SceneView& v, const SavedView& s) {
    v.pose.axes = s.rotation;
    v.side_planes = s.side_planes;
    v.width = s.width;
    v.height = s.height;
    v.scale = s.scale;
    v.centre = s.centre;
    v.slopes = s.slopes;
    v.clip_rect = s.clip_rect;
    v.near = s.near;
    v.depth_scale = s.depth_scale;
}

void faceView(SceneView& view, const Mat3& camera, std::uint8_t face, std::uint32_t size) {
    Mat3 f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) f.m[r][c] = cube_faces[face][r * 3 + c];
    view.pose.axes = composeRotations(camera, f);
    const float k = face_plane_lean;
    const float planes[4][3] = {{-k, 0, -k}, {k, 0, -k}, {0, -k, -k}, {0, k, -k}};
    for (int p = 0; p < 4; ++p) {
        view.side_planes[p].a = planes[p][0];
        view.side_planes[p].b = planes[p][1];
        view.side_planes[p].c = planes[p][2];
    }
    const float s = static_cast<float>(size);
    view.width = view.height = size;
    view.scale = {(s - 0.1f) / 2, (s - 0.1f) / 2};
    view.centre = {s / 2, s / 2};
    view.slopes = {-1, -1, 1, 1};
    view.clip_rect = {0, 0, s, s};
    view.near = 100.0f;
}

Result<void> drawReflections(core::Allocator& frame, SceneView& view, DrawList& list, DrawingOperations& ops) {
    const SavedView saved = saveView(view);
    Result<void> outcome;
    for (std::uint8_t face = 0; face < 6; ++face) {
        const auto size = ops.forwardReflectionFace(face);
        if (!size) break;
        faceView(view, saved.rotation, face, *size);
        VertexBudget budget{0, 0, view.draw_budget};
        ItemList items{&frame, {}};
        for (const DrawRef& ref : list.reflection_items) {
            outcome = collectDrawItems(frame, view, ref, {}, budget, ops, 0, items);
            if (!outcome) break;
        }
        if (!outcome) break;
        sortDrawItems(items.items.items, items.items.length);
        outcome = ops.drawItems(items.items.items, items.items.length, 0);
        if (!outcome) break;
    }
    restoreView(view, saved);
    (void)ops.forwardReflectionFace(std::nullopt);
    return outcome;
}

}  // namespace

Result<void> renderFrame(core::Allocator& frame, SceneView& view, DrawList& list, DrawingOperations& ops,
                         const OverlayCallback& overlay) {
    // 1.
    if (auto begun = ops.beginView(view); !begun) return begun;
    // 2. The records that follow the camera.
    const Mat3& camera = view.pose.axes;
    for (FollowedRecord* record : list.followed) {
        record->view_vector = rotateByColumns(camera, rotateByRows(record->orientation, record->vector));
        record->view_position = rotateByColumns(camera, record->position - view.pose.position);
    }
    // 3. The lights, last added first.
    const std::uint64_t count = list.lights.length;
    SceneLight* lights = nullptr;
    if (count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(SceneLight)) return core::Error::OutOfMemory;
        lights = static_cast<SceneLight*>(frame.allocate(count * sizeof(SceneLight), alignof(SceneLight)));
        if (!lights) return core::Error::OutOfMemory;
        std::memcpy(static_cast<void*>(lights), list.lights.items, count * sizeof(SceneLight));
        std::reverse(lights, lights + count);
    }
    if (auto set = ops.setSceneLights(lights, count); !set) return set;
    const std::span<const SceneLight> light_list(lights, count);
    // 4. The sun's shadows.
    if (ops.hasShadowBoxes() && (view.shadow_settings.shadows_on & 1) && count) {
        const SceneLight* sun = nullptr;
        for (const SceneLight& light : light_list)
            if (light.kind == SceneLightKind::directional && light.casts_shadows == 1) {
                sun = &light;
                break;
            }
        if (sun) {
            auto shadows = buildShadowFrame(frame, view, list, light_list, *sun);
            if (!shadows) return shadows.error();
            if (auto forwarded = ops.forwardShadowBoxes(**shadows); !forwarded) return forwarded;
        }
    }
    // 5. The reflections' cube.
    if (ops.hasReflectionFaces() && list.reflection_items.length)
        if (auto reflected = drawReflections(frame, view, list, ops); !reflected) return reflected;
    // 6. The layers, each collected from its last reference to its first.
    VertexBudget budget{0, 0, view.draw_budget};
    for (std::uint8_t layer = 0; layer < 3; ++layer) {
        ItemList items{&frame, {}};
        const GrowList<DrawRef>& refs = list.layers[layer];
        for (std::uint64_t i = refs.length; i-- > 0;)
            if (auto collected = collectDrawItems(frame, view, refs[i], light_list, budget, ops, layer, items); !collected)
                return collected;
        sortDrawItems(items.items.items, items.items.length);
        if (auto drawn = ops.drawItems(items.items.items, items.items.length, layer); !drawn) return drawn;
    }
    // 7. The caller's overlay.
    if (overlay.present & 1) {
        if (auto behind = ops.forwardDrawBehind(); !behind) return behind;
        if (auto drawn = overlay.draw(overlay.context); !drawn) return drawn;
    }
    // 8.
    return ops.forwardEndFrame();
}

}  // namespace engine
