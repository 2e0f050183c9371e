#include "engine/kelvane/scene/gun_meshes.h"

#include <limits>

#include <fmt/format.h>

#include "core/log.h"
#include "formats/png.h"

#include "engine/kelvane/kvtexture/material_manager.h"
#include "engine/kelvane/scene/effect_meshes.h"

namespace engine {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// The fins' half-width directions, 60 degrees apart.
constexpr std::array<std::array<float, 2>, 3> fin_directions{{{0, 1}, {0.8660254f, 0.5f}, {0.8660254f, -0.5f}}};

struct ShotType {
    std::uint8_t kind = 0;  // 0, 1 bodies; 2 ring; 3 square; 4 crossed squares
    ShotShape shape;
    float start_factor = 0;
    std::uint8_t picture = 0;  // kind 4: the shot picture's number
};

// By shot type number.
const std::array<ShotType, shot_type_count> shot_types{{
    {0, {30, 30, 1200, 15000, 100000, 0}},
    {0, {5, 5, 40, 15000, 100000, 0}},
    {0, {5, 5, 440, 15000, 100000, 0}},
    {0, {5, 5, 840, 15000, 100000, 0}},
    {0, {50, 50, 1400, 15000, 100000, 1}},
    {2, {60, 60, 800, 0, 0, 0}},
    {3, {200, 200, 0, 0, 0, 0}},
    {0, {80, 80, 1500, 15000, 10000000, 0}},
    {0, {40, 40, 200, 15000, 100000, 0}},
    {0, {40, 40, 350, 15000, 100000, 0}},
    {0, {40, 40, 500, 15000, 100000, 0}},
    {0, {40, 40, 650, 15000, 100000, 0}},
    {0, {40, 40, 300, 15000, 100000, 0}},
    {0, {180, 180, 10000, 15000, 500000, 0}},
    {1, {200, 200, 2400, 60000, 100000, 0}, 0.6f},
    {1, {200, 200, 2400, 60000, 100000, 0}, 0.15f},
    {4, {700, 0, 0, 0, 0, 0}, 0, 5},
    {4, {1700, 0, 0, 0, 0, 0}, 0, 6},
}};

Result<Mesh> quadsMesh(core::Allocator& allocator, std::span<const Vec3> corners, const MaterialSettings& settings,
                       const TextureImage* picture) {
    const std::uint64_t quads = corners.size() / 4;
    OBR_TRY(Mesh mesh, initMesh(allocator, {quads, corners.size(), corners.size(), 1}));
    for (std::uint32_t i = 0; i < corners.size(); ++i) {
        mesh.positions[i] = corners[i];
        mesh.indices[i] = static_cast<std::uint16_t>(i);
    }
    for (std::uint32_t q = 0; q < quads; ++q) mesh.polygons[q] = {4 * q, 0, 0, 4};
    mesh.material_runs[0] = {{picture, 2}, {}, static_cast<std::uint32_t>(quads), settings, 0};
    computeFaceNormals(mesh);
    computeMeshBounds(mesh);
    return mesh;
}

}  // namespace

Result<Mesh> buildFlareMesh(core::Allocator& allocator, const FlareSize& size, const MaterialSettings& settings,
                            const TextureImage* head, const TextureImage* fin) {
    OBR_TRY(Mesh mesh, initMesh(allocator, {4, 16, 16, 2}));
    mesh.positions[0] = vec3(-size.x, -size.y, 0);
    mesh.positions[1] = vec3(size.x, -size.y, 0);
    mesh.positions[2] = vec3(size.x, size.y, 0);
    mesh.positions[3] = vec3(-size.x, size.y, 0);
    for (std::size_t q = 0; q < fin_directions.size(); ++q) {
        const float a = fin_directions[q][0] * size.x, b = fin_directions[q][1] * size.y;
        Vec3* v = mesh.positions.items + 4 * (q + 1);
        v[0] = vec3(-a, -b, 0);
        v[1] = vec3(-a, -b, size.z);
        v[2] = vec3(a, b, size.z);
        v[3] = vec3(a, b, 0);
    }
    for (std::uint16_t k = 0; k < 16; ++k) mesh.indices[k] = k;
    for (std::uint32_t i = 0; i < 4; ++i) mesh.polygons[i] = {4 * i, 0, 0, 4};
    mesh.material_runs[0] = {{head, 2}, {}, 1, settings, 0};
    mesh.material_runs[1] = {{fin, 2}, {}, 3, settings, 0};
    computeFaceNormals(mesh);
    computeMeshBounds(mesh);
    return mesh;
}

void releaseGunMeshes(std::span<Mesh> flares, core::Allocator& allocator) {
    for (Mesh& mesh : flares) {
        deinitMesh(mesh, allocator);
        mesh = {};
    }
}

