#include "engine/kelvane/drawer/scene_drawer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/draw2d/screen_space.h"
#include "engine/kelvane/drawer/material_bytes.h"
#include "engine/kelvane/scene/kvshadow.h"

namespace engine {

using namespace material_bytes;

namespace {

struct Blend {
    std::uint32_t source, destination;
    bool on;
};
// Direct3D 7's factor pairs by blend mode: 2 one, 5 source alpha, 6 one minus source alpha.
constexpr Blend blend_modes[5] = {{0, 0, false}, {2, 2, true}, {2, 6, true}, {5, 6, true}, {5, 2, true}};

void defaultObject(DrawState& state) {
    std::fill(std::begin(state.leading), std::end(state.leading), 0.0f);
    state.leading[4] = state.leading[8] = state.leading[12] = 1.0f;
}

std::uint32_t packed(const VertexColour& c) { return packColor({c.red, c.green, c.blue, c.alpha}); }

}  // namespace

SceneDrawer::~SceneDrawer() = default;

DrawState SceneDrawer::materialState(const MaterialRun& material, std::uint8_t pass, std::uint8_t layer) const {
    DrawState state;
    defaultObject(state);
    const MaterialRef& ref = pass ? material.material2 : material.material;
    if (coordinates(material, pass) != 0 && ref.material_kind != 0) {
        state.texture = ref.material_kind == 2 ? static_cast<const DrawTexture*>(ref.payload)
                                               : builtin_textures[reinterpret_cast<std::uintptr_t>(ref.payload) & 7];
    }
    const Blend& blend = blend_modes[std::min<std::uint8_t>(blendMode(material, pass), 4)];
    state.blended = blend.on;
    state.source_blend = blend.source;
    state.destination_blend = blend.destination;
    state.receives = layer;
    if (layer == 1) {
        state.depth_test = 1;
        state.depth_write = (material.hologram || !blend.on) ? 1 : 0;
    }
    state.hologram = material.hologram;
    return state;
}

void SceneDrawer::objectState(DrawState& state, const NodeDrawRecord& node) const {
    state.surface = node.surface;
    state.adds_linearly = node.adds_linearly;
    const Vec3 position = toCameraFrame(*view_, node.position);
    const Mat3 axes = composeRotations(transpose(view_->pose.axes), node.axes);
    state.leading[0] = position.x;
    state.leading[1] = position.y;
    state.leading[2] = position.z;
    state.leading[3] = 0;
    for (int axis = 0; axis < 3; ++axis) {
        Vec3 a = axes.column(axis);
        if (node.scale != 1) a = a * node.scale;
        state.leading[4 + 4 * axis] = a.x;
        state.leading[5 + 4 * axis] = a.y;
        state.leading[6 + 4 * axis] = a.z;
        state.leading[7 + 4 * axis] = 0;
    }
}

DrawState SceneDrawer::polygonState(const PreparedMesh& mesh, const MaterialRun& material, std::uint8_t pass,
                                    std::uint8_t layer) const {
    DrawState state = materialState(material, pass, layer);
    if (blendMode(material, 0) == 0) {
        const SurfaceUse* surface = meshSurface(*mesh.node, material);
        if (surface && (surface->see_through & 1)) {
            state.blended = true;
            state.source_blend = 5;
            state.destination_blend = 6;
            state.see_through = 1;
            state.depth_test = layer == 1 ? 1 : 0;
            state.depth_write = layer == 1 && (surface->depth_write & 1) ? 1 : 0;
        }
    }
    objectState(state, *mesh.node);
    return state;
}

ScreenVertex SceneDrawer::batchedCorner(const PreparedMesh& mesh, const MaterialRun& material, std::uint8_t pass,
                                        std::uint32_t k) const {
    const Mesh& shape = *mesh.mesh;
    const std::uint16_t v = shape.indices[k];
    ScreenVertex out;
    const ScreenPoint& screen = mesh.screen[v];
    out.x = screen.x;
    out.y = screen.y;
    out.depth = screen.depth;
    out.one_over_distance = screen.rhw;
    out.color = lit(material, pass) ? (mesh.colours ? packed(mesh.colours[v]) : 0u) : all_ones;
    if (coordinates(material, pass) == 1) {
        const Slice<Uv>& uvs = pass && shape.uvs2.count ? shape.uvs2 : shape.uvs;
        if (k < uvs.count) {
            out.u = uvs[k].u;
            out.v = uvs[k].v;
        }
    } else {
        const RecordView<Uv>& uvs = pass ? mesh.extra_uvs2 : mesh.extra_uvs;
        if (v < uvs.count) {
            out.u = uvs[v].u;
            out.v = uvs[v].v;
        }
    }
    const Vec3& c = mesh.camera_positions[v];
    out.view[0] = c.x;
    out.view[1] = c.y;
    out.view[2] = c.z;
    if (mesh.camera_normals) {
        const Vec3& n = mesh.camera_normals[v];
        out.normal[0] = n.x;
        out.normal[1] = n.y;
        out.normal[2] = n.z;
        out.light_mask = lit(material, pass) == 1 ? mesh.node->light_mask : all_ones;
    } else {
        out.light_mask = all_ones;
    }
    return out;
}

// ---- views, lights and the presenter's own operations

Result<void> SceneDrawer::beginView(SceneView& view) {
    view_ = &view;
    view.depth_scale = std::sqrt(view.near) * 0.99999f;
    presenter_.setBrightness(view.brightness);
    if (auto begun = presenter_.beginFrame(); !begun) return begun;
    if (!view.backdrop || view.backdrop->levels.empty()) return {};
    const float w = static_cast<float>(view.backdrop->levels[0].width);
    const float h = static_cast<float>(view.backdrop->levels[0].height);
    if (!(h > 0)) return {};
    const float top = view.clip_rect[1], bottom = view.clip_rect[3];
    const float c = (view.clip_rect[0] + view.clip_rect[2]) / 2;
    const float hw = w * (bottom - top) / h / 2;
    const float corners[4][4] = {{c - hw, top, 0, 0}, {c + hw, top, 1, 0}, {c + hw, bottom, 1, 1}, {c - hw, bottom, 0, 1}};
    ScreenVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        vertices[i].x = corners[i][0];
        vertices[i].y = corners[i][1];
        vertices[i].u = corners[i][2];
        vertices[i].v = corners[i][3];
        vertices[i].depth = 0.5f;
        vertices[i].one_over_distance = 1.0f;
        vertices[i].color = all_ones;
        vertices[i].light_mask = all_ones;
    }
    DrawState state;
    defaultObject(state);
    state.texture = view.backdrop;
    state.clamps = 1;
    return presenter_.drawIndexedPrimitives(state, primitive_fan, vertices, {});
}

