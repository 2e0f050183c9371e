#include "engine/kelvane/scene/effect_meshes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/xoshiro.h"
#include "engine/kelvane/kvtexture/material_manager.h"

namespace engine {

MaterialSettings drawingSettings(std::uint32_t word, std::uint16_t half, std::uint8_t byte) {
    MaterialSettings settings;
    for (int i = 0; i < 4; ++i) settings.bytes[i] = std::uint8_t(word >> (8 * i));
    settings.bytes[4] = std::uint8_t(half);
    settings.bytes[5] = std::uint8_t(half >> 8);
    settings.bytes[6] = byte;
    return settings;
}

// Each vertex's normal: the normalised sum of the planes of the polygons that use it; a vertex
// whose sum vanishes keeps a normal of practically no length.
void computeVertexNormals(Mesh& mesh) {
    for (Vec3& n : mesh.normals) n = {};
    for (std::uint64_t i = 0; i < mesh.polygons.count; ++i) {
        const Polygon& polygon = mesh.polygons[i];
        for (std::uint32_t k = 0; k < polygon.vertex_count; ++k) {
            Vec3& n = mesh.normals[mesh.indices[polygon.first_index + k]];
            n = n + mesh.face_planes[i].normal;
        }
    }
    for (Vec3& n : mesh.normals) {
        const float length_squared = dot(n, n);
        n = length_squared != 0 ? n * (1.0f / std::sqrt(length_squared)) : vec3(0, 0, 0x1p-120f);
    }
}

namespace {

MaterialSettings settingsOf(std::initializer_list<std::uint8_t> leading) {
    MaterialSettings settings;
    std::copy(leading.begin(), leading.end(), settings.bytes.begin());
    return settings;
}

// floor or ceil of a share of a side, clamped into the side; not a number counts as 0.
std::uint64_t clampedEdge(double value, std::uint32_t side) {
    if (!(value > 0)) return 0;
    if (value >= 0x1p64) return side;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(value), side);
}

}  // namespace

bool buildSphereVertices(std::span<Vec3> out, const SphereVertexCounts& counts, float scale) {
    const std::uint64_t total = std::uint64_t(counts.rings) * counts.segments + 2;
    if (out.size() < total) return false;
    const float step = std::numbers::pi_v<float> / counts.angle_divisor;
    std::uint64_t at = 0;
    out[at++] = vec3(0, 0, 0);
    for (std::uint32_t k = 1; k <= counts.rings; ++k) {
        const float radius = std::sin(float(k) * step) * scale;
        const float height = (std::cos(float(k) * step) - 1) * scale;
        for (std::uint32_t s = 0; s < counts.segments; ++s) {
            const float phi = float(s) * 2 * std::numbers::pi_v<float> / float(counts.segments);
            out[at++] = vec3(radius * std::sin(phi), radius * std::cos(phi), height);
        }
    }
    const float last = std::cos(float(counts.rings) * step) - 1;
    out[at] = vec3(0, 0, last * scale);
    return true;
}

void sphereIndices(std::uint16_t c, std::uint16_t d, std::uint64_t triangle_count, std::span<std::uint16_t> indices) {
    std::uint64_t at = 0;
    auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t e) {
        if (at + 3 > indices.size() || at / 3 >= triangle_count) return;
        indices[at++] = static_cast<std::uint16_t>(a);
        indices[at++] = static_cast<std::uint16_t>(b);
        indices[at++] = static_cast<std::uint16_t>(e);
    };
    for (std::uint32_t k = 0; k + 1 < c; ++k) triangle(0, k + 2, k + 1);
    triangle(0, 1, c);
    for (std::uint32_t j = 1; j + 1 < d; ++j) {
        const std::uint32_t e = c * (j - 1) + 1;
        const std::uint32_t f = e + c;
        for (std::uint32_t k = 0; k + 1 < c; ++k) triangle(e + k, e + k + 1, f + k);
        triangle(e + c - 1, e, f + c - 1);
        for (std::uint32_t k = 0; k + 1 < c; ++k) triangle(e + k + 1, f + k + 1, f + k);
        triangle(e, f, f + c - 1);
    }
    // The bottom cap is written in the winding of the rest, so its faces point out as theirs do.
    const std::uint32_t last = c * (d - 1) + 1;
    const std::uint32_t e = c * (d - 2) + 1;
    for (std::uint32_t t = 0; t < c; ++t) triangle(e + (2 * c - 2 - t) % c, e + (c - 1 - t) % c, last);
}