Result<void> buildGlowFlares(std::span<Mesh, glow_kind_count> flares, core::Allocator& allocator,
                             MaterialManager& manager, std::span<const std::string_view, glow_kind_count> heads,
                             std::span<const std::string_view, glow_kind_count> fins) {
    constexpr std::array<Uv, 4> corner_uvs{{{0.99f, 0.99f}, {0.99f, 0.04f}, {0.04f, 0.04f}, {0.04f, 0.99f}}};
    for (std::size_t k = 0; k < glow_kind_count; ++k) {
        auto head = requireMaterialImage(manager, heads[k]);
        auto fin = head ? requireMaterialImage(manager, fins[k]) : Result<TextureImage*>(head.error());
        auto flare = fin ? buildFlareMesh(allocator, {1, 1, 1}, drawingSettings(0x10000, 0, 1), *head, *fin)
                         : Result<Mesh>(fin.error());
        if (flare && !allocateSlice(allocator, flare->uvs, 16)) {
            deinitMesh(*flare, allocator);
            flare = core::Error::OutOfMemory;
        }
        if (!flare) {
            releaseGunMeshes(flares.first(k), allocator);
            return flare.error();
        }
        for (std::size_t i = 0; i < 16; ++i) flare->uvs[i] = corner_uvs[i % 4];
        for (float& bias : flare->depth_bias) bias = -10.0f;
        flares[k] = *flare;
    }
    return {};
}

FlareSize gunFlashSize(std::uint8_t base, std::optional<float> flash_size, bool small_only) {
    const std::uint8_t gun = base & 0x0F;
    FlareSize size = !small_only && gun >= 11 && gun <= 14 ? FlareSize{400, 400, 1200} : FlareSize{60, 60, 600};
    if (flash_size) {
        const float scale = *flash_size / size.z;
        size = {size.x * scale, size.y * scale, *flash_size};
    }
    return size;
}

namespace {

TintPicture tintOf(const TextureImage* picture, std::array<float, 4> rect) {
    TintPicture tint;
    tint.rect = rect;
    if (!picture || picture->levels.empty() || picture->levels[0].format != TextureFormat::rgba8) {
        tint.converted = true;
        return tint;
    }
    const TextureLevel& level = picture->levels[0];
    tint.pixels = level.pixels;
    tint.width = level.width;
    tint.height = level.height;
    return tint;
}

constexpr std::array<float, 4> whole{0, 0, 1, 1};

// A mod flash's hue: its pixels when they are still RGBA8, else its PNG's, else white.
Result<std::array<float, 3>> modFlashHue(MaterialManager& manager, const TextureImage* picture, std::string_view name) {
    const TintPicture tint = tintOf(picture, whole);
    if (!tint.converted) return regionTint(std::array<TintPicture, 2>{tint, {}}, 1);
    if (!manager.read_mod_file) return std::array<float, 3>{1, 1, 1};
    formats::PngFileReader reader{&manager, [](void* context, std::string_view file) {
                                      return static_cast<MaterialManager*>(context)->read_mod_file(file);
                                  }};
    std::string file;
    try {
        file = formats::withPngExtension(name);
    } catch (const std::bad_alloc&) {
        return core::Error::OutOfMemory;
    }
    OBR_TRY(formats::LoadedPngPicture png, formats::loadPngPicture(reader, file));
    if (!png.found || png.picture.sixteen_bit) return std::array<float, 3>{1, 1, 1};
    TintPicture decoded;
    decoded.pixels = png.picture.pixels;
    decoded.width = png.picture.width;
    decoded.height = png.picture.height;
    decoded.rect = whole;
    return regionTint(std::array<TintPicture, 2>{decoded, {}}, 1);
}

struct BuiltInFlash {
    std::optional<std::size_t> glow;  // its glow kind's pictures, else the flash sheet's twice
    FlareSize size;
    std::uint16_t half;
    std::array<float, 4> head_rect, fin_rect;
};
const std::array<BuiltInFlash, 3> built_in_flashes{{
    {2, {60, 60, 600}, 0, whole, whole},
    {std::nullopt, {60, 60, 600}, 0, {0, 0.25f, 0.375f, 0.3671875f}, {0, 0, 0.375f, 0.2421875f}},
    {6, {400, 400, 1200}, 1, whole, whole},
}};

Result<void> buildAllFlashes(GunFlashes& flashes, core::Allocator& allocator, MaterialManager& manager,
                             std::span<const GunFlashRequest> mod_guns, const GunFlashPictures& names) {
    try {
        flashes.mods.assign(mod_guns.size(), GunFlash{});
    } catch (const std::bad_alloc&) {
        return core::Error::OutOfMemory;
    }
    for (std::size_t i = 0; i < mod_guns.size(); ++i) {
        const GunFlashRequest& gun = mod_guns[i];
        if (!gun.picture) continue;
        OBR_TRY(TextureImage * picture, loadMaterialImage(manager, *gun.picture, std::nullopt));
        if (!picture) {
            core::logMessage(core::LogLevel::warning, "guns",
                             fmt::format("{}: the gun's flash {} is left out: the mod has no picture of that name",
                                         gun.gun, *gun.picture));
            continue;
        }
        const FlareSize size = gunFlashSize(gun.base, gun.flash_size, flashes.look[1] != 0);
        GunFlash& flash = flashes.mods[i];
        OBR_TRY(flash.mesh, buildFlareMesh(allocator, size, drawingSettings(0x20000, 0, 1), picture, picture));
        flash.built = true;
        flash.length = size.z;
        OBR_TRY(flash.hue, modFlashHue(manager, picture, *gun.picture));
    }
    for (std::size_t k = 0; k < built_in_flashes.size(); ++k) {
        const BuiltInFlash& b = built_in_flashes[k];
        OBR_TRY(TextureImage * head, requireMaterialImage(manager, b.glow ? names.heads[*b.glow] : names.sheet));
        OBR_TRY(TextureImage * fin, requireMaterialImage(manager, b.glow ? names.fins[*b.glow] : names.sheet));
        OBR_TRY(flashes.built_in[k], buildFlareMesh(allocator, b.size, drawingSettings(0x20000, b.half, 1), head, fin));
        flashes.hues[k] = regionTint(std::array<TintPicture, 2>{tintOf(head, b.head_rect), tintOf(fin, b.fin_rect)}, 2);
    }
    return {};
}

}  // namespace

