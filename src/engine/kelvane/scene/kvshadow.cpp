#include "engine/kelvane/scene/kvshadow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/kelvane/scene/kvlight.h"
#include "engine/kelvane/scene/mesh_emit.h"

namespace engine {

namespace {

constexpr std::uint64_t range_growth = 10;
constexpr std::uint64_t corner_growth = 16;
constexpr std::uint64_t index_growth = 16;

Vec3 normalised(Vec3 v) {
    const float length = std::sqrt(dot(v, v));
    return length > 0 ? v * (1.0f / length) : v;
}

// Steps 5 and 6 of a box's fit: the rows over a sphere of radius r about the world point c_w,
// its centre snapped to whole texels so that the map keeps still while the camera moves.
Box placeBox(const SceneView& view, const LightFrame& sun, Vec3 centre_world, float r, float far) {
    Box box;
    const float map_size = static_cast<float>(view.shadow_settings.map_size);
    const float texel = 2 * r / map_size;
    const Vec3 eye = view.pose.position;
    const auto dotd = [](Vec3 a, Vec3 b) {
        return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
    };
    const double t = texel;
    const double across = dotd(sun.right, eye) - std::floor(dotd(sun.right, centre_world) / t) * t;
    const double up_off = dotd(sun.up, eye) - std::floor(dotd(sun.up, centre_world) / t) * t;
    const double depth_off = dotd(sun.forward, eye) - (dotd(sun.forward, centre_world) - r);
    const Vec3 axes[3] = {sun.view_right, sun.view_up, sun.view_forward};
    const double offsets[3] = {across, up_off, depth_off};
    const float divisors[3] = {r, r, 2 * r};
    for (int row = 0; row < 3; ++row) {
        box.rows[row][0] = axes[row].x / divisors[row];
        box.rows[row][1] = axes[row].y / divisors[row];
        box.rows[row][2] = axes[row].z / divisors[row];
        box.rows[row][3] = static_cast<float>(offsets[row]) / divisors[row];
    }
    box.far = far;
    box.texel = texel;
    box.radius = r;
    return box;
}

float rowDot(const float row[4], Vec3 p) { return row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3]; }

bool sphereReaches(const Box& box, Vec3 q, float g) {
    const float slack = g / box.radius;
    return std::fabs(rowDot(box.rows[0], q)) <= 1 + slack && std::fabs(rowDot(box.rows[1], q)) <= 1 + slack &&
           rowDot(box.rows[2], q) <= 1 + 0.5f * slack;
}

bool castsAtAll(const NodeDrawRecord& node) {
    return !(node.flags & node_flag::hidden) && (node.flags & node_flag::lit) && node.scale != 0 && node.lods.count;
}

bool see_throughRun(const MaterialRun& run) { return run.settings.bytes[6] != 0; }

}  // namespace

LightFrame sunFrame(const SceneView& view, Vec3 toward_sun) {
    Vec3 d = normalised(toward_sun);
    if (dot(d, d) == 0) d = vec3(0, 0, 7.523164e-37f);
    LightFrame frame;
    frame.forward = d * -1.0f;
    frame.right = std::fabs(d.y) < 0.9f ? normalised(cross(vec3(0, 1, 0), frame.forward))
                                        : normalised(cross(vec3(1, 0, 0), frame.forward));
    frame.up = cross(frame.forward, frame.right);
    frame.view_right = rotateByColumns(view.pose.axes, frame.right);
    frame.view_up = rotateByColumns(view.pose.axes, frame.up);
    frame.view_forward = rotateByColumns(view.pose.axes, frame.forward);
    return frame;
}