Result<Mesh> buildSphereMesh(core::Allocator& allocator, std::uint16_t c, std::uint16_t d, const TextureImage* texture) {
    const std::uint64_t vertices = std::uint64_t(c) * (d - 1) + 2;
    const std::uint64_t triangles = std::uint64_t(c) * (2 * std::uint64_t(d) - 2);
    OBR_TRY(Mesh mesh, initMesh(allocator, {triangles, vertices, 3 * triangles, 1}));
    mesh.positions[0] = vec3(0, 0, 1);
    for (std::uint64_t k = 0; k + 2 < vertices; ++k) {
        const float theta = float(k / c + 1) * std::numbers::pi_v<float> / float(d);
        const float phi = float(k % c) * 2 * std::numbers::pi_v<float> / float(c);
        mesh.positions[k + 1] = vec3(std::sin(theta) * std::sin(phi), std::sin(theta) * std::cos(phi), std::cos(theta));
    }
    mesh.positions[vertices - 1] = vec3(0, 0, -1);
    for (std::uint64_t i = 0; i < triangles; ++i) mesh.polygons[i] = {static_cast<std::uint32_t>(3 * i), 0, 0, 3};
    sphereIndices(c, d, triangles, {mesh.indices.items, mesh.indices.count});
    mesh.material_runs[0] = {{texture, 2}, {}, static_cast<std::uint32_t>(triangles), settingsOf({0, 0, 2, 0, 1, 0, 1, 0}), 0};
    computeFaceNormals(mesh);
    computeMeshBounds(mesh);
    return mesh;
}

Result<Mesh> buildQuadsMesh(core::Allocator& allocator, std::span<const Vec3> corners, std::uint32_t quad_count,
                            const UvRect& uv, const TextureImage* texture, std::uint8_t blend) {
    const std::uint64_t n = std::min<std::uint64_t>(quad_count, corners.size() / 4);
    OBR_TRY(Mesh mesh, initMesh(allocator, {n, 4 * n, 4 * n, 1}));
    if (!allocateSlice(allocator, mesh.uvs, 4 * n)) {
        deinitMesh(mesh, allocator);
        return core::Error::OutOfMemory;
    }
    const std::array<Uv, 4> corner_uvs{{{uv.u_a, uv.v_a}, {uv.u_b, uv.v_a}, {uv.u_b, uv.v_b}, {uv.u_a, uv.v_b}}};
    for (std::uint64_t k = 0; k < 4 * n; ++k) {
        mesh.positions[k] = corners[k];
        mesh.indices[k] = static_cast<std::uint16_t>(k);
        mesh.uvs[k] = corner_uvs[k % 4];
    }
    for (std::uint64_t i = 0; i < n; ++i) mesh.polygons[i] = {static_cast<std::uint32_t>(4 * i), 0, 0, 4};
    mesh.material_runs[0] = {{texture, 2}, {}, static_cast<std::uint32_t>(n), settingsOf({0, 0, blend, 0, 1, 0, 1}), 0};
    computeFaceNormals(mesh);
    computeMeshBounds(mesh);
    return mesh;
}

Result<Mesh> buildQuadMesh(core::Allocator& allocator, bool two_sided, float width, float height) {
    const std::uint64_t triangles = two_sided ? 4 : 2;
    OBR_TRY(Mesh mesh, initMesh(allocator, {triangles, 4, 3 * triangles, 1}));
    if (!allocateSlice(allocator, mesh.uvs, 3 * triangles)) {
        deinitMesh(mesh, allocator);
        return core::Error::OutOfMemory;
    }
    const float w = width / 2, h = height / 2;
    mesh.positions[0] = vec3(-w, -h, 0);
    mesh.positions[1] = vec3(w, -h, 0);
    mesh.positions[2] = vec3(w, h, 0);
    mesh.positions[3] = vec3(-w, h, 0);
    constexpr float u = 0.74609375f;
    constexpr std::array<std::uint16_t, 12> indices{3, 2, 0, 2, 1, 0, 0, 2, 3, 0, 1, 2};
    constexpr std::array<Uv, 12> uvs{{{0, 1}, {u, 1}, {0, 0}, {u, 1}, {u, 0}, {0, 0},
                                      {u, 0}, {0, 1}, {u, 1}, {u, 0}, {0, 0}, {0, 1}}};
    for (std::uint64_t k = 0; k < 3 * triangles; ++k) {
        mesh.indices[k] = indices[k];
        mesh.uvs[k] = uvs[k];
    }
    for (std::uint64_t i = 0; i < triangles; ++i) mesh.polygons[i] = {static_cast<std::uint32_t>(3 * i), 0, 0, 3};
    computeFaceNormals(mesh);
    computeVertexNormals(mesh);
    computeMeshBounds(mesh);
    return mesh;
}