Result<void> SceneDrawer::setSceneLights(SceneLight* lights, std::uint64_t count) {
    struct Keyed {
        std::uint64_t light;
        float key;
    };
    std::vector<Keyed> keys;
    for (std::uint64_t i = 0; i < count; ++i) {
        lights[i].per_pixel = 0;
        if (lights[i].kind == SceneLightKind::ambient) continue;
        float key = -1;
        if (lights[i].kind == SceneLightKind::point) {
            const Vec3 place = toCameraFrame(*view_, lights[i].position);
            key = dot(place, place);
        }
        keys.push_back({i, key});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    lights_.clear();
    for (const Keyed& keyed : keys) {
        const SceneLight& scene = lights[keyed.light];
        Light light;
        light.mask = scene.mask;
        light.casts_shadows = scene.casts_shadows;
        light.inclusive = scene.inclusive;
        if (scene.kind == SceneLightKind::point) {
            const Vec3 place = toCameraFrame(*view_, scene.position);
            light.kind = LightKind::point;
            const float data[8] = {place.x, place.y, place.z, scene.reach * scene.intensity,
                                   scene.colour[0], scene.colour[1], scene.colour[2], scene.intensity};
            std::copy(std::begin(data), std::end(data), light.data);
        } else {
            Vec3 d = rotateByColumns(view_->pose.axes, scene.direction);
            const float length = std::sqrt(dot(d, d));
            d = length > 0 ? d * (1.0f / length) : vec3(0, 0, 7.523164e-37f);
            d = d * scene.intensity;
            light.kind = LightKind::directional;
            const float data[6] = {d.x, d.y, d.z, scene.colour[0], scene.colour[1], scene.colour[2]};
            std::copy(std::begin(data), std::end(data), light.data);
        }
        lights_.push_back(light);
    }
    const std::uint64_t taken = presenter_.setLights(lights_, *view_);
    if (taken > 0 && !lights_.empty()) {
        const std::uint64_t marked = std::min<std::uint64_t>(taken, keys.size());
        for (std::uint64_t i = 0; i < marked; ++i) lights[keys[i].light].per_pixel = 1;
        view_->lights_per_pixel = 1;
        const auto settings = presenter_.shadowSettings();
        view_->shadow_settings = settings ? *settings : ShadowSettings{};
        if (settings) view_->shadow_settings.shadows_on = 1;
    } else {
        view_->lights_per_pixel = 0;
        view_->shadow_settings = {};
    }
    return {};
}

Result<void> SceneDrawer::forwardShadowBoxes(const ShadowFrame& shadows) {
    presenter_.setShadowBoxes(shadows);
    return {};
}

Result<void> SceneDrawer::forwardDrawBehind() { return presenter_.drawBehind(); }

Result<void> SceneDrawer::forwardEndFrame() { return presenter_.presentFrame(); }

std::optional<std::uint32_t> SceneDrawer::forwardReflectionFace(std::optional<std::uint8_t> face) {
    if (!presenter_.hasReflectionFaces()) return std::nullopt;
    return presenter_.beginReflectionFace(face);
}

// ---- sprites and stars

Result<void> SceneDrawer::queueIndexedItems(const IndexedList& list, std::uint8_t layer, ItemList& items) {
    const auto& sprites = *static_cast<const SpriteList*>(list.source);
    if (blendMode(sprites.material, 0) != 0) {
        for (std::uint64_t i = 0; i < list.count; ++i) {
            const ProjectedSprite& projected = list.sprites[i];
            const Sprite& sprite = sprites.sprites[projected.sprite];
            DrawItem item;
            item.source = sprite.picture ? sprite.picture : &sprites.material;
            item.list = &list;
            item.index = static_cast<std::uint32_t>(i);
            item.kind = ItemKind::sprite;
            item.key = depthKey(static_cast<double>(projected.z + sprite.depth_bias));
            if (auto added = appendDrawItem(items, item); !added) return added;
        }
        return {};
    }
    for (std::uint64_t i = 0; i < list.count; ++i)
        if (auto drawn = drawSprite(list, i, sprites.material, 0, layer); !drawn) return drawn;
    return {};
}

Result<void> SceneDrawer::queueItem(const IndexedList& list, std::uint8_t layer, ItemList& items) {
    const auto& tile = *static_cast<const SkyTile*>(list.source);
    if (blendMode(tile.material, 0) != 0) {
        DrawItem item;
        item.source = &tile.material;
        item.list = &list;
        item.kind = ItemKind::streaks;
        item.key = 0;  // behind every other see-through item: drawn last
        return appendDrawItem(items, item);
    }
    return drawStreaks(list, tile.material, 0, layer);
}

Result<void> SceneDrawer::drawSprite(const IndexedList& list, std::uint64_t entry, const MaterialRun& material,
                                     std::uint8_t pass, std::uint8_t layer) {
    const auto& sprites = *static_cast<const SpriteList*>(list.source);
    const ProjectedSprite& projected = list.sprites[entry];
    const Sprite& sprite = sprites.sprites[projected.sprite];
    const SceneView& view = *view_;
    float rect[4] = {projected.rect[0], projected.rect[1], projected.rect[2], projected.rect[3]};
    float tex[4] = {sprite.texture_rect[0], sprite.texture_rect[1], sprite.texture_rect[2], sprite.texture_rect[3]};
    // A side cut by the view moves its texture coordinate in proportion.
    const auto cut = [](float& low, float& high, float least, float most, float& t_low, float& t_high) {
        const float span = high - low, t_span = t_high - t_low;
        const float new_low = std::max(low, least), new_high = std::min(high, most);
        if (span > 0) {
            const float a = t_low + t_span * (new_low - low) / span;
            const float b = t_low + t_span * (new_high - low) / span;
            t_low = a;
            t_high = b;
        }
        low = new_low;
        high = new_high;
    };
    cut(rect[0], rect[2], view.slopes[0], view.slopes[2], tex[0], tex[2]);
    cut(rect[1], rect[3], view.slopes[1], view.slopes[3], tex[1], tex[3]);
    const float a = sprite.alpha;
    const std::uint32_t colour = lit(material, pass)
                                     ? packColor({sprite.colour[0] * a, sprite.colour[1] * a, sprite.colour[2] * a, 0.0f})
                                     : packColor({a, a, a, a});
    const float depth = view.depth_scale * std::sqrt(projected.inverse_z);
    const float corners[4][4] = {{rect[0], rect[1], tex[0], tex[1]},
                                 {rect[2], rect[1], tex[2], tex[1]},
                                 {rect[0], rect[3], tex[0], tex[3]},
                                 {rect[2], rect[3], tex[2], tex[3]}};
    ScreenVertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        vertices[i].x = corners[i][0] * view.scale[0] + view.centre[0];
        vertices[i].y = corners[i][1] * view.scale[1] + view.centre[1];
        vertices[i].u = corners[i][2];
        vertices[i].v = corners[i][3];
        vertices[i].depth = depth;
        vertices[i].one_over_distance = 0.5f;
        vertices[i].color = colour;
        vertices[i].light_mask = all_ones;
    }
    return presenter_.drawIndexedPrimitives(materialState(material, pass, layer), primitive_strip, vertices, {});
}

