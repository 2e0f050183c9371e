#include "engine/kelvane/scene/space_backdrop.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/kelvane/kvtexture/material_manager.h"
#include "engine/kelvane/scene/effect_meshes.h"

namespace engine {
namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr std::uint32_t band_node_flags = 0x81800;
constexpr std::uint32_t patch_node_flags = 0x4800;
constexpr std::uint32_t backdrop_light_mask = 255;

NodeDrawRecord backdropNode(const LodLevel& lod, std::uint32_t flags, float radius) {
    NodeDrawRecord node;
    node.lods = {&lod, 1};
    node.flags = flags;
    node.scale = 1;
    node.radius = radius;
    node.light_mask = backdrop_light_mask;
    return node;
}

// Billboard index of each load, in load order: the three layers, then the six flares.
constexpr std::array<std::size_t, 9> billboard_of_load{0, 8, 1, 2, 3, 4, 5, 6, 7};

}  // namespace

Vec3 sunBillboardPosition() { return vec3(0.8804509f, -0.4402254f, 0.1760902f) * 1000.0f; }

Result<void> loadSunBillboards(SpaceScene& scene, MaterialManager& manager, std::span<const std::string_view, 3> layers,
                               std::span<const std::string_view, 6> flares, bool original_look) {
    for (std::size_t load = 0; load < billboard_of_load.size(); ++load) {
        const bool layer = load < 3;
        const std::string_view name = layer ? layers[load] : flares[load - 3];
        OBR_TRY(TextureImage * picture, requireMaterialImage(manager, name));
        const std::size_t k = billboard_of_load[load];
        const bool sized = !picture->levels.empty();
        scene.picture_sizes[k] = {sized ? float(picture->levels[0].width) : 0.0f,
                                  sized ? float(picture->levels[0].height) : 0.0f};
        const bool keep_colour = load < 2;  // the two outer layers keep the profile's colour
        OBR_TRY(const TextureImage* drawn, fitRadialProfile(scene.profiles, *picture, name, keep_colour, original_look));
        SunBillboard& billboard = scene.billboards[k];
        billboard.material = {};
        billboard.material.material = {drawn, std::uint8_t(drawn ? 2 : 0)};
        billboard.material.settings = drawingSettings(0x10000, 1, 1);
        if (layer)
            billboard.position = sunBillboardPosition();
        else
            billboard.view_depth = flare_view_depth;
    }
    return {};
}

Result<void> buildSkyBand(SkyBackdrop& sky, core::Allocator& allocator, const StarMapPixels& reference) {
    if (reference.width != sky_reference_side || reference.height != sky_reference_side ||
        reference.rgb.size() < std::size_t{sky_reference_side} * sky_reference_side * 3)
        return core::Error::WrongSize;
    OBR_TRY(Mesh band, initMesh(allocator, {196, sky_band_vertex_count, 588, 1}));
    for (std::uint32_t i = 0; i < sky_band_vertex_count; ++i) {
        const float u = float(i % 15) / 14.0f, v = float(i / 15) / 7.0f;
        const std::size_t x = std::size_t(u * 255.0f), y = std::size_t(v * 255.0f);
        const std::uint8_t* p = &reference.rgb[(y * sky_reference_side + x) * 3];
        sky.band_colours[i] = {float(p[0]) / 256.0f, float(p[1]) / 256.0f, float(p[2]) / 256.0f, 1.0f};
        const Vec3 d = vec3(std::sin(2 * pi * u), (v - 0.5f) * 5.0f, std::cos(2 * pi * u));
        band.positions[i] = d * (sky_radius / std::sqrt(dot(d, d)));
    }
    for (std::uint32_t j = 0; j < 196; ++j) {
        band.polygons[j] = {3 * j, 2, std::uint16_t(27 - j % 28), 3};
        const std::uint16_t e = std::uint16_t(j / 2 + j / 28);
        const std::array<std::uint16_t, 3> corners =
            j % 2 == 0 ? std::array<std::uint16_t, 3>{e, std::uint16_t(e + 15), std::uint16_t(e + 1)}
                       : std::array<std::uint16_t, 3>{std::uint16_t(e + 15), std::uint16_t(e + 1), std::uint16_t(e + 16)};
        for (std::uint32_t k = 0; k < 3; ++k) band.indices[3 * j + k] = corners[k];
    }
    band.material_runs[0] = {{}, {}, 196, drawingSettings(0, 1, 0), 0};
    sky.band = band;
    sky.lods[0] = {&sky.band, infinity};
    sky.band_node = backdropNode(sky.lods[0], band_node_flags, sky.band.radius);
    sky.band_node.vertex_light = {sky.band_colours.data(), sky.band_colours.size()};
    sky.nebula_shown = 0;
    sky.narrow_patch = 0;
    return {};
}