Result<void> buildGunFlashes(GunFlashes& flashes, core::Allocator& allocator, MaterialManager& manager,
                             std::span<const GunFlashRequest> mod_guns, const GunFlashPictures& names,
                             bool original_look) {
    flashes.look = {std::uint8_t(original_look), std::uint8_t(original_look)};
    const Result<void> built = buildAllFlashes(flashes, allocator, manager, mod_guns, names);
    if (!built) releaseGunFlashes(flashes, allocator);
    return built;
}

void releaseGunFlashes(GunFlashes& flashes, core::Allocator& allocator) {
    releaseGunMeshes(flashes.built_in, allocator);
    for (GunFlash& flash : flashes.mods)
        if (flash.built) deinitMesh(flash.mesh, allocator);
    flashes.mods.clear();
    flashes.mods.shrink_to_fit();
}

Result<void> buildShotMesh(ShotSlot& slot, core::Allocator& allocator, const TextureImage* picture,
                           const ShotShape& shape, float start_factor, std::uint8_t style) {
    const float w = shape.half_width, h = shape.half_height, l = shape.length;
    std::vector<Vec3> corners{vec3(0, h, 0), vec3(0, -h, 0), vec3(0, -h, l), vec3(0, h, l),
                              vec3(w, 0, 0), vec3(-w, 0, 0), vec3(-w, 0, l), vec3(w, 0, l)};
    if (style == 1) {
        for (const float depth : {start_factor * l, 0.85f * l}) {
            for (const Vec3& c : {vec3(0.6f * w, 0, depth), vec3(0, 0.6f * h, depth), vec3(-0.6f * w, 0, depth),
                                  vec3(0, -0.6f * h, depth)})
                corners.push_back(c);
        }
    }
    const MaterialSettings settings = drawingSettings(0x20000, shape.flag, 1);
    OBR_TRY(Mesh body, quadsMesh(allocator, corners, settings, picture));
    auto far = quadsMesh(allocator, std::span(corners).first(4), settings, picture);
    if (!far) {
        deinitMesh(body, allocator);
        return far.error();
    }
    slot.meshes = {body, *far};
    slot.lods = {LodLevel{&slot.meshes[0], shape.near_distance}, LodLevel{&slot.meshes[1], shape.far_distance}};
    slot.lod_count = 2;
    return {};
}

void releaseShotSlot(ShotSlot& slot, core::Allocator& allocator) {
    for (std::uint8_t i = 0; i < slot.lod_count && i < slot.meshes.size(); ++i) deinitMesh(slot.meshes[i], allocator);
    slot = {};
}

void releaseMeshPair(std::array<Mesh, 2>& pair, core::Allocator& allocator) { releaseGunMeshes(pair, allocator); }

