#include "engine/kelvane/scene/mesh_emit.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

constexpr std::uint32_t all_ones = 0xffffffffu;

Vec3 transformPoint(const Mat3& r, Vec3 p, Vec3 t) { return rotateByRows(r, p) + t; }

std::uint8_t sideOutcode(const SceneView& view, Vec3 c) {
    std::uint8_t code = 0;
    if (c.x < view.slopes[0] * c.z) code |= outcode::left;
    else if (c.x > view.slopes[2] * c.z) code |= outcode::right;
    if (c.y < view.slopes[1] * c.z) code |= outcode::top;
    else if (c.y > view.slopes[3] * c.z) code |= outcode::bottom;
    return code;
}

// A vertex nearer than the near plane is only that; a bounding box corner counts its sides too.
std::uint8_t pointOutcode(const SceneView& view, Vec3 c) { return c.z < view.near ? outcode::nearer : sideOutcode(view, c); }
std::uint8_t cornerOutcode(const SceneView& view, Vec3 c) {
    return static_cast<std::uint8_t>((c.z < view.near ? outcode::nearer : 0) | sideOutcode(view, c));
}

ScreenPoint project(const SceneView& view, Vec3 c) {
    const float w = 1.0f / c.z;
    ScreenPoint s;
    s.x = std::clamp(c.x * w * view.scale[0] + view.centre[0], view.clip_rect[0], view.clip_rect[2]);
    s.y = std::clamp(c.y * w * view.scale[1] + view.centre[1], view.clip_rect[1], view.clip_rect[3]);
    s.depth = view.depth_scale * std::sqrt(w);
    s.rhw = view.near * w;
    return s;
}

#if defined(__SSE2__)
// The unclipped vertices four at a time, unblended: the same operations as transformPoint and
// project, lane by lane, written only for the used vertices. Answers where it stopped.
std::uint64_t transformAndProjectFours(const SceneView& view, const Mesh& mesh, const Mat3& r, Vec3 t,
                                       const std::uint32_t* uses, PreparedMesh& prepared) {
    const auto splat = [](float x) { return _mm_set1_ps(x); };
    const __m128 one = splat(1.0f), zero = _mm_setzero_ps();
    const __m128 scale_x = splat(view.scale[0]), scale_y = splat(view.scale[1]);
    const __m128 centre_x = splat(view.centre[0]), centre_y = splat(view.centre[1]);
    const __m128 least_x = splat(view.clip_rect[0]), least_y = splat(view.clip_rect[1]);
    const __m128 most_x = splat(view.clip_rect[2]), most_y = splat(view.clip_rect[3]);
    const __m128 depth_scale = splat(view.depth_scale), near = splat(view.near);
    // std::clamp: below the least, the least; then above the most, the most.
    const auto clamp = [](__m128 x, __m128 least, __m128 most) { return _mm_min_ps(most, _mm_max_ps(least, x)); };
    const std::uint64_t vertex_count = mesh.positions.count;
    std::uint64_t v = 0;
    for (; v + 4 <= vertex_count; v += 4) {
        if (!(uses[v] | uses[v + 1] | uses[v + 2] | uses[v + 3])) continue;
        const Vec3* at = mesh.positions.items + v;
        const __m128 px = _mm_setr_ps(at[0].x, at[1].x, at[2].x, at[3].x);
        const __m128 py = _mm_setr_ps(at[0].y, at[1].y, at[2].y, at[3].y);
        const __m128 pz = _mm_setr_ps(at[0].z, at[1].z, at[2].z, at[3].z);
        __m128 c[4];
        for (int row = 0; row < 3; ++row) {
            const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(splat(r.m[row][0]), px), _mm_mul_ps(splat(r.m[row][1]), py)),
                                          _mm_mul_ps(splat(r.m[row][2]), pz));
            c[row] = _mm_add_ps(sum, splat(row == 0 ? t.x : row == 1 ? t.y : t.z));
        }
        c[3] = zero;
        const __m128 w = _mm_div_ps(one, c[2]);
        __m128 screen[4] = {clamp(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(c[0], w), scale_x), centre_x), least_x, most_x),
                            clamp(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(c[1], w), scale_y), centre_y), least_y, most_y),
                            _mm_mul_ps(depth_scale, _mm_sqrt_ps(w)), _mm_mul_ps(near, w)};
        _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
        _MM_TRANSPOSE4_PS(screen[0], screen[1], screen[2], screen[3]);
        for (int lane = 0; lane < 4; ++lane) {
            if (!uses[v + lane]) continue;
            _mm_store_ps(&prepared.camera_positions[v + lane].x, c[lane]);
            _mm_storeu_ps(&prepared.screen[v + lane].x, screen[lane]);
        }
    }
    return v;
}
#endif