Result<Mesh> buildRingMesh(core::Allocator& allocator, std::uint8_t segments, float radius, const RingDepth& depth,
                           const RingTexture& uv, const MaterialSettings& settings, const TextureImage* texture) {
    const std::uint64_t n = segments;
    OBR_TRY(Mesh mesh, initMesh(allocator, {n, 4 * n, 4 * n, 1}));
    if (uv.textured && !allocateSlice(allocator, mesh.uvs, 4 * n)) {
        deinitMesh(mesh, allocator);
        return core::Error::OutOfMemory;
    }
    constexpr float pi = 3.1415927f;
    for (std::uint32_t i = 0; i < n; ++i) {
        const float angle = float(i) * pi / float(n);
        const Vec3 d = vec3(radius * std::sin(angle), radius * std::cos(angle), 0);
        const Vec3 near_axis = vec3(0, 0, depth.z_near), far_axis = vec3(0, 0, depth.z_far);
        Vec3* v = mesh.positions.items + 4 * i;
        v[0] = near_axis - d;
        v[1] = far_axis - d;
        v[2] = far_axis + d;
        v[3] = near_axis + d;
        for (std::uint32_t k = 0; k < 4; ++k) mesh.indices[4 * i + k] = static_cast<std::uint16_t>(4 * i + k);
        mesh.polygons[i] = {4 * i, 0, 0, 4};
        if (uv.textured) {
            Uv* t = mesh.uvs.items + 4 * i;
            t[0] = {uv.u_minus, uv.v_near};
            t[1] = {uv.u_minus, uv.v_far};
            t[2] = {uv.u_plus, uv.v_far};
            t[3] = {uv.u_plus, uv.v_near};
        }
    }
    mesh.material_runs[0] = {{texture, 2}, {}, static_cast<std::uint32_t>(n), settings, 0};
    computeMeshBounds(mesh);
    return mesh;
}

Result<GlowQuad> buildGlowQuad(core::Allocator& allocator, float size, float drop, const TextureImage* texture,
                               const GlowColour& colour) {
    GlowQuad glow;
    OBR_TRY(glow.mesh, buildQuadMesh(allocator, false, size, size));
    for (Vec3& p : glow.mesh.positions) p.y -= drop;
    for (VertexColour& c : glow.mesh.vertex_colours) c.red = c.green = c.blue = 1;
    glow.mesh.material_runs[0] = {{texture, 2}, {}, 2, settingsOf({0, 0, 1, 0, std::uint8_t(colour.coloured), 0, 1}), 0};
    computeFaceNormals(glow.mesh);
    computeMeshBounds(glow.mesh);
    glow.lod_distance = std::numeric_limits<float>::infinity();
    glow.flag_word = glow_node_flags;
    glow.drawing_flags = glow_drawing_flags | (colour.coloured ? glow_coloured_flag : 0);
    glow.radius = glow.mesh.radius;
    const VertexColour c = colour.coloured ? VertexColour{colour.colour[0], colour.colour[1], colour.colour[2], colour.colour[3]}
                                           : VertexColour{1, 1, 1, 1};
    glow.colours.fill(c);
    return glow;
}