namespace {

Result<void> buildSlot(ShotSlot& slot, core::Allocator& allocator, const ShotType& type,
                       const std::array<const TextureImage*, shot_picture_count>& pictures) {
    const TextureImage* lasers = pictures[0];
    switch (type.kind) {
    case 0:
    case 1: return buildShotMesh(slot, allocator, lasers, type.shape, type.start_factor, type.kind);
    case 2: {
        OBR_TRY(slot.meshes[0], buildRingMesh(allocator, 3, type.shape.half_width, {-type.shape.length, type.shape.length},
                                              {0.875f, 0, 1, 0.24f, true}, drawingSettings(0x10000, 1, 1), lasers));
        slot.lods[0] = {&slot.meshes[0], 1000000.0f};
        break;
    }
    case 3: {
        const float h = type.shape.half_width / 2;
        OBR_TRY(Mesh mesh, initMesh(allocator, {2, 4, 6, 1}));
        if (!allocateSlice(allocator, mesh.uvs, 6)) {
            deinitMesh(mesh, allocator);
            return core::Error::OutOfMemory;
        }
        mesh.positions[0] = vec3(-h, -h, 0);
        mesh.positions[1] = vec3(h, -h, 0);
        mesh.positions[2] = vec3(h, h, 0);
        mesh.positions[3] = vec3(-h, h, 0);
        constexpr std::array<std::uint16_t, 6> indices{3, 2, 0, 2, 1, 0};
        constexpr std::array<Uv, 6> uvs{{{0.875f, 0.375f}, {1, 0.375f}, {0.875f, 0.252f}, {1, 0.375f}, {1, 0.252f}, {0.875f, 0.252f}}};
        for (std::size_t i = 0; i < 6; ++i) {
            mesh.indices[i] = indices[i];
            mesh.uvs[i] = uvs[i];
        }
        mesh.polygons[0] = {0, 0, 0, 3};
        mesh.polygons[1] = {3, 0, 0, 3};
        mesh.material_runs[0] = {{lasers, 2}, {}, 2, drawingSettings(0x10000, 1, 1), 0};
        computeMeshBounds(mesh);
        slot.meshes[0] = mesh;
        slot.lods[0] = {&slot.meshes[0], 1000000.0f};
        break;
    }
    default: {
        const float w = type.shape.half_width;
        const std::array<Vec3, 12> corners{vec3(0, w, -w),  vec3(0, -w, -w), vec3(0, -w, w),  vec3(0, w, w),
                                           vec3(w, 0, -w),  vec3(-w, 0, -w), vec3(-w, 0, w),  vec3(w, 0, w),
                                           vec3(-w, -w, 0), vec3(w, -w, 0),  vec3(w, w, 0),   vec3(-w, w, 0)};
        OBR_TRY(slot.meshes[0], quadsMesh(allocator, corners, drawingSettings(0x20000, 1, 1), pictures[type.picture & 7]));
        slot.lods[0] = {&slot.meshes[0], infinity};
        break;
    }
    }
    slot.lod_count = 1;
    return {};
}

}  // namespace

Result<void> buildShotMeshes(ShotMeshes& shots, core::Allocator& allocator, MaterialManager& manager,
                             std::span<const std::string_view, shot_picture_count> pictures,
                             std::span<const std::string_view, 2> tube_pictures) {
    for (std::size_t i = 0; i < shot_picture_count; ++i) {
        OBR_TRY(shots.pictures[i], requireMaterialImage(manager, pictures[i]));
    }
    for (std::size_t t = 0; t < shot_type_count; ++t) {
        const Result<void> built = buildSlot(shots.slots[t], allocator, shot_types[t], shots.pictures);
        if (!built) {
            releaseShotMeshes(shots, allocator);
            return built.error();
        }
    }
    std::array<const TextureImage*, 2> tubes{};
    for (std::size_t i = 0; i < 2; ++i) {
        auto picture = requireMaterialImage(manager, tube_pictures[i]);
        if (!picture) {
            releaseShotMeshes(shots, allocator);
            return picture.error();
        }
        tubes[i] = *picture;
    }
    auto ion = buildRingMesh(allocator, 4, 150, {-20000, 20000}, {}, drawingSettings(0x20000, 1, 1), tubes[0]);
    if (ion) {
        shots.beam_tubes[0] = *ion;
        auto laser = buildRingMesh(allocator, 2, 150, {0, 1}, {0, 0, 1, 1, true}, drawingSettings(0x10000, 1, 1), tubes[1]);
        if (laser) {
            shots.beam_tubes[1] = *laser;
            return {};
        }
        ion = laser.error();
    }
    releaseShotMeshes(shots, allocator);
    return ion.error();
}

void releaseShotMeshes(ShotMeshes& shots, core::Allocator& allocator) {
    for (ShotSlot& slot : shots.slots) releaseShotSlot(slot, allocator);
    releaseGunMeshes(shots.beam_tubes, allocator);
}

}  // namespace engine