Result<void> SceneDrawer::drawStreaks(const IndexedList& list, const MaterialRun& material, std::uint8_t pass,
                                      std::uint8_t layer) {
    const auto& tile = *static_cast<const SkyTile*>(list.source);
    const SceneView& view = *view_;
    const DrawState state = materialState(material, pass, layer);
    const bool lit_pass = lit(material, pass) != 0;
    for (std::uint64_t i = 0; i < list.count; ++i) {
        const Streak& streak = list.streaks[i];
        const Star& star = tile.stars[streak.star];
        const float b = streak.brightness;
        ScreenVertex ends[2];
        const float* points[2] = {streak.start, streak.end};
        for (int e = 0; e < 2; ++e) {
            ends[e].x = points[e][0] * view.scale[0] + view.centre[0];
            ends[e].y = points[e][1] * view.scale[1] + view.centre[1];
            ends[e].light_mask = all_ones;
        }
        ends[0].color = lit_pass ? packColor({star.red * b, star.green * b, star.blue * b, 1.0f}) : all_ones;
        ends[1].color = lit_pass ? packColor({star.red * b / 2, star.green * b / 2, star.blue * b / 2, 0.0f}) : all_ones;
        const float dx = ends[1].x - ends[0].x, dy = ends[1].y - ends[0].y;
        const bool line = dx * dx + dy * dy > 1.0f;
        auto drawn = presenter_.drawIndexedPrimitives(state, line ? primitive_lines : primitive_points,
                                                      std::span<const ScreenVertex>(ends, line ? 2 : 1), {});
        if (!drawn) return drawn;
    }
    return {};
}