template <typename T>
T* frameArray(core::Allocator& frame, std::uint64_t count, bool& failed) {
    if (count == 0 || failed) return nullptr;
    T* items = core::allocateArray<T>(frame, count);
    if (!items) failed = true;
    return items;
}

struct Blends {
    float position = 0;
    float normal = 0;
};

Vec3 blendedPosition(const Mesh& mesh, std::uint32_t v, float blend) {
    Vec3 p = mesh.positions[v];
    if (blend != 0 && v < mesh.morph_positions.count) p = p + (mesh.morph_positions[v] - p) * blend;
    return p;
}

Vec3 blendedNormal(const Mesh& mesh, std::uint32_t v, float blend) {
    Vec3 n = v < mesh.normals.count ? mesh.normals[v] : Vec3{};
    if (blend > 0 && v < mesh.morph_normals.count) n = n + (mesh.morph_normals[v] - n) * blend;
    return n;
}

void addColour(VertexColour& c, const VertexColour& add) {
    c.red += add.red;
    c.green += add.green;
    c.blue += add.blue;
    c.alpha += add.alpha;
}

bool reachesNode(const SceneLight& light, const NodeDrawRecord& node) {
    const bool shared = (light.mask & node.light_mask) != 0;
    return (light.inclusive & 1) ? shared : !shared;
}

// A light that reaches the node, in the node's frame, ready for the vertex loop.
struct NodeLight {
    bool point = false;
    Vec3 at;  // a point light's place, or a directional light's unit direction
    float reach = 0, inv_r2 = 0, two_over_r = 0;
    float intensity = 0;
    float red = 0, green = 0, blue = 0;
};