Result<Mesh> buildNebulaPatch(core::Allocator& allocator, float half_angle, const TextureImage* picture) {
    OBR_TRY(Mesh patch, initMesh(allocator, {200, 121, 600, 1}));
    if (!allocateSlice(allocator, patch.uvs, 600)) {
        deinitMesh(patch, allocator);
        return core::Error::OutOfMemory;
    }
    const float step = 2 * half_angle / 10;
    for (std::uint32_t j = 0; j <= 10; ++j) {
        for (std::uint32_t k = 0; k <= 10; ++k) {
            const float phi = -half_angle + float(j) * step, theta = -half_angle + float(k) * step;
            patch.positions[11 * j + k] = vec3(std::sin(phi) * std::cos(theta), -std::sin(theta), std::cos(phi) * std::cos(theta)) * sky_radius;
        }
    }
    std::uint32_t t = 0;
    for (std::uint32_t j = 0; j < 10; ++j) {
        for (std::uint32_t k = 0; k < 10; ++k) {
            const std::uint16_t e = std::uint16_t(11 * j + k);
            const float u0 = float(k) / 10, u1 = float(k + 1) / 10, v0 = float(j) / 10, v1 = float(j + 1) / 10;
            const std::array<std::pair<std::array<std::uint16_t, 3>, std::array<Uv, 3>>, 2> triangles{{
                {{e, std::uint16_t(e + 12), std::uint16_t(e + 1)}, {{{u0, v0}, {u1, v1}, {u1, v0}}}},
                {{e, std::uint16_t(e + 11), std::uint16_t(e + 12)}, {{{u0, v0}, {u0, v1}, {u1, v1}}}},
            }};
            for (const auto& [corners, uvs] : triangles) {
                patch.polygons[t] = {3 * t, 0, 0, 3};
                for (std::uint32_t c = 0; c < 3; ++c) {
                    patch.indices[3 * t + c] = corners[c];
                    patch.uvs[3 * t + c] = uvs[c];
                }
                ++t;
            }
        }
    }
    patch.material_runs[0] = {{picture, 2}, {}, 200, drawingSettings(0x10000, 0, 1), 0};
    computeMeshBounds(patch);
    return patch;
}

Result<void> buildNebulaPatches(SkyBackdrop& sky, SpaceScene& scene, core::Allocator& allocator,
                                const TextureImage* picture) {
    const std::array<float, 2> half_angles{pi / 4, pi / 5};
    for (std::size_t i = 0; i < 2; ++i) {
        auto patch = buildNebulaPatch(allocator, half_angles[i], picture);
        if (!patch) {
            if (i == 1) deinitMesh(sky.patches[0], allocator), sky.patches[0] = {};
            return patch.error();
        }
        sky.patches[i] = *patch;
        sky.lods[1 + i] = {&sky.patches[i], infinity};
        NodeDrawRecord& node = sky.patch_nodes[i];
        node = backdropNode(sky.lods[1 + i], patch_node_flags, sky.patches[i].radius);
        // A quarter turn about the up axis.
        node.axes.m[0][0] = -4.371139e-8f, node.axes.m[0][2] = -1;
        node.axes.m[2][0] = 1, node.axes.m[2][2] = -4.371139e-8f;
    }
    scene.nebula_colour = {{{0.24f, 0.5f, 1.0f, 1.0f}, {0.24f, 0.5f, 1.0f, 1.0f}}};
    return {};
}

void releaseSkyBackdrop(SkyBackdrop& sky, core::Allocator& allocator) {
    deinitMesh(sky.band, allocator);
    sky.band = {};
    for (Mesh& patch : sky.patches) {
        deinitMesh(patch, allocator);
        patch = {};
    }
}

}  // namespace engine
