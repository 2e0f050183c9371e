#include "engine/kelvane/scene/space_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/kelvane/scene/effect_meshes.h"

namespace engine {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// A 15-bit draw's share of 32767.
float randomFraction(RandomState& random) { return float(nextRandom(random) & 0x7fff) * (1.0f / 32767.0f); }

}  // namespace

Result<Mesh> buildDomeMesh(core::Allocator& allocator, const DomeShape& shape, const TextureImage* picture) {
    const std::uint64_t c = shape.segments, r = shape.rings;
    const std::uint64_t triangles = c * (2 * r - 1);
    OBR_TRY(Mesh mesh, initMesh(allocator, {triangles, r * c + 2, 3 * triangles, 1}));
    buildSphereVertices({mesh.positions.items, mesh.positions.count}, {shape.rings, shape.segments, shape.divisor}, 1);
    sphereIndices(shape.segments, std::uint16_t(shape.rings + 1), triangles, {mesh.indices.items, mesh.indices.count});
    for (std::uint32_t i = 0; i < triangles; ++i) mesh.polygons[i] = {3 * i, 0, 0, 3};
    mesh.material_runs[0] = {{picture, 2}, {}, std::uint32_t(triangles), drawingSettings(0x20000, 1, 2), 0};
    computeFaceNormals(mesh);
    computeMeshBounds(mesh);
    return mesh;
}

Result<Mesh> buildShockRing(core::Allocator& allocator, std::uint32_t segments, const TextureImage* picture) {
    const std::uint64_t n = segments;
    OBR_TRY(Mesh mesh, initMesh(allocator, {2 * n, 2 * n, 6 * n, 1}));
    if (!allocateSlice(allocator, mesh.uvs, 6 * n)) {
        deinitMesh(mesh, allocator);
        return core::Error::OutOfMemory;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const float theta = 2 * pi * float(i) / float(n);
        mesh.positions[2 * i] = vec3(-std::sin(theta), std::cos(theta), 0);
        mesh.positions[2 * i + 1] = mesh.positions[2 * i] * 0.1f;
    }
    const std::uint32_t count = std::uint32_t(2 * n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::array<std::uint32_t, 6> corners{2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 2, 2 * i + 3, 2 * i + 1};
        for (std::uint32_t k = 0; k < 6; ++k) {
            const std::uint16_t v = std::uint16_t(corners[k] % count);
            mesh.indices[6 * i + k] = v;
            const Vec3 p = mesh.positions[v];
            mesh.uvs[6 * i + k] = {std::max(1.0f / 64, std::fabs(p.x)), std::max(1.0f / 64, std::fabs(p.y))};
        }
        mesh.polygons[2 * i] = {6 * i, 0, 0, 3};
        mesh.polygons[2 * i + 1] = {6 * i + 3, 0, 0, 3};
    }
    mesh.material_runs[0] = {{picture, 2}, {}, count, drawingSettings(0x10000, 1, 1), 0};
    computeFaceNormals(mesh);
    computeMeshBounds(mesh);
    return mesh;
}

Result<Mesh> buildJumpFlare(core::Allocator& allocator, const TextureImage* picture) {
    OBR_TRY(Mesh mesh, buildQuadMesh(allocator, false, 4.0f, 2.0f));
    for (Uv& uv : mesh.uvs)
        if (uv.u == 0.74609375f) uv.u = 1;
    mesh.material_runs[0] = {{picture, 2}, {}, std::uint32_t(mesh.polygons.count), drawingSettings(0x10000, 0, 1), 0};
    return mesh;
}

Result<Mesh> buildJumpTunnel(core::Allocator& allocator, const TextureImage* picture) {
    OBR_TRY(Mesh mesh, initMesh(allocator, {120, 73, 360, 1}));
    if (!allocateSlice(allocator, mesh.uvs, 360)) {
        deinitMesh(mesh, allocator);
        return core::Error::OutOfMemory;
    }
    constexpr std::array<float, 12> degrees{90, 60, 30, 0, -30, -60, -90, -120, -150, 180, 150, 120};
    for (std::uint32_t k = 1; k <= 5; ++k) {
        const float radius = 30 + 300 * std::sin(float(k) * pi / 10);
        for (std::uint32_t j = 0; j < 12; ++j) {
            const float a = degrees[j] * pi / 180;
            mesh.positions[12 * k + 1 + j] = vec3(radius * std::cos(a), radius * std::sin(a), -180.0f * float(k));
        }
    }
    std::uint32_t at = 0;
    for (std::uint32_t r = 0; r < 5; ++r) {
        for (std::uint32_t j = 0; j < 12; ++j) {
            const std::uint16_t a = std::uint16_t(12 * r + 1 + j), b = std::uint16_t(12 * r + 1 + (j + 1) % 12);
            for (const std::uint16_t v : {a, std::uint16_t(a + 12), b, b, std::uint16_t(a + 12), std::uint16_t(b + 12)}) {
                mesh.indices[at] = v;
                mesh.uvs[at] = {mesh.positions[v].z / 108000.0f, mesh.positions[v].y / 10800.0f};
                ++at;
            }
        }
    }
    for (std::uint32_t i = 0; i < 120; ++i) mesh.polygons[i] = {3 * i, 0, 0, 3};
    mesh.material_runs[0] = {{picture, 2}, {}, 120, drawingSettings(0x10000, 1, 4), 0};
    computeFaceNormals(mesh);
    computeVertexNormals(mesh);
    computeMeshBounds(mesh);
    for (Vec3& p : mesh.positions) {
        p.x *= 2;
        p.y *= 2;
    }
    return mesh;
}