// ---- see-through items

bool SceneDrawer::secondPass(const MaterialRun& material) {
    if (twoPass(material) != 1) return false;
    if (material.material2.material_kind == 1 && material.material.material_kind == 2 && material.material.payload &&
        static_cast<const DrawTexture*>(material.material.payload)->has_material_map && presenter_.shadesMaterials())
        return false;  // the material's own per-pixel shading stands in for it
    return true;
}

Result<void> SceneDrawer::drawPolygonItem(const DrawItem& item, std::uint8_t pass, std::uint8_t layer) {
    const auto& mesh = *static_cast<const PreparedMesh*>(item.list);
    const MaterialRun& material = *static_cast<const MaterialRun*>(item.source);
    const DrawState state = polygonState(mesh, material, pass, layer);
    if (item.polygon.outcode != 0) return clipPolygon(mesh, item.polygon, material, pass, state);
    const Polygon& polygon = mesh.mesh->polygons[item.polygon.polygon];
    clip_list_.clear();
    for (std::uint32_t k = 0; k < polygon.vertex_count; ++k)
        clip_list_.push_back(batchedCorner(mesh, material, pass, polygon.first_index + k));
    const bool lines = polygon.kind == 5;
    if (pass == 0 && !lines && blendMode(material, 0) == 0 && (mesh.node->flags & node_flag::pickable))
        for (std::size_t i = 1; i + 1 < clip_list_.size() && view_->pick_distance > 0; ++i)
            pickTriangle(clip_list_[0], clip_list_[i], clip_list_[i + 1]);
    return presenter_.drawIndexedPrimitives(state, lines ? primitive_lines : primitive_fan, clip_list_, {});
}

