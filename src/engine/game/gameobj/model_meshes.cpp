#include "engine/game/gameobj/model_meshes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "engine/kelvane/kvtexture/texture_maps.h"

namespace engine {

namespace {

using formats::ShpFace;

constexpr std::size_t largest_mesh_vertices = 65536;  // vertex numbers are 16-bit
constexpr std::uint64_t most_surfaces = 20;
constexpr std::uint32_t model_can_cloak = 0x2;
constexpr std::uint32_t part_lighting_group = 0x4;
constexpr std::uint32_t part_morph_normals = 0x10;
constexpr std::uint32_t part_morph_positions = 0x20;
constexpr std::uint32_t part_always_lit = 0x40;
constexpr std::uint32_t part_light_maps = 0x80;
constexpr std::uint32_t light_attachment = 4;
constexpr std::uint32_t line_face = 1;
constexpr std::uint32_t textured_kinds = 3;  // faces of this kind and up draw their material's texture

Vec3 fromShp(formats::ShpVec3 v) { return vec3(v.x, v.y, v.z); }

// The parts of a face record beyond what the format's reader names.
std::uint32_t surfaceKind(const ShpFace& f) { return f.u32(4) & 0xFF; }  // kind and sub-kind
std::uint32_t subKind(const ShpFace& f) { return (f.u32(4) >> 4) & 0xF; }
std::uint32_t polygonValue(const ShpFace& f) { return f.u32(8) & 3; }
Uv cornerUv(const ShpFace& f, int c) {
    return {f.f32(24 + 4 * static_cast<std::size_t>(c)), f.f32(36 + 4 * static_cast<std::size_t>(c))};
}
float faceValue(const ShpFace& f) { return f.f32(60); }
std::uint32_t hiddenEdges(const ShpFace& f) { return f.u32(64) & 7; }
std::uint32_t fanMarker(const ShpFace& f) { return f.u32(72); }
std::uint32_t fanLength(const ShpFace& f) { return f.u32(76); }

// The variants' prefixes: bit 8 a prefix, bit 0 red rather than green; indexed by variant + 2.
constexpr std::array<std::uint16_t, 4> variant_prefixes = {0x0101, 0, 0, 0x0100};

std::optional<Tint> variantTint(std::int8_t variant) {
    const int at = variant + 2;
    if (at < 0 || at > 3) return std::nullopt;
    const std::uint16_t word = variant_prefixes[static_cast<std::size_t>(at)];
    if (!(word & 0x100)) return std::nullopt;
    return (word & 1) ? Tint::red : Tint::green;
}

bool steadyLight(const formats::ShpAttachment& a) {
    return a.kind() == light_attachment && a.strength() > 0 &&
           std::int64_t{static_cast<std::int32_t>(a.lightWord(0))} + std::int64_t{static_cast<std::int32_t>(a.lightWord(1))} == 0;
}

std::uint32_t lightingGroup(const formats::ModelPart& part) { return part.record.flags() & part_lighting_group; }

// Which of a level's materials a textured face uses.
void markTexturedMaterials(const formats::ModelLod& lod, std::vector<std::uint8_t>& textured) {
    textured.assign(lod.materials.size(), 0);
    for (const ShpFace& face : lod.faces)
        if (face.kind() >= textured_kinds && face.material() < textured.size()) textured[face.material()] = 1;
}

// ---- textures

struct BatchEntry {
    std::string key;
    TextureImport import;
};

void prepareTextureChunk(std::span<BatchEntry> run) {
    for (BatchEntry& entry : run) prepareTextureMaps(entry.import);
}

// The pictures are the costly part, so each worker prepares its own run of the batch.
void prepareBatch(std::vector<BatchEntry>& batch) {
    if (batch.empty()) return;
    const std::size_t workers =
        std::max<std::size_t>(1, std::min<std::size_t>({std::thread::hardware_concurrency(), 16, batch.size()}));
    const std::size_t chunk = (batch.size() + workers - 1) / workers;
    const std::span<BatchEntry> all(batch);
    std::vector<std::thread> threads;
    try {
        threads.reserve(workers);
    } catch (const std::bad_alloc&) {
    }
    for (std::size_t start = chunk; start < all.size(); start += chunk) {
        const std::span<BatchEntry> run = all.subspan(start, std::min(chunk, all.size() - start));
        try {
            threads.emplace_back(prepareTextureChunk, run);
        } catch (const std::exception&) {
            prepareTextureChunk(run);  // no thread to be had: this one does the run
        }
    }
    prepareTextureChunk(all.first(std::min(chunk, all.size())));
    for (std::thread& t : threads) t.join();
}

Result<void> importTextures(MaterialManager& manager, const formats::ShpModel& model, std::optional<Tint> tint) {
    if (!manager.look_in_mods || !manager.read_mod_file) return {};
    const std::uint32_t limit =
        manager.largest_size && *manager.largest_size < 8192 ? std::max(1u, *manager.largest_size) : 8192;
    std::vector<BatchEntry> batch;
    std::vector<std::uint8_t> textured;
    try {
        for (const formats::ModelPart& part : model.parts)
            for (const formats::ModelLod& lod : part.lods) {
                markTexturedMaterials(lod, textured);
                for (std::size_t m = 0; m < lod.materials.size(); ++m) {
                    if (!textured[m]) continue;
                    std::string key = materialKey(lod.materials[m].textureName(), tint);
                    if (manager.textures.contains(key)) continue;
                    if (std::any_of(batch.begin(), batch.end(), [&](const BatchEntry& e) { return e.key == key; })) continue;
                    const std::string_view plain = std::string_view(key).substr(tint ? 1 : 0);
                    OBR_TRY(FoundTextureMaps found,
                            findTextureMaps(manager.read_mod_file, plain, limit, manager.compressor, tint));
                    if (found.cached) {
                        OBR_TRY_VOID(storeTexture(manager, std::move(key), std::move(*found.cached)));
                    } else if (found.import) {
                        batch.push_back({std::move(key), std::move(*found.import)});
                    }
                }
            }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    prepareBatch(batch);
    for (BatchEntry& entry : batch) {
        OBR_TRY(std::optional<TextureImage> texture, admitTexture(entry.import));
        if (texture) OBR_TRY_VOID(storeTexture(manager, std::move(entry.key), std::move(*texture)));
    }
    return {};
}

// ---- one level's mesh

struct PartContext {
    const formats::ModelPart* part = nullptr;
    const formats::ModelLod* next = nullptr;  // the next level of detail, when there is one
    std::uint32_t flags = 0;                   // the part's
    bool lit = false;
    bool cloaks = false;
};

// What the first pass over a level's faces learns, kept between levels to spare allocations.
struct LodPlan {
    std::vector<std::int32_t> merged;  // at each polygon's first face: faces merged into it, -1 standing alone
    std::vector<std::uint8_t> textured;
    std::vector<MaterialRef> textures;
    std::vector<MaterialRef> light_maps;
    std::uint64_t polygons = 0;
    std::uint64_t indices = 0;
    std::uint64_t surfaces = 0;
    bool values = false;
    bool kinds_7_8 = false;
};

// The faces merged into a fan starting at `i`, or -1 when the face stands alone.
std::int32_t fanMerge(const std::vector<ShpFace>& faces, std::size_t i) {
    const ShpFace& face = faces[i];
    if (fanMarker(face) != 1) return -1;
    if (i > 0 && fanLength(faces[i - 1]) != 0) return -1;
    const std::uint32_t n = fanLength(face);
    if (n >= faces.size() - i) return -1;
    const Vec3 normal = fromShp(face.normal());
    for (std::size_t j = i + 1; j <= i + n; ++j) {
        if (faces[j].kind() == line_face) return -1;
        if (dot(fromShp(faces[j].normal()), normal) < 0.999f) return -1;
    }
    return static_cast<std::int32_t>(n);
}

std::uint32_t edgeCount(const ShpFace& face) { return static_cast<std::uint32_t>(std::popcount(~hiddenEdges(face) & 7u)); }

Result<void> planLod(const formats::ModelLod& lod, LodPlan& plan) {
    const std::size_t vertex_count = lod.vertices.size();
    const std::size_t n = lod.faces.size();
    plan.polygons = plan.indices = plan.surfaces = 0;
    plan.values = plan.kinds_7_8 = false;
    for (const ShpFace& face : lod.faces) {
        for (int c = 0; c < 3; ++c)
            if (face.corner(c) >= vertex_count) return Error::CornerOutOfRange;
        plan.values |= polygonValue(face) != 0;
        plan.kinds_7_8 |= face.kind() == 7 || face.kind() == 8;
    }
    plan.merged.resize(n);
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < n;) {
        const ShpFace& face = lod.faces[i];
        const std::uint64_t key = std::uint64_t{surfaceKind(face)} << 32 | face.material();
        if (i == 0 || key != previous) ++plan.surfaces;
        previous = key;
        if (face.kind() == line_face) {
            const std::uint32_t edges = edgeCount(face);
            plan.polygons += edges;
            plan.indices += 2 * edges;
            plan.merged[i++] = -1;
            continue;
        }
        const std::int32_t merged = fanMerge(lod.faces, i);
        plan.merged[i] = merged;
        plan.polygons += 1;
        plan.indices += 3 + static_cast<std::uint64_t>(std::max(merged, 0));
        i += 1 + static_cast<std::size_t>(std::max(merged, 0));
    }
    if (plan.surfaces > most_surfaces) return Error::TooManySurfaces;
    return {};
}

Result<void> findLodTextures(MaterialManager* manager, const formats::ModelLod& lod, const PartContext& context,
                             const ModelBuildOptions& options, LodPlan& plan) {
    markTexturedMaterials(lod, plan.textured);
    plan.textures.assign(lod.materials.size(), MaterialRef{});
    plan.light_maps.assign(lod.materials.size(), MaterialRef{});
    if (!manager) return {};
    const bool light_maps = (options.extras & 1) && (context.flags & part_light_maps);
    for (std::size_t m = 0; m < lod.materials.size(); ++m) {
        if (!plan.textured[m]) continue;
        const std::string_view name = lod.materials[m].textureName();
        OBR_TRY(TextureImage * texture, findMaterialTexture(options.texture_variant, *manager, name));
        plan.textures[m] = {texture, 2};
        if (!light_maps) continue;
        std::string light_map;
        try {
            light_map = "l" + std::string(name);
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        }
        OBR_TRY(TextureImage * map, loadMaterialImage(*manager, light_map, std::nullopt));
        if (!map) {
            logImageNotFound(light_map);
            return Error::ImageMissing;
        }
        plan.light_maps[m] = {map, 2};
    }
    return {};
}

// A surface's drawing settings; the bytes are: has second stage, 0, the two stages' modes, their
// flags, their blends.
struct StageModes {
    std::uint8_t mode = 0, flag = 0, blend = 0;
};
constexpr std::array<StageModes, 16> first_stage_by_kind = {{
    {0, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 0, 3}, {1, 1, 0}, {1, 1, 0},
    {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
}};
constexpr std::size_t has_second = 0, first_mode = 2, second_mode = 3, first_flag = 4, second_flag = 5,
                      first_blend = 6, second_blend = 7;

MaterialRun startSurface(const ShpFace& face, const LodPlan& plan, const PartContext& context, const ModelBuildOptions& options) {
    MaterialRun run;
    if (face.material() < plan.textures.size()) run.material = plan.textures[face.material()];
    const std::uint32_t kind = face.kind();
    const StageModes first = first_stage_by_kind[kind];
    auto& b = run.settings.bytes;
    b[first_mode] = first.mode, b[first_flag] = first.flag, b[first_blend] = first.blend;
    std::optional<StageModes> second;
    const bool extras = options.extras & 1;
    if (kind == 6 && extras && (context.flags & part_light_maps)) {
        if (face.material() < plan.light_maps.size()) run.material2 = plan.light_maps[face.material()];
        second = StageModes{1, 0, 1};
    } else if (kind == 7 && extras) {
        run.material2 = {reinterpret_cast<const void*>(std::uintptr_t{subKind(face) & 7}), 1};
        second = StageModes{2, 1, 1};
    }
    if (second) {
        b[has_second] = 1;
        b[second_mode] = second->mode, b[second_flag] = second->flag, b[second_blend] = second->blend;
    }
    return run;
}

// A line face's plane, set at once since its two-corner polygons give none.
FacePlane linePlane(const Mesh& mesh, const ShpFace& face) {
    const Vec3 a = mesh.positions[face.corner(0)];
    Vec3 normal = cross(mesh.positions[face.corner(1)] - a, mesh.positions[face.corner(2)] - a);
    const float length = std::sqrt(dot(normal, normal));
    normal = length > 0 ? normal * (1 / length) : vec3(0, 0, std::ldexp(1.0f, -120));
    return {normal, dot(normal, a)};
}

Result<Mesh> allocateLodMesh(core::Allocator& allocator, const formats::ModelLod& lod, const LodPlan& plan,
                             const PartContext& context) {
    OBR_TRY(Mesh mesh, initMesh(allocator, {plan.polygons, lod.vertices.size(), plan.indices, plan.surfaces}));
    const std::uint64_t vertices = lod.vertices.size();
    const bool morph = context.next != nullptr;
    const bool made = allocateSlice(allocator, mesh.uvs, plan.indices) &&
                      (!plan.values || allocateSlice(allocator, mesh.polygon_flags, plan.polygons)) &&
                      (!morph || !(context.flags & part_morph_positions) || allocateSlice(allocator, mesh.morph_positions, vertices)) &&
                      (!morph || !(context.flags & part_morph_normals) || allocateSlice(allocator, mesh.morph_normals, vertices)) &&
                      (!context.lit || allocateSlice(allocator, mesh.vertex_colours, vertices));
    if (!made) {
        deinitMesh(mesh, allocator);
        return Error::OutOfMemory;
    }
    if (context.flags & part_light_maps) mesh.uvs2 = mesh.uvs;
    return mesh;
}

void fillVertices(Mesh& mesh, const formats::ModelLod& lod, const PartContext& context) {
    const std::size_t count = lod.vertices.size();
    for (std::size_t i = 0; i < count; ++i) {
        mesh.positions[i] = fromShp(lod.vertices[i].position());
        mesh.normals[i] = fromShp(lod.vertices[i].normal());
    }
    if (!context.next) return;
    const formats::ModelLod& next = *context.next;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t target = lod.vertices[i].geomorphTarget();
        const bool own = target < 0 || static_cast<std::size_t>(target) >= next.vertices.size();
        const formats::ShpVertex& to = own ? lod.vertices[i] : next.vertices[static_cast<std::size_t>(target)];
        if (mesh.morph_positions.present()) mesh.morph_positions[i] = fromShp(to.position());
        if (mesh.morph_normals.present()) mesh.morph_normals[i] = fromShp(to.normal());
    }
}

void fillFaces(Mesh& mesh, const formats::ModelLod& lod, const LodPlan& plan, const PartContext& context,
               const ModelBuildOptions& options) {
    std::uint64_t polygon = 0, corner = 0;
    std::uint64_t surface = 0;
    std::uint64_t previous = 0;
    const std::size_t n = lod.faces.size();
    auto put = [&](const ShpFace& face, int c) {
        mesh.indices[corner] = static_cast<std::uint16_t>(face.corner(c));
        mesh.uvs[corner] = cornerUv(face, c);
        ++corner;
    };
    auto finish = [&](const ShpFace& face) {
        if (mesh.polygon_flags.present()) mesh.polygon_flags[polygon] = polygonValue(face);
        mesh.depth_bias[polygon] = faceValue(face) / 3;
        ++mesh.material_runs[surface].polygon_count;
        ++polygon;
    };
    for (std::size_t i = 0; i < n;) {
        const ShpFace& face = lod.faces[i];
        const std::uint64_t key = std::uint64_t{surfaceKind(face)} << 32 | face.material();
        if (i == 0 || key != previous) {
            if (i != 0) ++surface;
            mesh.material_runs[surface] = startSurface(face, plan, context, options);
        }
        previous = key;
        if (face.kind() == line_face) {
            static constexpr std::array<std::array<int, 2>, 3> edges = {{{0, 1}, {1, 2}, {2, 0}}};
            const FacePlane plane = linePlane(mesh, face);
            for (std::size_t e = 0; e < 3; ++e) {
                if (hiddenEdges(face) & (1u << e)) continue;
                mesh.polygons[polygon] = {static_cast<std::uint32_t>(corner), 5, 0, 2};
                put(face, edges[e][0]), put(face, edges[e][1]);
                mesh.face_planes[polygon] = plane;
                finish(face);
            }
            ++i;
            continue;
        }
        const std::int32_t merged = plan.merged[i];
        const std::uint32_t extra = static_cast<std::uint32_t>(std::max(merged, 0));
        Polygon& p = mesh.polygons[polygon];
        p = {static_cast<std::uint32_t>(corner), 0, 0, static_cast<std::uint16_t>(3 + extra)};
        if (merged < 0) {
            p.kind = static_cast<std::uint16_t>(fanMarker(face));
            p.continues = static_cast<std::uint16_t>(fanLength(face));
        }
        put(face, 0), put(face, 1), put(face, 2);
        for (std::uint32_t k = 1; k <= extra; ++k) put(lod.faces[i + k], 2);
        finish(face);
        i += 1 + extra;
    }
}

void computeBounds(Mesh& mesh) {
    if (!mesh.positions.present()) return;
    Vec3 low = mesh.positions[0], high = low;
    float largest = 0;
    for (const Vec3& p : mesh.positions) {
        low = vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        largest = std::max(largest, dot(p, p));
    }
    mesh.bounds_min = low, mesh.bounds_max = high;
    mesh.radius = std::sqrt(largest);
}

// The level's shading flags; a level without faces has none.
std::uint32_t lodFlags(const formats::ModelLod& lod, const LodPlan& plan, const PartContext& context,
                       const ModelBuildOptions& options) {
    if (lod.faces.empty()) return 0;
    std::uint32_t flags = 0x8100;
    if (context.cloaks) flags |= 0x80000;
    if (context.lit) flags |= 0x40000;
    if (context.next && (context.flags & part_morph_normals)) flags |= 0x20000;
    if (context.next && (context.flags & part_morph_positions)) flags |= 0x10000;
    if ((options.extras & 1) && plan.kinds_7_8) flags |= 0x400;
    return flags;
}

Result<Mesh> buildLodMesh(core::Allocator& allocator, MaterialManager* manager, const formats::ModelLod& lod,
                          const PartContext& context, const ModelBuildOptions& options, LodPlan& plan) {
    // A level that 16-bit vertex numbers can't reach is refused rather than cut.
    if (lod.vertices.size() > largest_mesh_vertices) return Error::TooLarge;
    OBR_TRY_VOID(planLod(lod, plan));
    if (lod.faces.empty()) return Mesh{};
    OBR_TRY_VOID(findLodTextures(manager, lod, context, options, plan));
    OBR_TRY(Mesh mesh, allocateLodMesh(allocator, lod, plan, context));
    fillVertices(mesh, lod, context);
    fillFaces(mesh, lod, plan, context, options);
    computeFaceNormals(mesh);
    computeBounds(mesh);
    return mesh;
}

// ---- lights and cloaks

constexpr std::array<std::array<float, 3>, 4> light_colours = {{{0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};

bool reachesWholeGroup(const formats::ShpModel& model, std::uint32_t group, Vec3 light, float reach) {
    for (const formats::ModelPart& part : model.parts) {
        if (lightingGroup(part) != group) continue;
        const Vec3 place = light - fromShp(part.record.position());
        for (const formats::ModelLod& lod : part.lods)
            for (const formats::ShpVertex& v : lod.vertices) {
                const Vec3 d = place - fromShp(v.position());
                if (!(std::sqrt(dot(d, d)) < reach)) return false;
            }
    }
    return true;
}

void bakeLights(ModelRenderData& data, const formats::ShpModel& model, bool whole_model) {
    for (std::size_t p = 0; p < model.parts.size(); ++p)
        for (const formats::ShpAttachment& a : model.parts[p].attachments) {
            if (!steadyLight(a)) continue;
            const auto index = static_cast<std::uint32_t>(a.index());
            if (index >= light_colours.size()) continue;  // adds nothing
            const float brightness = a.strength();
            const float reach = a.reach() * brightness;
            const Vec3 light = fromShp(a.position()) + fromShp(model.parts[p].record.position());
            const std::uint32_t group = lightingGroup(model.parts[p]);
            if (whole_model && !reachesWholeGroup(model, group, light, reach)) continue;
            const std::array<float, 3>& colour = light_colours[index];
            for (std::size_t q = 0; q < model.parts.size(); ++q) {
                if (lightingGroup(model.parts[q]) != group) continue;
                const Vec3 place = light - fromShp(model.parts[q].record.position());
                for (Mesh& mesh : data.parts[q].meshes) {
                    if (!mesh.vertex_colours.present()) continue;
                    for (std::uint64_t v = 0; v < mesh.positions.count; ++v) {
                        const Vec3 to = place - mesh.positions[v];
                        const float d = std::sqrt(dot(to, to));
                        const float facing = dot(mesh.normals[v], to);
                        if (!(d < reach) || !(facing > 0)) continue;
                        const float fall = 1 - d / reach;
                        const float amount = brightness * (facing / d) * fall * fall;
                        VertexColour& c = mesh.vertex_colours[v];
                        c.red = std::min(1.0f, c.red + amount * colour[0]);
                        c.green = std::min(1.0f, c.green + amount * colour[1]);
                        c.blue = std::min(1.0f, c.blue + amount * colour[2]);
                    }
                }
            }
        }
}

std::vector<LodEntry> lodTable(const std::vector<Mesh>& meshes, const std::vector<float>& distances) {
    std::vector<LodEntry> lods(meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i)
        lods[i] = {&meshes[i], meshes.size() == 1 ? std::numeric_limits<float>::infinity() : distances[i]};
    return lods;
}

Result<void> buildCloakSets(core::Allocator& allocator, PartRenderData& part, const TextureImage* cloak) {
    for (const Mesh& mesh : part.meshes) {
        Mesh blended = mesh;
        if (!allocateSlice(allocator, blended.material_runs, mesh.material_runs.count)) return Error::OutOfMemory;
        std::copy(mesh.material_runs.begin(), mesh.material_runs.end(), blended.material_runs.begin());
        for (MaterialRun& run : blended.material_runs) run.settings.bytes[first_blend] = 3;
        part.blended_meshes.push_back(blended);

        Mesh veiled = mesh;
        veiled.vertex_colours = {}, veiled.uvs = {}, veiled.uvs2 = {};
        if (!allocateSlice(allocator, veiled.material_runs, 1)) return Error::OutOfMemory;
        MaterialRun& run = veiled.material_runs[0];
        run.material = {cloak, static_cast<std::uint8_t>(cloak ? 2 : 0)};
        for (const MaterialRun& r : mesh.material_runs) run.polygon_count += r.polygon_count;
        run.settings.bytes[first_mode] = 2, run.settings.bytes[first_flag] = 1, run.settings.bytes[first_blend] = 1;
        part.cloak_meshes.push_back(veiled);
    }
    part.blended_lods = lodTable(part.blended_meshes, part.lod_distances);
    part.cloak_lods = lodTable(part.cloak_meshes, part.lod_distances);
    part.has_cloak = 1;
    return {};
}

Result<void> buildModel(ModelRenderData& data, core::Allocator& allocator, MaterialManager* manager,
                        const formats::ShpModel& model, const ModelBuildOptions& options) {
    const std::optional<Tint> tint = variantTint(options.texture_variant);
    std::array<bool, 2> group_lit{};
    for (const formats::ModelPart& part : model.parts)
        for (const formats::ShpAttachment& a : part.attachments)
            if (steadyLight(a)) group_lit[lightingGroup(part) ? 1 : 0] = true;
    if (manager) OBR_TRY_VOID(importTextures(*manager, model, tint));

    const bool cloaks = model.header.flags() & model_can_cloak;
    data.parts.resize(model.parts.size());
    LodPlan plan;
    for (std::size_t p = 0; p < model.parts.size(); ++p) {
        const formats::ModelPart& source = model.parts[p];
        PartRenderData& part = data.parts[p];
        part.has_buffers = 1;
        PartContext context;
        context.part = &source;
        context.flags = source.record.flags();
        context.lit = (context.flags & part_always_lit) || group_lit[lightingGroup(source) ? 1 : 0];
        context.cloaks = cloaks;
        part.meshes.reserve(source.lods.size());
        for (std::size_t l = 0; l < source.lods.size(); ++l) {
            context.next = l + 1 < source.lods.size() ? &source.lods[l + 1] : nullptr;
            OBR_TRY(Mesh mesh, buildLodMesh(allocator, manager, source.lods[l], context, options, plan));
            part.meshes.push_back(mesh);
            part.lod_distances.push_back(source.lods[l].distance);
            part.draw_flags |= lodFlags(source.lods[l], plan, context, options);
        }
        part.lods = lodTable(part.meshes, part.lod_distances);
    }
    bakeLights(data, model, options.whole_model_lights);
    if (!cloaks) return {};
    const TextureImage* cloak = nullptr;
    if (manager) {
        OBR_TRY(const TextureImage* found, findMaterialTexture(options.texture_variant, *manager, "cloak64"));
        cloak = found;
    }
    for (PartRenderData& part : data.parts)
        if (!part.meshes.empty()) OBR_TRY_VOID(buildCloakSets(allocator, part, cloak));
    return {};
}

}  // namespace

Result<TextureImage*> findMaterialTexture(std::int8_t variant, MaterialManager& manager, std::string_view name) {
    const std::optional<Tint> tint = variantTint(variant);
    OBR_TRY(TextureImage * texture, loadMaterialImage(manager, name, tint));
    if (texture) return texture;
    try {
        logImageNotFound(tint ? std::string(1, tintLetter(*tint)) + std::string(name) : std::string(name));
    } catch (const std::bad_alloc&) {
    }
    return Error::ImageMissing;
}

Result<TextureImage*> storeTexture(MaterialManager& manager, std::string key, TextureImage texture) {
    try {
        auto owned = std::make_unique<TextureImage>(std::move(texture));
        TextureImage* stored = owned.get();
        manager.textures.insert_or_assign(std::move(key), std::move(owned));
        if (manager.keep_loaded) manager.loaded.push_back(stored);
        return stored;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

Result<std::unique_ptr<ModelRenderData>> buildModelMeshes(core::Allocator& allocator, MaterialManager* manager,
                                                          const formats::ShpModel& model, const ModelBuildOptions& options) {
    try {
        auto data = std::make_unique<ModelRenderData>();
        data->allocator = &allocator;
        data->light_test = options.whole_model_lights ? 1 : 0;
        OBR_TRY_VOID(buildModel(*data, allocator, manager, model, options));
        return data;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace engine