// Step 10: the vertex colours of the used vertices. Each vertex takes its lights in the lights'
// order in one pass, so its sums are the same as light by light.
void lightVertices(const SceneView& view, const NodeDrawRecord& node, const Mesh& mesh, std::span<const SceneLight> lights,
                   const std::uint32_t* uses, const Vec3* normals, std::uint64_t level, VertexColour* colours) {
    const bool lit = (node.flags & node_flag::lit) != 0;
    const bool reachable = node.light_mask != all_ones;
    const bool split = lit && view.lights_per_pixel && reachable;
    VertexColour base{};
    if (lit) {
        base = {node.ambient[0], node.ambient[1], node.ambient[2], node.fade};
        if (reachable)
            for (const SceneLight& light : lights)
                if (light.kind == SceneLightKind::ambient && reachesNode(light, node))
                    addColour(base, {light.intensity * light.colour[0], light.intensity * light.colour[1],
                                     light.intensity * light.colour[2], 0.0f});
    }
    const std::uint64_t vertex_count = mesh.positions.count;
    bool limit = false;
    RecordView<VertexColour> node_light;
    if (node.flags & node_flag::node_vertex_light)
        node_light = level < node.lod_vertex_light.count && node.lod_vertex_light[level].count ? node.lod_vertex_light[level] : node.vertex_light;
    const bool mesh_light = (node.flags & node_flag::mesh_vertex_light) && mesh.vertex_colours.count;
    if (node_light.count || mesh_light) limit = true;
    // The lights that reach the node, in order; the frame's lights are few, so a small table
    // holds them and the rare frame with more takes them in slices.
    constexpr std::size_t table_size = 16;
    NodeLight table[table_size];
    std::size_t next_light = 0;
    bool first_slice = true;
    const float s = node.scale;
    do {
        std::size_t used = 0;
        if (lit && reachable) {
            for (; next_light < lights.size() && used < table_size; ++next_light) {
                const SceneLight& light = lights[next_light];
                if (light.kind == SceneLightKind::ambient || !reachesNode(light, node)) continue;
                if (split && light.per_pixel) continue;
                NodeLight& entry = table[used];
                entry.intensity = light.intensity;
                entry.red = light.colour[0];
                entry.green = light.colour[1];
                entry.blue = light.colour[2];
                if (light.kind == SceneLightKind::point) {
                    const Vec3 l = rotateByColumns(node.axes, light.position - node.position);
                    const float r = light.reach * light.intensity;
                    if (!(std::sqrt(dot(l, l)) < mesh.radius + r)) continue;
                    limit = true;
                    entry.point = true;
                    entry.at = l;
                    entry.reach = r;
                    entry.inv_r2 = 1.0f / (r * r);
                    entry.two_over_r = 2.0f / r;
                } else {
                    Vec3 d = rotateByColumns(node.axes, light.direction);
                    const float len = std::sqrt(dot(d, d));
                    if (!(len > 0)) continue;
                    limit = true;
                    entry.point = false;
                    entry.at = d * (1.0f / len);
                }
                ++used;
            }
        }
        const bool last_slice = !(lit && reachable) || next_light >= lights.size();
        const bool clamp = last_slice && limit;
        const auto startColour = [&](std::uint64_t v) {
            if (!first_slice) return colours[v];
            VertexColour c = base;
            if (v < node_light.count) addColour(c, node_light[v]);
            if (mesh_light && v < mesh.vertex_colours.count) addColour(c, mesh.vertex_colours[v]);
            return c;
        };
        std::uint64_t v = 0;
#if defined(__SSE2__)
        // Four vertices at a time: the same operations in the same order, lane by lane.
        const __m128 scale = _mm_set1_ps(s), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        for (; v + 4 <= vertex_count; v += 4) {
            if (!(uses[v] | uses[v + 1] | uses[v + 2] | uses[v + 3])) continue;
            __m128 c[4];
            for (int lane = 0; lane < 4; ++lane) {
                const VertexColour start = startColour(v + lane);
                c[lane] = _mm_setr_ps(start.red, start.green, start.blue, start.alpha);
            }
            _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
            if (used) {
                const Vec3* at = mesh.positions.items + v;
                const Vec3* normal = normals + v;
                const __m128 px = _mm_mul_ps(_mm_setr_ps(at[0].x, at[1].x, at[2].x, at[3].x), scale);
                const __m128 py = _mm_mul_ps(_mm_setr_ps(at[0].y, at[1].y, at[2].y, at[3].y), scale);
                const __m128 pz = _mm_mul_ps(_mm_setr_ps(at[0].z, at[1].z, at[2].z, at[3].z), scale);
                const __m128 nx = _mm_setr_ps(normal[0].x, normal[1].x, normal[2].x, normal[3].x);
                const __m128 ny = _mm_setr_ps(normal[0].y, normal[1].y, normal[2].y, normal[3].y);
                const __m128 nz = _mm_setr_ps(normal[0].z, normal[1].z, normal[2].z, normal[3].z);
                for (std::size_t j = 0; j < used; ++j) {
                    const NodeLight& light = table[j];
                    __m128 k, takes;
                    if (light.point) {
                        const __m128 dx = _mm_sub_ps(_mm_set1_ps(light.at.x), px);
                        const __m128 dy = _mm_sub_ps(_mm_set1_ps(light.at.y), py);
                        const __m128 dz = _mm_sub_ps(_mm_set1_ps(light.at.z), pz);
                        const __m128 len = _mm_sqrt_ps(
                            _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
                        const __m128 nd = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, dx), _mm_mul_ps(ny, dy)), _mm_mul_ps(nz, dz));
                        takes = _mm_and_ps(_mm_cmplt_ps(len, _mm_set1_ps(light.reach)), _mm_cmplt_ps(zero, nd));
                        const __m128 falloff = _mm_sub_ps(_mm_add_ps(_mm_div_ps(one, len), _mm_mul_ps(len, _mm_set1_ps(light.inv_r2))),
                                                          _mm_set1_ps(light.two_over_r));
                        k = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(light.intensity), nd), falloff);
                    } else {
                        const __m128 nl = _mm_add_ps(
                            _mm_add_ps(_mm_mul_ps(nx, _mm_set1_ps(light.at.x)), _mm_mul_ps(ny, _mm_set1_ps(light.at.y))),
                            _mm_mul_ps(nz, _mm_set1_ps(light.at.z)));
                        k = _mm_mul_ps(_mm_set1_ps(light.intensity), nl);
                        takes = _mm_cmplt_ps(zero, k);
                    }
                    const float channel[3] = {light.red, light.green, light.blue};
                    for (int ch = 0; ch < 3; ++ch) {
                        const __m128 added = _mm_add_ps(c[ch], _mm_mul_ps(k, _mm_set1_ps(channel[ch])));
                        c[ch] = _mm_or_ps(_mm_and_ps(takes, added), _mm_andnot_ps(takes, c[ch]));
                    }
                }
            }
            if (clamp)
                for (__m128& channel : c) channel = _mm_min_ps(one, channel);  // 1 < x ? 1 : x, as std::min
            _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
            for (int lane = 0; lane < 4; ++lane)
                if (uses[v + lane]) _mm_storeu_ps(&colours[v + lane].red, c[lane]);
        }