void fitShadowBoxes(CasterBuilder& builder, const LightFrame& sun, const DrawList& list) {
    const SceneView& view = builder.view;
    float a = view.near;
    for (int k = 0; k < 4; ++k) {
        const float b = view.shadow_settings.cascade_ends[k];
        Vec3 corners[8];
        int n = 0;
        for (float t : {a, b})
            for (float sx : {view.slopes[0], view.slopes[2]})
                for (float sy : {view.slopes[1], view.slopes[3]}) corners[n++] = vec3(sx * t, sy * t, t);
        Vec3 c;
        for (const Vec3& corner : corners) c = c + corner;
        c = c * 0.125f;
        float r = 0;
        for (const Vec3& corner : corners) r = std::max(r, std::sqrt(dot(corner - c, corner - c)));
        const Vec3 c_world = view.pose.position + rotateByRows(view.pose.axes, c);
        builder.cascades[k] = placeBox(view, sun, c_world, r, b);
        a = b;
    }
    builder.has_cockpit = 0;
    builder.cockpit = {};
    if (!view.shadow_settings.cockpit_map) return;
    const float inf = std::numeric_limits<float>::infinity();
    Vec3 low = vec3(inf, inf, inf), high = vec3(-inf, -inf, -inf);
    const Vec3 axes[3] = {sun.right, sun.up, sun.forward};
    for (const DrawRef& ref : list.layers[2]) {
        if (ref.tag != DrawTag::node) continue;
        const auto& node = *static_cast<const NodeDrawRecord*>(ref.item);
        if (!castsAtAll(node)) continue;
        const Vec3 o = node.position - view.pose.position;
        const float g = node.scale * node.radius;
        float* lows[3] = {&low.x, &low.y, &low.z};
        float* highs[3] = {&high.x, &high.y, &high.z};
        for (int i = 0; i < 3; ++i) {
            *lows[i] = std::min(*lows[i], dot(axes[i], o) - g);
            *highs[i] = std::max(*highs[i], dot(axes[i], o) + g);
        }
    }
    if (low.x > high.x) return;
    const Vec3 m = (low + high) * 0.5f;
    const Vec3 extent = high - low;
    const float r = std::sqrt(dot(extent, extent)) / 2;
    const Vec3 centre = view.pose.position + sun.right * m.x + sun.up * m.y + sun.forward * m.z;
    builder.cockpit = placeBox(view, sun, centre, r, 0);
    builder.has_cockpit = 1;
}

Result<void> appendRange(GrowList<CasterRange>& ranges, core::Allocator& allocator, const CasterRange& range) {
    if (!appendGrowing(allocator, ranges, range, range_growth)) return core::Error::OutOfMemory;
    return {};
}