Result<Mesh> buildTargetRing(core::Allocator& allocator, const TextureImage* picture) {
    OBR_TRY(Mesh mesh, initMesh(allocator, {1, 4, 4, 1}));
    mesh.positions[0] = vec3(-128, -128, 0);
    mesh.positions[1] = vec3(128, -128, 0);
    mesh.positions[2] = vec3(128, 128, 0);
    mesh.positions[3] = vec3(-128, 128, 0);
    for (std::uint16_t i = 0; i < 4; ++i) mesh.indices[i] = i;
    mesh.polygons[0] = {0, 0, 0, 4};
    mesh.material_runs[0] = {{picture, 2}, {}, 1, drawingSettings(0x20000, 1, 1), 0};
    computeMeshBounds(mesh);
    return mesh;
}

Result<Mesh> buildBracketBox(core::Allocator& allocator) {
    OBR_TRY(Mesh mesh, initMesh(allocator, {60, 100, 132, 1}));
    constexpr std::array<std::array<float, 2>, 16> layer{{{160, 640}, {320, 640}, {640, 320}, {640, 160},
                                                          {-160, 640}, {-320, 640}, {-640, 320}, {-640, 160},
                                                          {160, -640}, {320, -640}, {640, -320}, {640, -160},
                                                          {-160, -640}, {-320, -640}, {-640, -320}, {-640, -160}}};
    constexpr std::array<float, 4> depths{-960, -320, 320, 960};
    for (std::uint32_t l = 0; l < 4; ++l)
        for (std::uint32_t i = 0; i < 16; ++i) mesh.positions[16 * l + i] = vec3(layer[i][0], layer[i][1], depths[l]);
    std::uint32_t polygon = 0;
    for (std::uint32_t k = 0; k < 16; ++k) {
        for (std::uint32_t s = 0; s < 3; ++s) {
            mesh.indices[2 * polygon] = std::uint16_t(4 * k + s);
            mesh.indices[2 * polygon + 1] = std::uint16_t(4 * k + s + 1);
            mesh.polygons[polygon] = {2 * polygon, 5, 0, 2};
            ++polygon;
        }
    }
    constexpr float half_side = 86.60254f;
    for (std::uint32_t t = 0; t < 12; ++t) {
        const float a = float(t % 4) * pi / 2;
        const float z = -640.0f + 640.0f * float(t / 4);
        const Vec3 centre = vec3(-640 * std::sin(a), 640 * std::cos(a), z);
        const Vec3 across = vec3(std::cos(a), std::sin(a), 0) * half_side;
        const std::array<Vec3, 3> corners{centre + vec3(0, 0, 100), centre + across + vec3(0, 0, -50),
                                          centre - across + vec3(0, 0, -50)};
        for (std::uint32_t c = 0; c < 3; ++c) {
            mesh.positions[64 + 3 * t + c] = corners[c];
            mesh.indices[96 + 3 * t + c] = std::uint16_t(64 + 3 * t + c);
        }
        mesh.polygons[48 + t] = {96 + 3 * t, 0, 0, 3};
    }
    mesh.material_runs[0] = {{}, {}, 60, drawingSettings(0, 1, 1), 0};
    computeMeshBounds(mesh);
    return mesh;
}

const std::array<BeamKind, 5> beam_kinds{{
    {90, 90, 500, {0.125f, 0.5f, 0.25f, 1}, {1, 1, 1}, {0, 0, 0.1f}, 300, 0.9999f},
    {30, 30, 140, {0.125f, 0.5f, 0.25f, 1}, {1, 1, 1}, {0, 0, 0}, 100, 0.995f},
    {30, 30, 90, {0.125f, 0.5f, 0.25f, 1}, {1, 1, 1}, {0, 0, 0}, 100, 0.995f},
    {20, 20, 90, {0.125f, 0, 0.25f, 0.5f}, {0.4f, 0.5f, 1}, {0, 0, 0}, 100, 0.995f},
    {90, 90, 500, {0.125f, 0.5f, 0.25f, 1}, {1, 0.9f, 0.7f}, {0.1f, 0, 0}, 300, 0.9999f},
}};