#endif
        for (; v < vertex_count; ++v) {
            if (!uses[v]) continue;
            VertexColour c = startColour(v);
            if (used) {
                const Vec3 n = normals[v];
                const Vec3 p = mesh.positions[v] * s;
                for (std::size_t j = 0; j < used; ++j) {
                    const NodeLight& light = table[j];
                    float k;
                    if (light.point) {
                        const Vec3 d = light.at - p;
                        const float len = std::sqrt(dot(d, d));
                        if (!(len < light.reach)) continue;
                        const float nd = dot(n, d);
                        if (!(nd > 0)) continue;
                        k = light.intensity * nd * (1.0f / len + len * light.inv_r2 - light.two_over_r);
                    } else {
                        k = light.intensity * dot(n, light.at);
                        if (!(k > 0)) continue;
                    }
                    c.red += k * light.red;
                    c.green += k * light.green;
                    c.blue += k * light.blue;
                }
            }
            if (clamp) {
                c.red = std::min(c.red, 1.0f);
                c.green = std::min(c.green, 1.0f);
                c.blue = std::min(c.blue, 1.0f);
                c.alpha = std::min(c.alpha, 1.0f);
            }
            colours[v] = c;
        }
        first_slice = false;
        if (last_slice) break;
    } while (true);
}

}  // namespace

bool polygonFits(const Mesh& mesh, const Polygon& polygon) {
    const std::uint64_t end = std::uint64_t{polygon.first_index} + polygon.vertex_count;
    bool fits = end <= mesh.indices.count;
    for (std::uint64_t k = polygon.first_index; fits && k < end; ++k) fits = mesh.indices[k] < mesh.positions.count;
    assert(fits && "a polygon reaches past its mesh's arrays");
    return fits;
}