Result<void> SceneDrawer::drawItems(const DrawItem* items, std::uint64_t count, std::uint8_t layer) {
    for (std::uint8_t pass = 0; pass < 2; ++pass) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const DrawItem& item = items[i];
            const MaterialRun& material = *static_cast<const MaterialRun*>(item.source);
            if (pass == 1 && !secondPass(material)) continue;
            Result<void> drawn;
            switch (item.kind) {
            case ItemKind::polygon: drawn = drawPolygonItem(item, pass, layer); break;
            case ItemKind::sprite: drawn = drawSprite(*static_cast<const IndexedList*>(item.list), item.index, material, pass, layer); break;
            case ItemKind::streaks: drawn = drawStreaks(*static_cast<const IndexedList*>(item.list), material, pass, layer); break;
            }
            if (!drawn) return drawn;
        }
    }
    return {};
}

// ---- picking

void SceneDrawer::pickTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    float& h = view_->pick_distance;
    if (!(h > 0)) return;
    const float gx = view_->pick_point[0], gy = view_->pick_point[1];
    const float least_x = std::min({a.x, b.x, c.x}) - h, most_x = std::max({a.x, b.x, c.x}) + h;
    const float least_y = std::min({a.y, b.y, c.y}) - h, most_y = std::max({a.y, b.y, c.y}) + h;
    if (gx < least_x || gx > most_x || gy < least_y || gy > most_y) return;
    const ScreenVertex* corners[3] = {&a, &b, &c};
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    bool inside = true;
    for (int e = 0; e < 3; ++e) {
        const ScreenVertex& p = *corners[e];
        const ScreenVertex& q = *corners[(e + 1) % 3];
        const float side = (q.x - p.x) * (gy - p.y) - (q.y - p.y) * (gx - p.x);
        if (area == 0 || side * area >= 0) continue;
        inside = false;
        const float ex = q.x - p.x, ey = q.y - p.y;
        const float length2 = ex * ex + ey * ey;
        const float t = length2 > 0 ? std::clamp(((gx - p.x) * ex + (gy - p.y) * ey) / length2, 0.0f, 1.0f) : 0.0f;
        const float dx = p.x + ex * t - gx, dy = p.y + ey * t - gy;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < h) h = distance;
    }
    if (inside && area != 0) h = 0;
}

}  // namespace engine
