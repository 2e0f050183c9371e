#include "engine/kelvane/scene/draw_items.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace engine {

namespace {

constexpr std::uint64_t item_growth = 2;
constexpr std::uint64_t sprite_growth = 5;
constexpr std::uint64_t streak_growth = 6;

Result<void> collectNode(core::Allocator& frame, const SceneView& view, const DrawRef& ref, std::span<const SceneLight> lights,
                         VertexBudget& budget, DrawingOperations& ops, std::uint8_t layer, ItemList& items) {
    auto* node = static_cast<NodeDrawRecord*>(const_cast<void*>(ref.item));
    if ((node->flags & node_flag::hidden) || node->scale == 0) return {};
    PreparedMesh prepared;
    auto present = emitModelGeometry(frame, view, *node, lights, budget, prepared);
    if (!present) return present.error();
    if (!*present) return {};
    void* block = frame.allocate(sizeof(PreparedMesh), alignof(PreparedMesh));
    if (!block) return core::Error::OutOfMemory;
    auto* copy = new (block) PreparedMesh(prepared);
    return ops.drawMeshNode(*copy, layer, items);
}

Result<void> collectSprites(core::Allocator& frame, const SceneView& view, const DrawRef& ref, DrawingOperations& ops,
                            std::uint8_t layer, ItemList& items) {
    const auto& list = *static_cast<const SpriteList*>(ref.item);
    if ((list.hidden & 1) || list.scale == 0) return {};
    GrowList<ProjectedSprite> kept;
    for (std::uint64_t i = 0; i < list.sprites.count; ++i) {
        const Sprite& sprite = list.sprites[i];
        if (sprite.hidden & 1) continue;
        const Vec3 offset = list.scale != 1 ? sprite.offset * list.scale : sprite.offset;
        const Vec3 v = toCameraFrame(view, offset + list.position);
        if (!(v.z >= view.near) || !(view.scale[0] * sprite.half_width >= v.z)) continue;
        ProjectedSprite projected;
        projected.sprite = static_cast<std::uint32_t>(i);
        projected.z = v.z;
        projected.inverse_z = sprite.depth_bias != 0 ? 1.0f / std::max(view.near, v.z + sprite.depth_bias) : 1.0f / v.z;
        projected.rect[0] = (v.x - sprite.half_width) / v.z;
        projected.rect[1] = (v.y - sprite.half_height) / v.z;
        projected.rect[2] = (v.x + sprite.half_width) / v.z;
        projected.rect[3] = (v.y + sprite.half_height) / v.z;
        if (projected.rect[2] < view.slopes[0] || projected.rect[0] > view.slopes[2] || projected.rect[3] < view.slopes[1] ||
            projected.rect[1] > view.slopes[3])
            continue;
        if (!appendGrowing(frame, kept, projected, sprite_growth, false)) return core::Error::OutOfMemory;
    }
    if (kept.length == 0) return {};
    void* block = frame.allocate(sizeof(IndexedList), alignof(IndexedList));
    if (!block) return core::Error::OutOfMemory;
    auto* indexed = new (block) IndexedList{&list, kept.items, nullptr, kept.length};
    return ops.queueIndexedItems(*indexed, layer, items);
}

// Rounded to whole units, halves away from zero, then wrapped to within half the mask.
Vec3 wrapPoint(Vec3 p, std::uint32_t mask) {
    const auto wrap = [mask](float value) {
        const auto whole = static_cast<std::int64_t>(std::round(value));
        return static_cast<float>(static_cast<std::int64_t>(static_cast<std::uint64_t>(whole) & mask) -
                                  static_cast<std::int64_t>(mask >> 1));
    };
    return vec3(wrap(p.x), wrap(p.y), wrap(p.z));
}

float sunFade(const SkyTile& tile, Vec3 direction) {
    if (!(tile.sun_share > 0)) return 1;
    const float length = std::sqrt(dot(direction, direction));
    const float cosine = length > 0 ? std::clamp(dot(direction, tile.sun_direction) / length, -1.0f, 1.0f) : 1.0f;
    const float a = std::acos(cosine);
    const float g = tile.glow_radius, s = tile.sun_radius;
    if (a >= g) return 1;
    const float q = a <= s ? 0.0f : (a * a - s * s) / (g * g - s * s);
    return 1 - tile.sun_share * (1 - q);
}

// A streak longer than `most` in slope units is cut to that length from its current end.
float cutStreak(float start[2], float end[2], float most) {
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    const float length = std::fabs(dx) + std::fabs(dy);
    if (length > 0.1f) {
        end[0] = start[0] + dx * (most / length);
        end[1] = start[1] + dy * (most / length);
        return 0.1f;
    }
    return length;
}

Result<void> collectTile(core::Allocator& frame, const SceneView& view, const DrawRef& ref, DrawingOperations& ops,
                         std::uint8_t layer, ItemList& items) {
    auto& tile = *static_cast<SkyTile*>(const_cast<void*>(ref.item));
    if (tile.flags & tile_flag::hidden) return {};
    const Mat3 c = composeRotations(transpose(view.pose.axes), tile.rotation);
    const Vec3 offset = tile.position - view.pose.position;
    const bool restart = (tile.flags & tile_flag::restart) != 0;
    const Mat3 previous_rotation = restart ? c : tile.camera_rotation;
    const Vec3 previous_offset = restart ? offset : tile.previous_offset;
    tile.camera_rotation = c;
    tile.previous_offset = offset;
    const auto finish = [&tile] { tile.flags &= ~tile_flag::restart; };
    if (tile.mode > 1) {
        finish();
        return {};
    }
    const float rect[4] = {view.slopes[0], view.slopes[1], view.slopes[2], view.slopes[3]};
    const float cosine = c.m[2][2];
    if (tile.mode == 0 && std::fabs(cosine) < 0.6f) {
        finish();
        return {};
    }
    GrowList<Streak> streaks;
    for (std::uint64_t i = 0; i < tile.stars.count; ++i) {
        const Star& star = tile.stars[i];
        Streak streak;
        streak.star = static_cast<std::uint32_t>(i);
        float brightness = 0;
        if (tile.mode == 1) {
            const float mask = static_cast<float>(tile.wrap_mask);
            const Vec3 now = wrapPoint(offset + star.place, tile.wrap_mask);
            const Vec3 then = wrapPoint(previous_offset + star.place, tile.wrap_mask);
            const Vec3 p = rotateByRows(c, now), p0 = rotateByRows(c, then);
            if (!(p.z >= view.near) || !(p0.z >= view.near)) continue;
            const float half = static_cast<float>(tile.wrap_mask >> 1);
            if (std::fabs(now.x - then.x) > half || std::fabs(now.y - then.y) > half || std::fabs(now.z - then.z) > half) continue;
            streak.start[0] = p.x / p.z;
            streak.start[1] = p.y / p.z;
            streak.end[0] = p0.x / p0.z;
            streak.end[1] = p0.y / p0.z;
            const float length = cutStreak(streak.start, streak.end, (tile.short_streaks & 1) ? 0.025f : 0.1f);
            if (!clipSegment(rect, streak.start, streak.end)) continue;
            const float near_share = (0.25f - dot(p, p) / (mask * mask)) * 16.0f / (100.0f * length + 1.0f);
            brightness = sunFade(tile, p) * std::clamp(near_share, 0.0f, 1.0f);
        } else {
            const float sigma = cosine > 0 ? 1.0f : -1.0f;
            const Vec3 p = rotateByRows(c, star.place), p0 = rotateByRows(previous_rotation, star.place);
            if (!(sigma * p.z >= 0.6f) || !(sigma * p0.z >= 0.6f)) continue;
            if (!(sigma * p.z >= 0.7f) && !(sigma * p0.z >= 0.7f)) continue;
            streak.start[0] = p.x / p.z;
            streak.start[1] = p.y / p.z;
            streak.end[0] = p0.x / p0.z;
            streak.end[1] = p0.y / p0.z;
            const float length = cutStreak(streak.start, streak.end, 0.1f);
            if (!clipSegment(rect, streak.start, streak.end)) continue;
            brightness = sunFade(tile, p) * std::clamp(1.0f / (100.0f * std::min(length, 0.1f) + 1.0f), 0.0f, 1.0f);
        }
        streak.brightness = brightness;
        if (!appendGrowing(frame, streaks, streak, streak_growth, false)) {
            finish();
            return core::Error::OutOfMemory;
        }
    }
    finish();
    void* block = frame.allocate(sizeof(IndexedList), alignof(IndexedList));
    if (!block) return core::Error::OutOfMemory;
    auto* indexed = new (block) IndexedList{&tile, nullptr, streaks.items, streaks.length};
    return ops.queueItem(*indexed, layer, items);
}

}  // namespace

