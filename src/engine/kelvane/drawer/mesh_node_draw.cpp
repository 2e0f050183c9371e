// Mesh node drawing: a prepared node's polygons wholly inside the view go into one indexed batch
// per run, polygons that cross an edge are clipped one by one, and see-through runs become items.
#include <algorithm>
#include <cmath>
#include <new>

#include "engine/draw2d/screen_space.h"
#include "engine/kelvane/drawer/material_bytes.h"
#include "engine/kelvane/drawer/scene_drawer.h"

namespace engine {

using namespace material_bytes;

namespace {

constexpr std::size_t batch_flush_at = 61440;      // the batch flushes once it holds more than this less one
constexpr std::size_t batch_most = 65536;          // what 16-bit indices reach
constexpr std::size_t most_clip_corners = 16;
constexpr std::uint64_t own_item_growth = 3;

// A corner while a polygon is clipped: what is interpolated along a cut edge.
struct Corner {
    Vec3 position;
    float colour[4];
    Vec3 normal;
    float u, v;
    std::uint32_t mask;
};

}  // namespace

Result<void> SceneDrawer::appendPolygonItems(const PreparedMesh& mesh, std::uint32_t run, const KeptPolygon* kept,
                                             std::uint64_t count, ItemList& items) {
    for (std::uint64_t i = 0; i < count; ++i) {
        DrawItem item;
        item.source = &mesh.mesh->material_runs[run];
        item.list = &mesh;
        item.index = run;
        item.polygon = kept[i];
        item.kind = ItemKind::polygon;
        item.key = keptKey(mesh, kept[i].polygon);
        if (auto added = appendDrawItem(items, item); !added) return added;
    }
    return {};
}

Result<void> SceneDrawer::drawMeshNode(PreparedMesh& mesh, std::uint8_t layer, ItemList& items) {
    const NodeDrawRecord& node = *mesh.node;
    const std::uint64_t run_count = mesh.mesh->material_runs.count;
    if (layer == 2 || (node.flags & node_flag::sort_polygons)) {
        // The node's polygons ordered among themselves only, and drawn before anything later.
        GrowList<DrawItem> own;
        std::uint64_t first = 0;
        for (std::uint32_t run = 0; run < run_count; ++run) {
            for (std::uint32_t i = 0; i < mesh.run_counts[run]; ++i) {
                const KeptPolygon word = mesh.kept[first + i];
                DrawItem item;
                item.source = &mesh.mesh->material_runs[run];
                item.list = &mesh;
                item.index = run;
                item.polygon = word;
                item.kind = ItemKind::polygon;
                item.key = keptKey(mesh, word.polygon);
                if (!appendGrowing(*items.allocator, own, item, own_item_growth, false)) return core::Error::OutOfMemory;
            }
            first += mesh.run_counts[run];
        }
        sortDrawItems(own.items, own.length);
        return drawItems(own.items, own.length, layer);
    }
    std::uint64_t first = 0;
    for (std::uint32_t run = 0; run < run_count; ++run) {
        const std::uint32_t count = mesh.run_counts[run];
        const KeptPolygon* kept = mesh.kept + first;
        first += count;
        if (!count) continue;
        const MaterialRun& material = mesh.mesh->material_runs[run];
        if (blendMode(material, 0) != 0 || seeThroughSurface(node, material)) {
            if (auto added = appendPolygonItems(mesh, run, kept, count, items); !added) return added;
            continue;
        }
        if (auto drawn = drawRun(mesh, kept, count, run, 0, layer); !drawn) return drawn;
        if (secondPass(material))
            if (auto drawn = drawRun(mesh, kept, count, run, 1, layer); !drawn) return drawn;
    }
    return {};
}

Result<void> SceneDrawer::drawRun(const PreparedMesh& mesh, const KeptPolygon* kept, std::uint64_t count, std::uint32_t run,
                                  std::uint8_t pass, std::uint8_t layer) {
    const MaterialRun& material = mesh.mesh->material_runs[run];
    DrawState state = materialState(material, pass, layer);
    objectState(state, *mesh.node);
    state.soft_terminator = mesh.node->soft_terminator;
    const Mesh& shape = *mesh.mesh;
    if (run_vertices_.size() < shape.positions.count) {
        run_vertices_.resize(shape.positions.count);
        run_stamps_.resize(shape.positions.count, run_stamp_);
    }
    if (++run_stamp_ == 0) {
        std::fill(run_stamps_.begin(), run_stamps_.end(), 0u);
        run_stamp_ = 1;
    }
    // The mesh's own coordinates belong to the corner, not the vertex: they are read per corner.
    const bool corner_uvs = coordinates(material, pass) == 1;
    const Slice<Uv>& uvs = pass && shape.uvs2.count ? shape.uvs2 : shape.uvs;
    const std::uint16_t* indices = shape.indices.items;
    const Polygon* polygons = shape.polygons.items;
    // The run's vertices are made before any corner copies them: a vertex copied straight after
    // it was written field by field would wait on those writes.
    for (std::uint64_t i = 0; i < count; ++i) {
        const Polygon& polygon = polygons[kept[i].polygon];
        if (kept[i].outcode != 0 || polygon.kind == 5) continue;
        for (std::uint32_t k = polygon.first_index, end = polygon.first_index + polygon.vertex_count; k < end; ++k) {
            const std::uint16_t v = indices[k];
            if (run_stamps_[v] == run_stamp_) continue;
            new (&run_vertices_[v]) ScreenVertex(batchedCorner(mesh, material, pass, k));
            run_stamps_[v] = run_stamp_;
        }
    }
    const auto writeCorners = [&](ScreenVertex* out, const Polygon& polygon, std::uint32_t from) {
        for (std::uint32_t k = polygon.first_index + from, end = polygon.first_index + polygon.vertex_count; k < end; ++k) {
            *out = run_vertices_[indices[k]];
            if (corner_uvs) {
                out->u = k < uvs.count ? uvs[k].u : 0.0f;
                out->v = k < uvs.count ? uvs[k].v : 0.0f;
            }
            ++out;
        }
        return out;
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        const KeptPolygon word = kept[i];
        if (word.outcode != 0) {
            if (auto drawn = clipPolygon(mesh, word, material, pass, state); !drawn) return drawn;
            continue;
        }
        const Polygon& head = polygons[word.polygon];
        // The chain: this polygon and the next ones that carry on its fan or strip.
        std::uint64_t last = i;
        std::size_t chain = head.vertex_count;
        while (polygons[kept[last].polygon].continues && last + 1 < count && kept[last + 1].outcode == 0 &&
               kept[last + 1].polygon == kept[last].polygon + 1) {
            ++last;
            chain += polygons[kept[last].polygon].vertex_count > 2 ? polygons[kept[last].polygon].vertex_count - 2 : 0;
        }
        if (head.kind == 5) {
            // Lines are drawn at once, never batched.
            clip_list_.clear();
            for (std::uint32_t k = 0; k < head.vertex_count; ++k)
                clip_list_.push_back(batchedCorner(mesh, material, pass, head.first_index + k));
            if (auto drawn = presenter_.drawIndexedPrimitives(state, primitive_lines, clip_list_, {}); !drawn) return drawn;
            i = last;
            continue;
        }
        if (batch_count_ > batch_flush_at - 1 || batch_count_ + chain > batch_most)
            if (auto flushed = flushBatch(mesh, material, pass, state); !flushed) return flushed;
        const std::size_t base = batch_count_;
        if (batch_.size() < base + chain) batch_.resize(std::max(base + chain, std::min(2 * batch_.size(), batch_most)));
        ScreenVertex* out = batch_.data() + base;
        for (std::uint64_t p = i; p <= last; ++p) out = writeCorners(out, polygons[kept[p].polygon], p == i ? 0 : 2);
        const std::size_t n = chain;
        const bool fan = head.kind <= 1, strip = head.kind == 2 || head.kind == 3;
        if (n > batch_most) {
            // Too long for 16-bit indices even alone: its triangles go one by one.
            const ScreenVertex* chain_vertices = batch_.data() + base;
            for (std::size_t v = 2; v < n && (fan || strip); ++v) {
                const bool other = strip && (((v % 2) == 1) != (head.kind == 3));
                const std::size_t a = fan ? 0 : (other ? v - 1 : v - 2), b = fan ? v - 1 : (other ? v - 2 : v - 1);
                clip_list_.assign({chain_vertices[a], chain_vertices[b], chain_vertices[v]});
                if (auto drawn = presenter_.drawIndexedPrimitives(state, primitive_triangles, clip_list_, {}); !drawn) return drawn;
            }
            i = last;
            continue;
        }
        batch_count_ = base + n;
        if (n > 2 && (fan || strip)) {
            const std::size_t needed = batch_index_count_ + 3 * (n - 2);
            if (batch_indices_.size() < needed) batch_indices_.resize(std::max(needed, 2 * batch_indices_.size()));
            std::uint16_t* index = batch_indices_.data() + batch_index_count_;
            batch_index_count_ = needed;
            const auto at = [base](std::size_t k) { return static_cast<std::uint16_t>(base + k); };
            if (fan) {
                for (std::size_t v = 2; v < n; ++v, index += 3) {
                    index[0] = at(0);
                    index[1] = at(v - 1);
                    index[2] = at(v);
                }
            } else {
                for (std::size_t v = 2; v < n; ++v, index += 3) {
                    const bool other = ((v % 2) == 1) != (head.kind == 3);
                    index[0] = at(other ? v - 1 : v - 2);
                    index[1] = at(other ? v - 2 : v - 1);
                    index[2] = at(v);
                }
            }
        }
        i = last;
    }
    return flushBatch(mesh, material, pass, state);
}

Result<void> SceneDrawer::flushBatch(const PreparedMesh& mesh, const MaterialRun& material, std::uint8_t pass,
                                     const DrawState& state) {
    if (batch_count_ == 0) return {};
    const std::span<const ScreenVertex> vertices(batch_.data(), batch_count_);
    const std::span<const std::uint16_t> indices(batch_indices_.data(), batch_index_count_);
    if (pass == 0 && blendMode(material, 0) == 0 && (mesh.node->flags & node_flag::pickable))
        for (std::size_t t = 0; t + 2 < indices.size() && view_->pick_distance > 0; t += 3)
            pickTriangle(vertices[indices[t]], vertices[indices[t + 1]], vertices[indices[t + 2]]);
    auto drawn = presenter_.drawIndexedPrimitives(state, primitive_triangles, vertices, indices);
    batch_count_ = 0;
    batch_index_count_ = 0;
    return drawn;
}

Result<void> SceneDrawer::clipPolygon(const PreparedMesh& mesh, KeptPolygon word, const MaterialRun& material,
                                      std::uint8_t pass, const DrawState& state) {
    const Mesh& shape = *mesh.mesh;
    const Polygon& polygon = shape.polygons[word.polygon];
    const SceneView& view = *view_;
    const CutPlane* cut = (word.outcode & outcode::cut) ? mesh.node->cut_plane : nullptr;
    const auto corner = [&](std::uint32_t k) {
        const std::uint16_t v = shape.indices[polygon.first_index + k];
        // The batched corner's coordinates and mask; its screen place may have none, and is not read.
        const ScreenVertex batched = batchedCorner(mesh, material, pass, polygon.first_index + k);
        Corner c;
        c.position = mesh.camera_positions[v];
        if (mesh.colours) {
            const VertexColour& colour = mesh.colours[v];
            c.colour[0] = colour.red;
            c.colour[1] = colour.green;
            c.colour[2] = colour.blue;
            c.colour[3] = colour.alpha;
        } else {
            c.colour[0] = c.colour[1] = c.colour[2] = c.colour[3] = 0;
        }
        c.normal = mesh.camera_normals ? mesh.camera_normals[v] : Vec3{};
        c.u = batched.u;
        c.v = batched.v;
        c.mask = batched.light_mask;
        return c;
    };
    // Signed distances to the inside of each plane the outcode names, in clipping order.
    struct PlaneTest {
        std::uint8_t bit;
        float (*distance)(const SceneView&, const CutPlane*, const Vec3&);
    };
    static constexpr PlaneTest planes[6] = {
        {outcode::nearer, [](const SceneView& v, const CutPlane*, const Vec3& p) { return p.z - v.near; }},
        {outcode::left, [](const SceneView& v, const CutPlane*, const Vec3& p) { return p.x - v.slopes[0] * p.z; }},
        {outcode::right, [](const SceneView& v, const CutPlane*, const Vec3& p) { return v.slopes[2] * p.z - p.x; }},
        {outcode::top, [](const SceneView& v, const CutPlane*, const Vec3& p) { return p.y - v.slopes[1] * p.z; }},
        {outcode::bottom, [](const SceneView& v, const CutPlane*, const Vec3& p) { return v.slopes[3] * p.z - p.y; }},
        {outcode::cut, [](const SceneView&, const CutPlane* c, const Vec3& p) { return dot(c->normal, p) + c->distance; }},
    };
    const auto lerp = [](const Corner& a, const Corner& b, float t) {
        Corner c;
        c.position = a.position + (b.position - a.position) * t;
        for (int i = 0; i < 4; ++i) c.colour[i] = a.colour[i] + (b.colour[i] - a.colour[i]) * t;
        c.normal = a.normal + (b.normal - a.normal) * t;
        c.u = a.u + (b.u - a.u) * t;
        c.v = a.v + (b.v - a.v) * t;
        c.mask = a.mask;
        return c;
    };
    const bool lines = polygon.kind == 5;
    const bool lit_pass = lit(material, pass) != 0;
    const bool pick = pass == 0 && !lines && blendMode(material, 0) == 0 && (mesh.node->flags & node_flag::pickable);
    const std::uint32_t pieces = lines ? (polygon.vertex_count >= 2 ? polygon.vertex_count - 1 : 0)
                                       : (polygon.vertex_count >= 3 ? polygon.vertex_count - 2 : 0);
    for (std::uint32_t piece = 0; piece < pieces; ++piece) {
        Corner in[most_clip_corners + 1], out[most_clip_corners + 1];
        std::size_t n = 0;
        if (lines) {
            in[n++] = corner(piece);
            in[n++] = corner(piece + 1);
        } else {
            in[n++] = corner(0);
            in[n++] = corner(piece + 1);
            in[n++] = corner(piece + 2);
        }
        for (const PlaneTest& plane : planes) {
            if (!(word.outcode & plane.bit) || n == 0) continue;
            if (plane.bit == outcode::cut && !cut) continue;
            std::size_t m = 0;
            const std::size_t edges = lines ? 1 : n;
            if (lines) {
                const float da = plane.distance(view, cut, in[0].position), db = plane.distance(view, cut, in[1].position);
                if (da < 0 && db < 0) {
                    n = 0;
                    break;
                }
                out[0] = da < 0 ? lerp(in[0], in[1], da / (da - db)) : in[0];
                out[1] = db < 0 ? lerp(in[0], in[1], da / (da - db)) : in[1];
                m = 2;
            } else {
                for (std::size_t e = 0; e < edges && m < most_clip_corners; ++e) {
                    const Corner& a = in[e];
                    const Corner& b = in[(e + 1) % n];
                    const float da = plane.distance(view, cut, a.position), db = plane.distance(view, cut, b.position);
                    if (da >= 0) out[m++] = a;
                    if ((da >= 0) != (db >= 0) && m < most_clip_corners) out[m++] = lerp(a, b, da / (da - db));
                }
            }
            std::copy(out, out + m, in);
            n = m;
        }
        if (n < (lines ? 2u : 3u)) continue;
        clip_list_.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const Corner& c = in[i];
            ScreenVertex s;
            const float w = 1.0f / c.position.z;
            s.x = std::clamp(c.position.x * w * view.scale[0] + view.centre[0], view.clip_rect[0], view.clip_rect[2]);
            s.y = std::clamp(c.position.y * w * view.scale[1] + view.centre[1], view.clip_rect[1], view.clip_rect[3]);
            s.depth = view.depth_scale * std::sqrt(w);
            s.one_over_distance = view.near * w;
            s.color = lit_pass ? (mesh.colours ? packColor({c.colour[0], c.colour[1], c.colour[2], c.colour[3]}) : 0u) : all_ones;
            s.u = c.u;
            s.v = c.v;
            s.view[0] = c.position.x;
            s.view[1] = c.position.y;
            s.view[2] = c.position.z;
            s.normal[0] = c.normal.x;
            s.normal[1] = c.normal.y;
            s.normal[2] = c.normal.z;
            s.light_mask = c.mask;
            clip_list_.push_back(s);
        }
        if (pick)
            for (std::size_t i = 1; i + 1 < clip_list_.size() && view_->pick_distance > 0; ++i)
                pickTriangle(clip_list_[0], clip_list_[i], clip_list_[i + 1]);
        if (auto drawn = presenter_.drawIndexedPrimitives(state, lines ? primitive_lines : primitive_fan, clip_list_, {}); !drawn)
            return drawn;
    }
    return {};
}

}  // namespace engine