Result<Mesh> buildTrailMesh(core::Allocator& allocator, const TextureImage* texture, std::uint8_t size_class) {
    const bool wide = (size_class & 1) != 0;
    const float w = wide ? 1000.0f : 100.0f;
    const float length = wide ? 40000.0f : 20000.0f;
    OBR_TRY(Mesh mesh, initMesh(allocator, {4, 16, 16, 2}));
    if (!allocateSlice(allocator, mesh.uvs, 16)) {
        deinitMesh(mesh, allocator);
        return core::Error::OutOfMemory;
    }
    mesh.positions[0] = vec3(-w, -w, 0);
    mesh.positions[1] = vec3(w, -w, 0);
    mesh.positions[2] = vec3(w, w, 0);
    mesh.positions[3] = vec3(-w, w, 0);
    const std::array<std::array<float, 2>, 3> planes{{{0, w}, {0.86602545f * w, 0.49999997f * w}, {0.8660254f * w, -0.50000006f * w}}};
    for (std::size_t q = 0; q < 3; ++q) {
        const float a = planes[q][0], b = planes[q][1];
        Vec3* v = mesh.positions.items + 4 * (q + 1);
        v[0] = vec3(-a, -b, 0);
        v[1] = vec3(-a, -b, length);
        v[2] = vec3(a, b, length);
        v[3] = vec3(a, b, 0);
    }
    constexpr std::array<Uv, 4> corner_uvs{{{0.99f, 0.99f}, {0.99f, 0.04f}, {0.04f, 0.04f}, {0.04f, 0.99f}}};
    for (std::uint16_t k = 0; k < 16; ++k) {
        mesh.indices[k] = k;
        mesh.uvs[k] = corner_uvs[k % 4];
    }
    for (std::uint32_t i = 0; i < 4; ++i) mesh.polygons[i] = {4 * i, 0, 0, 4};
    const MaterialSettings settings = settingsOf({0, 0, 1, 0, 1, 0, 1, 0});
    mesh.material_runs[0] = {{texture, 2}, {}, 1, settings, 0};
    mesh.material_runs[1] = {{texture, 2}, {}, 3, settings, 0};
    computeFaceNormals(mesh);
    computeVertexNormals(mesh);
    computeMeshBounds(mesh);
    return mesh;
}

std::array<float, 3> regionTint(std::span<const TintPicture, 2> pictures, std::uint32_t picture_count) {
    std::array<double, 3> sums{};
    for (std::uint32_t p = 0; p < (picture_count == 1 ? 1u : 2u); ++p) {
        const TintPicture& picture = pictures[p];
        const std::uint64_t w = picture.width, h = picture.height;
        if (picture.converted || picture.pixels.size() < w * h * 4) continue;
        const std::uint64_t x0 = clampedEdge(std::floor(double(picture.rect[0]) * double(w)), picture.width);
        const std::uint64_t x1 = clampedEdge(std::ceil(double(picture.rect[2]) * double(w)), picture.width);
        const std::uint64_t y0 = clampedEdge(std::floor(double(picture.rect[1]) * double(h)), picture.height);
        const std::uint64_t y1 = clampedEdge(std::ceil(double(picture.rect[3]) * double(h)), picture.height);
        for (std::uint64_t y = y0; y < y1; ++y)
            for (std::uint64_t x = x0; x < x1; ++x) {
                const std::uint8_t* pixel = picture.pixels.data() + 4 * (y * w + x);
                for (int c = 0; c < 3; ++c) sums[c] += pixel[c];
            }
    }
    const double m = std::max({sums[0], sums[1], sums[2]});
    if (!(m > 0)) return {1, 1, 1};
    return {float(sums[0] / m), float(sums[1] / m), float(sums[2] / m)};
}

Result<ParticlePool> buildParticlePool(core::Allocator& allocator, MaterialManager& manager, const ParticleSpec& spec,
                                       std::uint16_t level) {
    OBR_TRY(TextureImage* picture, requireMaterialImage(manager, spec.picture));
    const std::uint32_t shift = 2u * (level & 0xFF);
    constexpr std::uint64_t limit = std::uint64_t(1) << 58;
    if (shift >= 58 || spec.count >= (limit >> shift)) return core::Error::OutOfMemory;
    const std::uint64_t count = spec.count << shift;
    ParticlePool pool;
    if (!allocateSlice(allocator, pool.particles, count)) return core::Error::OutOfMemory;
    if (!allocateSlice(allocator, pool.sprites, count)) {
        freeSlice(allocator, pool.particles);
        return core::Error::OutOfMemory;
    }
    pool.picture = picture;
    pool.settings.bytes[6] = 1;
    pool.additive = spec.additive != 0;
    pool.second = spec.second;
    pool.allocator = &allocator;
    std::uint64_t seed = 0;
    for (std::uint64_t& word : pool.random) word = core::splitMix64(seed);
    pool.level = level;
    return pool;
}