Result<void> addCaster(CasterBuilder& builder, const NodeDrawRecord& node, std::uint8_t maps) {
    if (!castsAtAll(node)) return {};
    bool lit = false;
    if (node.light_mask != 0xffffffffu)
        for (const SceneLight& light : builder.lights)
            if ((light.casts_shadows & 1) && Light::lightReaches(light.mask, light.inclusive, node.light_mask)) lit = true;
    if (!lit) return {};
    const SceneView& view = builder.view;
    const Vec3 q = toCameraFrame(view, node.position);
    const float g = node.scale * node.radius;
    std::uint8_t found = 0;
    for (int k = 0; k < 4; ++k)
        if (sphereReaches(builder.cascades[k], q, g)) found |= std::uint8_t(1u << k);
    if (builder.has_cockpit && sphereReaches(builder.cockpit, q, g)) found |= shadow_map::cockpit;
    found &= maps;
    if (!found) return {};

    const Mesh& mesh = *node.lods[heldLod(node)].mesh;
    core::Allocator& frame = *builder.frame;
    const std::uint64_t first_index = builder.indices.length;
    // Camera-frame corners of each strength class, made once and shared by later runs.
    std::uint64_t bases[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};
    const float fade = std::clamp(node.fade, 0.0f, 1.0f);
    Mat3 r = composeRotations(transpose(view.pose.axes), node.axes);
    if (node.scale != 1)
        for (auto& row : r.m)
            for (float& x : row) x *= node.scale;
    const Vec3 t = rotateByColumns(view.pose.axes, node.position - view.pose.position);
    std::uint64_t polygon = 0;
    for (const MaterialRun& run : mesh.material_runs) {
        const std::uint64_t end = std::min<std::uint64_t>(polygon + run.polygon_count, mesh.polygons.count);
        const bool see_through = see_throughRun(run);
        const int strength_class = see_through ? 1 : 0;
        if (see_through && (!(node.casts_see_through & 1) || !(fade > 0))) {
            polygon = end;
            continue;
        }
        const float strength = see_through ? fade : 1.0f;
        if (bases[strength_class] == ~std::uint64_t{0}) {
            bases[strength_class] = builder.corners.length;
            for (const Vec3& p : mesh.positions) {
                const Vec3 c = rotateByRows(r, p) + t;
                if (!appendGrowing(frame, builder.corners, Corner{c.x, c.y, c.z, strength}, corner_growth))
                    return core::Error::OutOfMemory;
            }
        }
        const std::uint64_t base = bases[strength_class];
        for (; polygon < end; ++polygon) {
            const Polygon& shape = mesh.polygons[polygon];
            if (shape.vertex_count <= 2 || shape.kind == 5 || !polygonFits(mesh, shape)) continue;
            for (std::uint32_t i = 0; i + 2 < shape.vertex_count; ++i) {
                std::uint32_t tri[3] = {static_cast<std::uint32_t>(base + mesh.indices[shape.first_index]),
                                        static_cast<std::uint32_t>(base + mesh.indices[shape.first_index + i + 1]),
                                        static_cast<std::uint32_t>(base + mesh.indices[shape.first_index + i + 2])};
                if ((node.flags & node_flag::cut) && node.cut_plane) {
                    // Keep the side where the plane's signed distance is not negative.
                    float d[3];
                    int kept = 0;
                    for (int c = 0; c < 3; ++c) {
                        const Corner& k = builder.corners[tri[c]];
                        d[c] = dot(node.cut_plane->normal, vec3(k.x, k.y, k.z)) + node.cut_plane->distance;
                        if (d[c] >= 0) ++kept;
                    }
                    if (kept == 0) continue;
                    if (kept < 3) {
                        std::uint32_t polygon_out[4];
                        int n = 0;
                        for (int c = 0; c < 3; ++c) {
                            const int next = (c + 1) % 3;
                            if (d[c] >= 0) polygon_out[n++] = tri[c];
                            if ((d[c] >= 0) != (d[next] >= 0)) {
                                const Corner a = builder.corners[tri[c]], b = builder.corners[tri[next]];
                                const float s = d[c] / (d[c] - d[next]);
                                const Corner cut{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s, strength};
                                polygon_out[n++] = static_cast<std::uint32_t>(builder.corners.length);
                                if (!appendGrowing(frame, builder.corners, cut, corner_growth)) return core::Error::OutOfMemory;
                            }
                        }
                        for (int f = 1; f + 1 < n; ++f)
                            for (std::uint32_t index : {polygon_out[0], polygon_out[f], polygon_out[f + 1]})
                                if (!appendGrowing(frame, builder.indices, index, index_growth)) return core::Error::OutOfMemory;
                        continue;
                    }
                }
                for (std::uint32_t index : tri)
                    if (!appendGrowing(frame, builder.indices, index, index_growth)) return core::Error::OutOfMemory;
            }
        }
    }
    const std::uint64_t added = builder.indices.length - first_index;
    if (!added) return {};
    const CasterRange range{static_cast<std::uint32_t>(first_index), static_cast<std::uint32_t>(added), found};
    if (builder.ranges.length) {
        CasterRange& last = builder.ranges.back();
        if (last.maps == found && std::uint64_t{last.first} + last.count == first_index) {
            last.count += range.count;
            return {};
        }
    }
    return appendRange(builder.ranges, frame, range);
}

Result<ShadowFrame*> buildShadowFrame(core::Allocator& frame, const SceneView& view, const DrawList& list,
                                      std::span<const SceneLight> lights, const SceneLight& sun) {
    CasterBuilder builder;
    builder.view = view;
    builder.frame = &frame;
    builder.lights = lights;
    const LightFrame light_frame = sunFrame(view, sun.direction);
    fitShadowBoxes(builder, light_frame, list);
    for (const DrawRef& ref : list.layers[1])
        if (ref.tag == DrawTag::node)
            if (auto added = addCaster(builder, *static_cast<const NodeDrawRecord*>(ref.item), 0x1f); !added) return added.error();
    for (const NodeDrawRecord* node : list.shadow_casters)
        if (auto added = addCaster(builder, *node, shadow_map::cascades); !added) return added.error();
    for (const DrawRef& ref : list.layers[2])
        if (ref.tag == DrawTag::node)
            if (auto added = addCaster(builder, *static_cast<const NodeDrawRecord*>(ref.item), shadow_map::cockpit); !added)
                return added.error();
    void* block = frame.allocate(sizeof(ShadowFrame), alignof(ShadowFrame));
    if (!block) return core::Error::OutOfMemory;
    auto* shadows = new (block) ShadowFrame;
    shadows->corners = builder.corners.items;
    shadows->corner_count = builder.corners.length;
    shadows->indices = builder.indices.items;
    shadows->index_count = builder.indices.length;
    shadows->ranges = builder.ranges.items;
    shadows->range_count = builder.ranges.length;
    shadows->cascades = builder.cascades;
    shadows->cockpit = builder.cockpit;
    shadows->has_cockpit = builder.has_cockpit;
    return shadows;
}

}  // namespace engine