Result<void> buildBeamSlot(BeamSlot& slot, core::Allocator& allocator, std::size_t kind, const TextureImage* picture) {
    const BeamKind& k = beam_kinds[kind];
    const float w = k.half_width, h = k.half_height, l = k.length;
    const UvRect uv{k.texture_rect[0], k.texture_rect[1], k.texture_rect[2], k.texture_rect[3]};
    if (kind == 0) {
        const std::array<Vec3, 12> corners{vec3(0, h, -l),  vec3(0, -h, -l), vec3(0, -h, l),  vec3(0, h, l),
                                           vec3(w, 0, -l),  vec3(-w, 0, -l), vec3(-w, 0, l),  vec3(w, 0, l),
                                           vec3(-w, -h, 0), vec3(w, -h, 0),  vec3(w, h, 0),   vec3(-w, h, 0)};
        OBR_TRY(slot.meshes[0], buildQuadsMesh(allocator, corners, 3, uv, picture, 1));
        slot.distances = {1500000.0f, 0};
        slot.count = 1;
        return {};
    }
    const std::array<Vec3, 8> corners{vec3(0, h, 0), vec3(0, -h, 0), vec3(0, -h, l), vec3(0, h, l),
                                      vec3(w, 0, 0), vec3(-w, 0, 0), vec3(-w, 0, l), vec3(w, 0, l)};
    OBR_TRY(Mesh near, buildQuadsMesh(allocator, corners, 2, uv, picture, 1));
    auto far = buildQuadsMesh(allocator, corners, 1, uv, picture, 2);
    if (!far) {
        deinitMesh(near, allocator);
        return far.error();
    }
    slot.meshes = {near, *far};
    slot.distances = {100000.0f, 500000.0f};
    slot.count = 2;
    return {};
}

void releaseBeamSlot(BeamSlot& slot, core::Allocator& allocator) {
    for (std::uint8_t i = 0; i < slot.count && i < slot.meshes.size(); ++i) deinitMesh(slot.meshes[i], allocator);
    slot = {};
}

std::array<float, 6> shieldDistances(std::uint32_t geometry_detail) {
    const float nearest = geometry_detail == 0 ? 1250.0f : geometry_detail == 1 ? 2500.0f : 10000.0f;
    std::array<float, 6> distances{};
    for (std::size_t i = 0; i < distances.size(); ++i) distances[i] = nearest * float(1u << i);
    return distances;
}

std::uint32_t farAsteroidCount(std::uint32_t geometry_detail) {
    return geometry_detail == 0 ? 200 : geometry_detail == 1 ? 500 : 800;
}

std::vector<FarAsteroid> scatterFarAsteroids(RandomState& random, std::uint32_t count) {
    std::vector<FarAsteroid> field(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        FarAsteroid& rock = field[i];
        rock.kind = std::uint8_t(std::min(4.0f, std::floor(randomFraction(random) * 5)));
        rock.spin = float(int(i % 7) - 3) * 0.0005f;
        rock.grey = randomFraction(random) * 0.5f + 0.5f;
        const float band = randomFraction(random) < 0.65f ? 0.1f : 0.7f;
        const float tilt = (randomFraction(random) - 0.5f) * band;
        const bool far_side = !(randomFraction(random) < 0.5f);
        const float azimuth = randomFraction(random) * 2.1991148f + (far_side ? pi : 0.0f);
        rock.position = vec3(std::cos(azimuth), std::sin(azimuth) * std::sin(tilt), -std::sin(azimuth) * std::cos(tilt)) * 2500.0f;
        const bool large = randomFraction(random) < 0.06f;
        rock.size = large ? randomFraction(random) * 70 + 30 : randomFraction(random) * 25 + 5;
    }
    return field;
}

Result<Mesh> buildFarAsteroidMesh(core::Allocator& allocator, const TextureImage* picture) {
    OBR_TRY(Mesh mesh, initMesh(allocator, {1, 3, 3, 1}));
    mesh.positions[0] = vec3(0, 0, 0);
    mesh.positions[1] = vec3(-0.5f, 1, 0);
    mesh.positions[2] = vec3(0.5f, 1, 0);
    for (std::uint16_t i = 0; i < 3; ++i) mesh.indices[i] = i;
    mesh.polygons[0] = {0, 0, 0, 3};
    mesh.material_runs[0] = {{picture, 2}, {}, 1, drawingSettings(0x20000, 1, 2), 0};
    computeMeshBounds(mesh);
    return mesh;
}

std::array<float, 10> planetBangSizes(RandomState& random) {
    std::array<float, 10> sizes{};
    for (float& size : sizes) {
        const std::uint64_t draw = nextRandom(random) & 0x7fff;
        size = draw % 10 == 0 ? 25000.0f : randomFraction(random) * 15000 + 3000;
    }
    return sizes;
}

std::array<std::uint64_t, 2> tunnelCounts(std::uint32_t geometry_detail) {
    if (geometry_detail == 0) return {9, 6};
    if (geometry_detail == 1) return {12, 8};
    return {16, 12};
}

}  // namespace engine