void releaseMeshQuintet(MeshQuintet*& record, core::Allocator& allocator) {
    if (!record) return;
    for (Mesh& mesh : record->meshes) deinitMesh(mesh, allocator);
    core::releaseArray(allocator, record, 1);
    record = nullptr;
}

void releaseMeshRecord(MeshHolder*& record, core::Allocator& allocator) {
    if (!record) return;
    deinitMesh(record->mesh, allocator);
    core::releaseArray(allocator, record, 1);
    record = nullptr;
}

void releaseMeshPairs(MeshPairList& list, core::Allocator& allocator) {
    for (std::uint64_t i = 0; i < std::min(list.count, list.pairs.count); ++i) {
        releaseMeshRecord(list.pairs[i].first, allocator);
        releaseMeshRecord(list.pairs[i].second, allocator);
    }
    list.count = 0;
}

void releaseFiveMeshes(std::span<Mesh, 5> meshes, core::Allocator& allocator) {
    for (Mesh& mesh : meshes) deinitMesh(mesh, allocator);
}

void releaseQuadMeshSet(QuadMeshSet*& record, core::Allocator& allocator) {
    if (!record) return;
    for (Mesh& mesh : record->meshes) deinitMesh(mesh, allocator);
    core::releaseArray(allocator, record, 1);
    record = nullptr;
}

void releaseParticlePools(std::span<ParticlePool> pools) {
    for (ParticlePool& pool : pools) {
        if (!pool.allocator) continue;
        freeSlice(*pool.allocator, pool.particles);
        freeSlice(*pool.allocator, pool.sprites);
    }
}

void releaseTractorBeams(std::span<TractorBeamMeshes*, 5> holders, core::Allocator& allocator) {
    for (TractorBeamMeshes*& holder : holders) freeTractorBeamMeshes(allocator, holder);
}

void releaseSceneRecords(SceneRecords& records, core::Allocator& allocator) {
    for (Mesh& mesh : records.meshes) deinitMesh(mesh, allocator);
    for (SceneObjectRecord*& object : records.objects) {
        if (!object) continue;
        if (object->shared_block != 1) freeSlice(allocator, object->block);
        freeSlice(allocator, object->words);
        core::releaseArray(allocator, object, 1);
        object = nullptr;
    }
    for (SceneListEntry& entry : records.entries) {
        deinitMesh(entry.mesh, allocator);
        freeSlice(allocator, entry.small_entries);
        freeSlice(allocator, entry.large_entries);
        entry = SceneListEntry{};
    }
}

namespace {

void releaseMeshes(Slice<Mesh>& meshes, core::Allocator& allocator) {
    for (Mesh& mesh : meshes) deinitMesh(mesh, allocator);
    freeSlice(allocator, meshes);
}

}  // namespace

void releaseShieldBubbles(ShieldBubbles& bubbles, core::Allocator& allocator) {
    releaseMeshes(bubbles.levels, allocator);
    for (Slice<Mesh>& group : bubbles.groups) releaseMeshes(group, allocator);
    for (Slice<std::uint8_t>& block : bubbles.blocks) freeSlice(allocator, block);
}

void releaseAtmospheres(Atmospheres& atmospheres, core::Allocator& allocator) {
    for (Slice<std::uint8_t>& record : atmospheres.records) freeSlice(allocator, record);
    for (Mesh& mesh : atmospheres.meshes) deinitMesh(mesh, allocator);
}

void releaseEntryList(EntryList& list, core::Allocator& allocator) {
    for (Slice<std::uint8_t>& entry : list.entries) freeSlice(allocator, entry);
    list.head = 0;
    list.state = 0;
}

std::optional<SurfaceFunction> findSurfaceFunctionEntry(std::span<const SurfaceFunctionEntry> registry, std::string_view name) {
    for (const SurfaceFunctionEntry& entry : registry) {
        if (entry.name != name) continue;
        if (entry.disabled || entry.kind != 1) return std::nullopt;
        return SurfaceFunction{{}, entry.value, entry.number, entry.flags};
    }
    return std::nullopt;
}

}  // namespace engine