Result<bool> emitModelGeometry(core::Allocator& frame, const SceneView& view, NodeDrawRecord& node,
                               std::span<const SceneLight> lights, VertexBudget& budget, PreparedMesh& out) {
    if (node.lods.count == 0) return false;
    const Mat3& camera = view.pose.axes;
    const float s = node.scale;
    const Vec3 t = rotateByColumns(camera, node.position - view.pose.position);
    Mat3 r = composeRotations(transpose(camera), node.axes);
    if (s != 1)
        for (auto& row : r.m)
            for (float& x : row) x *= s;

    // 1. Budget, by the level chosen last.
    {
        const Mesh* previous = node.lods[heldLod(node)].mesh;
        if (!previous) return false;
        if (budget.polygons_used + previous->polygons.count > budget.limit ||
            budget.vertices_used + previous->positions.count > budget.limit)
            return false;
    }
    std::uint64_t level = heldLod(node);
    Blends blends;
    bool clip = true;
    if (!(node.flags & node_flag::no_cull)) {
        // 3. The bounding sphere.
        bool inside = false;
        if (!(node.flags & node_flag::no_sphere_test)) {
            const float radius = s * node.radius;
            if (t.z > view.scale[0] * radius) return false;
            if (view.near - t.z > radius) return false;
            inside = view.near - t.z <= -radius;
            for (const Plane4& plane : view.side_planes) {
                const float d = plane.a * t.x + plane.b * t.y + plane.c * t.z;
                if (d > radius) return false;
                if (d > -radius) inside = false;
            }
        }
        // 4. The level of detail.
        if (node.flags & node_flag::fixed_lod) {
            level = 0;
        } else {
            const float q = t.z / view.lod_distance;
            if (q >= node.lods[node.lods.count - 1].max_distance) return false;
            const float q2 = q / view.lod_detail;
            level = node.lods.count - 1;
            for (std::uint64_t k = 0; k + 1 < node.lods.count; ++k) {
                if (node.lods[k].max_distance > q2) {
                    level = k;
                    const float previous = k ? node.lods[k - 1].max_distance : 0.0f;
                    const float f = (q2 - previous) / (node.lods[k].max_distance - previous);
                    const float fade = f >= 0.75f ? 4.0f * (f - 0.75f) : 0.0f;
                    if (node.flags & node_flag::morph_positions) blends.position = fade;
                    if (node.flags & node_flag::morph_normals) blends.normal = fade;
                    break;
                }
            }
            node.lod = level;
        }
        const Mesh* chosen = node.lods[level].mesh;
        if (!chosen) return false;
        // 5. The bounding box.
        clip = (node.flags & node_flag::cut) != 0;
        if (!inside) {
            std::uint8_t shared = 0xff, any = 0;
            for (int corner = 0; corner < 8; ++corner) {
                const Vec3 p = vec3(corner & 1 ? chosen->bounds_max.x : chosen->bounds_min.x,
                                    corner & 2 ? chosen->bounds_max.y : chosen->bounds_min.y,
                                    corner & 4 ? chosen->bounds_max.z : chosen->bounds_min.z);
                const std::uint8_t code = cornerOutcode(view, transformPoint(r, p, t));
                shared &= code;
                any |= code;
            }
            if (shared) return false;
            if (any) clip = true;
        }
    }
    const Mesh& mesh = *node.lods[level].mesh;
    // 6. The arrays.
    const std::uint64_t vertex_count = mesh.positions.count;
    const std::uint64_t polygon_count = mesh.polygons.count;
    const std::uint64_t run_count = mesh.material_runs.count;
    if (polygon_count == 0) return false;
    bool failed = false;
    PreparedMesh prepared;
    prepared.node = &node;
    prepared.mesh = &mesh;
    prepared.camera_positions = frameArray<Vec3>(frame, vertex_count, failed);
    prepared.screen = frameArray<ScreenPoint>(frame, vertex_count, failed);
    prepared.outcodes = frameArray<std::uint8_t>(frame, vertex_count, failed);
    auto* uses = frameArray<std::uint32_t>(frame, vertex_count, failed);
    prepared.kept = frameArray<KeptPolygon>(frame, polygon_count, failed);
    prepared.run_counts = frameArray<std::uint32_t>(frame, run_count, failed);
    if (failed) return core::Error::OutOfMemory;

    // 7. The polygons that face the eye.
    const Vec3 eye = rotateByColumns(node.axes, view.pose.position - node.position) * (1.0f / s);
    const bool two_sided = (node.flags & node_flag::two_sided) != 0;
    std::uint64_t first = 0;
    for (std::uint64_t run = 0; run < run_count; ++run) {
        const std::uint64_t end = std::min<std::uint64_t>(first + mesh.material_runs[run].polygon_count, polygon_count);
        for (std::uint64_t p = first; p < end; ++p) {
            const Polygon& polygon = mesh.polygons[p];
            if (!polygonFits(mesh, polygon)) continue;
            const std::uint32_t flags = p < mesh.polygon_flags.count ? mesh.polygon_flags[p] & node.polygon_mask : 0;
            if (flags & 1) continue;
            if (!(flags & 2) && !two_sided && p < mesh.face_planes.count) {
                const FacePlane& plane = mesh.face_planes[p];
                if (!(dot(plane.normal, eye) >= plane.distance)) continue;
            }
            prepared.kept[prepared.kept_count++] = {static_cast<std::uint32_t>(p), 0};
            ++prepared.run_counts[run];
            for (std::uint32_t k = 0; k < polygon.vertex_count; ++k) ++uses[mesh.indices[polygon.first_index + k]];
        }
        first = end;
    }

    // 8 and 9. The vertices.
    if (!clip) {
        std::uint64_t v = 0;
#if defined(__SSE2__)
        if (blends.position == 0) v = transformAndProjectFours(view, mesh, r, t, uses, prepared);
#endif
        for (; v < vertex_count; ++v) {
            if (!uses[v]) continue;
            const Vec3 c = transformPoint(r, blendedPosition(mesh, static_cast<std::uint32_t>(v), blends.position), t);
            prepared.camera_positions[v] = c;
            prepared.screen[v] = project(view, c);
        }
    } else {
        for (std::uint64_t v = 0; v < vertex_count; ++v) {
            if (!uses[v]) continue;
            const Vec3 c = transformPoint(r, blendedPosition(mesh, static_cast<std::uint32_t>(v), blends.position), t);
            prepared.camera_positions[v] = c;
            prepared.outcodes[v] = pointOutcode(view, c);
        }
        const std::uint8_t cut = (node.flags & node_flag::cut) ? outcode::cut : 0;
        std::uint64_t kept = 0, read = 0;
        for (std::uint64_t run = 0; run < run_count; ++run) {
            const std::uint32_t count = prepared.run_counts[run];
            std::uint32_t stays = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                const KeptPolygon entry = prepared.kept[read++];
                const Polygon& polygon = mesh.polygons[entry.polygon];
                std::uint8_t shared = 0xff, any = 0;
                for (std::uint32_t k = 0; k < polygon.vertex_count; ++k) {
                    const std::uint8_t code = prepared.outcodes[mesh.indices[polygon.first_index + k]];
                    shared &= code;
                    any |= code;
                }
                if (shared && polygon.vertex_count) {
                    for (std::uint32_t k = 0; k < polygon.vertex_count; ++k) {
                        std::uint32_t& use = uses[mesh.indices[polygon.first_index + k]];
                        if (use) --use;
                    }
                    continue;
                }
                prepared.kept[kept++] = {entry.polygon, static_cast<std::uint8_t>(any | cut)};
                ++stays;
            }
            prepared.run_counts[run] = stays;
        }
        prepared.kept_count = kept;
        for (std::uint64_t v = 0; v < vertex_count; ++v)
            if (uses[v] && prepared.outcodes[v] == 0) prepared.screen[v] = project(view, prepared.camera_positions[v]);
    }

    // 10. The vertex colours.
    if (node.flags & (node_flag::lit | node_flag::mesh_vertex_light | node_flag::node_vertex_light)) {
        prepared.colours = frameArray<VertexColour>(frame, vertex_count, failed);
        if (failed) return core::Error::OutOfMemory;
        // The normals lit by: the mesh's own unless a fading level blends them.
        const Vec3* normals = mesh.normals.items;
        if (blends.normal > 0 || mesh.normals.count < vertex_count) {
            Vec3* blended = frameArray<Vec3>(frame, vertex_count, failed);
            if (failed) return core::Error::OutOfMemory;
            for (std::uint64_t v = 0; v < vertex_count; ++v)
                if (uses[v]) blended[v] = blendedNormal(mesh, static_cast<std::uint32_t>(v), blends.normal);
            normals = blended;
        }
        lightVertices(view, node, mesh, lights, uses, normals, level, prepared.colours);
    }
    // 11. The normals the pixels are lit with.
    const bool split = (node.flags & node_flag::lit) && view.lights_per_pixel && node.light_mask != all_ones;
    if (split) {
        prepared.camera_normals = frameArray<Vec3>(frame, vertex_count, failed);
        if (failed) return core::Error::OutOfMemory;
        for (std::uint64_t v = 0; v < vertex_count; ++v)
            if (uses[v])
                prepared.camera_normals[v] =
                    rotateByColumns(camera, rotateByRows(node.axes, blendedNormal(mesh, static_cast<std::uint32_t>(v), blends.normal)));
    }
    // 12. Sphere-map coordinates.
    const std::uint32_t sphere_flags[2] = {node_flag::sphere_uvs, node_flag::sphere_uvs2};
    RecordView<Uv>* targets[2] = {&prepared.extra_uvs, &prepared.extra_uvs2};
    const RecordView<Uv> own[2] = {node.extra_uvs, node.extra_uvs2};
    for (int set = 0; set < 2; ++set) {
        if (!(node.flags & sphere_flags[set])) {
            *targets[set] = own[set];
            continue;
        }
        Uv* uvs = frameArray<Uv>(frame, vertex_count, failed);
        if (failed) return core::Error::OutOfMemory;
        for (std::uint64_t v = 0; v < vertex_count; ++v) {
            if (!uses[v]) continue;
            const Vec3 n = rotateByRows(r, blendedNormal(mesh, static_cast<std::uint32_t>(v), blends.normal));
            uvs[v] = {0.5f + 0.5f * n.x, 0.5f + 0.5f * n.y};
        }
        *targets[set] = {uvs, vertex_count};
    }
    // 13.
    budget.vertices_used += vertex_count;
    budget.polygons_used += polygon_count;
    out = prepared;
    return true;
}

}  // namespace engine