Result<void> appendDrawItem(ItemList& items, const DrawItem& item) {
    if (!appendGrowing(*items.allocator, items.items, item, item_growth)) return core::Error::OutOfMemory;
    return {};
}

Result<void> collectDrawItems(core::Allocator& frame, const SceneView& view, const DrawRef& ref,
                              std::span<const SceneLight> lights, VertexBudget& budget, DrawingOperations& ops,
                              std::uint8_t layer, ItemList& items) {
    switch (ref.tag) {
    case DrawTag::node: return collectNode(frame, view, ref, lights, budget, ops, layer, items);
    case DrawTag::sprites: return collectSprites(frame, view, ref, ops, layer, items);
    case DrawTag::tile: return collectTile(frame, view, ref, ops, layer, items);
    }
    return {};
}

bool clipSegment(const float rect[4], float p[2], float q[2]) {
    // Bounds in order: least x, greatest x, least y, greatest y.
    const int axes[4] = {0, 0, 1, 1};
    const float bounds[4] = {rect[0], rect[2], rect[1], rect[3]};
    for (int b = 0; b < 4; ++b) {
        const int a = axes[b], o = 1 - a;
        const bool least = (b % 2) == 0;
        const auto beyond = [&](const float* point) { return least ? point[a] < bounds[b] : point[a] > bounds[b]; };
        const bool p_out = beyond(p), q_out = beyond(q);
        if (p_out && q_out) return false;
        if (!p_out && !q_out) continue;
        float* out = p_out ? p : q;
        const float* in = p_out ? q : p;
        const float share = (bounds[b] - in[a]) / (out[a] - in[a]);
        out[o] = in[o] + (out[o] - in[o]) * share;
        out[a] = bounds[b];
    }
    return true;
}

void sortDrawItems(DrawItem* items, std::uint64_t count) {
    std::stable_sort(items, items + count, [](const DrawItem& a, const DrawItem& b) { return a.key > b.key; });
}

std::uint32_t depthKey(double depth) {
    if (!(depth >= 0)) return 0;
    const double whole = std::nearbyint(depth);
    return whole >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(whole);
}

}  // namespace engine
